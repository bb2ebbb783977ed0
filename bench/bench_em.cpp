// The employees window on large registers.
//  - activation: the list read again by CUIT in name order, the totals, the
//    words and the payment codes, and the grid painted; the file unchanged
//    since the last activation (the program may keep its totals then).
//    Beside it SQLite alone on a connection opened like the program's: the
//    list's query (rowids in name order), the rows of the first screenful
//    and one aggregate of the totals. Counter window_MB: the heap the
//    process holds more than before the window opened.
//  - activation after a write: the same after another program changed an
//    employee of another company, so that the totals are read again.
//  - saving one employee (half of the saves change a listed employee, half
//    add one): the write, then the totals. Beside it SQLite alone writing
//    one row (in a copy of the register).
// Argument size: the company's employees, entered together (as the import
// adds them) after 1,000 employees of another company. Argument spread 1:
// a register of 200,000 employees of 40 companies entered in turn, so that
// the company's 5,000 rows lie all over the file.
#include "core/DataSource.h"
#include "core/RegisterDatabase.h"
#include "core/SharedValues.h"
#include "employees/Em.h"
#include "platform/Dialogs.h"
#include "support/BenchRegister.h"

#include <QApplication>
#include <QLineEdit>
#include <QTableView>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <memory>

namespace {

constexpr int screenful = 15;
constexpr int spreadRegister = 200000;
constexpr int spreadCompanies = 40;

class QuietDialogs final : public Dialogs
{
public:
    void information(QWidget *, const QString &) override {}
    void error(QWidget *, const QString &text) override { std::fprintf(stderr, "error: %s\n", qPrintable(text)); }
    bool confirm(QWidget *, const QString &) override { return true; }
};

// The register of 200,000 employees of 40 companies entered in turn.
QString spreadFolder()
{
    static QTemporaryDir folder;
    static bool built = false;
    if (!built) {
        built = true;
        const QString file = registerDatabasePath(folder.path());
        createRegisterDatabase(file);
        addBenchEmployees(file, spreadRegister, [](int i) {
            const int number = i % spreadCompanies;
            return BenchCompany{QStringLiteral("200000000%1").arg(number, 2, 10, QLatin1Char('0')),
                                QStringLiteral("Empresa %1").arg(number)};
        }, spreadRegister);
    }
    return folder.path();
}

QString folderOf(const benchmark::State &state)
{
    return state.range(1) != 0 ? spreadFolder() : companyRegisterFolder(int(state.range(0)));
}

// The CUIL of the n-th employee of the company.
QString listedCuil(const benchmark::State &state, int n)
{
    return state.range(1) != 0 ? QStringLiteral("27%1").arg(spreadCompanies * n + 7, 9, 10, QLatin1Char('0'))
                               : benchListedCuil(n);
}

std::unique_ptr<Em> openWindow(const benchmark::State &state)
{
    carpetadatos = folderOf(state);
    auto em = std::make_unique<Em>(benchListedCuit, QStringLiteral("Empresa 7"));
    em->show();
    return em;
}

// SQLite alone: the list (rowids in name order), the rows of the first
// screenful and the totals in one aggregate.
void activationBaseline(sqlite3 *db, bool wholeTable)
{
    const QByteArray companyCuitBytes = benchListedCuit.toUtf8();
    sqlite3_stmt *keys = nullptr, *row = nullptr, *totals = nullptr;
    sqlite3_prepare_v2(db, "SELECT rowid FROM Empleados WHERE cuit = ? ORDER BY apellidoynombre COLLATE espanol, rowid",
                       -1,
                       &keys, nullptr);
    sqlite3_prepare_v2(db, "SELECT * FROM Empleados WHERE rowid = ?", -1, &row, nullptr);
    sqlite3_prepare_v2(db, benchTotalsSql(wholeTable).constData(), -1, &totals, nullptr);
    sqlite3_bind_text(keys, 1, companyCuitBytes.constData(), -1, SQLITE_STATIC);
    sqlite3_bind_text(totals, 1, companyCuitBytes.constData(), -1, SQLITE_STATIC);
    int count = 0;
    while (sqlite3_step(keys) == SQLITE_ROW) {
        if (count++ < screenful) {
            sqlite3_bind_int64(row, 1, sqlite3_column_int64(keys, 0));
            if (sqlite3_step(row) == SQLITE_ROW)
                for (int c = 0; c < sqlite3_column_count(row); ++c)
                    benchmark::DoNotOptimize(sqlite3_column_text(row, c));
            sqlite3_reset(row);
        }
    }
    if (sqlite3_step(totals) == SQLITE_ROW)
        for (int c = 0; c < 8; ++c)
            benchmark::DoNotOptimize(sqlite3_column_double(totals, c));
    sqlite3_finalize(keys);
    sqlite3_finalize(row);
    sqlite3_finalize(totals);
}

void activation(benchmark::State &state, bool afterAWrite)
{
    const double before = heapMegabytes();
    const std::unique_ptr<Em> em = openWindow(state);
    auto *grid = em->findChild<QTableView *>(QStringLiteral("DBGrid1"));
    const QString file = registerDatabasePath(folderOf(state));
    sqlite3 *db = openLikeTheProgram(file);
    // The window has been active before, as when the user comes back to it.
    em->recargarLista();
    em->generarmontos();
    {
        SideBySide side(state);
        for (auto _ : state) {
            if (afterAWrite)
                writeAsAnotherProgram(file);
            side.program([&] {
                em->recargarLista();
                em->generarmontos();
                grid->viewport()->repaint();
            });
            side.baseline([&] { activationBaseline(db, state.range(1) == 0); });
        }
    }
    sqlite3_close(db);
    state.counters["employees"] = em->Data1->recordCount();
    state.counters["window_MB"] = heapMegabytes() - before;
}

void BM_activation(benchmark::State &state)
{
    activation(state, false);
}

void BM_activationAfterAWrite(benchmark::State &state)
{
    activation(state, true);
}

void BM_saveOneEmployee(benchmark::State &state)
{
    const std::unique_ptr<Em> em = openWindow(state);
    em->recargarLista();
    em->generarmontos();
    auto box = [&em](const char *name) { return em->findChild<QLineEdit *>(QLatin1String(name)); };
    QStringList cuils;
    for (int n = 0; n < 100; ++n)
        cuils << listedCuil(state, n * 7);
    sqlite3 *db = openLikeTheProgram(copyForTheBaseline(registerDatabasePath(folderOf(state))));
    sqlite3_stmt *write = nullptr;
    sqlite3_prepare_v2(db, "UPDATE Empleados SET sueldo = ?, aporte2 = ?, total = ? WHERE rowid = ?", -1, &write,
                       nullptr);
    int n = 0;
    {
        SideBySide side(state);
        for (auto _ : state) {
            box("Text1")->setText(n % 2 ? QStringLiteral("BENCH%1").arg(n) : cuils.at((n / 2) % cuils.size()));
            box("Text2")->setText(QStringLiteral("BENCH %1").arg(n));
            box("Text3")->setText(QStringLiteral("ADM"));
            box("Text4")->setText(QString::number(1500 + n % 10));
            box("Text12")->setText(QStringLiteral("01-03-2016"));
            ++n;
            side.program([&] { em->grabar(); });
            side.baseline([&] {
                sqlite3_bind_double(write, 1, 1500 + n % 10);
                sqlite3_bind_double(write, 2, 30);
                sqlite3_bind_double(write, 3, 30);
                sqlite3_bind_int64(write, 4, 1 + n % 1000);
                if (sqlite3_step(write) != SQLITE_DONE)
                    state.SkipWithError(sqlite3_errmsg(db));
                sqlite3_reset(write);
            });
        }
    }
    sqlite3_finalize(write);
    sqlite3_close(db);
    state.counters["employees"] = em->Data1->recordCount();
}

} // namespace

BENCHMARK(BM_activation)
    ->ArgNames({"size", "spread"})
    ->Args({1000, 0})->Args({10000, 0})->Args({100000, 0})->Args({1000000, 0})->Args({5000, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->MinTime(2.0);
BENCHMARK(BM_activationAfterAWrite)
    ->ArgNames({"size", "spread"})
    ->Args({1000, 0})->Args({10000, 0})->Args({100000, 0})->Args({1000000, 0})->Args({5000, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->MinTime(2.0);
BENCHMARK(BM_saveOneEmployee)
    ->ArgNames({"size", "spread"})
    ->Args({1000, 0})->Args({10000, 0})->Args({100000, 0})->Args({1000000, 0})->Args({5000, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->MinTime(1.0);

// Message boxes answer themselves for the whole run.
const struct QuietForTheRun
{
    QuietForTheRun() { setDialogs(&dialogs); }
    QuietDialogs dialogs;
} quietForTheRun;
