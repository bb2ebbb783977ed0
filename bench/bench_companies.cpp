// The companies window on large registers.
//  - start to first window: the program started as a process of its own,
//    offscreen, until its companies window has been painted; beside it the
//    same start on an empty register. Counters: the peak resident memory of
//    each start.
//  - the name filter typed into the window (its grid painted after each
//    change): the first letter, three later letters, and the filter emptied
//    again; beside it SQLite alone on a connection opened like the
//    program's, listing the same companies (their rowids) with LIKE and
//    reading the rows of the first screenful (or, for the empty filter,
//    counting the companies and reading the first screenful). Counter
//    window_MB: the heap the window holds.
#include "core/DataSource.h"
#include "core/RegisterDatabase.h"
#include "core/SharedValues.h"
#include "companies/EP.h"
#include "support/BenchRegister.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QTableView>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <ctime>
#include <map>
#include <memory>
#include <unistd.h>

namespace {

constexpr int screenful = 10;

// A data folder with a register of the given size, built once per size.
QString dataFolder(int companies, int employees)
{
    static std::map<std::pair<int, int>, std::unique_ptr<QTemporaryDir>> folders;
    auto &folder = folders[{companies, employees}];
    if (folder)
        return folder->path();
    folder = std::make_unique<QTemporaryDir>();
    const QString file = registerDatabasePath(folder->path());
    createRegisterDatabase(file);
    addBenchCompanies(file, companies);
    if (companies > 0 && employees > 0)
        addBenchEmployees(file, employees, [companies](int i) {
            const int company = i % companies;
            return BenchCompany{benchCompanyCuit(company), QStringLiteral("EMPRESA %1").arg(company)};
        }, employees);
    return folder->path();
}

// A program folder for the start: this benchmark's executable (which is the
// program when started with "--start-program"), "unidad.txt" naming the
// data folder and the first-run marker saying the set-up has run.
QString programFolder(int companies, int employees)
{
    static std::map<std::pair<int, int>, std::unique_ptr<QTemporaryDir>> folders;
    auto &folder = folders[{companies, employees}];
    if (folder)
        return folder->path();
    folder = std::make_unique<QTemporaryDir>();
    const QString program = folder->filePath(QStringLiteral("quelmarin"));
    const QString self = QCoreApplication::applicationFilePath();
    if (::link(QFile::encodeName(self).constData(), QFile::encodeName(program).constData()) != 0)
        QFile::copy(self, program);
    QFile unidad(folder->filePath(QStringLiteral("unidad.txt")));
    unidad.open(QIODevice::WriteOnly);
    unidad.write(QDir::toNativeSeparators(dataFolder(companies, employees)).toUtf8() + "\r\n");
    QFile marker(folder->filePath(QStringLiteral("contrreg.dll")));
    marker.open(QIODevice::WriteOnly);
    marker.write("1\r\n");
    return folder->path();
}

double monotonicSeconds()
{
    timespec now {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

struct Start
{
    double seconds = 0;
    double peakMegabytes = 0;
    bool ok = false;
};

// One start of the program in folder, up to its first window painted.
Start startProgram(const QString &folder)
{
    QProcess process;
    process.setProgram(QDir(folder).filePath(QStringLiteral("quelmarin")));
    process.setArguments({QStringLiteral("--start-program")});
    const double before = monotonicSeconds();
    process.start();
    if (!process.waitForFinished(120000) || process.exitCode() != 0)
        return {};
    const QList<QByteArray> out = process.readAllStandardOutput().trimmed().split(' ');
    if (out.size() != 2)
        return {};
    return {out.at(0).toDouble() / 1e9 - before, out.at(1).toDouble() / 1024.0, true};
}

void BM_startToFirstWindow(benchmark::State &state)
{
    const QString program = programFolder(int(state.range(0)), int(state.range(1)));
    const QString empty = programFolder(0, 0);
    double peak = 0, emptyPeak = 0;
    {
        SideBySide side(state);
        for (auto _ : state) {
            const Start run = startProgram(program);
            const Start baseline = startProgram(empty);
            if (!run.ok || !baseline.ok) {
                state.SkipWithError("the program did not start");
                break;
            }
            side.programTime(run.seconds);
            side.baselineTime(baseline.seconds);
            peak = run.peakMegabytes;
            emptyPeak = baseline.peakMegabytes;
        }
    }
    state.counters["peak_MB"] = peak;
    state.counters["empty_peak_MB"] = emptyPeak;
    state.SetLabel("baseline: the same start on an empty register");
}

// SQLite alone: the rowids of the companies whose name begins with prefix
// (LIKE, the engine's own prefix match) and the rows of the first screenful.
int listLike(sqlite3 *db, const QByteArray &prefix)
{
    sqlite3_stmt *keys = nullptr, *row = nullptr;
    sqlite3_prepare_v2(db, "SELECT rowid FROM Empresas WHERE empresa LIKE ? || '%'", -1, &keys, nullptr);
    sqlite3_prepare_v2(db, "SELECT cuit, empresa, datosextras FROM Empresas WHERE rowid = ?", -1, &row, nullptr);
    sqlite3_bind_text(keys, 1, prefix.constData(), int(prefix.size()), SQLITE_STATIC);
    int count = 0;
    while (sqlite3_step(keys) == SQLITE_ROW) {
        if (count++ < screenful) {
            sqlite3_bind_int64(row, 1, sqlite3_column_int64(keys, 0));
            if (sqlite3_step(row) == SQLITE_ROW)
                for (int c = 0; c < 3; ++c)
                    benchmark::DoNotOptimize(sqlite3_column_text(row, c));
            sqlite3_reset(row);
        }
    }
    sqlite3_finalize(keys);
    sqlite3_finalize(row);
    return count;
}

// SQLite alone: the number of companies and the rows of the first screenful.
int countAndFirstScreen(sqlite3 *db)
{
    sqlite3_stmt *count = nullptr, *rows = nullptr;
    sqlite3_prepare_v2(db, "SELECT count(*) FROM Empresas", -1, &count, nullptr);
    sqlite3_prepare_v2(db, "SELECT cuit, empresa, datosextras FROM Empresas LIMIT ?", -1, &rows, nullptr);
    sqlite3_step(count);
    const int total = sqlite3_column_int(count, 0);
    sqlite3_bind_int(rows, 1, screenful);
    while (sqlite3_step(rows) == SQLITE_ROW)
        for (int c = 0; c < 3; ++c)
            benchmark::DoNotOptimize(sqlite3_column_text(rows, c));
    sqlite3_finalize(count);
    sqlite3_finalize(rows);
    return total;
}

// The companies window on a register of the given size, with its filter
// box and its grid.
struct Window
{
    explicit Window(int companies)
    {
        carpetadatos = dataFolder(companies, 0);
        heapBefore = heapMegabytes();
        ep = std::make_unique<EP>();
        ep->show();
        filtro = ep->findChild<QLineEdit *>(QStringLiteral("Text4"));
        grid = ep->findChild<QTableView *>(QStringLiteral("DBGrid1"));
        db = openLikeTheProgram(registerDatabasePath(carpetadatos));
    }
    ~Window() { sqlite3_close(db); }

    // The heap that the window holds (the baseline's connection closed).
    double windowMegabytes()
    {
        sqlite3_close(db);
        db = nullptr;
        return heapMegabytes() - heapBefore;
    }

    // Types text into the filter box and paints the grid.
    void type(const QString &text)
    {
        filtro->setText(text);
        grid->viewport()->repaint();
    }

    double heapBefore = 0;
    std::unique_ptr<EP> ep;
    QLineEdit *filtro = nullptr;
    QTableView *grid = nullptr;
    sqlite3 *db = nullptr;
};

void BM_filterFirstLetter(benchmark::State &state)
{
    Window window(int(state.range(0)));
    {
        SideBySide side(state);
        for (auto _ : state) {
            window.type(QStringLiteral("EMPRESA 1"));  // a short list in between
            side.program([&] { window.type(QStringLiteral("E")); });
            side.baseline([&] { benchmark::DoNotOptimize(listLike(window.db, "E")); });
        }
    }
    state.counters["listed"] = window.ep->Data1->recordCount();
    state.counters["window_MB"] = window.windowMegabytes();
}

void BM_filterLaterLetters(benchmark::State &state)
{
    Window window(int(state.range(0)));
    {
        SideBySide side(state);
        for (auto _ : state) {
            window.type(QStringLiteral("E"));
            side.program([&] {
                window.type(QStringLiteral("EM"));
                window.type(QStringLiteral("EMP"));
                window.type(QStringLiteral("EMPR"));
            });
            side.baseline([&] {
                for (const char *prefix : {"EM", "EMP", "EMPR"})
                    benchmark::DoNotOptimize(listLike(window.db, prefix));
            });
        }
    }
    state.counters["listed"] = window.ep->Data1->recordCount();
    state.SetLabel("three letters");
}

void BM_filterEmptied(benchmark::State &state)
{
    Window window(int(state.range(0)));
    {
        SideBySide side(state);
        for (auto _ : state) {
            window.type(QStringLiteral("E"));
            side.program([&] { window.type(QString()); });
            side.baseline([&] { benchmark::DoNotOptimize(countAndFirstScreen(window.db)); });
        }
    }
    state.counters["listed"] = window.ep->Data1->recordCount();
    state.counters["window_MB"] = window.windowMegabytes();
}

} // namespace

BENCHMARK(BM_startToFirstWindow)
    ->ArgNames({"companies", "employees"})
    ->Args({100000, 0})
    ->Args({100000, 200000})
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(5);
BENCHMARK(BM_filterFirstLetter)
    ->ArgName("companies")
    ->Arg(1000)->Arg(10000)->Arg(100000)->Arg(1000000)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime();
BENCHMARK(BM_filterLaterLetters)->ArgName("companies")->Arg(100000)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_filterEmptied)->ArgName("companies")->Arg(100000)->Unit(benchmark::kMillisecond)->UseManualTime();
