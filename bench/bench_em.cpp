// The employees window on large registers.
//  - activation: the list read again by CUIT in name order, the totals, the
//    words and the payment codes, and the grid painted; the file unchanged
//    since the last activation (the program may keep its totals then).
//    Beside it SQLite alone on a connection opened like the program's
//    (ActivationBaseline): when PRAGMA data_version says another connection
//    wrote, the list's query (rowids in name order) and the totals in one
//    pass; then the rows of the first screenful. Counter window_MB: the heap
//    the process holds more than before the window opened.
//  - activation after a write: the same after another program changed an
//    employee of another company, so that the totals are read again.
//  - saves in a row: 3,000 saves one after another (the slowest and the
//    99th percentile of them as counters).
//  - saving one employee (half of the saves change a listed employee, half
//    add one): the write, then the totals. Beside it SQLite alone doing the
//    same write, in a copy of the register: an update of a listed
//    employee or a new employee, with new values every time.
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

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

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

// SQLite alone, as an engineer would keep a list on screen: the list's
// query (rowids in name order) and the totals (LeanTotalsQuery) are read
// again only when the file's data_version says another connection wrote
// since the last activation; the rows of the first screenful are read at
// every activation.
class ActivationBaseline
{
public:
    ActivationBaseline(sqlite3 *db, bool wholeTable)
        : m_cuit(benchListedCuit.toUtf8()), m_totals(db, benchListedCuit, wholeTable)
    {
        sqlite3_prepare_v2(db, "PRAGMA data_version", -1, &m_version, nullptr);
        sqlite3_prepare_v2(db, "SELECT rowid FROM Empleados WHERE cuit = ? ORDER BY apellidoynombre COLLATE espanol, rowid",
                           -1, &m_keys, nullptr);
        sqlite3_prepare_v2(db, "SELECT * FROM Empleados WHERE rowid = ?", -1, &m_row, nullptr);
        sqlite3_bind_text(m_keys, 1, m_cuit.constData(), int(m_cuit.size()), SQLITE_STATIC);
    }
    ~ActivationBaseline()
    {
        for (sqlite3_stmt *statement : {m_version, m_keys, m_row})
            sqlite3_finalize(statement);
    }

    void activate()
    {
        sqlite3_int64 version = -1;
        if (sqlite3_step(m_version) == SQLITE_ROW)
            version = sqlite3_column_int64(m_version, 0);
        sqlite3_reset(m_version);
        if (version != m_readAt || m_list.empty()) {
            m_list.clear();
            while (sqlite3_step(m_keys) == SQLITE_ROW)
                m_list.push_back(sqlite3_column_int64(m_keys, 0));
            sqlite3_reset(m_keys);
            benchmark::DoNotOptimize(m_lastTotals = m_totals.run());
            m_readAt = version;
        }
        for (std::size_t i = 0; i < m_list.size() && i < screenful; ++i) {
            sqlite3_bind_int64(m_row, 1, m_list[i]);
            if (sqlite3_step(m_row) == SQLITE_ROW)
                for (int c = 0; c < sqlite3_column_count(m_row); ++c)
                    benchmark::DoNotOptimize(sqlite3_column_text(m_row, c));
            sqlite3_reset(m_row);
        }
    }

private:
    QByteArray m_cuit;
    LeanTotalsQuery m_totals;
    LeanTotals m_lastTotals;
    sqlite3_stmt *m_version = nullptr, *m_keys = nullptr, *m_row = nullptr;
    std::vector<sqlite3_int64> m_list;
    sqlite3_int64 m_readAt = -1;
};

void activation(benchmark::State &state, bool afterAWrite)
{
    const double before = heapMegabytes();
    const std::unique_ptr<Em> em = openWindow(state);
    auto *grid = em->findChild<QTableView *>(QStringLiteral("DBGrid1"));
    const QString file = registerDatabasePath(folderOf(state));
    sqlite3 *db = openLikeTheProgram(file);
    {
        ActivationBaseline baseline(db, state.range(1) == 0);
        // Both have been active before, as when the user comes back to the
        // window.
        em->recargarLista();
        em->generarmontos();
        baseline.activate();
        SideBySide side(state);
        // Whichever reads the file second after a write pays more (its pages
        // are taken fresh): the two take turns at going first.
        bool programFirst = true;
        for (auto _ : state) {
            if (afterAWrite)
                writeAsAnotherProgram(file);
            const auto program = [&] {
                side.program([&] {
                    em->recargarLista();
                    em->generarmontos();
                    grid->viewport()->repaint();
                });
            };
            const auto alone = [&] { side.baseline([&] { baseline.activate(); }); };
            programFirst ? (program(), alone()) : (alone(), program());
            programFirst = !programFirst;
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

void saveEmployees(benchmark::State &state)
{
    const std::unique_ptr<Em> em = openWindow(state);
    em->recargarLista();
    em->generarmontos();
    auto box = [&em](const char *name) { return em->findChild<QLineEdit *>(QLatin1String(name)); };
    QStringList cuils;
    for (int n = 0; n < 100; ++n)
        cuils << listedCuil(state, n * 7);
    sqlite3 *db = openLikeTheProgram(copyForTheBaseline(registerDatabasePath(folderOf(state))));
    sqlite3_stmt *change = nullptr, *add = nullptr, *find = nullptr;
    sqlite3_prepare_v2(db, "SELECT rowid FROM Empleados WHERE cuil = ? ORDER BY rowid LIMIT 1", -1, &find, nullptr);
    sqlite3_prepare_v2(db, "UPDATE Empleados SET apellidoynombre = ?, categoria = ?, sueldo = ?, aporte2 = ?,"
                           " aporte25 = ?, total = ?, fechaalta = ? WHERE rowid = ?", -1, &change, nullptr);
    sqlite3_prepare_v2(db, "INSERT INTO Empleados (cuil, cuit, empresa, apellidoynombre, categoria, sueldo, aporte2,"
                           " aporte25, total, fechaalta) VALUES (?, ?, 'Empresa 7', ?, 'ADM', ?, ?, ?, ?, '01-03-2016')",
                       -1, &add, nullptr);
    QVector<sqlite3_int64> listed;
    for (const QString &cuil : std::as_const(cuils)) {
        const QByteArray bytes = cuil.toUtf8();
        sqlite3_bind_text(find, 1, bytes.constData(), int(bytes.size()), SQLITE_TRANSIENT);
        if (sqlite3_step(find) == SQLITE_ROW)
            listed << sqlite3_column_int64(find, 0);
        sqlite3_reset(find);
    }
    if (listed.size() != cuils.size())
        state.SkipWithError("the baseline's copy lacks listed employees");
    const QByteArray cuit = benchListedCuit.toUtf8();
    int n = 0;
    std::vector<double> saves;
    {
        SideBySide side(state);
        for (auto _ : state) {
            // New values every time: a number that grows with every save.
            const double sueldo = 1500 + n * 0.01;
            box("Text1")->setText(n % 2 ? QStringLiteral("BENCH%1").arg(n) : cuils.at((n / 2) % cuils.size()));
            box("Text2")->setText(QStringLiteral("BENCH %1").arg(n));
            box("Text3")->setText(QStringLiteral("ADM"));
            box("Text4")->setText(QString::number(sueldo, 'f', 2));
            box("Text12")->setText(QStringLiteral("01-03-2016"));
            const QByteArray cuil = QStringLiteral("BENCH%1").arg(n).toUtf8(), name = QStringLiteral("BENCH %1").arg(n).toUtf8();
            const bool adds = n % 2;
            const sqlite3_int64 row = listed.value((n / 2) % cuils.size());
            ++n;
            side.program([&] {
                const auto start = std::chrono::steady_clock::now();
                em->grabar();
                saves.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
            });
            side.baseline([&] {
                sqlite3_stmt *write = adds ? add : change;
                int p = 1;
                if (adds) {
                    sqlite3_bind_text(write, p++, cuil.constData(), int(cuil.size()), SQLITE_STATIC);
                    sqlite3_bind_text(write, p++, cuit.constData(), int(cuit.size()), SQLITE_STATIC);
                    sqlite3_bind_text(write, p++, name.constData(), int(name.size()), SQLITE_STATIC);
                } else {
                    sqlite3_bind_text(write, p++, name.constData(), int(name.size()), SQLITE_STATIC);
                    sqlite3_bind_text(write, p++, "ADM", 3, SQLITE_STATIC);
                }
                sqlite3_bind_double(write, p++, sueldo);
                sqlite3_bind_double(write, p++, sueldo * 0.02);
                sqlite3_bind_double(write, p++, sueldo * 0.025);
                sqlite3_bind_double(write, p++, sueldo * 0.045);
                if (!adds) {
                    sqlite3_bind_text(write, p++, "01-03-2016", -1, SQLITE_STATIC);
                    sqlite3_bind_int64(write, p++, row);
                }
                if (sqlite3_step(write) != SQLITE_DONE)
                    state.SkipWithError(sqlite3_errmsg(db));
                sqlite3_reset(write);
            });
        }
    }
    for (sqlite3_stmt *statement : {change, add, find})
        sqlite3_finalize(statement);
    sqlite3_close(db);
    std::sort(saves.begin(), saves.end());
    if (!saves.empty()) {
        state.counters["slowest_ms"] = saves.back();
        state.counters["p99_ms"] = saves[saves.size() * 99 / 100];
    }
    state.counters["employees"] = em->Data1->recordCount();
}

void BM_saveOneEmployee(benchmark::State &state)
{
    saveEmployees(state);
}

// Saves one after another, as a clerk typing in a whole staff makes them
// without the window being activated in between.
void BM_savesInARow(benchmark::State &state)
{
    saveEmployees(state);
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
BENCHMARK(BM_savesInARow)
    ->ArgNames({"size", "spread"})
    ->Args({100000, 0})
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(3000);

// Message boxes answer themselves for the whole run.
const struct QuietForTheRun
{
    QuietForTheRun() { setDialogs(&dialogs); }
    QuietDialogs dialogs;
} quietForTheRun;
