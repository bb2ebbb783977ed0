#include "core/TextFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

QString decodeWindows1252(const QByteArray &bytes)
{
    // 0x80-0x9F; 0 marks the codes Windows leaves unassigned.
    static const char16_t upper[32] = {
        0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
        0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
        0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
        0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};
    QString text;
    text.reserve(bytes.size());
    for (char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        char16_t unit = byte;
        if (byte >= 0x80 && byte <= 0x9F && upper[byte - 0x80] != 0)
            unit = upper[byte - 0x80];
        text.append(QChar(unit));
    }
    return text;
}

QString decodeText(const QByteArray &bytes)
{
    // Stateless: a sequence cut at the end of the bytes is an error too.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringConverter::Flag::Stateless);
    QString text = utf8.decode(bytes);
    if (!utf8.hasError())
        return text;
    return decodeWindows1252(bytes);
}

QString quotedPath(const QString &path)
{
    return QLatin1Char('"') + QDir::toNativeSeparators(path) + QLatin1Char('"');
}

TextFileContents readTextFile(const QString &path)
{
    TextFileContents contents;
    if (!QFileInfo::exists(path)) {
        contents.status = TextFileContents::Missing;
        return contents;
    }
    QFile file(path);
    if (QFileInfo(path).isDir() || !file.open(QIODevice::ReadOnly)) {
        contents.status = TextFileContents::Unreadable;
        return contents;
    }
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        contents.status = TextFileContents::Unreadable;
        return contents;
    }
    contents.status = TextFileContents::Ok;
    contents.text = decodeText(bytes);
    return contents;
}

QStringList textLines(const QString &text)
{
    QStringList lines;
    qsizetype start = 0;
    while (start < text.size()) {
        const qsizetype end = text.indexOf(QLatin1Char('\r'), start);
        if (end < 0) {
            lines.append(text.mid(start));
            break;
        }
        lines.append(text.mid(start, end - start));
        start = end + 1;
        if (start < text.size() && text.at(start) == QLatin1Char('\n'))
            ++start;
    }
    return lines;
}

std::optional<QString> firstLine(const QString &text)
{
    if (text.isEmpty())
        return std::nullopt;
    const qsizetype end = text.indexOf(QLatin1Char('\r'));
    return end < 0 ? text : text.left(end);
}
