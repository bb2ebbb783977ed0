// Commands that change many records, run by a copy of the program in a
// process of its own on a real register file: killed with kill -9 at random
// moments, stopped by another program's lock or by a full disk, each leaves
// the register with every record changed or with none. Two copies that save
// the same new CUIL (or CUIT) at once make one record.
#include "core/RegisterDatabase.h"
#include "support/Processes.h"
#include "support/RegisterFixture.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <memory>

namespace {

const QString target = QStringLiteral("20000000001");  // the company the commands work on
const QString other = QStringLiteral("20000000002");   // a company they must leave alone
constexpr int targetEmployees = 2000;
constexpr int otherEmployees = 50;

// A data folder whose register holds both companies with their employees;
// every round starts from the same pristine file. No employee's other
// concepts are 0 before a zeroing.
class Register
{
public:
    Register()
    {
        db.execute(QStringLiteral("INSERT INTO Empresas (cuit, empresa, datosextras, direccion, ciudad, numero) "
                                  "VALUES (?, 'Destino', '', '', '1 * ', '1'), (?, 'Otra', '', '', '2 * ', '2')"),
                   {target, other});
        for (const auto &[cuit, count] : {std::pair{target, targetEmployees}, std::pair{other, otherEmployees}})
            db.execute(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?) "
                                      "INSERT INTO Empleados (cuil, cuit, empresa, apellidoynombre, categoria, sueldo, "
                                      "acuerdos, aporte2, aporte25, total, fechaalta, fechabaja, afiliado) "
                                      "SELECT printf('27%09d', i), ?, 'Empresa', printf('APELLIDO %05d', (i * 7919) % ?), "
                                      "'ADM', 1000 + i, 1 + i % 7, 20, 25, 45, '01-02-2015', '', 1 FROM n"),
                       {count, cuit, count});
        pristine = keep.filePath(QStringLiteral("boleta.mdb"));
        QFile::copy(db.databaseFile(), pristine);
    }

    void reset() const
    {
        for (const char *side : {"", "-journal"})
            QFile::remove(db.databaseFile() + QLatin1String(side));
        QFile::copy(pristine, db.databaseFile());
    }

    QString folder() const { return db.folder(); }
    QString file() const { return db.databaseFile(); }

    // The counts that tell a command done from not begun, and the check of
    // the file itself. The sqlite3 shell rolls back what a killed copy left
    // half-written, as the next copy of the program to open the file would.
    struct Counts
    {
        QString integrity;
        int targetCompany, targetStaff, targetZeroed, otherCompany, otherStaff, otherZeroed;
    };
    Counts counts() const
    {
        const QString integrity = sqlite(file(), QStringLiteral("PRAGMA integrity_check"));
        const QStringList n = sqlite(file(), QStringLiteral(
            "SELECT (SELECT count(*) FROM Empresas WHERE cuit = '%1'), (SELECT count(*) FROM Empleados WHERE cuit = '%1'),"
            " (SELECT count(*) FROM Empleados WHERE cuit = '%1' AND acuerdos = 0),"
            " (SELECT count(*) FROM Empresas WHERE cuit = '%2'), (SELECT count(*) FROM Empleados WHERE cuit = '%2'),"
            " (SELECT count(*) FROM Empleados WHERE cuit = '%2' AND acuerdos = 0)").arg(target, other))
                                  .split(QLatin1Char('|'));
        if (n.size() != 6)
            return {integrity + n.join(QLatin1Char('|')), -1, -1, -1, -1, -1, -1};
        return {integrity, n[0].toInt(), n[1].toInt(), n[2].toInt(), n[3].toInt(), n[4].toInt(), n[5].toInt()};
    }

private:
    RegisterFixture db;
    QTemporaryDir keep;
    QString pristine;
};

enum class Outcome { NotBegun, Done, HalfDone };

const char *name(Outcome outcome)
{
    return outcome == Outcome::NotBegun ? "not begun" : outcome == Outcome::Done ? "done" : "HALF DONE";
}

// What a command left in the register.
struct Command
{
    const char *name;  // the child's command
    Outcome (*outcome)(const Register::Counts &);
};

bool otherUntouched(const Register::Counts &c)
{
    return c.integrity == QLatin1String("ok") && c.otherCompany == 1 && c.otherStaff == otherEmployees
           && c.otherZeroed == 0;
}

const Command deleteCompany{"delete-company", [](const Register::Counts &c) {
    if (!otherUntouched(c))
        return Outcome::HalfDone;
    if (c.targetCompany == 1 && c.targetStaff == targetEmployees)
        return Outcome::NotBegun;
    return c.targetCompany == 0 && c.targetStaff == 0 ? Outcome::Done : Outcome::HalfDone;
}};
const Command deleteAll{"delete-all", [](const Register::Counts &c) {
    if (!otherUntouched(c) || c.targetCompany != 1)
        return Outcome::HalfDone;
    if (c.targetStaff == targetEmployees)
        return Outcome::NotBegun;
    return c.targetStaff == 0 ? Outcome::Done : Outcome::HalfDone;
}};
const Command zero{"zero", [](const Register::Counts &c) {
    if (!otherUntouched(c) || c.targetCompany != 1 || c.targetStaff != targetEmployees)
        return Outcome::HalfDone;
    if (c.targetZeroed == 0)
        return Outcome::NotBegun;
    return c.targetZeroed == targetEmployees ? Outcome::Done : Outcome::HalfDone;
}};

// A copy of the program with its window open on the register, waiting for
// the click.
class Copy
{
public:
    // The command on the company target, with its other arguments.
    Copy(const Register &reg, const Command &command, const QStringList &prefix = {}, int busyTimeoutMs = 5000)
        : Copy(reg, command.name, {target}, prefix, busyTimeoutMs)
    {
    }
    Copy(const Register &reg, const char *command, const QStringList &arguments, const QStringList &prefix = {},
         int busyTimeoutMs = 5000)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QUELMARIN_BUSY_TIMEOUT_MS"), QString::number(busyTimeoutMs));
        process.setProcessEnvironment(environment);
        process.setProcessChannelMode(QProcess::MergedChannels);
        const QStringList all = QStringList{QString::fromLatin1(command), reg.folder()} + arguments;
        if (prefix.isEmpty())
            process.start(childProgram(QStringLiteral("windows")), all);
        else
            process.start(prefix.first(), prefix.mid(1) + QStringList{childProgram(QStringLiteral("windows"))} + all);
        ready = waitFor("ready\n");
    }
    ~Copy()
    {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished();
        }
    }
    // Clicks; with again, clicks again at the next go.
    void go(bool again = false)
    {
        process.write(again ? "again\n" : "go\n");
        process.waitForBytesWritten();
    }
    bool waitFor(const QByteArray &text, int count = 1)
    {
        QElapsedTimer waited;
        waited.start();
        while (output.count(text) < count && waited.elapsed() < 60000) {
            if (!process.waitForReadyRead(100) && process.state() == QProcess::NotRunning)
                break;
            output += process.readAll();
        }
        output += process.readAll();
        return output.count(text) >= count;
    }
    void killNow()
    {
        ::kill(process.processId(), SIGKILL);
        process.waitForFinished();
    }
    QProcess process;
    QByteArray output;
    bool ready = false;
};

struct Tally
{
    int runs = 0;
    int counts[3] = {0, 0, 0};  // by Outcome
};

// kill -9 at random moments of the command: from the click to a little past
// the time an undisturbed run takes to finish it.
Tally killAtRandomMoments(const Register &reg, const Command &command, int runs)
{
    reg.reset();
    QElapsedTimer clock;
    qint64 undisturbedUs = 0;
    {
        Copy copy(reg, command);
        EXPECT_TRUE(copy.ready) << copy.output.toStdString();
        clock.start();
        copy.go();
        EXPECT_TRUE(copy.waitFor("done\n")) << copy.output.toStdString();
        undisturbedUs = clock.nsecsElapsed() / 1000;
        EXPECT_FALSE(copy.output.contains("error")) << copy.output.toStdString();
        EXPECT_EQ(command.outcome(reg.counts()), Outcome::Done);
    }
    Tally tally;
    for (int run = 0; run < runs; ++run) {
        reg.reset();
        Copy copy(reg, command);
        if (!copy.ready) {
            ADD_FAILURE() << copy.output.toStdString();
            continue;
        }
        const qint64 delayUs = QRandomGenerator::global()->bounded(undisturbedUs * 5 / 4 + 1);
        copy.go();
        QThread::usleep(delayUs);
        copy.killNow();
        const Register::Counts counts = reg.counts();
        const Outcome outcome = command.outcome(counts);
        ++tally.runs;
        ++tally.counts[int(outcome)];
        EXPECT_NE(outcome, Outcome::HalfDone)
            << "killed after " << delayUs << " us: integrity " << counts.integrity.toStdString() << ", company "
            << counts.targetCompany << ", employees " << counts.targetStaff << ", zeroed " << counts.targetZeroed;
    }
    std::printf("%s killed at random: %d runs (undisturbed %lld us), %d not begun, %d done, %d half done\n",
                command.name, tally.runs, static_cast<long long>(undisturbedUs),
                tally.counts[int(Outcome::NotBegun)], tally.counts[int(Outcome::Done)],
                tally.counts[int(Outcome::HalfDone)]);
    return tally;
}

} // namespace

TEST(CommandsInProcesses, CompanyDeleteKilledAtRandomMomentsLeavesTheCompanyWholeOrEntirelyGone)
{
    Register reg;
    const Tally tally = killAtRandomMoments(reg, deleteCompany, 32);
    EXPECT_EQ(tally.counts[int(Outcome::HalfDone)], 0);
}

TEST(CommandsInProcesses, ZeroingKilledAtRandomMomentsIsCompleteOrNotBegun)
{
    Register reg;
    const Tally tally = killAtRandomMoments(reg, zero, 32);
    EXPECT_EQ(tally.counts[int(Outcome::HalfDone)], 0);
}

// Another program's write lock (the command cannot begin), its read lock
// (the command gets half-way and cannot finish) and a full disk (a file
// size limit on the copy): one error box, nothing changed, and the window
// still works: the same click succeeds once the lock is gone.
TEST(CommandsInProcesses, LockOrFullDiskStopsTheCommandWithNothingChanged)
{
    Register reg;
    struct Obstacle
    {
        const char *name;
        QString lock;          // the sqlite3 shell's statements
        QStringList prefix;    // what the copy runs under
    };
    const Obstacle obstacles[] = {
        {"write lock", QStringLiteral("BEGIN IMMEDIATE;"), {}},
        {"read lock", QStringLiteral("BEGIN; SELECT count(*) FROM Empleados;"), {}},
        {"full disk", QString(), {QStringLiteral("prlimit"), QStringLiteral("--fsize=65536")}},
    };
    for (const Command *command : {&deleteCompany, &zero, &deleteAll}) {
        for (const Obstacle &obstacle : obstacles) {
            SCOPED_TRACE(std::string(command->name) + ", " + obstacle.name);
            reg.reset();
            std::unique_ptr<LockHolder> lock;
            if (!obstacle.lock.isEmpty()) {
                lock = std::make_unique<LockHolder>(reg.file(), obstacle.lock);
                ASSERT_TRUE(lock->holds()) << lock->output.toStdString();
            }
            Copy copy(reg, *command, obstacle.prefix, 300);
            ASSERT_TRUE(copy.ready) << copy.output.toStdString();
            copy.go(true);
            ASSERT_TRUE(copy.waitFor("done\n")) << copy.output.toStdString();
            EXPECT_EQ(copy.output.count("error: "), 1) << copy.output.toStdString();
            EXPECT_EQ(command->outcome(reg.counts()), Outcome::NotBegun) << copy.output.toStdString();
            if (lock)
                lock->release();
            copy.go();
            ASSERT_TRUE(copy.waitFor("done\n", 2)) << copy.output.toStdString();
            copy.process.waitForFinished();
            EXPECT_EQ(command->outcome(reg.counts()), lock ? Outcome::Done : Outcome::NotBegun)
                << copy.output.toStdString();
        }
    }
}

// Copies of the program whose lists were all read before any of them saved
// save the same new CUIL at once: one employee, whom the others update; the
// same for a new CUIT in the companies window.
TEST(CommandsInProcesses, CopiesSavingOneNewCuilOrCuitMakeOneRecord)
{
    Register reg;
    constexpr int copies = 3;
    for (int round = 0; round < 4; ++round) {
        const bool company = round % 2 == 1;
        const QString key = company ? QStringLiteral("3071234567%1").arg(round) : QStringLiteral("2799999999%1").arg(round);
        SCOPED_TRACE(key.toStdString());
        std::vector<std::unique_ptr<Copy>> running;
        for (int i = 0; i < copies; ++i) {
            const QString name = QStringLiteral("NUEVO %1").arg(i);
            running.push_back(company ? std::make_unique<Copy>(reg, "save-company", QStringList{key, name})
                                      : std::make_unique<Copy>(reg, "save", QStringList{target, key, name}));
            ASSERT_TRUE(running.back()->ready) << running.back()->output.toStdString();
        }
        for (auto &copy : running)
            copy->go();
        for (auto &copy : running) {
            EXPECT_TRUE(copy->waitFor("done\n")) << copy->output.toStdString();
            EXPECT_FALSE(copy->output.contains("error")) << copy->output.toStdString();
        }
        const QString stored = company
            ? sqlite(reg.file(), QStringLiteral("SELECT count(*) FROM Empresas WHERE cuit = '%1'").arg(key))
            : sqlite(reg.file(), QStringLiteral("SELECT count(*) FROM Empleados WHERE cuil = '%1' AND cuit = '%2'").arg(key, target));
        EXPECT_EQ(stored, QStringLiteral("1"));
    }
}
