// The register file shared with other programs: real processes on real
// files. A second copy of the program, the sqlite3 shell, a plain copy of the
// file and kill -9 in the middle of saves must never cost a stored record.
#include "core/DataSource.h"
#include "core/RegisterDatabase.h"
#include "support/Processes.h"
#include "support/RegisterFixture.h"
#include "support/TestHelpers.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QSet>
#include <QTemporaryDir>
#include <QThread>

#include <functional>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {

QString registerChild()
{
    return childProgram(QStringLiteral("register"));
}

void addCompany(DataSource &source, const QString &cuit)
{
    source.addNew();
    source.setField(QStringLiteral("cuit"), cuit);
    source.setField(QStringLiteral("empresa"), QStringLiteral("Empresa ") + cuit);
    source.setField(QStringLiteral("datosextras"), QStringLiteral(""));
    source.setField(QStringLiteral("direccion"), QStringLiteral(""));
    source.setField(QStringLiteral("ciudad"), QStringLiteral("555 * "));
    source.setField(QStringLiteral("numero"), QStringLiteral("1"));
    source.update();
}

// The files this process holds open that have been deleted meanwhile.
QStringList deletedOpenFiles()
{
    QStringList deleted;
    const QDir fds(QStringLiteral("/proc/self/fd"));
    for (const QString &fd : fds.entryList(QDir::NoDotAndDotDot | QDir::System | QDir::Files)) {
        const QString target = QFile::symLinkTarget(fds.filePath(fd));
        if (target.endsWith(QLatin1String(" (deleted)")))
            deleted << target;
    }
    return deleted;
}

// Two data sources in this process, as the companies window holds them, a
// second copy of the program and the sqlite3 shell that open and close the
// file, and a third copy that saves: every save is in the file at once and
// none is lost when the processes end.
TEST(RegisterProcesses, OtherProgramsOpeningTheFileLoseNoSave)
{
    RegisterFixture db;
    const QString file = db.databaseFile();
    {
        DataSource companies, employees;
        companies.bind(file);
        companies.setRecordSource(QStringLiteral("Empresas"));
        companies.refresh();
        employees.bind(file);
        employees.setRecordSource(QStringLiteral("Empleados"));
        employees.refresh();

        addCompany(companies, QStringLiteral("20000000001"));
        EXPECT_EQ(run(registerChild(), {QStringLiteral("open"), file}).output, "1");
        EXPECT_EQ(sqlite(file, QStringLiteral("SELECT count(*) FROM Empresas")), "1");

        addCompany(companies, QStringLiteral("20000000002"));
        EXPECT_EQ(sqlite(file, QStringLiteral("SELECT empresa FROM Empresas WHERE cuit = '20000000002'")),
                  "Empresa 20000000002")
            << "another program reads the save at once";
        EXPECT_EQ(run(registerChild(), {QStringLiteral("add"), file, QStringLiteral("20000000003"), QStringLiteral("C")}).output,
                  "saved 20000000003");
        addCompany(companies, QStringLiteral("20000000004"));

        // A plain copy of boleta.mdb alone, taken by another program while
        // this one keeps it open, holds every save.
        QTemporaryDir elsewhere;
        const QString copy = elsewhere.filePath(QStringLiteral("copia.mdb"));
        ASSERT_EQ(run(QStringLiteral("cp"), {file, copy}).exitCode, 0);
        EXPECT_EQ(sqlite(copy, QStringLiteral("SELECT group_concat(cuit, ',') FROM (SELECT cuit FROM Empresas ORDER BY cuit)")),
                  "20000000001,20000000002,20000000003,20000000004");
        EXPECT_FALSE(QFile::exists(file + QStringLiteral("-wal")));
        EXPECT_TRUE(deletedOpenFiles().isEmpty()) << deletedOpenFiles().join(QLatin1Char(' ')).toStdString();
    }
    EXPECT_EQ(sqlite(file, QStringLiteral("SELECT count(*) FROM Empresas")), "4");
    EXPECT_EQ(sqlite(file, QStringLiteral("PRAGMA integrity_check")), "ok");
    EXPECT_EQ(sqlite(file, QStringLiteral("PRAGMA journal_mode")), "delete");
}

// A register that an earlier version left in WAL mode returns to the
// rollback journal when the program opens it, with its data.
TEST(RegisterProcesses, WalRegisterTurnsBackToTheRollbackJournal)
{
    RegisterFixture db;
    const QString file = db.databaseFile();
    ASSERT_EQ(sqlite(file, QStringLiteral("PRAGMA journal_mode=WAL; INSERT INTO Empresas (cuit) VALUES ('1');")), "wal");
    DataSource source;
    source.bind(file);
    source.setRecordSource(QStringLiteral("Empresas"));
    source.refresh();
    EXPECT_EQ(source.recordCount(), 1);
    addCompany(source, QStringLiteral("2"));
    EXPECT_EQ(sqlite(file, QStringLiteral("PRAGMA journal_mode; SELECT count(*) FROM Empresas;")), "delete\n2");
}

// kill -9 of a program in the middle of its saves, many times at random
// moments: the file stays sound and holds every save the program reported.
TEST(RegisterProcesses, KilledWhileSavingKeepsEverySaveItReported)
{
    RegisterFixture db;
    const QString file = db.databaseFile();
    const int rounds = 40;
    QStringList acknowledged;
    for (int round = 0; round < rounds; ++round) {
        QProcess child;
        child.start(registerChild(), {QStringLiteral("add-loop"), file, QStringLiteral("r%1-").arg(round)});
        ASSERT_TRUE(child.waitForStarted());
        QThread::msleep(20 + QRandomGenerator::global()->bounded(180));
        ::kill(child.processId(), SIGKILL);
        child.waitForFinished();
        for (const QByteArray &line : child.readAllStandardOutput().split('\n'))
            if (line.startsWith("saved "))
                acknowledged << QString::fromUtf8(line.mid(6));
    }
    ASSERT_FALSE(acknowledged.isEmpty()) << "the child never saved";
    EXPECT_EQ(sqlite(file, QStringLiteral("PRAGMA integrity_check")), "ok");
    const QStringList stored = sqlite(file, QStringLiteral("SELECT cuit FROM Empresas")).split(QLatin1Char('\n'));
    const QSet<QString> inFile(stored.begin(), stored.end());
    int found = 0;
    for (const QString &cuit : acknowledged)
        found += inFile.contains(cuit) ? 1 : 0;
    EXPECT_EQ(found, acknowledged.size());
    // Each round's unacknowledged save, at most one, is the only extra row.
    EXPECT_LE(stored.size(), acknowledged.size() + rounds);
    std::printf("kills: %d, saves acknowledged: %d, acknowledged saves found: %d, rows in file: %d\n", rounds,
                int(acknowledged.size()), found, int(stored.size()));
}

// Another program holding a write lock longer than the busy timeout: the save
// stops with a message naming the file and the cause, nothing is written,
// and the same save succeeds once the other program lets go.
TEST(RegisterProcesses, WriteLockOfAnotherProgramStopsTheSaveUntilReleased)
{
    RegisterFixture db;
    const QString file = db.databaseFile();
    DataSource::setBusyTimeout(300);
    DataSource source;
    source.bind(file);
    source.setRecordSource(QStringLiteral("Empresas"));
    source.refresh();
    {
        LockHolder other(file, QStringLiteral("BEGIN IMMEDIATE;"));
        ASSERT_TRUE(other.holds()) << other.output.toStdString();
        try {
            addCompany(source, QStringLiteral("20000000001"));
            ADD_FAILURE() << "saved through another program's lock";
        } catch (const DatabaseError &error) {
            EXPECT_TRUE(error.message().contains(QStringLiteral("está en uso por otro programa"))) << error.message().toStdString();
            EXPECT_TRUE(error.message().contains(file)) << error.message().toStdString();
        }
        EXPECT_EQ(source.recordCount(), 0);
        other.release();
    }
    EXPECT_EQ(sqlite(file, QStringLiteral("SELECT count(*) FROM Empresas")), "0");
    addCompany(source, QStringLiteral("20000000001"));
    EXPECT_EQ(sqlite(file, QStringLiteral("SELECT count(*) FROM Empresas")), "1");
    DataSource::setBusyTimeout(5000);
}

// A list read before another program deleted its last company and saved a
// new one (which SQLite gives the same rowid) neither overwrites nor deletes
// the new company: the write is refused and the list read again.
TEST(RegisterProcesses, StaleListNeverWritesOverAnotherProgramsRecord)
{
    for (const bool deleting : {false, true}) {
        SCOPED_TRACE(deleting ? "delete" : "save");
        RegisterFixture db;
        const QString file = db.databaseFile();
        db.addCompany({QStringLiteral("20000000001"), QStringLiteral("Primera"), QStringLiteral(""), QStringLiteral(""),
                       QStringLiteral("1 * "), QStringLiteral("1")});
        const qint64 lastRowid = db.addCompany({QStringLiteral("20000000002"), QStringLiteral("Vieja"), QStringLiteral(""),
                                                QStringLiteral(""), QStringLiteral("2 * "), QStringLiteral("2")});
        DataSource stale;
        stale.bind(file);
        stale.setRecordSource(QStringLiteral("Empresas"));
        stale.refresh();
        stale.moveLast();
        ASSERT_EQ(stale.field(QStringLiteral("empresa")).toString(), "Vieja");

        ASSERT_EQ(run(registerChild(), {QStringLiteral("replace-last"), file, QStringLiteral("20000000009")}).output,
                  "saved 20000000009");
        ASSERT_EQ(sqlite(file, QStringLiteral("SELECT rowid FROM Empresas WHERE cuit = '20000000009'")),
                  QString::number(lastRowid))
            << "the new company took the deleted one's rowid";

        try {
            if (deleting) {
                stale.deleteCurrent();
            } else {
                stale.edit();
                stale.setField(QStringLiteral("empresa"), QStringLiteral("Cambiada"));
                stale.update();
            }
            ADD_FAILURE() << "the stale record was written";
        } catch (const StaleRecordError &error) {
            EXPECT_EQ(error.message(), "Otro usuario modificó o borró este registro; se vuelve a leer la lista.");
        }
        EXPECT_EQ(sqlite(file, QStringLiteral("SELECT group_concat(cuit || ' ' || empresa, ',') FROM Empresas")),
                  "20000000001 Primera,20000000009 Nueva");
        ASSERT_EQ(stale.recordCount(), 2) << "the list was read again";
        stale.moveLast();
        EXPECT_EQ(stale.field(QStringLiteral("empresa")).toString(), "Nueva");
    }
}

// Each failure names its real cause. Permission cases run in a child
// without root's rights, since root passes every permission check.
TEST(RegisterProcesses, FailuresNameTheirCause)
{
    const auto childAs = [](const QStringList &arguments) {
        const auto [program, words] = withoutRootRights(registerChild(), arguments);
        return run(program, words);
    };
    struct Case
    {
        const char *name;
        std::function<void(const QString &folder, const QString &file)> prepare;
        const char *command;
        const char *expected;
    };
    const Case cases[] = {
        {"truncated file",
         [](const QString &, const QString &file) {
             sqlite(file, QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2000) "
                                         "INSERT INTO Empresas (cuit, empresa) SELECT i, hex(randomblob(100)) FROM n"));
             ::truncate(QFile::encodeName(file).constData(), QFileInfo(file).size() / 2);
         },
         "open", "está dañado"},
        {"read-only data folder", [](const QString &folder, const QString &) { ::chmod(QFile::encodeName(folder).constData(), 0555); },
         "add", "la carpeta de datos es de solo lectura"},
        {"read-only file", [](const QString &, const QString &file) { ::chmod(QFile::encodeName(file).constData(), 0444); },
         "add", "el archivo es de solo lectura"},
        {"data folder without access", [](const QString &folder, const QString &) { ::chmod(QFile::encodeName(folder).constData(), 0); },
         "open", "acceso denegado a la carpeta de datos"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir parent;
        const QString folder = openDataFolder(parent);
        const QString file = registerDatabasePath(folder);
        createRegisterDatabase(file);
        ::chmod(QFile::encodeName(folder).constData(), 0777);
        ::chmod(QFile::encodeName(file).constData(), 0666);
        c.prepare(folder, file);
        const QStringList arguments = QString::fromLatin1(c.command) == QLatin1String("add")
                                          ? QStringList{QStringLiteral("add"), file, QStringLiteral("20000000001"), QStringLiteral("A")}
                                          : QStringList{QStringLiteral("open"), file};
        const ProcessResult result = childAs(arguments);
        EXPECT_EQ(result.exitCode, 1) << result.output.toStdString();
        EXPECT_TRUE(result.output.contains(QString::fromUtf8(c.expected))) << result.output.toStdString();
        EXPECT_TRUE(result.output.contains(file)) << result.output.toStdString();
        ::chmod(QFile::encodeName(folder).constData(), 0777);
    }

    // A register held exclusively by another program.
    RegisterFixture db;
    LockHolder other(db.databaseFile(), QStringLiteral("PRAGMA locking_mode=EXCLUSIVE; BEGIN EXCLUSIVE; SELECT count(*) FROM Empresas;"));
    ASSERT_TRUE(other.holds()) << other.output.toStdString();
    const ProcessResult result = run(registerChild(), {QStringLiteral("open"), db.databaseFile()});
    EXPECT_TRUE(result.output.contains(QStringLiteral("está en uso por otro programa"))) << result.output.toStdString();
}

} // namespace
