// The program's text files: their bytes read as UTF-8 or Windows-1252,
// their lines, what is read of a file that is missing, unreadable or no
// regular file, the limit of a read, and texts and paths shortened for
// messages.
#include "core/TextFiles.h"
#include "support/TestHelpers.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// The whole byte string counts as UTF-8 only when every sequence in it is valid; otherwise each
// byte maps through Windows-1252 on its own. So in "\xC3\xB1 \xF1" the lone 0xF1 turns the valid
// pair into "Ã±" as well, and "ab\xC3", cut at its end, gives "abÃ". A leading UTF-8 byte order
// mark is dropped, and 0x81 comes back as the control U+0081.
TEST(TextFiles, DecodesUtf8WhenValidElseWindows1252)
{
    struct Case { const char *what; QByteArray bytes; QString text; };
    const Case cases[] = {
        {"ascii", "C:\\datos", QStringLiteral("C:\\datos")},
        {"utf-8 letters", "A\xC3\xB1o \xE2\x82\xAC", QStringLiteral("Año €")},
        {"utf-8 byte order mark dropped", "\xEF\xBB\xBF/datos", QStringLiteral("/datos")},
        {"windows-1252 letters", "A\xF1o P\xC9REZ", QStringLiteral("Año PÉREZ")},
        {"windows-1252 0x80-0x9F", "\x80\x93x\x94\x96\x9F", QStringLiteral("€“x”–Ÿ")},
        {"unassigned 0x81 kept as its control", "a\x81", QString(QStringLiteral("a")) + QChar(0x81)},
        {"one bad byte makes the whole file 1252", "\xC3\xB1 \xF1", QStringLiteral("Ã± ñ")},
        {"cut utf-8 sequence at the end", "ab\xC3", QStringLiteral("abÃ")},
    };
    for (const Case &c : cases)
        EXPECT_EQ(decodeText(c.bytes), c.text) << c.what;
}

// Only CR ends a line, and one LF right after it belongs to that line end; any other LF stays in
// the text. A final line end adds no empty line after it, so "\r\n" is one empty line and empty
// text has none.
TEST(TextFiles, LinesEndAtCarriageReturnOnly)
{
    struct Case { const char *what; QString text; QStringList lines; };
    const Case cases[] = {
        {"empty text: no line", QString(), {}},
        {"no line end: one line", QStringLiteral("abc"), {QStringLiteral("abc")}},
        {"CR LF", QStringLiteral("a\r\nb\r\n"), {QStringLiteral("a"), QStringLiteral("b")}},
        {"CR alone", QStringLiteral("a\rb"), {QStringLiteral("a"), QStringLiteral("b")}},
        {"LF alone stays in the line", QStringLiteral("a\nb\r\nc"), {QStringLiteral("a\nb"), QStringLiteral("c")}},
        {"LF before CR stays", QStringLiteral("a\n\r\nb"), {QStringLiteral("a\n"), QStringLiteral("b")}},
        {"only one LF after CR is skipped", QStringLiteral("a\r\n\nb"), {QStringLiteral("a"), QStringLiteral("\nb")}},
        {"empty lines", QStringLiteral("\r\n\r\nx"), {QString(), QString(), QStringLiteral("x")}},
        {"a lone line end is one empty line", QStringLiteral("\r\n"), {QString()}},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(textLines(c.text), c.lines) << c.what;
        // firstLine must agree with textLines: no value exactly when there are no lines, otherwise
        // the first line, which may be empty, as for "\r\n".
        const auto first = firstLine(c.text);
        ASSERT_EQ(first.has_value(), !c.lines.isEmpty()) << c.what;
        if (first)
            EXPECT_EQ(*first, c.lines.first()) << c.what;
    }
}

// Only a regular file is read: anything else in its place is unreadable,
// and is neither waited on (a FIFO nobody writes into) nor read without end
// (a device).
TEST(TextFiles, ReadTellsMissingFromUnreadableAndReadsOnlyRegularFiles)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const auto at = [&dir](const char *name) { return dir.filePath(QLatin1String(name)); };
    writeFile(at("ok.txt"), "Ni\xF1o\r\n");
    // Beside the plain file: a link to it, a link to a name that does not exist, a folder with a
    // file's name, and a link to an endless device.
    ASSERT_TRUE(QFile::link(at("ok.txt"), at("linked.txt")));
    ASSERT_TRUE(QFile::link(at("none.txt"), at("dangling.txt")));
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("folder.txt")));
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), at("zero.txt")));
    // The FIFO has no writer, so opening it to read would block; the last check of the test fails
    // if it was waited on.
    UnwrittenFifo fifo(at("fifo.txt"));
    ASSERT_TRUE(fifo.made());
    struct Case { const char *name; TextFileContents::Status status; QString text; };
    const Case cases[] = {
        {"ok.txt", TextFileContents::Ok, QStringLiteral("Niño\r\n")},
        {"linked.txt", TextFileContents::Ok, QStringLiteral("Niño\r\n")},
        {"none.txt", TextFileContents::Missing, QString()},
        {"dangling.txt", TextFileContents::Missing, QString()},
        {"folder.txt", TextFileContents::Unreadable, QString()},
        {"zero.txt", TextFileContents::Unreadable, QString()},
        {"fifo.txt", TextFileContents::Unreadable, QString()},
    };
    for (const Case &c : cases) {
        // A limit of 1024 bytes is more than any case holds, so only status and text matter here;
        // anything that is not Ok must come with empty text.
        const TextFileContents contents = readTextFile(at(c.name), 1024);
        EXPECT_EQ(contents.status, c.status) << c.name;
        EXPECT_EQ(contents.text, c.text) << c.name;
    }
    EXPECT_FALSE(fifo.fired()) << "the FIFO was waited on";
}

// The limit counts bytes, and complete is true only when no byte lies past it, so a file of
// exactly the limit is complete. A UTF-8 sequence cut by the limit is dropped, not decoded as
// Windows-1252: "ab\xC3\xB1o" at 3 keeps "ab\xC3" and gives "ab", where decodeText alone gives
// "abÃ". If a kept byte is already invalid UTF-8, the kept bytes are Windows-1252 and the last one
// stays: "\xF1ab\xC3" gives "ñabÃ".
TEST(TextFiles, ReadingStopsAtTheLimit)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("f.txt"));
    struct Case { const char *what; QByteArray bytes; qint64 limit; QString text; bool complete; };
    const Case cases[] = {
        {"shorter than the limit", "abc\r\ndef", 100, QStringLiteral("abc\r\ndef"), true},
        {"exactly the limit", "abcd", 4, QStringLiteral("abcd"), true},
        {"one byte over", "abcde", 4, QStringLiteral("abcd"), false},
        {"utf-8 letter cut by the limit", "ab\xC3\xB1o", 3, QStringLiteral("ab"), false},
        {"utf-8 letters kept whole", "\xC3\xB1\xC3\xB1x", 4, QStringLiteral("ññ"), false},
        {"euro sign cut after two of its bytes", "a\xE2\x82\xAC", 3, QStringLiteral("a"), false},
        {"windows-1252 keeps its last byte", "A\xF1o\xF1\xF1", 4, QStringLiteral("Año") + QChar(0xF1), false},
        {"utf-8 with an invalid byte before the cut is 1252", "\xF1" "ab\xC3\xB1", 4,
         QStringLiteral("ñab") + QChar(0xC3), false},
    };
    for (const Case &c : cases) {
        writeFile(file, c.bytes);
        const TextFileContents contents = readTextFile(file, c.limit);
        EXPECT_EQ(contents.status, TextFileContents::Ok) << c.what;
        EXPECT_EQ(contents.text, c.text) << c.what;
        EXPECT_EQ(contents.complete, c.complete) << c.what;
    }
    EXPECT_EQ(readTextFile(dir.filePath(QStringLiteral("none.txt")), 10).status, TextFileContents::Missing);
    EXPECT_EQ(readTextFile(dir.path(), 10).status, TextFileContents::Unreadable);
}

// Without a second argument the limit is 200 characters; a longer text keeps its first 200 and
// gets U+2026, so 201 x's become 200 x's and an ellipsis.
TEST(TextFiles, MessagesShowTheStartOfALongText)
{
    EXPECT_EQ(shortenedForMessage(QStringLiteral("abc")), QStringLiteral("abc"));
    EXPECT_EQ(shortenedForMessage(QString(200, QLatin1Char('x'))), QString(200, QLatin1Char('x')));
    EXPECT_EQ(shortenedForMessage(QString(201, QLatin1Char('x'))), QString(200, QLatin1Char('x')) + QChar(0x2026));
    EXPECT_EQ(shortenedForMessage(QStringLiteral("abcdef"), 3), QStringLiteral("abc…"));
    // A character outside the BMP is not cut in two.
    const QString clef = QString::fromUcs4(U"ab\U0001D11Ecd");
    // The limit counts UTF-16 units. At 3 the symbol's surrogate pair would be split after its
    // first half, so the whole symbol goes; at 4 both halves fit and it stays.
    EXPECT_EQ(shortenedForMessage(clef, 3), QStringLiteral("ab…"));
    EXPECT_EQ(shortenedForMessage(clef, 4), QString::fromUcs4(U"ab\U0001D11E…"));

    EXPECT_EQ(quotedPath(QStringLiteral("/srv/datos/boleta.mdb")), QStringLiteral("\"/srv/datos/boleta.mdb\""));
    const QString longPath = QStringLiteral("/") + QString(5000, QLatin1Char('d')) + QStringLiteral("/boleta.mdb");
    const QString quoted = quotedPath(longPath);
    // A long path keeps 128 characters from each end around one ellipsis, inside its two quotes: 2
    // + 128 + 1 + 128 = 259 characters.
    EXPECT_EQ(quoted.size(), 2 + 128 + 1 + 128);
    EXPECT_TRUE(quoted.startsWith(QStringLiteral("\"/ddd"))) << qPrintable(quoted);
    EXPECT_TRUE(quoted.endsWith(QStringLiteral("ddd/boleta.mdb\""))) << qPrintable(quoted);
    EXPECT_TRUE(quoted.contains(QChar(0x2026)));
    // A path of 260 characters is still quoted whole; only the far longer one above is shortened.
    const QString path260 = QStringLiteral("/") + QString(259, QLatin1Char('d'));
    EXPECT_EQ(quotedPath(path260), QLatin1Char('"') + path260 + QLatin1Char('"'));
}

} // namespace
