// The employees window on a large register: 200,000 employees, of whom the
// current company has 5,000. Argument 0: each company's employees were
// entered together (as the import adds them), so they lie side by side in
// the file; argument 1: the employees of the 40 companies were entered in
// turn, so one company's rows are spread over the whole file.
//  - activation: the list read again by CUIT in name order, the grid filled,
//    then the totals, the words and the payment codes;
//  - saving one employee: the write, then the totals.
#include "core/DataSource.h"
#include "core/RegisterDatabase.h"
#include "support/BenchRegister.h"
#include "core/SharedValues.h"
#include "employees/Em.h"
#include "platform/Dialogs.h"

#include <QApplication>
#include <QLineEdit>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTableView>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>

namespace {

const int registerSize = 200000;
const int companySize = 5000;
const QString companyCuit = QStringLiteral("20000000007");

class QuietDialogs final : public Dialogs
{
public:
    void information(QWidget *, const QString &) override {}
    void error(QWidget *, const QString &text) override { std::fprintf(stderr, "error: %s\n", qPrintable(text)); }
    bool confirm(QWidget *, const QString &) override { return true; }
};

// A data folder whose register holds registerSize employees of
// registerSize / companySize companies; each layout is built once.
QString dataFolder(bool spread)
{
    static QTemporaryDir folders[2];
    static bool built[2] = {false, false};
    QTemporaryDir &folder = folders[spread];
    if (built[spread])
        return folder.path();
    built[spread] = true;
    const QString file = registerDatabasePath(folder.path());
    createRegisterDatabase(file);
    addBenchEmployees(file, registerSize, [spread](int i) {
        const int company = spread ? i % (registerSize / companySize) : i / companySize;
        return BenchCompany{QStringLiteral("200000000%1").arg(company, 2, 10, QLatin1Char('0')),
                            QStringLiteral("Empresa %1").arg(company)};
    }, registerSize);
    return folder.path();
}

std::unique_ptr<Em> openWindow(const benchmark::State &state)
{
    carpetadatos = dataFolder(state.range(0) != 0);
    auto em = std::make_unique<Em>(companyCuit, QStringLiteral("Empresa 7"));
    em->show();
    return em;
}

// The CUIL of one of the current company's employees.
QString listedCuil(bool spread, int n)
{
    const int companies = registerSize / companySize;
    const int i = spread ? companies * (n % 100) + 7 : 7 * companySize + n % 100;
    return QStringLiteral("27%1").arg(i, 9, 10, QLatin1Char('0'));
}

void BM_activation(benchmark::State &state)
{
    const std::unique_ptr<Em> em = openWindow(state);
    auto *grid = em->findChild<QTableView *>(QStringLiteral("DBGrid1"));
    for (auto _ : state) {
        em->recargarLista();
        em->generarmontos();
        // The grid paints its visible rows.
        grid->viewport()->repaint();
    }
    state.counters["employees"] = em->Data1->recordCount();
}

// The two halves of the activation.
void BM_requeryOnly(benchmark::State &state)
{
    const std::unique_ptr<Em> em = openWindow(state);
    for (auto _ : state)
        em->recargarLista();
}

void BM_generarmontosOnly(benchmark::State &state)
{
    const std::unique_ptr<Em> em = openWindow(state);
    em->recargarLista();
    for (auto _ : state)
        em->generarmontos();
}

void BM_saveOneEmployee(benchmark::State &state)
{
    const std::unique_ptr<Em> em = openWindow(state);
    em->recargarLista();
    auto box = [&em](const char *name) { return em->findChild<QLineEdit *>(QLatin1String(name)); };
    int n = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // Half the saves change a listed employee, half add a new one.
        box("Text1")->setText(n % 2 ? QStringLiteral("BENCH%1").arg(n) : listedCuil(state.range(0) != 0, n));
        box("Text2")->setText(QStringLiteral("BENCH %1").arg(n));
        box("Text3")->setText(QStringLiteral("ADM"));
        box("Text4")->setText(QStringLiteral("1500"));
        box("Text12")->setText(QStringLiteral("01-03-2016"));
        ++n;
        state.ResumeTiming();
        em->grabar();
    }
    state.counters["employees"] = em->Data1->recordCount();
}

} // namespace

BENCHMARK(BM_activation)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_requeryOnly)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_generarmontosOnly)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_saveOneEmployee)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// Message boxes answer themselves for the whole run.
const struct QuietForTheRun
{
    QuietForTheRun() { setDialogs(&dialogs); }
    QuietDialogs dialogs;
} quietForTheRun;
