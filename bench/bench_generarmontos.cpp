// The totals of generarmontos over a large employee list: the sums, counts
// and captions, then the three payment codes built from them.
#include "employees/PaymentCodes.h"
#include "employees/Totals.h"

#include <benchmark/benchmark.h>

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
    const QVector<EmployeeAmounts> list = employeeList(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        const auto totals = computeTotals(list);
        PaymentCodes codes = buildPaymentCodes(*totals, QStringLiteral("20123456789"),
                                               QStringLiteral("03-2017"), QStringLiteral("12345678901234"));
        benchmark::DoNotOptimize(codes);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

} // namespace

BENCHMARK(BM_computeTotals)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_generarmontos)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);

