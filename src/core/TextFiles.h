#pragma once
// Plain text files of the program ("unidad.txt", the first-run marker,
// "importar.txt"). Files made on Windows are in its ANSI code page, files
// made here in UTF-8: the bytes are read as UTF-8 when they are valid UTF-8,
// else as Windows-1252.
#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

// UTF-8 (a leading byte order mark is dropped) when the bytes are valid
// UTF-8, else Windows-1252.
QString decodeText(const QByteArray &bytes);

// Text after a UTF-16 byte order mark (FF FE: little endian, FE FF: big
// endian), as Windows editors save "Unicode".
struct Utf16Text
{
    enum Status { NoMark, Ok, Invalid };
    Status status = NoMark;
    QString text;           // without the mark, when status is Ok
    bool bigEndian = false;
};
// NoMark when the bytes do not begin with a UTF-16 byte order mark; Invalid
// when they do but are no UTF-16 (an odd number of bytes, a lone surrogate).
Utf16Text decodeUtf16WithMark(const QByteArray &bytes);

// Windows-1252: Latin-1 but for 0x80-0x9F, which hold the euro sign, the
// typographic quotes and dashes and a few letters. The five codes that
// Windows leaves unassigned there keep their C1 control character.
QString decodeWindows1252(const QByteArray &bytes);

struct TextFileContents
{
    enum Status { Ok, Missing, Unreadable };
    Status status = Missing;
    QString text;          // the decoded text when status is Ok
    bool complete = true;  // false: the file holds more than was read
};

// The bytes of a file as readRegularFile reads them.
struct FileBytes
{
    TextFileContents::Status status = TextFileContents::Missing;
    QByteArray bytes;      // at most the limit, when status is Ok
    bool complete = true;  // false: the file holds more than was read
};

// Reads at most maxBytes bytes of a file that the program reads (a text
// file, a picture). The file is opened without blocking and read only when
// it is a regular file: a FIFO, a device or a folder in its place is
// Unreadable, so that it can neither hang the program nor fill its memory.
// Missing: nothing by that name (a link to nothing included).
FileBytes readRegularFile(const QString &path, qint64 maxBytes);

// A file's path as messages name it: in quotes, with the platform's
// separators. A path longer than 260 characters shows its first and last
// 128 characters with "…" between them (the file name stays in view).
QString quotedPath(const QString &path);

// The start of a text as a message shows it: the whole text when it has at
// most maxCharacters characters, else its first maxCharacters characters
// followed by "…" (a character outside the BMP is never cut in two).
QString shortenedForMessage(const QString &text, qsizetype maxCharacters = 200);

// Reads at most maxBytes bytes of a text file as readRegularFile does and
// decodes them with decodeText; complete is false when the file holds more.
// A UTF-8 sequence that the limit cuts is left out of the decoding, so that
// it does not make the text Windows-1252.
TextFileContents readTextFile(const QString &path, qint64 maxBytes);

// The lines of a text: a line ends at a carriage return, and a line feed
// right after it is skipped; a line feed alone does not end a line. A text
// without any line end is one line; the empty text holds no line. A line
// end at the very end of the text does not start another line.
QStringList textLines(const QString &text);

// The first line of a text as textLines reads it; no value for the empty
// text.
std::optional<QString> firstLine(const QString &text);
