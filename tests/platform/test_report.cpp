// The report engine: layout files, runs with page breaks, running sums and
// page numbers, the page-header event, rows from a list or a data source,
// output to PDF (read back with poppler), to 300 dpi images (bar codes read
// back with ZXing) and to the preview window.
#include "core/Conversions.h"
#include "core/DataSource.h"
#include "platform/BarCode.h"
#include "platform/Report.h"
#include "support/PageImages.h"
#include "support/RegisterFixture.h"
#include "support/TestHelpers.h"

#include <QPrinter>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numeric>

namespace {

const QString code40 = QStringLiteral("0000320001234530712345678012024000123456");
const QString code52 = QStringLiteral("3071234567801202400001234500000678900000246800001357");
const QString code12 = QStringLiteral("001200050007");
// Eleven digits, an odd count, so this code prints as Code 128.
const QString oddCode = QStringLiteral("12345678901");

// A small statement: a header with a title, a bar code and the logo; one
// line a row; a footer with a running sum, the page number and three bar
// codes, as the sworn statement has them.
const char *const statementLayout = R"({
  "page": {"width": 11908, "height": 16840, "left": 360, "right": 0, "top": 1440, "bottom": 1440},
  "font": {"name": "Arial", "size": 10},
  "pageHeader": {"height": 2000, "controls": [
    {"type": "label", "name": "Title", "left": 0, "top": 0, "width": 7000, "height": 300,
     "caption": "ENCABEZADO DE PRUEBA", "font": {"size": 12, "bold": true}},
    {"type": "rectangle", "name": "Band", "left": 0, "top": 1500, "width": 11197, "height": 400, "backColor": "#C0C0C0"},
    {"type": "label", "name": "Heading", "left": 142, "top": 1550, "width": 3000, "height": 300, "caption": "Apellido",
     "font": {"bold": true}},
    {"type": "barcode", "name": "HeaderCode", "left": 283, "top": 400, "width": 7654, "height": 850},
    {"type": "picture", "name": "Logo", "left": 8500, "top": 300, "width": 851, "height": 851,
     "source": ":/pictures/quelmarin.svg"}
  ]},
  "detail": {"height": 240, "controls": [
    {"type": "field", "name": "Name", "dataField": "nombre", "left": 0, "top": 0, "width": 3000, "height": 240,
     "font": {"size": 8}},
    {"type": "field", "name": "Amount", "dataField": "importe", "left": 3200, "top": 0, "width": 1500, "height": 240,
     "align": "right", "format": "#,##0.00", "font": {"size": 8}},
    {"type": "field", "name": "Date", "dataField": "fecha", "left": 5000, "top": 0, "width": 1000, "height": 240,
     "align": "center", "format": "dd/mm/yy", "font": {"size": 8}}
  ]},
  "pageFooter": {"height": 2175, "controls": [
    {"type": "line", "name": "Rule", "x1": 0, "y1": 0, "x2": 11197, "y2": 0, "lineWidth": 30},
    {"type": "label", "name": "SumCaption", "left": 2000, "top": 60, "width": 1000, "height": 240, "caption": "Suma:"},
    {"type": "field", "name": "Sum", "dataField": "importe", "summary": "runningSum", "format": "#,##0.00",
     "left": 3000, "top": 60, "width": 1700, "height": 240, "align": "right", "font": {"size": 8.5, "bold": true}},
    {"type": "barcode", "name": "FooterCode", "left": 142, "top": 400, "width": 5952, "height": 992},
    {"type": "barcode", "name": "OddCode", "left": 6236, "top": 400, "width": 4961, "height": 900},
    {"type": "barcode", "name": "CountCode", "left": 5000, "top": 1701, "width": 3543, "height": 283},
    {"type": "label", "name": "PageCaption", "left": 9500, "top": 1701, "width": 700, "height": 283, "caption": "Pagina"},
    {"type": "field", "name": "PageNo", "summary": "pageCount", "format": "#,##0", "text": "#",
     "left": 10205, "top": 1701, "width": 567, "height": 283, "align": "right"}
  ]}
})";

// Geometry of that layout, for the expected page breaks.
constexpr int usableHeight = 16840 - 1440 - 1440;
// (16840 - 1440 - 1440 - 2000 - 2175) / 240 = 9785 / 240 = 40 rows between the header and the
// footer on page one.
constexpr int rowsOnFirstPage = (usableHeight - 2000 - 2175) / 240;
// Without the header, 11785 / 240 = 49 rows; integer division drops the part row that would not
// fit.
constexpr int rowsOnLaterPages = (usableHeight - 2175) / 240;

struct Rows
{
    QStringList columns{QStringLiteral("nombre"), QStringLiteral("importe"), QStringLiteral("fecha")};
    QVector<QVariantList> rows;
    // Money as doubles in rows, but integer cents here so that sums compare exactly.
    QVector<qint64> cents;  // the amounts exactly
};

Rows makeRows(int count)
{
    Rows r;
    for (int i = 0; i < count; ++i) {
        // Stepping by 7919 modulo 250000 spreads the amounts; i = 1 gives 100000 + 7919 = 107919
        // cents, that is 1,079.19.
        const qint64 cents = 100000 + (i * 7919LL) % 250000;  // 1,000.00 to 3,499.99
        r.cents.append(cents);
        // Names are zero-padded to four digits so their text order is their number order, as a
        // data source ordered by name needs.
        r.rows.append({QStringLiteral("Fila %1").arg(i + 1, 4, 10, QLatin1Char('0')), double(cents) / 100.0,
                       QStringLiteral("05-03-2017")});
    }
    return r;
}

QString amountText(qint64 cents)
{
    // The amount as the layout's #,##0.00 fields print it, under the locale then in effect, which
    // the fixture sets to en-US.
    return formatReportValue(double(cents) / 100.0, QStringLiteral("#,##0.00"));
}

// Declared ahead so statementOver can use them before their definitions.
std::unique_ptr<Report> statement();
void headerOnFirstPageOnly(Report &report);

// The statement over the given rows, its header on every page or on the
// first one only.
std::unique_ptr<Report> statementOver(const Rows &data, bool headerOnFirstPage)
{
    auto report = statement();
    // statement gives null on a layout error, already reported by its own EXPECT, so rows are set
    // only on a real report.
    if (report) {
        report->setRows(data.columns, data.rows);
        if (headerOnFirstPage)
            headerOnFirstPageOnly(*report);
    }
    return report;
}

std::unique_ptr<Report> statement()
{
    QString error;
    auto report = Report::fromJson(statementLayout, &error);
    EXPECT_TRUE(report) << qPrintable(error);
    if (report) {
        // Each bar code control gets its data by name before any run.
        report->setBarCodeData(QStringLiteral("HeaderCode"), code40);
        report->setBarCodeData(QStringLiteral("FooterCode"), code52);
        report->setCaption(QStringLiteral("CountCode"), code12);  // the engine's own bar code takes a caption
        report->setBarCodeData(QStringLiteral("OddCode"), oddCode);
    }
    return report;
}

// The header on the first page only, decided as the sworn statement does:
// from the second page on, the page number field already shows a number.
void headerOnFirstPageOnly(Report &report)
{
    // The lambda keeps a reference to report, so the handler must not outlive the report it is
    // installed on.
    report.setPageHeaderFormatHandler([&report] {
        // On page one the field still holds its design text "#", no positive number, so the header
        // stays; on later pages the previous page's number hides it.
        if (textoanumero(report.fieldText(QStringLiteral("PageNo"))) > 0)
            report.setSectionVisible(Report::Section::PageHeader, false);
    });
}

int expectedPages(int rows, bool headerEveryPage)
{
    // With the header on every page, later pages hold the same 40 rows as page one; otherwise they
    // hold 49.
    const int later = headerEveryPage ? rowsOnFirstPage : rowsOnLaterPages;
    // Adding later - 1 rounds the remaining pages up: 300 rows without a repeated header give 1 +
    // (260 + 48) / 49 = 7 pages.
    return rows <= rowsOnFirstPage ? 1 : 1 + (rows - rowsOnFirstPage + later - 1) / later;
}

class ReportTest : public ::testing::Test
{
protected:
    // en-US so amounts group with commas and use a point, matching amountText and the regular
    // expressions below.
    LocaleScope locale{QLocale(QLocale::English, QLocale::UnitedStates)};
    // Each test's output files go in a temporary folder of its own.
    QTemporaryDir dir;
};

// Reads a PDF's pages back: the rows on each page in order, the footer sum
// and the page number; every row must appear once, in order.
TEST_F(ReportTest, PdfPagesCarryRowsInOrderRunningSumsAndPageNumbers)
{
    const Rows data = makeRows(300);
    auto report = statementOver(data, true);
    ASSERT_TRUE(report);

    const QString file = dir.filePath(QStringLiteral("statement.pdf"));
    const ReportRun run = report->writePdf(file);
    EXPECT_TRUE(run.ok()) << qPrintable(run.problems.join(QLatin1Char('\n')));
    // 300 rows give 7 pages: 40 on page one, 49 on each of the next five and 15 on the last.
    const int pages = expectedPages(300, false);
    ASSERT_GT(pages, 5);
    EXPECT_EQ(run.pages, pages);
    ASSERT_EQ(pdfPageCount(file), pages);

    // A detail line: the four-digit row number, the amount as #,##0.00 prints it, and the date
    // rewritten by dd/mm/yy.
    static const QRegularExpression rowPattern(QStringLiteral("Fila (\\d{4})\\s+([0-9,]+\\.\\d\\d)\\s+05/03/17"));
    static const QRegularExpression sumPattern(QStringLiteral("Suma:\\s+([0-9,]+\\.\\d\\d)"));
    static const QRegularExpression pagePattern(QStringLiteral("Pagina\\s+(\\d+)"));
    int nextRow = 0;
    qint64 runningCents = 0;
    for (int page = 1; page <= pages; ++page) {
        SCOPED_TRACE(page);
        const QString text = pdfPageText(file, page);
        // The header shows on page one only, because headerOnFirstPageOnly hides it afterwards.
        EXPECT_EQ(text.contains(QStringLiteral("ENCABEZADO DE PRUEBA")), page == 1);
        EXPECT_EQ(text.contains(QStringLiteral("Apellido")), page == 1);
        int rowsHere = 0;
        for (auto it = rowPattern.globalMatch(text); it.hasNext();) {
            const QRegularExpressionMatch m = it.next();
            // ASSERT stops at the first row out of order, since every later comparison would be
            // off by it.
            ASSERT_EQ(m.captured(1).toInt(), nextRow + 1) << "rows out of order";
            EXPECT_EQ(m.captured(2), amountText(data.cents[nextRow]));
            runningCents += data.cents[nextRow];
            ++nextRow;
            ++rowsHere;
        }
        // nextRow - rowsHere is the number of rows before this page, so the last page expects only
        // what remains after the full pages of 49.
        EXPECT_EQ(rowsHere, page == 1 ? rowsOnFirstPage : qMin(rowsOnLaterPages, 300 - (nextRow - rowsHere)));
        const QRegularExpressionMatch sum = sumPattern.match(text);
        ASSERT_TRUE(sum.hasMatch());
        // The footer sum runs from the first row of the report, not from the first row of the
        // page.
        EXPECT_EQ(sum.captured(1), amountText(runningCents));
        const QRegularExpressionMatch number = pagePattern.match(text);
        ASSERT_TRUE(number.hasMatch());
        EXPECT_EQ(number.captured(1).toInt(), page);
    }
    EXPECT_EQ(nextRow, 300);
    qint64 total = 0;
    for (const qint64 c : data.cents)
        total += c;
    EXPECT_EQ(runningCents, total);
    // After the run the Sum field keeps its last value, the total of all rows.
    EXPECT_EQ(report->fieldText(QStringLiteral("Sum")), amountText(total));
}

TEST_F(ReportTest, EachRunStartsAgainAtPageOneWithTheHeader)
{
    const Rows data = makeRows(150);
    auto report = statementOver(data, false);
    ASSERT_TRUE(report);
    QStringList seen;
    // The same decision as headerOnFirstPageOnly, with a record of what PageNo shows each time the
    // event fires.
    report->setPageHeaderFormatHandler([&] {
        seen.append(report->fieldText(QStringLiteral("PageNo")));
        if (textoanumero(report->fieldText(QStringLiteral("PageNo"))) > 0)
            report->setSectionVisible(Report::Section::PageHeader, false);
    });
    const int pages = expectedPages(150, false);
    qint64 total = 0;
    for (const qint64 c : data.cents)
        total += c;
    // Two runs on one report: the second must restart page numbers, sums and the header's
    // visibility.
    for (int run = 1; run <= 2; ++run) {
        SCOPED_TRACE(run);
        seen.clear();
        const QString file = dir.filePath(QStringLiteral("run%1.pdf").arg(run));
        // 150 rows give 4 pages: 40 + 49 + 49 + 12.
        EXPECT_EQ(report->writePdf(file).pages, pages);
        // the event sees the design text first, then the previous page's number
        QStringList expected{QStringLiteral("#")};
        for (int p = 1; p < pages; ++p)
            expected.append(QString::number(p));
        EXPECT_EQ(seen, expected);
        const QString first = pdfPageText(file, 1);
        EXPECT_TRUE(first.contains(QStringLiteral("ENCABEZADO DE PRUEBA")));
        // The whitespace after 1 keeps it from matching the start of a longer number.
        EXPECT_TRUE(first.contains(QRegularExpression(QStringLiteral("Pagina\\s+1\\s"))));
        EXPECT_FALSE(pdfPageText(file, 2).contains(QStringLiteral("ENCABEZADO DE PRUEBA")));
        // sums start again from zero
        EXPECT_TRUE(pdfPageText(file, pages).contains(QRegularExpression(
            QStringLiteral("Suma:\\s+") + QRegularExpression::escape(amountText(total)))));
    }
    // Outside a run the header is as designed.
    EXPECT_TRUE(report->sectionVisible(Report::Section::PageHeader));
}

TEST_F(ReportTest, PrinterAndPdfWriterPutTheTextAtTheSamePlaceInsideTheMargins)
{
    // 60 rows: 40 on page one and 20 on page two.
    auto report = statementOver(makeRows(60), true);
    ASSERT_TRUE(report);
    const QString written = dir.filePath(QStringLiteral("writer.pdf"));
    const QString printed = dir.filePath(QStringLiteral("printer.pdf"));
    ASSERT_EQ(report->writePdf(written).pages, 2);
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(printed);
    printer.setPageMargins(QMarginsF(20, 20, 20, 20), QPageLayout::Millimeter);  // the engine sets its own
    // The same report rendered through a printer must put its text where writePdf puts it, even
    // with the printer's margins set to 20 mm.
    ASSERT_EQ(report->render(&printer).pages, 2);
    ASSERT_EQ(pdfPageCount(printed), 2);
    for (const QString &file : {written, printed}) {
        SCOPED_TRACE(qPrintable(file));
        // The title's left edge on the left margin (360 twips = 18 pt); the
        // page footer's "Pagina" ends the printable area above the bottom
        // margin; page 2 begins with a row at the top margin (72 pt).
        const QRectF title = pdfWordBox(file, 1, QStringLiteral("ENCABEZADO"));
        ASSERT_FALSE(title.isNull());
        EXPECT_NEAR(title.left(), 18.0, 1.0);
        EXPECT_NEAR(title.top(), 72.0, 3.0);
        const QRectF row = pdfWordBox(file, 2, QStringLiteral("Fila"));
        ASSERT_FALSE(row.isNull());
        EXPECT_NEAR(row.left(), 18.0, 1.0);
        EXPECT_NEAR(row.top(), 72.0, 3.0);
        const QRectF page = pdfWordBox(file, 2, QStringLiteral("Pagina"));
        ASSERT_FALSE(page.isNull());
        // The footer starts 16840 - 1440 - 2175 twips down and the caption 1701 below that: 14926
        // twips, or 746.3 points at 20 twips a point.
        EXPECT_NEAR(page.top(), (16840 - 1440 - 2175 + 1701) / 20.0, 3.0);
    }
}

TEST_F(ReportTest, WithoutTheEventTheHeaderPrintsOnEveryPage)
{
    const Rows data = makeRows(150);
    auto report = statementOver(data, false);
    ASSERT_TRUE(report);
    const QString file = dir.filePath(QStringLiteral("every.pdf"));
    // With the header on every page each page holds 40 rows: 1 + (110 + 39) / 40 = 4 pages.
    const int pages = expectedPages(150, true);
    ASSERT_EQ(report->writePdf(file).pages, pages);
    for (int page = 1; page <= pages; ++page)
        EXPECT_TRUE(pdfPageText(file, page).contains(QStringLiteral("ENCABEZADO DE PRUEBA"))) << page;
}

TEST_F(ReportTest, BarCodesOnThePagesReadBackAt300Dpi)
{
    const Rows data = makeRows(100);
    auto report = statementOver(data, true);
    ASSERT_TRUE(report);
    // 100 rows: 40 + 49 + 11, three pages.
    const int pages = expectedPages(100, false);
    ASSERT_GE(pages, 2);

    struct Expect { QString control; QString format; QString text; };
    const QVector<Expect> footer = {
        {QStringLiteral("FooterCode"), QStringLiteral("ITF"), code52},
        {QStringLiteral("CountCode"), QStringLiteral("ITF"), code12},
        {QStringLiteral("OddCode"), QStringLiteral("Code128"), oddCode},
    };
    // Page one has the header and its bar code; the last page has only the footer's.
    for (int page : {1, pages}) {
        SCOPED_TRACE(page);
        ReportRun run;
        const QImage image = report->pageImage(page, 300, &run);
        ASSERT_FALSE(image.isNull());
        EXPECT_TRUE(run.ok()) << qPrintable(run.problems.join(QLatin1Char('\n')));
        EXPECT_EQ(run.pages, pages);
        if (page == 1)
            image.save(dir.filePath(QStringLiteral("page1.png")));
        QVector<Expect> expected = footer;
        const QRectF headerBox = report->controlBoxOnPage(QStringLiteral("HeaderCode"), page);
        // The header's box is null on pages where the handler hid the header, so its code is read
        // on page one only.
        EXPECT_EQ(headerBox.isNull(), page != 1);
        if (page == 1)
            expected.append({QStringLiteral("HeaderCode"), QStringLiteral("ITF"), code40});
        for (const Expect &e : expected) {
            SCOPED_TRACE(qPrintable(e.control));
            const QRectF box = report->controlBoxOnPage(e.control, page);
            ASSERT_FALSE(box.isNull());
            // Each code is cut from the page at its own box, framed dark, and decoded.
            const DecodedBarCode read = decodeBarCode(cropWithDarkFrame(image, box, 300));
            EXPECT_EQ(read.format, e.format);
            EXPECT_EQ(read.text, e.text);
        }
    }
    // A page past the last gives a null image.
    EXPECT_TRUE(report->pageImage(pages + 1, 300).isNull());
}

TEST_F(ReportTest, ABarCodeTooNarrowForItsBoxIsLeftOutAndReported)
{
    auto report = statement();
    ASSERT_TRUE(report);
    // 52 digits need 513 modules: 3543 twips give 0.122 mm a module.
    report->setCaption(QStringLiteral("CountCode"), code52);
    // makeRows gives the same data on each call, so the two calls agree; ten rows fit on page one.
    report->setRows(makeRows(10).columns, makeRows(10).rows);
    ReportRun run;
    const QImage image = report->pageImage(1, 300, &run);
    EXPECT_FALSE(run.ok());
    // Exactly one problem: the other bar codes still fit their boxes.
    ASSERT_EQ(run.problems.size(), 1);
    EXPECT_TRUE(run.problems.first().startsWith(QStringLiteral("CountCode: "))) << qPrintable(run.problems.first());
    const QImage crop = cropWithDarkFrame(image, report->controlBoxOnPage(QStringLiteral("CountCode"), 1), 300);
    // The box of the code that does not fit stays blank on the page.
    EXPECT_TRUE(allLight(crop, darkFrameWidth));
    // The PDF of the same report is written, and the problem is told.
    const ReportRun pdf = report->writePdf(dir.filePath(QStringLiteral("narrow.pdf")));
    // Ten rows fit on one page, and the page is written even with the problem.
    EXPECT_EQ(pdf.pages, 1);
    EXPECT_FALSE(pdf.ok());
}

TEST_F(ReportTest, DetailPrintsOnceWithoutRowsAndNotAtAllForAnEmptyList)
{
    // No margins here; a 105-twip header, a 15015-twip detail and a 360-twip footer fit on one
    // page of 16838 twips.
    const char *const single = R"({"page": {"width": 11906, "height": 16838},
      "pageHeader": {"height": 105}, "pageFooter": {"height": 360},
      "detail": {"height": 15015, "controls": [
        {"type": "label", "name": "Label74", "left": 425, "top": 2800, "width": 3000, "height": 300, "caption": "x"},
        {"type": "field", "name": "PageNo", "summary": "pageCount", "left": 0, "top": 0, "width": 500, "height": 300}]}})";
    QString error;
    auto report = Report::fromJson(single, &error);
    ASSERT_TRUE(report) << qPrintable(error);
    // With no rows given at all the detail prints once, as a form would.
    EXPECT_EQ(report->layout().pages, 1);
    EXPECT_FALSE(report->controlBoxOnPage(QStringLiteral("Label74"), 1).isNull());
    // 105 + 2800: the label's top below the page header, with no top margin in this layout.
    EXPECT_EQ(report->controlBoxOnPage(QStringLiteral("Label74"), 1).top(), 105 + 2800);

    // An empty list of rows differs: the page still comes out, but the detail does not print.
    report->setRows({QStringLiteral("a")}, {});
    EXPECT_EQ(report->layout().pages, 1);
    EXPECT_TRUE(report->controlBoxOnPage(QStringLiteral("Label74"), 1).isNull());

    // clearRows returns to no rows at all, and the page paints again.
    report->clearRows();
    EXPECT_FALSE(report->pageImage(1, 50).isNull());
}

TEST_F(ReportTest, PicturesFillTheirBoxKeepingTheirShapeAndAMissingOneIsAProblem)
{
    const QString png = dir.filePath(QStringLiteral("logo.png"));
    QImage red(40, 20, QImage::Format_RGB32);  // twice as wide as high
    red.fill(Qt::red);
    ASSERT_TRUE(red.save(png));
    const char *const layout = R"({"page": {"width": 11906, "height": 16838},
      "detail": {"height": 3000, "controls": [
        {"type": "picture", "name": "Logo", "left": 1440, "top": 1440, "width": 1440, "height": 1440}]}})";
    auto report = Report::fromJson(layout);
    ASSERT_TRUE(report);
    ASSERT_TRUE(report->setPictureSource(QStringLiteral("Logo"), png));
    ReportRun run;
    // At 100 dpi 1440 twips is 100 pixels, so the box runs from (100, 100) to (200, 200).
    const QImage page = report->pageImage(1, 100, &run);
    EXPECT_TRUE(run.ok()) << qPrintable(run.problems.join(QLatin1Char('\n')));
    // The box is 100 x 100 pixels from (100, 100): the picture fills its
    // width and the middle half of its height.
    EXPECT_EQ(page.pixelColor(150, 150), QColor(Qt::red));
    // Scaled to 100 x 50 pixels the picture fills rows 125 to 175: (103, 130) is inside near its
    // left edge, (150, 110) and (150, 190) lie in the white above and below.
    EXPECT_EQ(page.pixelColor(103, 130), QColor(Qt::red));
    EXPECT_EQ(page.pixelColor(150, 110), QColor(Qt::white));
    EXPECT_EQ(page.pixelColor(150, 190), QColor(Qt::white));

    // The missing file shows up when the page is painted, with its name in the run's problems.
    report->setPictureSource(QStringLiteral("Logo"), dir.filePath(QStringLiteral("none.png")));
    report->pageImage(1, 50, &run);
    EXPECT_FALSE(run.ok());
    EXPECT_TRUE(run.problems.join(QLatin1Char('\n')).contains(QStringLiteral("none.png")));
}

TEST_F(ReportTest, APdfFileThatCannotBeWrittenIsAProblemNotASuccess)
{
    auto report = statementOver(makeRows(5), true);
    ASSERT_TRUE(report);
    // A folder that does not exist cannot take the file, and the run reports it.
    const ReportRun run = report->writePdf(dir.filePath(QStringLiteral("missing/folder/x.pdf")));
    EXPECT_FALSE(run.ok());
    EXPECT_FALSE(run.problems.isEmpty());
}

TEST_F(ReportTest, ADetailTallerThanThePageStillMovesOn)
{
    // The 20000-twip detail is taller than the 13958 twips between the margins.
    const char *const tall = R"({"page": {"width": 11906, "height": 16838, "top": 1440, "bottom": 1440},
      "detail": {"height": 20000, "controls": [
        {"type": "field", "name": "A", "dataField": "a", "left": 0, "top": 0, "width": 500, "height": 300}]}})";
    auto report = Report::fromJson(tall);
    ASSERT_TRUE(report);
    report->setRows({QStringLiteral("a")}, {{1}, {2}, {3}});
    // Each of the three rows takes a page of its own.
    EXPECT_EQ(report->layout().pages, 3);
}

TEST_F(ReportTest, RowsComeFromADataSourceBoundInTheActivateEvent)
{
    RegisterFixture fixture;
    const QString cuit = QStringLiteral("30712345678");
    qint64 totalCents = 0;
    for (int i = 0; i < 250; ++i) {
        EmployeeRow row;
        row.cuil = QStringLiteral("20%1").arg(i, 9, 10, QLatin1Char('0'));
        // Every fifth employee, i = 4, 9 and so on, belongs to another company, leaving 200 of the
        // 250 rows.
        row.cuit = i % 5 == 4 ? QStringLiteral("30999999999") : cuit;  // another company's rows stay out
        row.apellidoynombre = QStringLiteral("Empleado %1").arg(i, 4, 10, QLatin1Char('0'));
        // Amounts start at 12.31 and rise by 0.37, summed as cents for an exact check.
        const qint64 cents = 1231 + i * 37;
        row.aporte25 = double(cents) / 100.0;
        if (row.cuit == cuit)
            totalCents += cents;
        fixture.addEmployee(row);
    }
    const char *const layout = R"({"page": {"width": 11908, "height": 16840, "top": 1440, "bottom": 1440},
      "detail": {"height": 165, "controls": [
        {"type": "field", "name": "Field1", "dataField": "apellidoynombre", "left": 0, "top": 0, "width": 2268, "height": 142},
        {"type": "field", "name": "Field7", "dataField": "APORTE25", "left": 7795, "top": 0, "width": 709, "height": 142,
         "format": "#,##0.00"}]},
      "pageFooter": {"height": 2175, "controls": [
        {"type": "field", "name": "Field12", "dataField": "aporte25", "summary": "runningSum",
         "left": 7795, "top": 283, "width": 992, "height": 240}]}})";
    auto report = Report::fromJson(layout);
    ASSERT_TRUE(report);
    DataSource source;
    int activations = 0;
    // The handler binds and reads the source on every run, then moves it to record 3, where it
    // must still stand afterwards.
    report->setActivateHandler([&] {
        ++activations;
        source.bind(fixture.databaseFile());
        source.setRecordSource(QStringLiteral("Empleados"), QStringLiteral("cuit = ?"), {cuit},
                               QStringLiteral("apellidoynombre"));
        source.refresh();
        source.setPosition(3);
    });
    report->setDataSource(&source);

    const ReportRun run = report->layout();
    EXPECT_TRUE(run.ok()) << qPrintable(run.problems.join(QLatin1Char('\n')));
    EXPECT_EQ(activations, 1);
    const int rows = 200;
    // (16840 - 2880 - 2175) / 165 = 71 rows a page, so 200 rows take 3 pages.
    const int perPage = (16840 - 2880 - 2175) / 165;
    EXPECT_EQ(run.pages, (rows + perPage - 1) / perPage);
    // A sum without a format prints its plain value: exact to the cent.
    EXPECT_EQ(report->fieldText(QStringLiteral("Field12")),
              formatReportValue(double(totalCents) / 100.0, QString()));
    const QString sum = report->fieldText(QStringLiteral("Field12"));
    EXPECT_EQ(qRound64(textoanumero(sum) * 100), totalCents);
    const qsizetype point = sum.indexOf(QLatin1Char('.'));
    EXPECT_TRUE(point < 0 || sum.size() - point <= 3) << qPrintable(sum);  // no stray digits
    // The data source is left on the record it was on.
    EXPECT_EQ(source.position(), 3);

    const QString file = dir.filePath(QStringLiteral("source.pdf"));
    EXPECT_TRUE(report->writePdf(file).ok());
    // The PDF is a second run, so the activate handler fires again and the source is read afresh.
    EXPECT_EQ(activations, 2);
    EXPECT_TRUE(pdfPageText(file, 1).contains(QStringLiteral("Empleado 0000")));
    // Employee 0004 belongs to the other company and is kept out by the cuit condition.
    EXPECT_FALSE(pdfPageText(file, 1).contains(QStringLiteral("Empleado 0004")));
}

// The rows of makeRows in a table of their own, and a data source over it
// in name order, bound in the activate event as the statement binds its own.
struct SourceRows
{
    explicit SourceRows(const Rows &data)
    {
        fixture.execute(QStringLiteral("CREATE TABLE Filas (nombre TEXT, importe REAL, fecha TEXT)"));
        // Entered in another order than the report's, in one statement.
        QStringList tuples;
        QVariantList values;
        // Inserted in reverse, so the report's order comes only from the source's ordering by
        // name.
        for (int i = data.rows.size() - 1; i >= 0; --i) {
            tuples << QStringLiteral("(?, ?, ?)");
            values << data.rows.at(i);
        }
        // One INSERT with a tuple of three placeholders per row, the values in the same order.
        fixture.execute(QStringLiteral("INSERT INTO Filas VALUES ") + tuples.join(u','), values);
    }
    void feed(Report &report)
    {
        report.setActivateHandler([this] {
            source.bind(fixture.databaseFile());
            // No filter and no parameters, ordered by nombre.
            source.setRecordSource(QStringLiteral("Filas"), QString(), {}, QStringLiteral("nombre"));
            source.refresh();
        });
        report.setDataSource(&source);
    }
    RegisterFixture fixture;
    DataSource source;
};

// A report over a data source reads only what its pages need: the layout
// run the first page's rows, a page painted later from that run the rows up
// to its end. Its pages are those of the same rows given all at once: the
// page breaks, the rows, the running sums in the footers and in the handler,
// the page numbers, painted in any order, and in the PDF file.
TEST_F(ReportTest, PagesReadFromADataSourceAsTheyArePaintedAreThePagesOfAllTheRows)
{
    const Rows data = makeRows(700);
    SourceRows rows(data);
    // make builds a statement whose header handler records the Sum text at each event before
    // hiding the header from page two on.
    const auto make = [](QStringList &seen) {
        auto report = statement();
        // report.get() is captured rather than report itself, since the unique_ptr is a local
        // moved out by the return and a reference to it would dangle.
        report->setPageHeaderFormatHandler([r = report.get(), &seen] {
            seen << r->fieldText(QStringLiteral("Sum"));
            if (textoanumero(r->fieldText(QStringLiteral("PageNo"))) > 0)
                r->setSectionVisible(Report::Section::PageHeader, false);
        });
        return report;
    };
    QStringList seenAll, seenRead;
    auto all = make(seenAll);
    // all gets every row at once, while read gets them through the data source.
    all->setRows(data.columns, data.rows);
    auto read = make(seenRead);
    rows.feed(*read);

    // 700 rows give 15 pages: 40 + 13 * 49 = 677, then 23 on the last.
    const int pages = expectedPages(700, false);
    ASSERT_GE(pages, 10);
    ASSERT_EQ(all->layout().pages, pages);
    const ReportRun run = read->layout();
    EXPECT_TRUE(run.ok()) << qPrintable(run.problems.join(u'\n'));
    ASSERT_EQ(run.pages, pages);
    // The sums the handler sees while rows are read page by page must equal those from all rows at
    // once.
    EXPECT_EQ(seenRead, seenAll) << "the running sums the handler sees";
    // The second event comes at page two's header, after page one's 40 rows, so it shows their
    // sum.
    EXPECT_EQ(seenAll.value(1), amountText(std::accumulate(data.cents.begin(), data.cents.begin() + rowsOnFirstPage, 0LL)));
    // Out of order, last first, so a page painted reads the rows up to its end whatever was
    // painted before.
    for (const int page : {pages, 1, 2, pages / 2, pages - 1}) {
        SCOPED_TRACE(page);
        const QImage image = read->lastRunPageImage(page, 60);
        ASSERT_FALSE(image.isNull());
        // Each page from the data source must be pixel for pixel the page from all rows, at 60
        // dpi.
        EXPECT_EQ(image, all->lastRunPageImage(page, 60));
    }
    EXPECT_TRUE(read->lastRun().ok());
    EXPECT_EQ(read->fieldText(QStringLiteral("Sum")), all->fieldText(QStringLiteral("Sum")));

    const QString fromAll = dir.filePath(QStringLiteral("all.pdf"));
    const QString fromRead = dir.filePath(QStringLiteral("read.pdf"));
    ASSERT_TRUE(all->writePdf(fromAll).ok());
    ASSERT_TRUE(read->writePdf(fromRead).ok());
    ASSERT_EQ(pdfPageCount(fromRead), pages);
    for (const int page : {1, 2, pages}) {
        SCOPED_TRACE(page);
        // The PDFs' text must match page for page between the two reports.
        EXPECT_EQ(pdfPageText(fromRead, page), pdfPageText(fromAll, page));
    }
    const QString last = pdfPageText(fromRead, pages);
    EXPECT_TRUE(last.contains(QStringLiteral("Fila 0700")));
    EXPECT_TRUE(last.contains(amountText(std::accumulate(data.cents.begin(), data.cents.end(), 0LL))));
    EXPECT_TRUE(pdfPageText(fromRead, 1).contains(QStringLiteral("Fila 0001")));
}

// Rows that a page painted after the layout run can no longer read: the
// page still paints, with the run's pages, and the run tells the problem.
TEST_F(ReportTest, RowsThatCanNoLongerBeReadAfterTheRunAreAProblemOfTheRun)
{
    // Each case changes the rows after the layout run, then paints the last page and looks for the
    // problem word in the run.
    const struct
    {
        const char *what;
        std::function<void(SourceRows &)> meanwhile;
        const char *problem;
    } cases[] = {
        {"a row deleted by another program",
         [](SourceRows &r) { r.fixture.execute(QStringLiteral("DELETE FROM Filas WHERE nombre = 'Fila 0690'")); },
         "borró"},
        {"the data source read again with other rows",
         [](SourceRows &r) {
             // Rows 601 to 700 go, and the source is read again, so its rows no longer match the
             // run's pages.
             r.fixture.execute(QStringLiteral("DELETE FROM Filas WHERE nombre > 'Fila 0600'"));
             r.source.refresh();
         },
         "cambiaron"},
    };
    const Rows data = makeRows(700);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        SourceRows rows(data);
        // Empty Rows keep the default columns with no values; feed then gives the report its data
        // source.
        auto report = statementOver({}, true);
        rows.feed(*report);
        const int pages = report->layout().pages;
        ASSERT_EQ(pages, expectedPages(700, false));
        ASSERT_TRUE(report->lastRun().ok());
        c.meanwhile(rows);
        // The page still paints with the run's page count, though its rows are gone.
        EXPECT_FALSE(report->lastRunPageImage(pages, 60).isNull());
        const ReportRun after = report->lastRun();
        EXPECT_EQ(after.pages, pages);
        EXPECT_TRUE(after.problems.join(u'\n').contains(QString::fromUtf8(c.problem)))
            << qPrintable(after.problems.join(u'\n'));
    }
}

TEST_F(ReportTest, AColumnTheRowsDoNotHaveIsAProblem)
{
    auto report = statement();
    ASSERT_TRUE(report);
    // Rows without importe, which the Amount and Sum fields read, so the column is named in the
    // problem.
    report->setRows({QStringLiteral("nombre"), QStringLiteral("fecha")}, {{QStringLiteral("a"), QString()}});
    const ReportRun run = report->layout();
    EXPECT_FALSE(run.ok());
    EXPECT_TRUE(run.problems.join(QLatin1Char('\n')).contains(QStringLiteral("importe")));
}

TEST_F(ReportTest, ManyRowsSumExactlyAcrossHundredsOfPages)
{
    // 10000 rows: 1 + (9960 + 48) / 49 = 205 pages.
    const Rows data = makeRows(10000);
    auto report = statementOver(data, true);
    ASSERT_TRUE(report);
    const ReportRun run = report->layout();
    EXPECT_EQ(run.pages, expectedPages(10000, false));
    EXPECT_GT(run.pages, 100);
    qint64 total = 0;
    for (const qint64 c : data.cents)
        total += c;
    // The total over all 205 pages must match the integer sum of cents exactly.
    EXPECT_EQ(report->fieldText(QStringLiteral("Sum")), amountText(total));
    EXPECT_EQ(report->fieldText(QStringLiteral("PageNo")), QString::number(run.pages));
}

TEST_F(ReportTest, ControlsAreFoundByNameAndKind)
{
    auto report = statement();
    ASSERT_TRUE(report);
    EXPECT_TRUE(report->setCaption(QStringLiteral("Title"), QStringLiteral("Otro")));
    EXPECT_EQ(report->caption(QStringLiteral("Title")), QStringLiteral("Otro"));
    EXPECT_FALSE(report->setCaption(QStringLiteral("Nothing"), QStringLiteral("x")));
    // A line has no caption, so setCaption refuses it.
    EXPECT_FALSE(report->setCaption(QStringLiteral("Rule"), QStringLiteral("x")));
    EXPECT_FALSE(report->setBarCodeData(QStringLiteral("Title"), code12));
    // CountCode's data, set through setCaption, reads back as its bar-code data: for a bar code
    // the two are one value.
    EXPECT_EQ(report->barCodeData(QStringLiteral("CountCode")), code12);
    EXPECT_FALSE(report->setFieldValue(QStringLiteral("Title"), 1));
    EXPECT_TRUE(report->setFieldValue(QStringLiteral("Amount"), 1234.5));
    // Amount's #,##0.00 format under the fixture's en-US locale.
    EXPECT_EQ(report->fieldText(QStringLiteral("Amount")), QStringLiteral("1,234.50"));
    EXPECT_TRUE(report->setPictureSource(QStringLiteral("Logo"), QStringLiteral(":/pictures/save.svg")));
    EXPECT_FALSE(report->setPictureSource(QStringLiteral("Title"), QStringLiteral("x.png")));
    // Before any run PageNo shows its design text.
    EXPECT_EQ(report->fieldText(QStringLiteral("PageNo")), QStringLiteral("#"));
}

TEST_F(ReportTest, BadLayoutsAreRefusedWithAReason)
{
    // Refused in turn: text that is not JSON, a control without a name, an unknown type, two
    // controls named A, a runningSum without dataField, an unknown summary, and margins of 1200
    // twips on a page 1000 tall.
    const char *const cases[] = {
        "not json",
        R"({"detail": {"height": 100, "controls": [{"type": "label"}]}})",
        R"({"detail": {"height": 100, "controls": [{"type": "gauge", "name": "G"}]}})",
        R"({"detail": {"height": 100, "controls": [{"type": "label", "name": "A"}, {"type": "line", "name": "A"}]}})",
        R"({"pageFooter": {"height": 100, "controls": [{"type": "field", "name": "S", "summary": "runningSum"}]}})",
        R"({"pageFooter": {"height": 100, "controls": [{"type": "field", "name": "S", "summary": "average", "dataField": "a"}]}})",
        R"({"page": {"height": 1000, "top": 600, "bottom": 600}})",
    };
    for (const char *json : cases) {
        QString error;
        EXPECT_EQ(Report::fromJson(json, &error), nullptr) << json;
        EXPECT_FALSE(error.isEmpty()) << json;
    }
    QString error;
    EXPECT_EQ(Report::load(QStringLiteral(":/reports/none.json"), &error), nullptr);
    // The load error names the file that could not be read.
    EXPECT_TRUE(error.contains(QStringLiteral("none.json")));
}

TEST_F(ReportTest, ALayoutFileLoadsLikeItsText)
{
    const QString file = dir.filePath(QStringLiteral("statement.json"));
    writeFile(file, QByteArray(statementLayout));
    QString error;
    auto report = Report::load(file, &error);
    ASSERT_TRUE(report) << qPrintable(error);
    EXPECT_TRUE(report->hasControl(QStringLiteral("HeaderCode")));
    // Captions from the file are those of the layout text.
    EXPECT_EQ(report->caption(QStringLiteral("Title")), QStringLiteral("ENCABEZADO DE PRUEBA"));
}

TEST(ReportFormat, NumbersAndDatesAsTheFieldsPrintThem)
{
    struct Case { QLocale locale; QVariant value; QString format; QString text; };
    const QLocale en(QLocale::English, QLocale::UnitedStates);
    const QLocale es(QLocale::Spanish, QLocale::Argentina);
    // Numbers round half up to the format's places and group by locale; numeric strings are read
    // in the locale; other strings pass through; dates accept dd-mm-yyyy and d/m/yyyy and leave an
    // impossible date as given; without a format a number prints in its shortest form.
    const Case cases[] = {
        {en, 1234567.891, QStringLiteral("#,##0.00"), QStringLiteral("1,234,567.89")},
        {es, 1234567.891, QStringLiteral("#,##0.00"), QStringLiteral("1.234.567,89")},
        {en, 999.995, QStringLiteral("#,##0.00"), QStringLiteral("1,000.00")},
        {en, 0.125, QStringLiteral("#,##0.00"), QStringLiteral("0.13")},
        {en, -1234.5, QStringLiteral("#,##0.00"), QStringLiteral("-1,234.50")},
        {en, 12, QStringLiteral("#,##0.00"), QStringLiteral("12.00")},
        {en, 0.0, QStringLiteral("#,##0.00"), QStringLiteral("0.00")},
        {en, 1234, QStringLiteral("#,##0"), QStringLiteral("1,234")},
        {en, 123, QStringLiteral("#,##0"), QStringLiteral("123")},
        {en, QStringLiteral("1500.5"), QStringLiteral("#,##0.00"), QStringLiteral("1,500.50")},
        {es, QStringLiteral("1500,5"), QStringLiteral("#,##0.00"), QStringLiteral("1.500,50")},
        {en, QStringLiteral("abc"), QStringLiteral("#,##0.00"), QStringLiteral("abc")},
        {en, QVariant(), QStringLiteral("#,##0.00"), QString()},
        {en, QStringLiteral("05-03-2017"), QStringLiteral("dd/mm/yy"), QStringLiteral("05/03/17")},
        {en, QStringLiteral("5/3/2017"), QStringLiteral("dd/mm/yy"), QStringLiteral("05/03/17")},
        {en, QStringLiteral("31-12-1999"), QStringLiteral("dd/mm/yyyy"), QStringLiteral("31/12/1999")},
        {en, QDate(2024, 4, 3), QStringLiteral("d/m/yy"), QStringLiteral("3/4/24")},
        {en, QString(), QStringLiteral("dd/mm/yy"), QString()},
        {en, QStringLiteral("31-02-2017"), QStringLiteral("dd/mm/yy"), QStringLiteral("31-02-2017")},
        {en, QStringLiteral("sin fecha"), QStringLiteral("dd/mm/yy"), QStringLiteral("sin fecha")},
        {en, 1234.5, QString(), QStringLiteral("1234.5")},
        {es, 1234.5, QString(), QStringLiteral("1234,5")},
        {en, 0.1 + 0.2, QString(), QStringLiteral("0.3")},
        {en, 100.0, QString(), QStringLiteral("100")},
        {en, QStringLiteral(" 12.50 "), QString(), QStringLiteral(" 12.50 ")},
    };
    for (const Case &c : cases) {
        // Each case formats under its own locale, so Spanish cases use a comma for decimals.
        LocaleScope scope(c.locale);
        EXPECT_EQ(formatReportValue(c.value, c.format), c.text)
            << qPrintable(c.value.toString()) << " " << qPrintable(c.format) << " " << qPrintable(c.locale.name());
    }
}

TEST(ReportFonts, LayoutFontsPrintInTheirLiberationTwins)
{
    struct Case { QString name; QString family; };
    const Case cases[] = {
        {QStringLiteral("Arial"), QStringLiteral("Liberation Sans")},
        {QStringLiteral("MS Sans Serif"), QStringLiteral("Liberation Sans")},
        {QStringLiteral("Arial Black"), QStringLiteral("Liberation Sans")},
        {QStringLiteral("Times New Roman"), QStringLiteral("Liberation Serif")},
        {QStringLiteral("Courier"), QStringLiteral("Liberation Mono")},
        {QStringLiteral("Courier New"), QStringLiteral("Liberation Mono")},
    };
    // Each layout font name maps to a Liberation family.
    for (const Case &c : cases)
        EXPECT_EQ(reportFontFamily(c.name), c.family) << qPrintable(c.name);
}

} // namespace
