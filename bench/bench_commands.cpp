// The commands that change many records, each in one transaction:
//  - deleting a company of 3,001 employees (3,006 in the register) from the
//    companies window, the list read again afterwards;
//  - zeroing the other concepts of a company of 5,000 employees from the
//    employees window, the totals run afterwards.
// Beside each, SQLite alone runs the same statements on a connection set up
// as the program sets up its own (rollback journal, synchronous=FULL, the
// same cache and busy timeout), opened before the timing starts as the
// program's is: the counters show its time and the ratio.
#include "companies/EP.h"
#include "core/DataSource.h"
#include "core/RegisterDatabase.h"
#include "core/SharedValues.h"
#include "employees/Em.h"
#include "platform/Dialogs.h"
#include "support/BenchRegister.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

const QString deletedCuit = QStringLiteral("20000000001");

class QuietDialogs final : public Dialogs
{
public:
    void information(QWidget *, const QString &) override {}
    void error(QWidget *, const QString &text) override { failure = text; }
    bool confirm(QWidget *, const QString &) override { return true; }
    QString failure;
};

void check(sqlite3 *db, int rc, int expected = SQLITE_OK)
{
    if (rc != expected)
        throw std::runtime_error(sqlite3_errmsg(db));
}

// A connection set up as the program sets up its own.
sqlite3 *openAsTheProgram(const QString &file)
{
    sqlite3 *db = nullptr;
    check(db, sqlite3_open_v2(file.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr));
    sqlite3_busy_timeout(db, 5000);
    check(db, sqlite3_exec(db, "PRAGMA journal_mode=DELETE; PRAGMA synchronous=FULL; PRAGMA cache_size=-32768",
                           nullptr, nullptr, nullptr));
    if (!addSpanishCollation(db))
        throw std::runtime_error("no Spanish collation");
    return db;
}

sqlite3_stmt *prepare(sqlite3 *db, const char *sql)
{
    sqlite3_stmt *statement = nullptr;
    check(db, sqlite3_prepare_v2(db, sql, -1, &statement, nullptr));
    return statement;
}

// Ends the transaction of SQLite alone's run.
void commit(sqlite3 *db, std::initializer_list<sqlite3_stmt *> statements)
{
    for (sqlite3_stmt *statement : statements)
        sqlite3_finalize(statement);
    check(db, sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr));
}

// SQLite alone's connection, open from its untimed set-up to the next one,
// as the program's window keeps its own.
struct Connection
{
    sqlite3 *db = nullptr;
    void open(const QString &file)
    {
        close();
        db = openAsTheProgram(file);
    }
    void close()
    {
        sqlite3_close(db);
        db = nullptr;
    }
    ~Connection() { close(); }
};

void bindText(sqlite3_stmt *statement, int index, const QByteArray &text)
{
    sqlite3_bind_text(statement, index, text.constData(), int(text.size()), SQLITE_TRANSIENT);
}

// One run of the program's command and one of SQLite alone per iteration,
// each after its untimed set-up; the program's time is the iteration's, and
// the counters give SQLite alone's and the ratio. A command that reports a
// failure (its error text) stops the benchmark.
struct Runs
{
    std::function<void()> setUpProgram;
    std::function<QString()> program;
    std::function<void()> setUpSqlite;
    std::function<void()> sqliteAlone;
};

void compare(benchmark::State &state, const Runs &runs)
{
    double programSeconds = 0, sqliteSeconds = 0;
    QElapsedTimer clock;
    for (auto _ : state) {
        runs.setUpProgram();
        clock.start();
        const QString failure = runs.program();
        const double seconds = clock.nsecsElapsed() / 1e9;
        state.SetIterationTime(seconds);
        programSeconds += seconds;
        if (!failure.isEmpty())
            state.SkipWithError(failure.toStdString().c_str());
        runs.setUpSqlite();
        clock.start();
        runs.sqliteAlone();
        sqliteSeconds += clock.nsecsElapsed() / 1e9;
    }
    const double iterations = double(state.iterations());
    state.counters["sqlite_alone_ms"] = sqliteSeconds * 1000 / iterations;
    state.counters["ratio"] = sqliteSeconds > 0 ? programSeconds / sqliteSeconds : 0;
}

// --- Deleting a company -------------------------------------------------------

// A register of 3,006 employees: 3,001 of the company deleted and five of
// another one, entered in turn; kept pristine and copied for every run.
class CompanyRegister
{
public:
    CompanyRegister()
    {
        pristine = keep.filePath(QStringLiteral("pristine.mdb"));
        createRegisterDatabase(pristine);
        sqlite3 *db = openAsTheProgram(pristine);
        check(db, sqlite3_exec(db, "INSERT INTO Empresas VALUES ('20000000001', 'Borrada', '', '', '1 * ', '1'),"
                                   " ('20000000002', 'Otra', '', '', '2 * ', '2')",
                               nullptr, nullptr, nullptr));
        sqlite3_close(db);
        addBenchEmployees(pristine, 3006, [](int i) {
            return i % 601 == 600 ? BenchCompany{QStringLiteral("20000000002"), QStringLiteral("Otra")}
                                  : BenchCompany{deletedCuit, QStringLiteral("Borrada")};
        }, 3006);
        carpetadatos = data.path();
    }
    QString fresh() const
    {
        const QString file = registerDatabasePath(data.path());
        QFile::remove(file);
        QFile::copy(pristine, file);
        return file;
    }

private:
    QTemporaryDir keep, data;
    QString pristine;
};

// The company's row as the list read it (before the timing, as the
// program's window has it current).
sqlite3_stmt *readCompany(sqlite3 *db)
{
    sqlite3_stmt *read = prepare(db, "SELECT rowid, cuit, empresa, datosextras, direccion, ciudad, numero FROM Empresas"
                                     " WHERE cuit = '20000000001'");
    check(db, sqlite3_step(read), SQLITE_ROW);
    return read;
}

// The statements of the delete: the company's row as the list read it, then
// its employees, in one transaction.
void deleteWithSqliteAlone(sqlite3 *db, sqlite3_stmt *read)
{
    check(db, sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr));
    sqlite3_stmt *company = prepare(db, "DELETE FROM Empresas WHERE rowid = ? AND cuit IS ? AND empresa IS ? AND"
                                        " datosextras IS ? AND direccion IS ? AND ciudad IS ? AND numero IS ?");
    sqlite3_bind_int64(company, 1, sqlite3_column_int64(read, 0));
    for (int c = 1; c <= 6; ++c)
        sqlite3_bind_value(company, c + 1, sqlite3_column_value(read, c));
    check(db, sqlite3_step(company), SQLITE_DONE);
    sqlite3_stmt *employees = prepare(db, "DELETE FROM Empleados WHERE cuit = ?");
    bindText(employees, 1, deletedCuit.toUtf8());
    check(db, sqlite3_step(employees), SQLITE_DONE);
    commit(db, {read, company, employees});
}

void BM_deleteCompany(benchmark::State &state)
{
    static CompanyRegister reg;
    QuietDialogs boxes;
    setDialogs(&boxes);
    std::unique_ptr<EP> window;
    Connection alone;
    sqlite3_stmt *company = nullptr;
    compare(state, {[&] {
                        window.reset();
                        reg.fresh();
                        window = std::make_unique<EP>();
                        window->Data1->findFirst(QStringLiteral("cuit"), deletedCuit);
                    },
                    [&] {
                        window->borrar();
                        return window->Data1->recordCount() == 1 ? boxes.failure : QStringLiteral("not deleted");
                    },
                    [&] {
                        window.reset();
                        alone.open(reg.fresh());
                        company = readCompany(alone.db);
                    },
                    [&] { deleteWithSqliteAlone(alone.db, company); }});
    setDialogs(nullptr);
    state.SetLabel("3,001 of 3,006 employees");
}

// --- Zeroing other concepts ---------------------------------------------------

// A register of 5,000 employees of one company; the employees window open
// on it with its list read.
class ZeroingRegister
{
public:
    ZeroingRegister()
    {
        file = registerDatabasePath(data.path());
        createRegisterDatabase(file);
        addBenchEmployees(file, 5000, [](int) { return BenchCompany{deletedCuit, QStringLiteral("Empresa")}; }, 5000);
        carpetadatos = data.path();
    }
    // Gives every employee other concepts again.
    void restore() const
    {
        sqlite3 *db = openAsTheProgram(file);
        check(db, sqlite3_exec(db, "UPDATE Empleados SET acuerdos = 1 + rowid % 7", nullptr, nullptr, nullptr));
        sqlite3_close(db);
    }

    QTemporaryDir data;
    QString file;
};

// The statements of the zeroing: each employee of the list, as the list
// read it, gets 0 in one transaction.
void zeroWithSqliteAlone(sqlite3 *db)
{
    static const char *const columns = "cuil, cuit, empresa, apellidoynombre, categoria, sueldo, acuerdos, aporte2,"
                                       " aporte25, total, fechaalta, fechabaja, afiliado";
    sqlite3_stmt *list = prepare(db, (std::string("SELECT rowid, ") + columns
                                      + " FROM Empleados WHERE cuit = ? ORDER BY apellidoynombre COLLATE espanol, rowid")
                                         .c_str());
    bindText(list, 1, deletedCuit.toUtf8());
    check(db, sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr));
    sqlite3_stmt *zero = prepare(db, "UPDATE Empleados SET acuerdos = ? WHERE rowid = ? AND cuil IS ? AND cuit IS ? AND"
                                     " empresa IS ? AND apellidoynombre IS ? AND categoria IS ? AND sueldo IS ? AND"
                                     " acuerdos IS ? AND aporte2 IS ? AND aporte25 IS ? AND total IS ? AND"
                                     " fechaalta IS ? AND fechabaja IS ? AND afiliado IS ? RETURNING acuerdos");
    while (sqlite3_step(list) == SQLITE_ROW) {
        sqlite3_bind_int(zero, 1, 0);
        for (int c = 0; c <= 13; ++c)
            sqlite3_bind_value(zero, c + 2, sqlite3_column_value(list, c));
        check(db, sqlite3_step(zero), SQLITE_ROW);
        benchmark::DoNotOptimize(sqlite3_column_double(zero, 0));
        check(db, sqlite3_step(zero), SQLITE_DONE);
        sqlite3_reset(zero);
    }
    commit(db, {list, zero});
}

void BM_zeroOtherConcepts(benchmark::State &state)
{
    static ZeroingRegister reg;
    QuietDialogs boxes;
    setDialogs(&boxes);
    {
        Em window(deletedCuit, QStringLiteral("Empresa"));
        Connection alone;
        compare(state, {[&] {
                            reg.restore();
                            window.recargarLista();
                        },
                        [&] {
                            window.otrosConceptosEnCero();
                            return boxes.failure;
                        },
                        [&] {
                            reg.restore();
                            if (!alone.db)
                                alone.open(reg.file);
                        },
                        [&] { zeroWithSqliteAlone(alone.db); }});
        state.counters["employees"] = window.Data1->recordCount();
    }
    setDialogs(nullptr);
}

} // namespace

BENCHMARK(BM_deleteCompany)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);
BENCHMARK(BM_zeroOtherConcepts)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);
