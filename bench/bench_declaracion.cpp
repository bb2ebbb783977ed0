// The sworn statement of a company of many employees (10,000 give well over
// 100 pages), read from a register database by the report's own query:
// filled and laid out, filled and written to a PDF file, issued up to the
// first page shown in our preview window (beside Qt's print preview), and its
// first page painted alone.
#include "core/DataSource.h"
#include "core/DocumentSettings.h"
#include "core/RegisterDatabase.h"
#include "support/BenchRegister.h"
#include "documents/DeclaracionJurada.h"
#include "platform/Dialogs.h"
#include "platform/Report.h"
#include "platform/ReportPreview.h"

#include <QApplication>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <map>

namespace {

const QString cuit = QStringLiteral("30712345678");
const QDateTime momento(QDate(2024, 4, 3), QTime(9, 7, 55));

// A register holding employees of the company (and as many of another one),
// built once per size.
QString registro(int employees)
{
    static std::map<int, std::unique_ptr<QTemporaryDir>> folders;
    auto &folder = folders[employees];
    if (folder)
        return registerDatabasePath(folder->path());
    folder = std::make_unique<QTemporaryDir>();
    const QString file = registerDatabasePath(folder->path());
    createRegisterDatabase(file);
    addBenchEmployees(file, 2 * employees, [](int i) {
        return BenchCompany{i % 2 == 0 ? cuit : QStringLiteral("30999999995"), QStringLiteral("EMPRESA")};
    }, 2 * employees);
    return file;
}

DatosDocumento datos(int employees)
{
    DatosDocumento d;
    d.cuit = cuit;
    d.empresa = QStringLiteral("EMPRESA DE PRUEBA S.A.");
    d.periodo = QStringLiteral("03-2024");
    d.vencimiento = QStringLiteral("15-04-2024");
    d.registros = employees;
    d.empleados = QString::number(employees);
    d.codigoboleta = QStringLiteral("0000320001234530712345678032024000123456");
    d.codigodeclaracion = QStringLiteral("3071234567803202400001234500000678900000246800001357");
    d.codigocantidades = QStringLiteral("001200050007");
    d.cuitCodigos = d.cuit;
    d.periodoCodigos = d.periodo;
    d.cuentaCodigos = DocumentSettings().cuentaboleta();
    d.archivoDatos = registro(employees);
    return d;
}

class SinCajas final : public Dialogs
{
public:
    void information(QWidget *, const QString &) override { ++shown; }
    void error(QWidget *, const QString &) override { ++shown; }
    bool confirm(QWidget *, const QString &) override { return ++shown, false; }
    int shown = 0;
};

void BM_fillAndLayout(benchmark::State &state)
{
    const DatosDocumento d = datos(int(state.range(0)));
    int pages = 0;
    for (auto _ : state) {
        auto report = llenarDeclaracion(d, momento);
        pages = report->layout().pages;
    }
    state.counters["pages"] = pages;
}

void BM_fillAndWritePdf(benchmark::State &state)
{
    const DatosDocumento d = datos(int(state.range(0)));
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("declaracion.pdf"));
    int pages = 0;
    for (auto _ : state) {
        auto report = llenarDeclaracion(d, momento);
        const ReportRun run = report->writePdf(file);
        pages = run.pages;
        if (!run.ok())
            state.SkipWithError("the run had problems");
    }
    state.counters["pages"] = pages;
}

// The whole issue until the preview window shows its first page: the
// checks, the fill, one layout run and the pages in view painted.
void BM_issueToFirstPage(benchmark::State &state)
{
    const DatosDocumento d = datos(int(state.range(0)));
    SinCajas cajas;
    for (auto _ : state) {
        if (!generarDeclaracion(d, cajas, nullptr, {}, momento))
            state.SkipWithError("the statement was refused");
        benchmark::DoNotOptimize(vistaDeclaracion()->grab().width());
    }
    delete vistaDeclaracion();
    delete declaracionActual();
}

// For comparison: Qt's print preview window on the same statement, which
// paints every page before it shows.
void BM_qtPrintPreview(benchmark::State &state)
{
    const DatosDocumento d = datos(int(state.range(0)));
    auto report = llenarDeclaracion(d, momento);
    for (auto _ : state) {
        QPrinter printer(QPrinter::HighResolution);
        QPrintPreviewDialog window(&printer);
        QObject::connect(&window, &QPrintPreviewDialog::paintRequested, [&report](QPrinter *target) {
            report->render(target);
        });
        window.setWindowTitle(tituloDeclaracion);
        window.show();
        benchmark::DoNotOptimize(&window);
    }
}

// The first page painted alone: what a window that paints pages on demand
// would need before it shows.
void BM_firstPageImage(benchmark::State &state)
{
    const DatosDocumento d = datos(int(state.range(0)));
    auto report = llenarDeclaracion(d, momento);
    for (auto _ : state)
        benchmark::DoNotOptimize(report->pageImage(1, 96).width());
}

BENCHMARK(BM_fillAndLayout)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_fillAndWritePdf)->Arg(2500)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_issueToFirstPage)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_qtPrintPreview)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_firstPageImage)->Arg(10000)->Unit(benchmark::kMillisecond);

} // namespace

