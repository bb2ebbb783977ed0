// Reads and writes the documents' settings in "quelmarin.ini" beside the
// program.
#include "core/DocumentSettings.h"

#include "core/Conversions.h"
#include "core/SharedValues.h"
#include "core/TextFiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStringEncoder>

#include <optional>

namespace {

QString fileForTests;

QString programFolder()
{
    return carpetaprograma.isEmpty() ? QCoreApplication::applicationDirPath() : carpetaprograma;
}

// The section of the documents and its keys, as the program names them; the
// file's own names are compared without regard to letter case, as Windows
// reads an INI file.
const QString seccionDocumentos = QStringLiteral("documentos");
const QString cuentaboletaKey = QStringLiteral("cuentaboleta");
const QString cuentacorrienteKey = QStringLiteral("cuentacorriente");
const QString logoKey = QStringLiteral("logo");
const QStringList clavesDocumentos = {cuentaboletaKey, cuentacorrienteKey, logoKey};

// A settings file holds a few lines: anything larger is not one.
constexpr qint64 settingsLimit = 1024 * 1024;

// The text of the file and the form it was saved in, so that a setting is
// written back in the same form: UTF-16 after its byte order mark, else as
// every text file of the program (UTF-8, a leading byte order mark dropped,
// or Windows-1252; a value is written back in UTF-8).
struct SettingsText
{
    QString text;
    enum Form { Utf8, Utf16LE, Utf16BE } form = Utf8;
    bool utf8Mark = false;  // the UTF-8 file began with a byte order mark
};

// No value for UTF-16 that does not decode.
std::optional<SettingsText> settingsText(const QByteArray &bytes)
{
    const Utf16Text utf16 = decodeUtf16WithMark(bytes);
    if (utf16.status == Utf16Text::Invalid)
        return std::nullopt;
    if (utf16.status == Utf16Text::Ok)
        return SettingsText{utf16.text, utf16.bigEndian ? SettingsText::Utf16BE : SettingsText::Utf16LE, false};
    const QString text = decodeText(bytes);
    return SettingsText{text, SettingsText::Utf8, bytes.startsWith("\xEF\xBB\xBF") && !text.startsWith(QChar(0xEF))};
}

QByteArray settingsBytes(const SettingsText &text)
{
    switch (text.form) {
    case SettingsText::Utf16LE:
        return QByteArray("\xFF\xFE") + QByteArray(QStringEncoder(QStringEncoder::Utf16LE).encode(text.text));
    case SettingsText::Utf16BE:
        return QByteArray("\xFE\xFF") + QByteArray(QStringEncoder(QStringEncoder::Utf16BE).encode(text.text));
    case SettingsText::Utf8:
        break;
    }
    return (text.utf8Mark ? QByteArray("\xEF\xBB\xBF") : QByteArray()) + text.text.toUtf8();
}

// The lines of the file: a line ends at CR LF, CR or LF; a line end at the
// very end starts no other line.
QStringList settingsLines(const QString &text)
{
    QStringList lines;
    qsizetype start = 0;
    while (start < text.size()) {
        qsizetype end = start;
        while (end < text.size() && text.at(end) != u'\r' && text.at(end) != u'\n')
            ++end;
        lines.append(text.mid(start, end - start));
        if (end < text.size() && text.at(end) == u'\r' && end + 1 < text.size() && text.at(end + 1) == u'\n')
            ++end;
        start = end + 1;
    }
    return lines;
}

// One line of the INI text as a person writes it:
//   [section]        a section (a comment may follow it)
//   key = value      a key; blanks around the key and the value are not
//                    theirs, a ";" outside double quotes starts a comment,
//                    and double quotes around the whole value are not its
//   ; comment        a comment, and blank lines
// Nothing else is decoded: a value is the text written, whatever it starts
// with.
struct IniLine
{
    enum Kind { Blank, Section, Key, Other } kind = Blank;
    QString name;   // of the section or the key, as written
    QString value;  // of the key
    qsizetype valueStart = 0, valueEnd = 0;  // where the value's text is in the line
};

IniLine readIniLine(const QString &text)
{
    IniLine line;
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty() || trimmed.startsWith(u';'))
        return line;
    line.kind = IniLine::Other;
    if (trimmed.startsWith(u'[')) {
        const qsizetype close = trimmed.indexOf(u']');
        const QString after = close < 0 ? QString() : trimmed.mid(close + 1).trimmed();
        if (close < 0 || (!after.isEmpty() && !after.startsWith(u';')))
            return line;
        line.name = trimmed.mid(1, close - 1).trimmed();
        if (!line.name.isEmpty())
            line.kind = IniLine::Section;
        return line;
    }
    const qsizetype equals = text.indexOf(u'=');
    if (equals < 0 || text.left(equals).trimmed().isEmpty())
        return line;
    qsizetype end = equals + 1;
    bool quoted = false;
    for (; end < text.size(); ++end) {
        if (text.at(end) == u'"')
            quoted = !quoted;
        else if (text.at(end) == u';' && !quoted)
            break;
    }
    if (quoted)
        return line;  // a quote that does not close
    qsizetype start = equals + 1;
    while (start < end && text.at(start).isSpace())
        ++start;
    while (end > start && text.at(end - 1).isSpace())
        --end;
    const QString written = text.mid(start, end - start);
    line.kind = IniLine::Key;
    line.name = text.left(equals).trimmed();
    line.value = written.size() >= 2 && written.startsWith(u'"') && written.endsWith(u'"')
                     ? written.mid(1, written.size() - 2)
                     : written;
    line.valueStart = start;
    line.valueEnd = end;
    return line;
}

// The text with the key of the section set to value: every line of that key
// takes the value, in place, keeping the rest of the line (the key as
// written, a comment); a key not there yet goes after the section's last
// key, and a section not there yet at the end. Every other line stays as it
// is; lines end as the file's first line does. No value when the value
// cannot be written so that it reads back as it is (a line end in it, for
// instance).
std::optional<QString> withValue(const QString &text, const QString &section, const QString &key,
                                 const QString &value)
{
    for (const QChar c : value)
        if (c.category() == QChar::Other_Control)
            return std::nullopt;
    const bool quote = value.contains(u';') || value != value.trimmed()
                       || (value.size() >= 2 && value.startsWith(u'"') && value.endsWith(u'"'));
    const QString written = quote ? u'"' + value + u'"' : value;

    const qsizetype firstEnd = text.indexOf(QRegularExpression(QStringLiteral("[\r\n]")));
    const QString lineEnd = firstEnd < 0 ? QStringLiteral("\n")
                            : text.mid(firstEnd, 2) == QLatin1String("\r\n") ? QStringLiteral("\r\n")
                                                                              : text.mid(firstEnd, 1);
    QStringList lines = settingsLines(text);
    qsizetype lastOfSection = -1;
    bool inSection = false, found = false;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const IniLine line = readIniLine(lines.at(i));
        if (line.kind == IniLine::Section) {
            inSection = line.name.compare(section, Qt::CaseInsensitive) == 0;
            if (inSection)
                lastOfSection = i;
        } else if (line.kind == IniLine::Key && inSection) {
            lastOfSection = i;
            if (line.name.compare(key, Qt::CaseInsensitive) == 0) {
                lines[i] = lines.at(i).left(line.valueStart) + written + lines.at(i).mid(line.valueEnd);
                found = true;
                const IniLine again = readIniLine(lines.at(i));
                if (again.kind != IniLine::Key || again.value != value)
                    return std::nullopt;
            }
        }
    }
    if (!found) {
        const QString added = key + u'=' + written;
        const IniLine again = readIniLine(added);
        if (again.kind != IniLine::Key || again.value != value)
            return std::nullopt;
        if (lastOfSection >= 0) {
            lines.insert(lastOfSection + 1, added);
        } else {
            if (!lines.isEmpty() && !lines.constLast().trimmed().isEmpty())
                lines.append(QString());
            lines.append(u'[' + section + u']');
            lines.append(added);
        }
    }
    return lines.join(lineEnd) + lineEnd;
}

bool isAccountOf14Digits(const QString &value)
{
    return sonDigitos(value, 14);
}

// An account as the documents print it: digits, with blanks, dashes,
// slashes, points or commas between them.
bool isAccountText(const QString &value)
{
    bool digit = false;
    for (const QChar c : value) {
        if (c >= u'0' && c <= u'9')
            digit = true;
        else if (!QStringView(u" -/.,").contains(c))
            return false;
    }
    return digit && value.size() <= 40;
}

} // namespace

DocumentSettings::DocumentSettings() : file_(programFile()) {}

DocumentSettings::DocumentSettings(const QString &file) : file_(file) {}

QString DocumentSettings::programFile()
{
    if (!fileForTests.isEmpty())
        return fileForTests;
    return QDir(programFolder()).filePath(QStringLiteral("quelmarin.ini"));
}

void DocumentSettings::useFileForTests(const QString &file)
{
    fileForTests = file;
}

DocumentSettings::Contents DocumentSettings::read() const
{
    Contents contents;
    const QString name = quotedPath(file_);
    const FileBytes file = readRegularFile(file_, settingsLimit);
    if (file.status == TextFileContents::Missing)
        return contents;
    if (file.status == TextFileContents::Unreadable) {
        contents.unreadable = QStringLiteral("No se puede leer el archivo de configuración %1.").arg(name);
        return contents;
    }
    const auto damaged = [&](const QString &why) {
        contents.unreadable = QStringLiteral("El archivo de configuración %1 está dañado: %2.").arg(name, why);
        return contents;
    };
    if (!file.complete)
        return damaged(QStringLiteral("tiene más de %1 bytes").arg(settingsLimit));
    const std::optional<SettingsText> text = settingsText(file.bytes);
    if (!text)
        return damaged(QStringLiteral("no es un texto UTF-16 válido"));
    for (const QChar c : text->text)
        if (c.category() == QChar::Other_Control && c != u'\t' && c != u'\r' && c != u'\n')
            return damaged(QStringLiteral("contiene caracteres que no son texto (U+%1)")
                               .arg(c.unicode(), 4, 16, QLatin1Char('0')));

    // The text as a person writes it: nothing in it is decoded further.
    const QStringList lines = settingsLines(text->text);
    bool inDocumentos = false;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const IniLine line = readIniLine(lines.at(i));
        switch (line.kind) {
        case IniLine::Blank:
            break;
        case IniLine::Section:
            inDocumentos = line.name.compare(seccionDocumentos, Qt::CaseInsensitive) == 0;
            break;
        case IniLine::Key:
            if (!inDocumentos)
                break;
            if (const QString key = line.name.toLower(); clavesDocumentos.contains(key))
                contents.values.insert(key, line.value);
            else if (contents.unknownKey.isEmpty())
                contents.unknownKey = line.name;
            break;
        case IniLine::Other:
            return damaged(QStringLiteral("la línea %1 no es una sección [nombre], una línea clave=valor ni un "
                                          "comentario (;): \"%2\"")
                               .arg(i + 1)
                               .arg(shortenedForMessage(lines.at(i).trimmed(), 60)));
        }
    }
    return contents;
}

QString DocumentSettings::value(const QString &key, const QString &fallback) const
{
    return read().values.value(key, fallback);
}

QString DocumentSettings::problem() const
{
    const Contents contents = read();
    if (!contents.unreadable.isEmpty())
        return contents.unreadable;
    const struct
    {
        const QString &key;
        bool (*valid)(const QString &);
        const char *expected;
    } checks[] = {
        {cuentaboletaKey, isAccountOf14Digits, "una cuenta de 14 dígitos"},
        {cuentacorrienteKey, isAccountText, "un número de cuenta (dígitos, con blancos, guiones, barras, puntos o comas)"},
    };
    if (!contents.unknownKey.isEmpty())
        return QStringLiteral("En el archivo de configuración %1, la clave %2 de la sección [%3] no es una clave "
                              "del programa (son %4).")
            .arg(quotedPath(file_), shortenedForMessage(contents.unknownKey, 60), seccionDocumentos,
                 clavesDocumentos.join(QStringLiteral(", ")));
    for (const auto &check : checks) {
        const auto stored = contents.values.constFind(check.key);
        if (stored != contents.values.constEnd() && !check.valid(*stored))
            return QStringLiteral("En el archivo de configuración %1, la clave %2 no es %3: \"%4\".")
                .arg(quotedPath(file_), check.key, QString::fromUtf8(check.expected),
                     shortenedForMessage(*stored, 60));
    }
    return QString();
}

bool DocumentSettings::setValue(const QString &key, const QString &value)
{
    // The file as it is, in its own encoding; a file that cannot be read, or
    // is damaged, is left to the person who wrote it.
    SettingsText text{QString(), SettingsText::Utf8, false};
    const FileBytes file = readRegularFile(file_, settingsLimit);
    if (file.status == TextFileContents::Unreadable || !file.complete)
        return false;
    if (file.status == TextFileContents::Ok) {
        if (!read().unreadable.isEmpty())
            return false;
        const std::optional<SettingsText> stored = settingsText(file.bytes);
        if (!stored)
            return false;
        text = *stored;
    }
    const std::optional<QString> changed = withValue(text.text, seccionDocumentos, key, value);
    if (!changed)
        return false;
    text.text = *changed;

    QSaveFile out(file_);
    const QByteArray bytes = settingsBytes(text);
    return out.open(QIODevice::WriteOnly) && out.write(bytes) == bytes.size() && out.commit();
}

QString DocumentSettings::cuentaboleta() const
{
    return value(cuentaboletaKey, defaultCuentaboleta);
}

QString DocumentSettings::cuentacorriente() const
{
    return value(cuentacorrienteKey, defaultCuentacorriente);
}

QString DocumentSettings::logo() const
{
    return value(logoKey, defaultLogo);
}

QString DocumentSettings::logoFile() const
{
    const QString stored = logo();
    if (stored.isEmpty())
        return {};
    return QFileInfo(stored).isAbsolute() ? stored : QDir(programFolder()).filePath(stored);
}

bool DocumentSettings::setCuentaboleta(const QString &value)
{
    return setValue(cuentaboletaKey, value);
}

bool DocumentSettings::setCuentacorriente(const QString &value)
{
    return setValue(cuentacorrienteKey, value);
}

bool DocumentSettings::setLogo(const QString &value)
{
    return setValue(logoKey, value);
}
