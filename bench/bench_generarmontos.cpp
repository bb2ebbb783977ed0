// The totals of generarmontos.
//  - BM_generarmontos: the employees window's own routine over its list (a
//    real data source on a register whose company has that many
//    employees): the sums, counts, captions, the words and the payment
//    codes, each time after another program wrote to the file (else the
//    routine may keep the sums it made). Beside it SQLite alone computing
//    the same exact sums and counts in one aggregate of its own over the
//    company's employees (LeanTotalsQuery), on a connection opened like the
//    program's.
//  - BM_computeTotals: the arithmetic alone, over a prepared list.
#include "core/DataSource.h"
#include "core/RegisterDatabase.h"
#include "core/SharedValues.h"
#include "employees/Em.h"
#include "employees/PaymentCodes.h"
#include "employees/Totals.h"
#include "support/BenchRegister.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <memory>

namespace {

QVector<EmployeeAmounts> employeeList(int count)
{
    QVector<EmployeeAmounts> list;
    list.reserve(count);
    for (int i = 0; i < count; ++i) {
        const double sueldo = 1000 + (i % 997) * 1.37;
        const bool leaver = i % 13 == 0;
        list.append({sueldo, sueldo * 0.02, (i % 3 == 0) ? 0.0 : sueldo * 0.025, (i % 7) * 0.5,
                     leaver ? QVariant(QStringLiteral("31-12-2016")) : QVariant(QStringLiteral("")),
                     QVariant(i % 3 == 0 ? 0 : 1)});
    }
    return list;
}

void BM_computeTotals(benchmark::State &state)
{
    const QVector<EmployeeAmounts> list = employeeList(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        auto totals = computeTotals(list);
        benchmark::DoNotOptimize(totals);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_generarmontos(benchmark::State &state)
{
    const int size = int(state.range(0));
    carpetadatos = companyRegisterFolder(size);
    auto em = std::make_unique<Em>(benchListedCuit, QStringLiteral("Empresa 7"));
    em->show();
    em->recargarLista();
    sqlite3 *db = openLikeTheProgram(registerDatabasePath(carpetadatos));
    {
        LeanTotalsQuery totals(db, benchListedCuit, true);
        SideBySide side(state);
        // Whichever reads the file second after the write pays more (its
        // pages are taken fresh): the two take turns at going first.
        bool programFirst = true;
        for (auto _ : state) {
            writeAsAnotherProgram(registerDatabasePath(carpetadatos));
            const auto program = [&] { side.program([&] { em->generarmontos(); }); };
            const auto baseline = [&] { side.baseline([&] { benchmark::DoNotOptimize(totals.run()); }); };
            programFirst ? (program(), baseline()) : (baseline(), program());
            programFirst = !programFirst;
        }
    }
    sqlite3_close(db);
    state.counters["employees"] = em->Data1->recordCount();
}

} // namespace

BENCHMARK(BM_computeTotals)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_generarmontos)
    ->ArgName("employees")
    ->Arg(10000)->Arg(100000)->Arg(1000000)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime();
