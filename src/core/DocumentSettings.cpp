#include "core/DocumentSettings.h"

#include "core/Conversions.h"
#include "core/SharedValues.h"
#include "core/TextFiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStringDecoder>
#include <QTemporaryFile>

#include <optional>

namespace {

QString fileForTests;

QString programFolder()
{
    return carpetaprograma.isEmpty() ? QCoreApplication::applicationDirPath() : carpetaprograma;
}

const QString cuentaboletaKey = QStringLiteral("documentos/cuentaboleta");
const QString cuentacorrienteKey = QStringLiteral("documentos/cuentacorriente");
const QString logoKey = QStringLiteral("documentos/logo");

// A settings file holds a few lines: anything larger is not one.
constexpr qint64 settingsLimit = 1024 * 1024;

// The text of the file: UTF-16 after its byte order mark, else as every
// text file of the program (UTF-8, or Windows-1252). No value for UTF-16
// that does not decode.
std::optional<QString> settingsText(const QByteArray &bytes)
{
    const bool little = bytes.startsWith("\xFF\xFE"), big = bytes.startsWith("\xFE\xFF");
    if (!little && !big)
        return decodeText(bytes);
    if (bytes.size() % 2 != 0)
        return std::nullopt;  // a character cut in two
    QStringDecoder utf16(little ? QStringDecoder::Utf16LE : QStringDecoder::Utf16BE,
                         QStringConverter::Flag::Stateless);
    const QString text = utf16.decode(bytes.mid(2));
    // A lone surrogate comes back as the replacement character.
    if (utf16.hasError() || text.contains(QChar::ReplacementCharacter))
        return std::nullopt;
    return text;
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
    const std::optional<QString> text = settingsText(file.bytes);
    if (!text)
        return damaged(QStringLiteral("no es un texto UTF-16 válido"));
    for (const QChar c : *text)
        if (c.category() == QChar::Other_Control && c != u'\t' && c != u'\r' && c != u'\n')
            return damaged(QStringLiteral("contiene caracteres que no son texto (U+%1)")
                               .arg(c.unicode(), 4, 16, QLatin1Char('0')));

    // QSettings reads the INI form from a copy of the decoded text (it
    // would read the file itself as UTF-8 only, and with a blocking open).
    QTemporaryFile copy;
    const QByteArray utf8 = text->toUtf8();
    if (!copy.open() || copy.write(utf8) != utf8.size() || !copy.flush()) {
        contents.unreadable = QStringLiteral("No se puede leer el archivo de configuración %1: no se pudo hacer "
                                             "una copia temporal (%2).").arg(name, copy.errorString());
        return contents;
    }
    const QSettings settings(copy.fileName(), QSettings::IniFormat);
    if (settings.status() != QSettings::NoError)
        return damaged(QStringLiteral("no tiene la forma de un archivo INI"));
    for (const QString &key : settings.allKeys()) {
        const QVariant stored = settings.value(key);
        // An unquoted value with commas in it comes back as a list.
        contents.values.insert(key, stored.typeId() == QMetaType::QStringList ? stored.toStringList().join(u',')
                                                                              : stored.toString());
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
    for (const auto &check : checks) {
        const auto stored = contents.values.constFind(check.key);
        if (stored != contents.values.constEnd() && !check.valid(*stored))
            return QStringLiteral("En el archivo de configuración %1, la clave %2 no es %3: \"%4\".")
                .arg(quotedPath(file_), check.key.section(u'/', 1), QString::fromUtf8(check.expected),
                     shortenedForMessage(*stored, 60));
    }
    return QString();
}

bool DocumentSettings::setValue(const QString &key, const QString &value)
{
    QSettings settings(file_, QSettings::IniFormat);
    settings.setValue(key, value);
    settings.sync();
    return settings.status() == QSettings::NoError;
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
