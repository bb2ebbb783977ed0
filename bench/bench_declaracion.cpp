// The sworn statement of a company of many employees, on a register whose
// company has that many employees (100 a page or so). The document's data
// are what the employees window gives after its activation, so the codes
// are the program's own and valid (up to 9,999 employees).
//  - BM_issueToFirstPage: the click on Image5 of the employees window up to
//    the first page painted in the preview window: the checks, the fill, the
//    layout and the pages in view. Beside it SQLite alone reading the rows
//    of the first page in the statement's order, on a connection opened like
//    the program's.
//  - BM_saveAsPdf: "Guardar PDF..." of the preview window once its file
//    dialog is answered: the statement issued (untimed) written to a PDF
//    file. Beside it the rows the statement holds, read once before,
//    written by hand with QPdfWriter: one line of ten cells a row, as many
//    rows a page as the statement has (no headers, footers or bar codes).
//  - the fill and layout alone, the PDF file, Qt's print preview and the
//    first page painted alone, for comparison.
// A statement of more than 9,999 employees is refused (the codes have no
// place for the count), so no size beyond that is timed.
#include "core/RegisterDatabase.h"
#include "core/SharedValues.h"
#include "documents/DeclaracionJurada.h"
#include "employees/Em.h"
#include "platform/Dialogs.h"
#include "platform/PictureButton.h"
#include "platform/Report.h"
#include "platform/ReportPreview.h"
#include "support/BenchRegister.h"

#include <QApplication>
#include <QFileInfo>
#include <QPainter>
#include <QPdfWriter>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QTemporaryDir>

#include <algorithm>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <map>
#include <memory>

namespace {

constexpr int firstPageRows = 40;

class SinCajas final : public Dialogs
{
public:
    void information(QWidget *, const QString &text) override { shown = text; }
    void error(QWidget *, const QString &text) override { shown = text; }
    bool confirm(QWidget *, const QString &text) override { return shown = text, false; }
    QString shown;
};

SinCajas &cajas()
{
    static SinCajas instance;
    return instance;
}

// The employees window on the register of a company of size employees,
// activated: its list read and its totals and codes made.
std::unique_ptr<Em> ventana(int size)
{
    setDialogs(&cajas());
    carpetadatos = companyRegisterFolder(size);
    auto em = std::make_unique<Em>(benchListedCuit, QStringLiteral("Empresa 7"));
    em->show();
    em->recargarLista();
    em->generarmontos();
    return em;
}

// SQLite alone: what the statement keeps of the register, in one read
// transaction: the company's row, the keys of its employees in the order
// the index on (cuit, apellidoynombre COLLATE NOCASE) gives them, and their
// rows in one pass over the table (a look-up a row when the company is a
// small part of it), their values copied and put in the keys' order. (The
// program puts them in the Spanish order besides.)
struct DocumentRows
{
    explicit DocumentRows(const QString &folder)
    {
        db = openLikeTheProgram(registerDatabasePath(folder));
        prepare(&company, "SELECT cuit, empresa, datosextras, direccion, ciudad, numero FROM Empresas"
                          " WHERE cuit = ? ORDER BY rowid LIMIT 1");
        prepare(&keys, "SELECT rowid FROM Empleados WHERE cuit = ? ORDER BY apellidoynombre COLLATE NOCASE, rowid");
        prepare(&highest, "SELECT max(rowid) FROM Empleados");
        const char *columns = "SELECT apellidoynombre, cuil, categoria, sueldo, acuerdos, aporte2, aporte25, total,"
                              " fechaalta, fechabaja, afiliado, rowid FROM Empleados";
        prepare(&scan, (std::string(columns) + " NOT INDEXED WHERE cuit = ?").c_str());
        prepare(&lookUp, (std::string(columns) + " WHERE cuit = ?").c_str());
    }
    ~DocumentRows()
    {
        for (sqlite3_stmt *statement : {company, keys, highest, scan, lookUp})
            sqlite3_finalize(statement);
        sqlite3_close(db);
    }
    void prepare(sqlite3_stmt **statement, const char *sql)
    {
        sqlite3_prepare_v2(db, sql, -1, statement, nullptr);
        if (sqlite3_bind_parameter_count(*statement) > 0)
            sqlite3_bind_text(*statement, 1, cuit.constData(), -1, SQLITE_STATIC);
    }
    // A row's values, copied: texts as they are, numbers as doubles.
    struct Row
    {
        qint64 rowid = 0;
        std::string values;
    };
    static Row copied(sqlite3_stmt *statement)
    {
        Row row;
        const int columns = sqlite3_column_count(statement);
        for (int c = 0; c < columns; ++c) {
            if (sqlite3_column_type(statement, c) == SQLITE_TEXT)
                row.values.append(reinterpret_cast<const char *>(sqlite3_column_text(statement, c)),
                                  std::size_t(sqlite3_column_bytes(statement, c)));
            else {
                const double number = sqlite3_column_double(statement, c);
                row.values.append(reinterpret_cast<const char *>(&number), sizeof number);
            }
        }
        row.rowid = sqlite3_column_int64(statement, columns - 1);
        return row;
    }
    void read()
    {
        execSql(db, "BEGIN");
        std::vector<Row> companyRow;
        while (sqlite3_step(company) == SQLITE_ROW)
            companyRow.push_back(copied(company));
        std::vector<qint64> order;
        while (sqlite3_step(keys) == SQLITE_ROW)
            order.push_back(sqlite3_column_int64(keys, 0));
        sqlite3_step(highest);
        sqlite3_stmt *rows = double(order.size()) * 4 >= sqlite3_column_double(highest, 0) ? scan : lookUp;
        std::vector<Row> read;
        read.reserve(order.size());
        while (sqlite3_step(rows) == SQLITE_ROW)
            read.push_back(copied(rows));
        for (sqlite3_stmt *statement : {company, keys, highest, rows})
            sqlite3_reset(statement);
        execSql(db, "COMMIT");
        std::sort(read.begin(), read.end(), [](const Row &a, const Row &b) { return a.rowid < b.rowid; });
        kept.clear();
        kept.reserve(order.size());
        for (const qint64 key : order)
            kept.push_back(&std::lower_bound(read.begin(), read.end(), key,
                                             [](const Row &row, qint64 k) { return row.rowid < k; })->values);
        benchmark::DoNotOptimize(kept.data());
        rowsKept = std::move(read);
    }
    const QByteArray cuit = benchListedCuit.toUtf8();
    sqlite3 *db = nullptr;
    sqlite3_stmt *company = nullptr, *keys = nullptr, *highest = nullptr, *scan = nullptr, *lookUp = nullptr;
    std::vector<Row> rowsKept;
    std::vector<const std::string *> kept;
};

void cerrarVista()
{
    delete vistaDeclaracion();
    delete declaracionActual();
}

void BM_issueToFirstPage(benchmark::State &state)
{
    const std::unique_ptr<Em> em = ventana(int(state.range(0)));
    auto *image5 = em->findChild<PictureButton *>(QStringLiteral("Image5"));
    DocumentRows baseline(carpetadatos);
    {
        SideBySide side(state);
        for (auto _ : state) {
            cajas().shown.clear();
            side.program([&] {
                emit image5->clicked();
                if (vistaDeclaracion())
                    benchmark::DoNotOptimize(vistaDeclaracion()->grab().width());
            });
            if (!vistaDeclaracion() || !cajas().shown.isEmpty()) {
                state.SkipWithError(("the statement was refused: " + cajas().shown.toStdString()).c_str());
                break;
            }
            side.baseline([&] { baseline.read(); });
        }
    }
    state.counters["pages"] = vistaDeclaracion() ? vistaDeclaracion()->pageCount() : 0;
    cerrarVista();
}

// The statement's rows as a hand-written PDF would print them: the
// company's employees in the index's name order, each cell's text made
// once.
std::vector<QStringList> statementLines(const QString &folder)
{
    sqlite3 *db = openLikeTheProgram(registerDatabasePath(folder));
    sqlite3_stmt *rows = nullptr;
    sqlite3_prepare_v2(db, "SELECT apellidoynombre, cuil, categoria, sueldo, acuerdos, aporte2, aporte25, total,"
                           " fechaalta, fechabaja FROM Empleados WHERE cuit = ?"
                           " ORDER BY apellidoynombre COLLATE espanol, rowid", -1, &rows, nullptr);
    const QByteArray cuit = benchListedCuit.toUtf8();
    sqlite3_bind_text(rows, 1, cuit.constData(), int(cuit.size()), SQLITE_STATIC);
    std::vector<QStringList> lines;
    while (sqlite3_step(rows) == SQLITE_ROW) {
        QStringList cells;
        for (int c = 0; c < 10; ++c)
            cells << (c >= 3 && c <= 7 ? QString::number(sqlite3_column_double(rows, c), 'f', 2)
                                       : QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(rows, c))));
        lines.push_back(cells);
    }
    sqlite3_finalize(rows);
    sqlite3_close(db);
    return lines;
}

void writeLinesAsPdf(const std::vector<QStringList> &lines, int pages, const QString &file)
{
    QPdfWriter writer(file);
    writer.setPageSize(QPageSize(QPageSize::A4));
    writer.setResolution(300);
    QPainter painter(&writer);
    painter.setFont(QFont(QStringLiteral("Arial"), 7));
    const int perPage = int((lines.size() + std::size_t(pages) - 1) / std::size_t(std::max(pages, 1)));
    const int lineHeight = writer.height() / std::max(perPage + 2, 1);
    const int cellWidth = writer.width() / 10;
    int onPage = 0;
    for (const QStringList &cells : lines) {
        if (onPage == perPage) {
            writer.newPage();
            onPage = 0;
        }
        for (int c = 0; c < cells.size(); ++c)
            painter.drawText(QRect(c * cellWidth, (onPage + 1) * lineHeight, cellWidth, lineHeight),
                             c >= 3 && c <= 7 ? Qt::AlignRight : Qt::AlignLeft, cells.at(c));
        ++onPage;
    }
}

void BM_saveAsPdf(benchmark::State &state)
{
    const std::unique_ptr<Em> em = ventana(int(state.range(0)));
    emit em->findChild<PictureButton *>(QStringLiteral("Image5"))->clicked();
    ReportPreview *preview = vistaDeclaracion();
    if (!preview || !cajas().shown.isEmpty()) {
        state.SkipWithError(("the statement was refused: " + cajas().shown.toStdString()).c_str());
        return;
    }
    const std::vector<QStringList> lines = statementLines(carpetadatos);
    const int pages = preview->pageCount();
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("declaracion.pdf"));
    const QString byHand = dir.filePath(QStringLiteral("a-mano.pdf"));
    {
        SideBySide side(state);
        for (auto _ : state) {
            bool saved = false;
            side.program([&] { saved = preview->saveAs(file); });
            if (!saved) {
                state.SkipWithError("the PDF file was not written");
                break;
            }
            side.baseline([&] { writeLinesAsPdf(lines, pages, byHand); });
        }
    }
    state.counters["pages"] = pages;
    state.counters["PDF_kB"] = double(QFileInfo(file).size()) / 1024.0;
    cerrarVista();
}

void BM_fillAndLayout(benchmark::State &state)
{
    const std::unique_ptr<Em> em = ventana(int(state.range(0)));
    const DatosDocumento datos = em->datosDocumento();
    int pages = 0;
    for (auto _ : state) {
        auto report = llenarDeclaracion(datos, QDateTime::currentDateTime());
        pages = report->layout().pages;
    }
    state.counters["pages"] = pages;
}

void BM_fillAndWritePdf(benchmark::State &state)
{
    const std::unique_ptr<Em> em = ventana(int(state.range(0)));
    const DatosDocumento datos = em->datosDocumento();
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("declaracion.pdf"));
    int pages = 0;
    for (auto _ : state) {
        auto report = llenarDeclaracion(datos, QDateTime::currentDateTime());
        const ReportRun run = report->writePdf(file);
        pages = run.pages;
        if (!run.ok())
            state.SkipWithError("the run had problems");
    }
    state.counters["pages"] = pages;
}

// For comparison: Qt's print preview window on the same statement, which
// paints every page before it shows.
void BM_qtPrintPreview(benchmark::State &state)
{
    const std::unique_ptr<Em> em = ventana(int(state.range(0)));
    auto report = llenarDeclaracion(em->datosDocumento(), QDateTime::currentDateTime());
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

// The first page painted alone.
void BM_firstPageImage(benchmark::State &state)
{
    const std::unique_ptr<Em> em = ventana(int(state.range(0)));
    auto report = llenarDeclaracion(em->datosDocumento(), QDateTime::currentDateTime());
    for (auto _ : state)
        benchmark::DoNotOptimize(report->pageImage(1, 96).width());
}

} // namespace

BENCHMARK(BM_issueToFirstPage)
    ->ArgName("employees")
    ->Arg(1000)->Arg(9999)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime();
BENCHMARK(BM_saveAsPdf)
    ->ArgName("employees")
    ->Arg(9999)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime();
BENCHMARK(BM_fillAndLayout)->Arg(9999)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_fillAndWritePdf)->Arg(2500)->Arg(9999)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_qtPrintPreview)->Arg(9999)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_firstPageImage)->Arg(9999)->Unit(benchmark::kMillisecond);
