// The start of the program: "unidad.txt", the first-run marker, the
// first-run set-up and the error that stops a start.
#include "core/Conversions.h"
#include "core/RegisterDatabase.h"
#include "core/SharedValues.h"
#include "app/Startup.h"
#include "platform/ProcessStart.h"
#include "support/ScriptedDialogs.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QTemporaryDir>
#include <QThread>
#include <QTranslator>
#include <QWidget>

#include <functional>
#include <memory>
#include <gtest/gtest.h>

#include "support/TestHelpers.h"

namespace {

// Records every command line; can refuse one of them and run a step before
// answering.
class RecordingStarter final : public ProcessStarter
{
public:
    // Appends the command line before anything else, so `started.size()` is the 1-based number of
    // this start when `onStart` runs and when the answer is chosen.
    bool start(const QString &commandLine) override
    {
        started.append(commandLine);
        // Runs after recording but before answering, so a test can change files while the start of
        // that number is still in progress.
        if (onStart)
            onStart(started.size());
        // `size()` is at least 1 here, so `refuseNumber` 0 never matches and every start succeeds.
        // With 2, only the second start returns false.
        return started.size() != refuseNumber;
    }
    QStringList started;
    // Counts starts made through this starter.
    int refuseNumber = 0;  // 1-based number of the start that fails; 0: none
    std::function<void(int)> onStart;
};

// The set-up's commands in the order they must be started; tests compare them exactly, spacing
// included.
const QStringList expectedCommands = {
    QStringLiteral("regedit.exe  /s c:\\Quelmarin\\barras.reg"),
    QStringLiteral("regedit.exe  /s c:\\Quelmarin\\form.reg"),
    QStringLiteral("regsvr32.exe /s c:\\Quelmarin\\Numletras.ocx"),
};

class Startup : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Called before each test, and again inside loops that check `carpetadatos`, so each check
        // sees only the values set by its own run.
        resetSharedValues();
        // Every file the tests lay goes into this temporary folder, which is also passed to
        // `runStartup` as the program folder.
        ASSERT_TRUE(folder.isValid());
    }
    QString path(const QString &name) const { return folder.filePath(name); }
    // Overwrites both files each time, so a loop can re-lay them between cases. The marker is the
    // file named "contrreg.dll".
    void lay(const QByteArray &unidad, const QByteArray &marker)
    {
        writeFile(path(QStringLiteral("unidad.txt")), unidad);
        writeFile(path(QStringLiteral("contrreg.dll")), marker);
    }

    QTemporaryDir folder;
    RecordingStarter starter;
};

}  // namespace

// ------------------------------------------------------------- data folder

TEST_F(Startup, DataFolderIsTheTrimmedFirstLineOfUnidad)
{
    // `what` labels failures; `carpetadatos` is the expected folder after the start.
    struct Case { const char *what; QByteArray unidad; QString carpetadatos; };
    const Case cases[] = {
        {"blanks around, more lines", "   /srv/quel datos   \r\n/otra\r\n\r\nmas", QStringLiteral("/srv/quel datos")},
        {"no line end", "/srv/datos", QStringLiteral("/srv/datos")},
        {"CR alone", "/srv/datos\r/otra", QStringLiteral("/srv/datos")},
        {"only blanks are trimmed, a tab stays", "\t/srv/datos \r\n", QStringLiteral("\t/srv/datos")},
        {"windows-1252 file", "C:\\A\xF1o\r\n", QStringLiteral("C:\\Año")},
        {"utf-8 file with byte order mark", "\xEF\xBB\xBF/srv/A\xC3\xB1o\r\n", QStringLiteral("/srv/Año")},
        {"first line empty: the start goes on", "\r\n/srv/datos\r\n", QString()},
    };
    // One starter serves every case, and the marker "1\r\n" must keep all of them from starting a
    // command.
    for (const Case &c : cases) {
        resetSharedValues();
        lay(c.unidad, "1\r\n");
        // The first argument is the program folder, where both files are looked for;
        // `carpetaprograma` must equal it afterwards.
        const StartupResult result = runStartup(folder.path(), starter);
        EXPECT_TRUE(result.ok) << c.what << ": " << qPrintable(result.error);
        // For the empty first line, the start succeeds and `carpetadatos` stays empty rather than
        // taking the second line.
        EXPECT_EQ(carpetadatos, c.carpetadatos) << c.what;
        EXPECT_EQ(carpetaprograma, folder.path()) << c.what;
    }
    EXPECT_TRUE(starter.started.isEmpty());
}

// A line feed alone does not end the first line: the line then holds it,
// and the start stops with a message that shows the line's control
// characters and says how the line must end, never a folder or a number
// broken over two lines.
TEST_F(Startup, LineFeedAloneInTheFirstLineStopsTheStartShowingIt)
{
    // `file` is the file the message must name; `shows` is how the message must quote that file's
    // first line.
    struct Case { const char *what; QByteArray unidad, marker; QString file, shows; };
    const Case cases[] = {
        {"unidad.txt", "/srv/a\n/srv/b\r\n", "1\r\n", QStringLiteral("unidad.txt"), QStringLiteral("\"/srv/a[LF]/srv/b\"")},
        {"unidad.txt of one line ending in LF", "\t/srv/datos\n", "1\r\n", QStringLiteral("unidad.txt"),
         QStringLiteral("\"[TAB]/srv/datos[LF]\"")},
        {"marker 0 and LF", "/srv/datos\r\n", "0\n", QStringLiteral("contrreg.dll"), QStringLiteral("\"0[LF]\"")},
        {"marker 1 and LF", "/srv/datos\r\n", "1\n", QStringLiteral("contrreg.dll"), QStringLiteral("\"1[LF]\"")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Each case overwrites both files, so the previous case cannot leak in.
        lay(c.unidad, c.marker);
        // A fresh starter per case, so the check at the end sees only this case's starts.
        RecordingStarter fresh;
        const StartupResult result = runStartup(folder.path(), fresh);
        EXPECT_FALSE(result.ok);
        EXPECT_TRUE(result.error.contains(path(c.file))) << qPrintable(result.error);
        EXPECT_TRUE(result.error.contains(c.shows)) << qPrintable(result.error);
        EXPECT_TRUE(result.error.contains(QStringLiteral("debe terminar en CR LF"))) << qPrintable(result.error);
        EXPECT_TRUE(result.error.contains(QStringLiteral("o en el final del archivo"))) << qPrintable(result.error);
        // A line feed inside the quoted line must appear as "[LF]", never as a real line break in
        // the message.
        EXPECT_FALSE(result.error.contains(u'\n')) << "the message itself is not broken";
        EXPECT_TRUE(fresh.started.isEmpty());
        // The marker keeps its exact bytes even when it holds 0, because the set-up never ran.
        EXPECT_EQ(fileBytes(path(QStringLiteral("contrreg.dll"))), c.marker);
    }
}

TEST_F(Startup, DatabaseLiesInTheDataFolder)
{
    // The marker "1" has no line end, which ends its first line at the end of the file; no set-up
    // runs.
    lay("  /srv/quel  \r\nx\r\n", "1");
    ASSERT_TRUE(runStartup(folder.path(), starter).ok);
    // The database path joins the trimmed folder "/srv/quel" with "boleta.mdb".
    EXPECT_EQ(registerDatabasePath(carpetadatos), QStringLiteral("/srv/quel/boleta.mdb"));
}

TEST_F(Startup, UnidadThatStopsTheStartBeforeTheMarkerIsRead)
{
    struct Case { const char *what; std::function<void()> lay; QString says; };
    const QString unidad = path(QStringLiteral("unidad.txt"));
    const Case cases[] = {
        {"missing", [&] { QFile::remove(unidad); }, QStringLiteral("No se encuentra")},
        {"empty", [&] { writeFile(unidad, QByteArray()); }, QStringLiteral("está vacío")},
        {"only a byte order mark", [&] { writeFile(unidad, "\xEF\xBB\xBF"); }, QStringLiteral("está vacío")},
        {"a folder in its place",
         [&] { QFile::remove(unidad); QDir(folder.path()).mkdir(QStringLiteral("unidad.txt")); },
         QStringLiteral("No se puede leer")},
    };
    for (const Case &c : cases) {
        // Clears what the previous case left: the folder made by the last case, or a plain file.
        QDir(unidad).removeRecursively();
        QFile::remove(unidad);
        // A marker that would itself stop the start: the report must be
        // about "unidad.txt", so the marker was not read.
        writeFile(path(QStringLiteral("contrreg.dll")), "palabra\r\n");
        // Lays `unidad.txt`'s state last, over the marker that is already in place.
        c.lay();
        const StartupResult result = runStartup(folder.path(), starter);
        EXPECT_FALSE(result.ok) << c.what;
        EXPECT_TRUE(result.error.contains(QStringLiteral("unidad.txt"))) << c.what << ": " << qPrintable(result.error);
        // The marker "palabra" would stop the start too; an error naming only `unidad.txt` shows
        // the marker was never reached.
        EXPECT_FALSE(result.error.contains(QStringLiteral("contrreg.dll"))) << c.what;
        EXPECT_TRUE(result.error.contains(c.says)) << c.what << ": " << qPrintable(result.error);
    }
    // With a marker asking for the set-up, an empty "unidad.txt" starts nothing.
    QDir(unidad).removeRecursively();
    // `lay` rewrites `unidad.txt` as an empty file, so this follows the "empty" case while the
    // marker asks for the set-up.
    lay(QByteArray(), "0\r\n");
    EXPECT_FALSE(runStartup(folder.path(), starter).ok);
    EXPECT_TRUE(starter.started.isEmpty());
    // Byte-for-byte equality shows the marker was neither rewritten nor set to 1.
    EXPECT_EQ(fileBytes(path(QStringLiteral("contrreg.dll"))), QByteArray("0\r\n"));
}

// A huge first line is not read whole, and its report quotes only its start.
TEST_F(Startup, HugeFirstLineOfUnidadStopsTheStartWithAShortReport)
{
    // One byte over 8 KiB (8193 bytes with no line end), and 1 MiB; both must fail the same way.
    for (const qsizetype size : {qsizetype(8 * 1024 + 1), qsizetype(1024 * 1024)}) {
        resetSharedValues();
        QByteArray line(size, 'd');
        line[0] = '/';
        lay(line, "0\r\n");
        RecordingStarter fresh;
        const StartupResult result = runStartup(folder.path(), fresh);
        EXPECT_FALSE(result.ok) << size;
        EXPECT_TRUE(result.error.contains(QStringLiteral("unidad.txt"))) << size;
        EXPECT_TRUE(result.error.contains(QStringLiteral("demasiado larga"))) << qPrintable(result.error);
        // The quote is an opening quote, the first 200 characters ("/" plus 199 "d"), then U+2026
        // and a closing quote.
        EXPECT_TRUE(result.error.contains(QStringLiteral("\"/") + QString(199, QLatin1Char('d')) + QChar(0x2026) + QLatin1Char('"')))
            << qPrintable(result.error);
        // Bounds the whole message, whatever the line's size, to under 400 characters plus the
        // file's path.
        EXPECT_LT(result.error.size(), 400 + path(QStringLiteral("unidad.txt")).size()) << size;
        EXPECT_TRUE(carpetadatos.isEmpty());
        EXPECT_TRUE(fresh.started.isEmpty());
        // The marker holds 0, but the set-up was never reached, so its bytes remain.
        EXPECT_EQ(fileBytes(path(QStringLiteral("contrreg.dll"))), QByteArray("0\r\n"));
    }

    // A first line that ends within what is read, however long the rest.
    lay("/srv/datos\r\n" + QByteArray(1024 * 1024, 'x'), "1\r\n");
    const StartupResult result = runStartup(folder.path(), starter);
    EXPECT_TRUE(result.ok) << qPrintable(result.error);
    EXPECT_EQ(carpetadatos, QStringLiteral("/srv/datos"));

    // A line just within the limit is still a folder.
    const QByteArray within = "/" + QByteArray(8 * 1024 - 3, 'd') + "\r\n";
    // One "/" plus 8189 "d" makes 8190 characters; with CR LF the line is 8192 bytes, exactly 8
    // KiB, and is accepted.
    lay(within, "1\r\n");
    EXPECT_TRUE(runStartup(folder.path(), starter).ok);
    // 8190: the CR LF is not part of the folder.
    EXPECT_EQ(carpetadatos.size(), 8 * 1024 - 2);
}

// "unidad.txt" or the marker replaced by a device that never ends or by a
// FIFO that nobody writes into: the start stops at once, saying that the
// file cannot be read.
TEST_F(Startup, UnidadOrMarkerThatIsNoRegularFileStopsTheStart)
{
    // Runs four cases: each file as a link to `/dev/zero` and as a FIFO.
    for (const char *name : {"unidad.txt", "contrreg.dll"}) {
        for (const bool device : {true, false}) {
            SCOPED_TRACE(std::string(name) + (device ? " as /dev/zero" : " as a FIFO"));
            // Lays valid files first, so only the replaced file can stop the start.
            lay("/srv/datos\r\n", "1\r\n");
            const QString file = path(QLatin1String(name));
            QFile::remove(file);
            std::unique_ptr<UnwrittenFifo> fifo;
            if (device)
                ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), file));
            else
                fifo = std::make_unique<UnwrittenFifo>(file);
            const StartupResult result = runStartup(folder.path(), starter);
            EXPECT_FALSE(result.ok);
            EXPECT_TRUE(result.error.contains(QStringLiteral("No se puede leer"))) << qPrintable(result.error);
            EXPECT_TRUE(result.error.contains(QLatin1String(name))) << qPrintable(result.error);
            if (fifo)
                EXPECT_FALSE(fifo->fired()) << "the FIFO was waited on";
            fifo.reset();
            // Clears the link or the FIFO path so the next case's `lay` writes a regular file.
            QFile::remove(file);
        }
    }
}

// ------------------------------------------------------------------ marker

TEST_F(Startup, MarkerDecidesTheFirstRunSetUp)
{
    // `SetUp`: commands run and the marker becomes "1\r\n". `Skip`: nothing runs. `Stop`: the
    // start fails. In both of the last two the marker keeps its bytes.
    enum Outcome { SetUp, Skip, Stop };
    struct Case { QByteArray marker; Outcome outcome; };
    // Only the first line counts: it must hold one number, with blanks allowed around it. Zero
    // asks for the set-up, other numbers skip it, and anything else stops the start. An LF-only
    // end such as "1\n0\r\n" leaves the first line as "1", LF, "0", which stops the start.
    const Case cases[] = {
        {"0\r\n", SetUp},
        {"00\r\n", SetUp},
        {" 0 \r\n", SetUp},
        {"0", SetUp},
        {"0\r\n1\r\n", SetUp},
        {"0\r\nlo que sea", SetUp},
        {"1\r\n", Skip},
        {"2\r\n", Skip},
        {"  1  ", Skip},
        {"1\r\n0\r\n", Skip},
        {"", Stop},
        {"\r\n0\r\n", Stop},
        {"   \r\n", Stop},
        {"palabra\r\n", Stop},
        {"0 1\r\n", Stop},
        {"1\n0\r\n", Stop},
        {"0\n", Stop},
    };
    for (const Case &c : cases) {
        // Percent-encoding keeps spaces but shows CR and LF as "%0D" and "%0A", so failure labels
        // reveal the line ends.
        const QString what = QStringLiteral("marker \"%1\"").arg(QString::fromLatin1(c.marker.toPercentEncoding(" ")));
        // A new starter per case keeps `started` to the commands of this case.
        RecordingStarter fresh;
        lay("/srv/datos\r\n", c.marker);
        const StartupResult result = runStartup(folder.path(), fresh);
        const QByteArray after = fileBytes(path(QStringLiteral("contrreg.dll")));
        switch (c.outcome) {
        case SetUp:
            EXPECT_TRUE(result.ok) << qPrintable(what) << ": " << qPrintable(result.error);
            EXPECT_TRUE(result.ranSetUp) << qPrintable(what);
            EXPECT_EQ(fresh.started, expectedCommands) << qPrintable(what);
            // After the set-up the marker is written as "1\r\n", whatever form the 0 took.
            EXPECT_EQ(after, QByteArray("1\r\n")) << qPrintable(what);
            break;
        case Skip:
            EXPECT_TRUE(result.ok) << qPrintable(what) << ": " << qPrintable(result.error);
            EXPECT_FALSE(result.ranSetUp) << qPrintable(what);
            EXPECT_TRUE(fresh.started.isEmpty()) << qPrintable(what);
            EXPECT_EQ(after, c.marker) << qPrintable(what);
            break;
        case Stop:
            EXPECT_FALSE(result.ok) << qPrintable(what);
            EXPECT_TRUE(result.error.contains(QStringLiteral("contrreg.dll"))) << qPrintable(what);
            EXPECT_TRUE(fresh.started.isEmpty()) << qPrintable(what);
            EXPECT_EQ(after, c.marker) << qPrintable(what);
            break;
        }
    }
}

TEST_F(Startup, HugeMarkerLineStopsTheStartWithAShortReport)
{
    struct Case { const char *what; QByteArray marker; const char *says; };
    const Case cases[] = {
        {"a word of 1 MB", QByteArray(1024 * 1024, 'p'), "demasiado larga"},
        {"zeros past the limit", QByteArray(8 * 1024 + 1, '0'), "demasiado larga"},
        {"a word within the limit", QByteArray(5000, 'p') + "\r\n", "no es un n"},
    };
    for (const Case &c : cases) {
        lay("/srv/datos\r\n", c.marker);
        RecordingStarter fresh;
        const StartupResult result = runStartup(folder.path(), fresh);
        EXPECT_FALSE(result.ok) << c.what;
        EXPECT_TRUE(result.error.contains(QString::fromUtf8(c.says))) << c.what << ": " << qPrintable(result.error.left(300));
        // The first 200 characters of the marker, then U+2026 and the closing quote.
        EXPECT_TRUE(result.error.contains(QString(200, QLatin1Char(c.marker.at(0))) + QChar(0x2026) + QLatin1Char('"')))
            << c.what;
        EXPECT_LT(result.error.size(), 400 + path(QStringLiteral("contrreg.dll")).size()) << c.what;
        EXPECT_TRUE(fresh.started.isEmpty()) << c.what;
        EXPECT_EQ(fileBytes(path(QStringLiteral("contrreg.dll"))), c.marker) << c.what;
    }

    // A marker whose first line is short reads as before, whatever follows.
    lay("/srv/datos\r\n", "0\r\n" + QByteArray(1024 * 1024, 'x'));
    const StartupResult result = runStartup(folder.path(), starter);
    EXPECT_TRUE(result.ok) << qPrintable(result.error);
    EXPECT_TRUE(result.ranSetUp);
    EXPECT_EQ(fileBytes(path(QStringLiteral("contrreg.dll"))), QByteArray("1\r\n"));
}

TEST_F(Startup, MarkerIsReadUnderBothDecimalSeparators)
{
    const QLocale saved;
    for (const char *locale : {"en_US", "es_AR"}) {
        QLocale::setDefault(QLocale(QString::fromLatin1(locale)));
        struct Case { QByteArray marker; bool setUp; };
        // "0.0" must run the set-up and "0.5" must skip it under both a point and a comma locale,
        // so the marker's number is not read through the default locale.
        for (const Case &c : {Case{"0\r\n", true}, Case{"0.0\r\n", true}, Case{"1\r\n", false}, Case{"0.5\r\n", false}}) {
            RecordingStarter fresh;
            lay("/srv/datos\r\n", c.marker);
            const StartupResult result = runStartup(folder.path(), fresh);
            EXPECT_TRUE(result.ok) << locale << " " << c.marker.constData() << qPrintable(result.error);
            EXPECT_EQ(result.ranSetUp, c.setUp) << locale << " " << c.marker.constData();
        }
    }
    QLocale::setDefault(saved);
}

TEST_F(Startup, SecondStartAfterTheSetUpStartsNothing)
{
    lay("/srv/datos\r\n", "0\r\n");
    ASSERT_TRUE(runStartup(folder.path(), starter).ok);
    // The first start runs the three set-up commands.
    ASSERT_EQ(starter.started.size(), 3);
    RecordingStarter second;
    // The marker now holds "1\r\n", so the second start must run nothing.
    const StartupResult again = runStartup(folder.path(), second);
    EXPECT_TRUE(again.ok);
    EXPECT_FALSE(again.ranSetUp);
    EXPECT_TRUE(second.started.isEmpty());
    EXPECT_EQ(fileBytes(path(QStringLiteral("contrreg.dll"))), QByteArray("1\r\n"));
}

TEST_F(Startup, MissingOrUnreadableMarkerStopsTheStart)
{
    const QString marker = path(QStringLiteral("contrreg.dll"));
    writeFile(path(QStringLiteral("unidad.txt")), "/srv/datos\r\n");
    // No marker file has been laid yet, only `unidad.txt`.
    StartupResult result = runStartup(folder.path(), starter);
    EXPECT_FALSE(result.ok);
    EXPECT_TRUE(result.error.contains(QStringLiteral("No se encuentra"))) << qPrintable(result.error);
    EXPECT_TRUE(result.error.contains(marker)) << qPrintable(result.error);

    // A folder now sits in the marker's place, which must be reported as unreadable, not as
    // missing.
    ASSERT_TRUE(QDir(folder.path()).mkdir(QStringLiteral("contrreg.dll")));
    result = runStartup(folder.path(), starter);
    EXPECT_FALSE(result.ok);
    EXPECT_TRUE(result.error.contains(QStringLiteral("No se puede leer"))) << qPrintable(result.error);
    // Neither failure started a command.
    EXPECT_TRUE(starter.started.isEmpty());
}

TEST_F(Startup, CommandThatCannotStartLeavesTheMarkerAtZero)
{
    // Refuses the first, second, then third command in turn.
    for (int refuse = 1; refuse <= 3; ++refuse) {
        RecordingStarter failing;
        failing.refuseNumber = refuse;
        lay("/srv/datos\r\n", " 0 \r\n");
        const StartupResult result = runStartup(folder.path(), failing);
        EXPECT_FALSE(result.ok) << refuse;
        // The start stops at the refused command: with refuse 2, only the first two commands were
        // attempted.
        EXPECT_EQ(failing.started, expectedCommands.mid(0, refuse)) << refuse;
        // The message quotes the command that could not start.
        EXPECT_TRUE(result.error.contains(expectedCommands.at(refuse - 1))) << qPrintable(result.error);
        EXPECT_EQ(fileBytes(path(QStringLiteral("contrreg.dll"))), QByteArray(" 0 \r\n")) << refuse;
    }
}

TEST_F(Startup, MarkerThatCannotBeRewrittenStopsTheStart)
{
    struct Case { const char *what; std::function<void()> spoil; };
    const QString marker = path(QStringLiteral("contrreg.dll"));
    const Case cases[] = {
        {"a folder in the marker's place",
         [&] { QFile::remove(marker); QDir(folder.path()).mkdir(QStringLiteral("contrreg.dll")); }},
        {"the program folder is gone", [&] { QDir(folder.path()).removeRecursively(); }},
    };
    for (const Case &c : cases) {
        // Recreates the program folder, which the second case removes.
        QDir().mkpath(folder.path());
        // Removes the folder the first case put in the marker's place.
        QDir(marker).removeRecursively();
        lay("/srv/datos\r\n", "0\r\n");
        RecordingStarter spoiling;
        // The marker's place is spoilt while the set-up's last command starts.
        spoiling.onStart = [&](int number) { if (number == 3) c.spoil(); };
        const StartupResult result = runStartup(folder.path(), spoiling);
        EXPECT_FALSE(result.ok) << c.what;
        EXPECT_EQ(spoiling.started, expectedCommands) << c.what;
        EXPECT_TRUE(result.error.contains(QStringLiteral("No se puede escribir"))) << c.what << qPrintable(result.error);
        EXPECT_TRUE(result.error.contains(marker)) << c.what << qPrintable(result.error);
        // Neither spoiling leaves a marker file behind.
        EXPECT_FALSE(QFileInfo(marker).isFile()) << c.what;
    }
}

// A start that stops shows one error box and no window. The program folder
// of a test program is the build's tests folder, which holds no "unidad.txt".
TEST(Main, StartThatStopsShowsOneErrorBoxAndNoWindow)
{
    // `Main` reads `unidad.txt` from the folder of the running executable.
    const QString unidad = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("unidad.txt"));
    if (QFileInfo::exists(unidad))
        GTEST_SKIP() << "the tests folder holds a unidad.txt";
    // Notes each box shown while it lives, in place of showing it on screen.
    ScriptedDialogs boxes;
    EXPECT_FALSE(Main());
    ASSERT_EQ(boxes.shown.size(), 1);
    EXPECT_EQ(boxes.shown.first().kind, ShownBox::Error);
    // The error names the missing file with the platform's separators.
    EXPECT_TRUE(boxes.shown.first().text.contains(QDir::toNativeSeparators(unidad))) << qPrintable(boxes.shown.first().text);
    for (QWidget *widget : QApplication::topLevelWidgets())
        EXPECT_FALSE(widget->isVisible()) << widget->metaObject()->className();
}

// --------------------------------------------------------- real processes

namespace {

// Waits, without limit on how long any single step takes, until test()
// holds or a generous limit has passed; false when it never held.
bool eventually(const std::function<bool()> &test)
{
    // Polls every 20 ms and gives up after 60 s.
    QElapsedTimer timer;
    timer.start();
    while (!test()) {
        if (timer.hasExpired(60000))
            return false;
        QThread::msleep(20);
    }
    return true;
}

// A stand-in that notes its arguments, then blocks until the file "go"
// appears beside it (giving up after a minute, so that a start that waited
// for it ends and fails instead of hanging), then notes that it finished.
const QByteArray blockingTool =
    "#!/bin/sh\n"
    "dir=\"$(dirname \"$0\")\"\n"
    "printf '%s\\n' \"$(basename \"$0\")\" \"$@\" > \"$dir/started.$$\"\n"
    "n=0\n"
    "while [ ! -e \"$dir/go\" ] && [ $n -lt 1200 ]; do sleep 0.05; n=$((n+1)); done\n"
    ": > \"$dir/finished.$$\"\n";

// Writes the shell script and adds the owner's execute permission, so it can be run by name.
void layTool(const QString &path)
{
    writeFile(path, blockingTool);
    QFile::setPermissions(path, QFile::permissions(path) | QFileDevice::ExeOwner | QFileDevice::ExeUser);
}

QStringList filesStartingWith(const QString &folder, const QString &prefix)
{
    // Only files whose names start with the prefix, sorted by name.
    return QDir(folder).entryList({prefix + QLatin1Char('*')}, QDir::Files, QDir::Name);
}

}  // namespace

TEST_F(Startup, RealSetUpNeverWaitsForItsProcesses)
{
    QTemporaryDir tools;
    ASSERT_TRUE(tools.isValid());
    // Tools named without ".exe", laid in a folder of their own.
    layTool(tools.filePath(QStringLiteral("regedit")));
    layTool(tools.filePath(QStringLiteral("regsvr32")));
    lay("/srv/datos\r\n", "0\r\n");

    // Takes the tools folder and the program folder. The run below expects each command to reach
    // the tool of the same name, with its file moved from the Windows path into the program
    // folder.
    SystemProcessStarter real(tools.path(), folder.path());
    const StartupResult result = runStartup(folder.path(), real);

    // The start is over while every process still waits for "go".
    EXPECT_TRUE(result.ok) << qPrintable(result.error);
    EXPECT_TRUE(result.ranSetUp);
    EXPECT_EQ(fileBytes(path(QStringLiteral("contrreg.dll"))), QByteArray("1\r\n"));
    // No tool has finished yet, so `runStartup` returned while all of them were still waiting.
    EXPECT_TRUE(filesStartingWith(tools.path(), QStringLiteral("finished.")).isEmpty());

    // Creating "go" releases every waiting tool.
    writeFile(tools.filePath(QStringLiteral("go")), QByteArray());
    // All three must finish, so all three were really started.
    ASSERT_TRUE(eventually([&] { return filesStartingWith(tools.path(), QStringLiteral("finished.")).size() == 3; }));

    QStringList calls;
    for (const QString &name : filesStartingWith(tools.path(), QStringLiteral("started.")))
        calls.append(QString::fromUtf8(fileBytes(tools.filePath(name))));
    // Each file name ends in a process number, so their order is not fixed; sorting lets the
    // comparison ignore it.
    calls.sort();
    const QString home = folder.path();
    EXPECT_EQ(calls, QStringList({
                         QStringLiteral("regedit\n/s\n%1/barras.reg\n").arg(home),
                         QStringLiteral("regedit\n/s\n%1/form.reg\n").arg(home),
                         QStringLiteral("regsvr32\n/s\n%1/Numletras.ocx\n").arg(home),
                     }));
}

TEST_F(Startup, RealSetUpWithoutItsToolStopsAndKeepsTheMarker)
{
    QTemporaryDir tools;
    ASSERT_TRUE(tools.isValid());
    layTool(tools.filePath(QStringLiteral("regedit")));  // no regsvr32
    // "go" already exists, so each regedit run ends at once.
    writeFile(tools.filePath(QStringLiteral("go")), QByteArray());
    lay("/srv/datos\r\n", "0\r\n");

    SystemProcessStarter real(tools.path(), folder.path());
    const StartupResult result = runStartup(folder.path(), real);
    EXPECT_FALSE(result.ok);
    // The command that could not start, regsvr32, is named in the error.
    EXPECT_TRUE(result.error.contains(QStringLiteral("regsvr32.exe"))) << qPrintable(result.error);
    // The marker still asks for the set-up on the next start.
    EXPECT_EQ(fileBytes(path(QStringLiteral("contrreg.dll"))), QByteArray("0\r\n"));
    // The two regedit commands started before the failing regsvr32 and still finish.
    EXPECT_TRUE(eventually([&] { return filesStartingWith(tools.path(), QStringLiteral("finished.")).size() == 2; }));
}

// Qt's own dialogs (the print dialog among them) speak Spanish.
TEST(QtTranslations, ThePrintDialogSpeaksSpanish)
{
    // Qt's own strings must now come back in Spanish.
    ASSERT_TRUE(installQtTranslations());
    EXPECT_EQ(QCoreApplication::translate("QPrintDialog", "Print"), QStringLiteral("Imprimir"));
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("Cancelar"));
    // Removes and deletes every translator owned by the application object, so later tests see
    // Qt's English strings.
    for (QTranslator *translator : QCoreApplication::instance()->findChildren<QTranslator *>()) {
        QCoreApplication::removeTranslator(translator);
        delete translator;
    }
    // With the translators gone, the English text returns, which shows the Spanish came from them.
    EXPECT_EQ(QCoreApplication::translate("QPrintDialog", "Print"), QStringLiteral("Print"));
}
