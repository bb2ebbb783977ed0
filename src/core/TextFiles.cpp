// Reads the program's plain text files (UTF-8 or Windows-1252), cuts them into
// lines, and shortens texts and paths for messages.
#include "core/TextFiles.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QStringDecoder>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

Utf16Text decodeUtf16WithMark(const QByteArray &bytes)
{
    Utf16Text result;
    const bool little = bytes.startsWith("\xFF\xFE"), big = bytes.startsWith("\xFE\xFF");
    if (!little && !big)
        return result;
    result.status = Utf16Text::Invalid;
    result.bigEndian = big;
    if (bytes.size() % 2 != 0)
        return result;  // a character cut in two
    QStringDecoder utf16(little ? QStringDecoder::Utf16LE : QStringDecoder::Utf16BE,
                         QStringConverter::Flag::Stateless);
    const QString text = utf16.decode(bytes.mid(2));
    // A lone surrogate comes back as the replacement character.
    if (utf16.hasError() || text.contains(QChar::ReplacementCharacter))
        return result;
    result.status = Utf16Text::Ok;
    result.text = text;
    return result;
}

namespace {

// The first count characters of text, one less when that would cut a
// surrogate pair.
QString leftWhole(const QString &text, qsizetype count)
{
    if (count > 0 && count < text.size() && text.at(count - 1).isHighSurrogate())
        --count;
    return text.left(count);
}

// The last count characters of text, one less when that would cut a
// surrogate pair.
QString rightWhole(const QString &text, qsizetype count)
{
    if (count > 0 && count < text.size() && text.at(text.size() - count).isLowSurrogate())
        --count;
    return text.right(count);
}

const QChar ellipsis(0x2026);

// The length of an incomplete UTF-8 sequence at the end of bytes (0 when
// the bytes end on a whole character).
qsizetype cutUtf8Tail(const QByteArray &bytes)
{
    for (qsizetype back = 1; back <= 3 && back <= bytes.size(); ++back) {
        const auto byte = static_cast<unsigned char>(bytes.at(bytes.size() - back));
        if ((byte & 0xC0) == 0x80)
            continue;  // a continuation byte: look further back
        const qsizetype length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
        return length > back ? back : 0;
    }
    return 0;
}

bool isValidUtf8(const QByteArray &bytes)
{
    QStringDecoder utf8(QStringDecoder::Utf8, QStringConverter::Flag::Stateless);
    const QString text = utf8.decode(bytes);
    return !utf8.hasError();
}

} // namespace

QString quotedPath(const QString &path)
{
    const QString native = QDir::toNativeSeparators(path);
    const QString shown = native.size() <= 260 ? native : leftWhole(native, 128) + ellipsis + rightWhole(native, 128);
    return QLatin1Char('"') + shown + QLatin1Char('"');
}

QString shortenedForMessage(const QString &text, qsizetype maxCharacters)
{
    if (text.size() <= maxCharacters)
        return text;
    return leftWhole(text, maxCharacters) + ellipsis;
}

FileBytes readRegularFile(const QString &path, qint64 maxBytes)
{
    FileBytes file;
    const QByteArray name = QFile::encodeName(path);
    const auto missing = [] { return errno == ENOENT || errno == ENOTDIR; };
    // What is not a regular file is not even opened (opening a device may
    // do something); what is opened is checked again, since the name may
    // have changed hands in between.
    struct stat info {};
    if (name.isEmpty() || ::stat(name.constData(), &info) != 0) {
        file.status = name.isEmpty() || missing() ? TextFileContents::Missing : TextFileContents::Unreadable;
        return file;
    }
    file.status = TextFileContents::Unreadable;
    if (!S_ISREG(info.st_mode))
        return file;
    const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        if (missing())
            file.status = TextFileContents::Missing;
        return file;
    }
    const auto closeFile = qScopeGuard([fd] { ::close(fd); });
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))
        return file;
    // In pieces, one byte past the limit, so that a file too long is read no
    // further than that.
    QByteArray bytes;
    while (bytes.size() <= maxBytes) {
        const qint64 wanted = qMin<qint64>(64 * 1024, maxBytes + 1 - bytes.size());
        const qsizetype before = bytes.size();
        bytes.resize(before + wanted);
        const ssize_t got = ::read(fd, bytes.data() + before, size_t(wanted));
        if (got < 0 && errno == EINTR) {
            bytes.resize(before);
            continue;
        }
        if (got < 0)
            return file;
        bytes.resize(before + got);
        if (got == 0)
            break;
    }
    file.status = TextFileContents::Ok;
    file.complete = bytes.size() <= maxBytes;
    if (!file.complete)
        bytes.truncate(maxBytes);
    file.bytes = std::move(bytes);
    return file;
}

TextFileContents readTextFile(const QString &path, qint64 maxBytes)
{
    FileBytes file = readRegularFile(path, maxBytes);
    TextFileContents contents;
    contents.status = file.status;
    contents.complete = file.complete;
    if (file.status != TextFileContents::Ok)
        return contents;
    if (!file.complete) {
        const qsizetype tail = cutUtf8Tail(file.bytes);
        if (tail > 0 && isValidUtf8(file.bytes.chopped(tail)))
            file.bytes.chop(tail);
    }
    contents.text = decodeText(file.bytes);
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
