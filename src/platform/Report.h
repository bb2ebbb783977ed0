#pragma once
// The report engine of the printed documents.
//
// A report is a layout file (JSON, normally a resource ":/reports/<name>.json"
// of quelmarin.qrc) with three sections — page header, detail and page footer
// — holding named controls at twip positions (1440 twips = 1 inch, 20 twips =
// 1 point). The program loads it, sets captions, values and bar-code data by
// control name, gives it its rows and shows it in the preview window, prints
// it or writes it to a PDF file. Every output goes through one page-painting
// routine, so the preview, the printer, the PDF file and the test images show
// the same pages.
//
// LAYOUT FILE
//
//   {
//     "page": { "width": 11908, "height": 16840,                 // paper, twips (A4)
//               "left": 360, "right": 0, "top": 1440, "bottom": 1440 },  // margins
//     "font": { "name": "Arial", "size": 10 },                   // text without a font of its own
//     "pageHeader": { "height": 5535, "visible": true, "controls": [ ... ] },
//     "detail":     { "height": 165,  "controls": [ ... ] },
//     "pageFooter": { "height": 2175, "controls": [ ... ] }
//   }
//
// A missing section has no height. Positions of controls are twips from the
// top-left corner of their section (the sections start at the left margin).
// Every control has "type" and a "name" unique in the report; boxes are
// "left", "top", "width", "height". Per type:
//
//   label      "caption", "font": {"name", "size" (points, 8.5 allowed),
//              "bold", "italic", "underline"}, "align": "left"|"center"|"right",
//              "valign": "top"|"middle"|"bottom", "foreColor": "#RRGGBB",
//              "backColor": "#RRGGBB" (none: transparent), "border": true,
//              "borderWidth" (twips, 15 by default), "borderColor",
//              "wrap" (word wrap, true by default). A carriage return or a
//              line feed in the caption starts a new line. Text is clipped
//              to the box.
//   field      like a label, plus "dataField" (a column of the rows, letter
//              case aside), "text" (the design text, shown while the field has
//              no value), "format" (output format, below) and "summary":
//              "runningSum" (the sum of "dataField" over every row printed
//              from the first page up to and including this page) or
//              "pageCount" (the page number, 1 on the first page). Sums
//              are exact (core/ExactSum.h: the arithmetic of the totals),
//              rounded once; with "decimals": n a sum prints rounded to n
//              decimals, half to even, as the totals round their figures.
//              A bound field in the detail shows its row's value; in the page header
//              the page's first row, in the page footer the page's last row.
//   line       "x1", "y1", "x2", "y2", "lineWidth" (twips, 15 by default),
//              "color".
//   rectangle  box, "border" (true by default), "borderWidth", "borderColor",
//              "backColor" (fill; none by default).
//   picture    box, "source" (a file path or a resource ":/..."; SVG or any
//              image Qt reads), "sizeMode": "zoom" (whole picture, aspect kept,
//              centred; the default) or "stretch"; "border".
//   barcode    box, "data" (design data, usually empty), "backColor". Drawn by
//              platform/BarCode.h: Interleaved 2 of 5 for an even number of
//              digits, Code 128 otherwise, quiet zones inside the box, the
//              digits under the bars. A box too narrow for the smallest
//              readable bar gets nothing drawn and a problem in the run.
//
// Output formats: numbers "#,##0.00", "0.00", "#,##0" and the like ("0" a
// digit always shown, "#" one shown when significant, "," thousands grouping,
// "." the decimal point; regional separators; half away from zero); dates
// "dd/mm/yy", "dd/mm/yyyy", "d/m/yy" ("d" day, "m" month, "y" year; other
// characters copied). A value that does not read as a number (or a date)
// prints as it is. Without a format a text prints as it is and a number with
// up to 15 significant digits and the regional decimal separator.
//
// Fonts: Arial and MS Sans Serif print in Liberation Sans, Times New Roman in
// Liberation Serif, Courier and Courier New in Liberation Mono, Arial Black in
// Liberation Sans bold.
//
// A RUN
//
// Every output (preview, printer, PDF, image, layout()) is a run, laid out
// afresh: section visibility goes back to what the layout (or a call outside
// a run) set, page numbers start at 1, running sums at 0. Then:
//   1. the activate handler runs (it may bind and refresh the data source);
//   2. the rows are counted (only the columns the fields use are read, from
//      the first row on, as the pages painted or a field's text need them,
//      and kept for the run; a printer or PDF run reads them all at once);
//   3. page by page: the page-header-format handler runs (before the page's
//      header is laid out; fieldText() of a "pageCount" field still shows the
//      previous page's number, or its design text on the first page); the
//      page gets the header when the header is visible, then as many detail
//      rows as fit above the footer (at least one), then the footer at the
//      bottom of the printable area with the page number and the running sums.
// Without rows (no data source and no row list) the detail prints once; with
// an empty set of rows it prints not at all and one page is printed.
// Every section has a fixed height, so where the pages break needs no row's
// values: layout() counts the pages with the handlers alone and reads the
// rows of the first page; a page painted later from the run
// (lastRunPageImage) reads the rows up to its end then, and adds its running
// sums. Per page only its first row, its row count, whether its header
// prints and its running sums are kept, so a report of many pages needs
// little more than the rows read. Rows read after the run has ended that can
// no longer be read (the data source read again with other records, a
// record deleted meanwhile) print without values and are a problem of that
// run (lastRun()).
//
// Example:
//
//   QString error;
//   auto report = Report::load(QStringLiteral(":/reports/declaracion.json"), &error);
//   report->setCaption(QStringLiteral("Label3"), empresa);
//   report->setBarCodeData(QStringLiteral("StrokeScribe2"), codigodeclaracion);
//   report->setActivateHandler([&] { fuente.bind(archivo); fuente.setRecordSource(...); fuente.refresh(); });
//   report->setDataSource(&fuente);
//   report->setPageHeaderFormatHandler([r = report.get()] {
//       if (textoanumero(r->fieldText(QStringLiteral("Field16"))) > 0)
//           r->setSectionVisible(Report::Section::PageHeader, false);
//   });
//   ReportPreview::show(report.get(), QStringLiteral("Comprobantes para el OLM"));   // or:
//   ReportRun run = report->writePdf(QStringLiteral("/tmp/x.pdf"));
//   QImage page2 = report->pageImage(2, 300);
#include "platform/ReportLayout.h"

#include <QHash>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

#include <functional>
#include <memory>

class DataSource;
class RegisterRows;
class QPagedPaintDevice;
class QPainter;
class QWidget;

// What one run gave.
struct ReportRun
{
    int pages = 0;          // pages laid out (and painted, where something was painted)
    QStringList problems;   // what could not be done: a bar code that does not fit, a
                            // missing column or picture, a failed data source or file
    bool ok() const { return pages > 0 && problems.isEmpty(); }
};


class Report : public QObject
{
    Q_OBJECT
public:
    enum class Section { PageHeader, Detail, PageFooter };
    static constexpr double twipsPerMm = 1440.0 / 25.4;

    ~Report() override;

    // A layout from a file or a resource path, or from JSON text. On an
    // error (unreadable file, bad JSON, unknown control type, a name used
    // twice) nullptr and the reason in *error.
    static std::unique_ptr<Report> load(const QString &path, QString *error = nullptr);
    static std::unique_ptr<Report> fromJson(const QByteArray &json, QString *error = nullptr);

    // ---- Controls, by name. Each setter returns false for an unknown name
    // or a control of another kind, and then changes nothing.
    bool hasControl(const QString &name) const;
    // Label: its caption. Field: its given value, as text. Bar code: its data
    // (the engine's own bar code takes its data as its caption).
    bool setCaption(const QString &name, const QString &text);
    QString caption(const QString &name) const;
    // Bar code: the text to encode, exactly as given.
    bool setBarCodeData(const QString &name, const QString &data);
    QString barCodeData(const QString &name) const;
    // Field: a value in place of its data column (formatted by its format);
    // an invalid QVariant goes back to the column or the design text.
    bool setFieldValue(const QString &name, const QVariant &value);
    // Picture: the file or resource it shows.
    bool setPictureSource(const QString &name, const QString &source);
    // The text a field shows at this moment. Inside a run: a "pageCount"
    // field its last page number (its design text before the first page),
    // a "runningSum" the sum so far; outside a run, after one, what the run
    // left. A label its caption.
    QString fieldText(const QString &name) const;
    // The control's box in twips from the top-left corner of the paper on a
    // page of the last run (header and footer controls; a detail control its
    // first row on that page). Null when the control was not on that page.
    QRectF controlBoxOnPage(const QString &name, int pageNumber) const;

    // ---- Sections. Inside a run (from a handler) the change holds for the
    // page being laid out and every later page of this run only; outside a
    // run it changes what every run starts with.
    void setSectionVisible(Section section, bool visible);
    bool sectionVisible(Section section) const;

    // ---- Rows. A data source (not owned; it must outlive the report's
    // runs and the pages painted from the last run): each run reads it from
    // its first record on, as far as its pages need, without moving its
    // current record, and refreshes it first when it has never been read. Or a plain list of rows with their column names.
    // Each call replaces the other.
    void setDataSource(DataSource *source);
    void setRows(const QStringList &columns, const QVector<QVariantList> &rows);
    // Or rows read once and kept (see core/RegisterRows.h): every run, the
    // preview's, the printer's and the PDF file's, prints these same rows,
    // whatever the file holds by then.
    void setRows(std::shared_ptr<const RegisterRows> rows);
    void clearRows();  // no rows at all: the detail prints once

    // ---- Events (see A RUN).
    void setActivateHandler(std::function<void()> handler);
    void setPageHeaderFormatHandler(std::function<void()> handler);

    // ---- Output. Each call is one run.
    // Lays the report out without painting.
    ReportRun layout();
    // Paints every page on a printer or PDF writer: sets A4 (the layout's
    // paper), no device margins, and paints in paper coordinates.
    ReportRun render(QPagedPaintDevice *device);
    // Writes a PDF file (1200 dpi). A file that cannot be written is a problem.
    ReportRun writePdf(const QString &file);
    // One page (1-based) on a white image of the given resolution; a page
    // beyond the last gives a null image. *run, when given, gets the run.
    QImage pageImage(int pageNumber, double dpi, ReportRun *run = nullptr);
    // One page of the last run painted again as that run laid it out (its
    // rows, sums and page numbers), without a new run: what a preview that
    // paints pages as they come into view needs. Null for a page the last
    // run did not have.
    QImage lastRunPageImage(int pageNumber, double dpi);
    // Whether a picture control could show the file or resource: an image
    // Qt reads, or an SVG drawing. The problem a run would report, or empty.
    static QString pictureProblem(const QString &source);
    // The last run's result (of any output, the preview's included).
    ReportRun lastRun() const;

private:
    Report();
    QImage paintedPage(int pageNumber, double dpi);
    struct Impl;
    std::unique_ptr<Impl> d;
};
