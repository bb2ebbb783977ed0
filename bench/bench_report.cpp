// The report engine on a statement of 10,000 employees (over 100 pages):
// laid out only, written to a PDF file, the preview window, and the first
// page as an image.
#include "platform/Report.h"
#include "platform/ReportPreview.h"
#include "core/Conversions.h"

#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

// Builds the keys that every control shares; callers add the keys specific to the control's type
// to the returned object.
QJsonObject box(const char *type, const QString &name, int left, int top, int width, int height)
{
    return {{"type", type}, {"name", name}, {"left", left}, {"top", top}, {"width", width}, {"height", height}};
}

// Sizes and controls of the sworn statement: a header of labels and a bar
// code, ten fields a row, a footer of five running sums, two bar codes and
// the page number.
QByteArray statementLayout()
{
    QJsonArray header;
    for (int i = 0; i < 40; ++i) {
        // Forty labels in eight rows of five; for example, label 7 has left 709 + 2*1900 = 4509
        // and top 1701 + 1*283 = 1984.
        QJsonObject label = box("label", QStringLiteral("Label%1").arg(i), 709 + (i % 5) * 1900, 1701 + (i / 5) * 283, 1800, 283);
        label["caption"] = QStringLiteral("Caption %1").arg(i);
        label["backColor"] = "#E0E0E0";
        label["border"] = true;
        header.append(label);
    }
    QJsonObject code = box("barcode", "StrokeScribe1", 283, 3827, 7654, 850);
    code["data"] = "0000320001234530712345678012024000123456";
    header.append(code);

    static const char *const columns[] = {"apellidoynombre", "cuil", "categoria", "sueldo", "acuerdos",
                                          "aporte2", "aporte25", "total", "fechaalta", "fechabaja"};
    // Left edge of each detail column, in the same order as columns; the footer sums reuse
    // lefts[3..7] so that each sum sits under its column.
    static const int lefts[] = {0, 2409, 3685, 5102, 6094, 6945, 7795, 8646, 9496, 10346};
    QJsonArray detail;
    for (int i = 0; i < 10; ++i) {
        QJsonObject field = box("field", QStringLiteral("Field%1").arg(i + 1), lefts[i], 0, 850, 142);
        field["dataField"] = columns[i];
        field["font"] = QJsonObject{{"size", 7}};
        // Only columns 3 to 6 get the amount format and right alignment here; the comma operator
        // sets both keys under a single if.
        if (i >= 3 && i <= 6)
            field["format"] = "#,##0.00", field["align"] = "right";
        if (i >= 8)
            field["format"] = "dd/mm/yy", field["align"] = "center";
        detail.append(field);
    }

    QJsonArray footer;
    // Sums of columns 3 through 7, at 283 below the footer's top; each one accumulates over the
    // rows as a runningSum.
    for (int i = 3; i < 8; ++i) {
        QJsonObject sum = box("field", QStringLiteral("Sum%1").arg(i), lefts[i], 283, 851, 240);
        sum["dataField"] = columns[i];
        sum["summary"] = "runningSum";
        sum["format"] = "#,##0.00";
        footer.append(sum);
    }
    QJsonObject statementCode = box("barcode", "StrokeScribe2", 142, 709, 5952, 992);
    statementCode["data"] = "3071234567801202400001234500000678900000246800001357";
    footer.append(statementCode);
    QJsonObject counts = box("barcode", "Barcode4", 6378, 1701, 3543, 283);
    counts["data"] = "001200050007";
    footer.append(counts);
    // The page header handler in statement reads this control by the name Field16, so renaming it
    // changes what that handler sees.
    QJsonObject page = box("field", "Field16", 10205, 1701, 567, 283);
    page["summary"] = "pageCount";
    page["text"] = "#";
    footer.append(page);

    const QJsonObject root{
        {"page", QJsonObject{{"width", 11908}, {"height", 16840}, {"left", 360}, {"top", 1440}, {"bottom", 1440}}},
        {"pageHeader", QJsonObject{{"height", 5535}, {"controls", header}}},
        {"detail", QJsonObject{{"height", 165}, {"controls", detail}}},
        {"pageFooter", QJsonObject{{"height", 2175}, {"controls", footer}}},
    };
    return QJsonDocument(root).toJson();
}

std::unique_ptr<Report> statement(int rows)
{
    // Rows and the handler are attached after the layout is parsed.
    auto report = Report::fromJson(statementLayout());
    QVector<QVariantList> data;
    data.reserve(rows);
    for (int i = 0; i < rows; ++i) {
        // Salaries run from 150000.55 to 399999.55; for example, i = 1 gives 150000 + 7919 + 0.55
        // = 157919.55. The CUIL is "20" followed by i padded to nine digits, so 42 becomes
        // "20000000042".
        const double sueldo = 150000 + (i * 7919) % 250000 + 0.55;
        data.append({QStringLiteral("APELLIDO NOMBRE %1").arg(i), QStringLiteral("20%1").arg(i, 9, 10, QLatin1Char('0')),
                     QStringLiteral("Categoria %1").arg(i % 7), sueldo, 1000.0, redondear(sueldo * 0.02, 2),
                     redondear(sueldo * 0.025, 2), redondear(sueldo * 0.045, 2), QStringLiteral("01-03-2015"),
                     QString()});
    }
    // The names are in the same order as the values of each row and match the dataField keys of
    // the detail fields.
    report->setRows({"apellidoynombre", "cuil", "categoria", "sueldo", "acuerdos", "aporte2", "aporte25", "total",
                     "fechaalta", "fechabaja"},
                    data);
    // The handler captures a raw pointer because it calls back into the report that holds it, so
    // it relies on the report staying alive.
    Report *r = report.get();
    report->setPageHeaderFormatHandler([r] {
        // When the page count field reads as a number above zero, the page header is hidden.
        if (textoanumero(r->fieldText(QStringLiteral("Field16"))) > 0)
            r->setSectionVisible(Report::Section::PageHeader, false);
    });
    return report;
}

void BM_layout(benchmark::State &state)
{
    // The report is built before the loop, so only layout() is timed; DoNotOptimize keeps the
    // pages result from being discarded.
    auto report = statement(int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(report->layout().pages);
}

void BM_writePdf(benchmark::State &state)
{
    auto report = statement(int(state.range(0)));
    // Every iteration overwrites the same file in a temporary folder. The pages counter reports
    // the last run, and any failed run marks the benchmark as errored.
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("statement.pdf"));
    int pages = 0;
    for (auto _ : state) {
        const ReportRun run = report->writePdf(file);
        pages = run.pages;
        if (!run.ok())
            state.SkipWithError("the run had problems");
    }
    state.counters["pages"] = pages;
}

void BM_preview(benchmark::State &state)
{
    auto report = statement(int(state.range(0)));
    for (auto _ : state) {
        // Each iteration opens a fresh window, forces a paint with grab() and deletes the window.
        ReportPreview *window = ReportPreview::show(report.get(), QStringLiteral("Comprobantes para el OLM"));
        benchmark::DoNotOptimize(window->grab().width());
        delete window;
    }
}

void BM_firstPageImage(benchmark::State &state)
{
    auto report = statement(int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(report->pageImage(1, 96).width());
}

// Each benchmark runs once with 10,000 rows and reports in milliseconds.
BENCHMARK(BM_layout)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_writePdf)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_preview)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_firstPageImage)->Arg(10000)->Unit(benchmark::kMillisecond);

} // namespace

