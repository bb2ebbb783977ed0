// The preview window that paints pages as they come into view: it shows the
// pages of one layout run, painted by the report's own routine, and prints
// and saves PDF files from there.
#include "core/Conversions.h"
#include "platform/Report.h"
#include "platform/ReportPreview.h"
#include "support/PageImages.h"
#include "support/ScriptedDialogs.h"
#include "support/TestHelpers.h"

#include <QApplication>
#include <QPointer>
#include <QPrinter>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// A page header on the first page, one row a line, a footer with the page
// number and a running sum.
const char *const layout = R"({
  "page": {"width": 11908, "height": 16840, "left": 360, "right": 0, "top": 1440, "bottom": 1440},
  "pageHeader": {"height": 1000, "controls": [
    {"type": "label", "name": "Title", "left": 0, "top": 0, "width": 7000, "height": 300, "caption": "TITULO"}]},
  "detail": {"height": 240, "controls": [
    {"type": "field", "name": "Name", "dataField": "nombre", "left": 0, "top": 0, "width": 3000, "height": 240},
    {"type": "field", "name": "Amount", "dataField": "importe", "left": 3200, "top": 0, "width": 1500, "height": 240,
     "format": "#,##0.00", "align": "right"}]},
  "pageFooter": {"height": 600, "controls": [
    {"type": "field", "name": "Sum", "dataField": "importe", "summary": "runningSum", "format": "#,##0.00",
     "left": 3000, "top": 0, "width": 1700, "height": 240, "align": "right"},
    {"type": "field", "name": "PageNo", "summary": "pageCount", "text": "#",
     "left": 10205, "top": 300, "width": 567, "height": 240, "align": "right"}]}
})";

std::unique_ptr<Report> report(int rows)
{
    QString error;
    auto r = Report::fromJson(layout, &error);
    EXPECT_TRUE(r) << qPrintable(error);
    QVector<QVariantList> data;
    for (int i = 0; i < rows; ++i)
        data.append({QStringLiteral("Fila %1").arg(i + 1), 10.25 + i});
    r->setRows({QStringLiteral("nombre"), QStringLiteral("importe")}, data);
    r->setPageHeaderFormatHandler([p = r.get()] {
        if (textoanumero(p->fieldText(QStringLiteral("PageNo"))) > 0)
            p->setSectionVisible(Report::Section::PageHeader, false);
    });
    return r;
}

class ReportPreviewTest : public ::testing::Test
{
protected:
    LocaleScope locale{QLocale(QLocale::English, QLocale::UnitedStates)};
    QTemporaryDir dir;
};

// A page of the last run painted again is the page that run painted.
TEST_F(ReportPreviewTest, ThePagesOfTheLastRunPaintAsTheRunPaintedThem)
{
    auto r = report(300);
    EXPECT_TRUE(r->lastRunPageImage(1, 72).isNull()) << "no run yet";
    const int pages = r->layout().pages;
    ASSERT_GE(pages, 5);
    for (const int page : {1, 2, pages}) {
        SCOPED_TRACE(page);
        const QImage again = r->lastRunPageImage(page, 72);
        ASSERT_FALSE(again.isNull());
        EXPECT_EQ(again, r->pageImage(page, 72));
    }
    EXPECT_TRUE(r->lastRunPageImage(pages + 1, 72).isNull());
    EXPECT_TRUE(r->lastRunPageImage(0, 72).isNull());
}

// The window lays the report out once and paints only what is in view; the
// last page is painted when it is scrolled to.
TEST_F(ReportPreviewTest, PagesArePaintedWhenTheyComeIntoView)
{
    auto r = report(300);
    QPointer<ReportPreview> window = ReportPreview::show(r.get(), QStringLiteral("Vista"));
    ASSERT_TRUE(window);
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Vista"));
    EXPECT_TRUE(r->lastRun().ok());
    const int pages = r->lastRun().pages;
    ASSERT_GE(pages, 5);
    EXPECT_EQ(window->pageCount(), pages);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    window->grab();
    EXPECT_TRUE(window->pagePainted(1));
    EXPECT_FALSE(window->pagePainted(pages));
    window->showPage(pages);
    window->grab();
    EXPECT_TRUE(window->pagePainted(pages));

    // Deleting the report closes the window.
    r.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(window.isNull());
}

// Printing and saving from the window: a new run each, with every page.
TEST_F(ReportPreviewTest, PrintsAndSavesEveryPage)
{
    auto r = report(300);
    ReportPreview *window = ReportPreview::show(r.get(), QStringLiteral("Vista"));
    const int pages = window->pageCount();
    ScriptedDialogs boxes;

    const QString saved = dir.filePath(QStringLiteral("guardado.pdf"));
    EXPECT_TRUE(window->saveAs(saved));
    EXPECT_EQ(pdfPageCount(saved), pages);

    QPrinter printer(QPrinter::HighResolution);
    const QString printed = dir.filePath(QStringLiteral("impreso.pdf"));
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(printed);
    EXPECT_TRUE(window->printOn(&printer));
    EXPECT_EQ(pdfPageCount(printed), pages);
    EXPECT_TRUE(pdfPageText(printed, 1).contains(QStringLiteral("TITULO")));
    EXPECT_TRUE(boxes.shown.isEmpty());

    // A file that cannot be written is an error, not a success.
    EXPECT_FALSE(window->saveAs(dir.filePath(QStringLiteral("no/existe/x.pdf"))));
    ASSERT_EQ(boxes.shown.size(), 1);
    EXPECT_EQ(boxes.shown.at(0).kind, ShownBox::Error);
    EXPECT_EQ(window->pageCount(), pages);
    window->close();
}

// After "Guardar PDF..." or "Imprimir..." the window still shows its pages:
// the white of the paper covers as much of it as before.
TEST_F(ReportPreviewTest, ThePagesStillShowAfterSavingAndPrinting)
{
    auto r = report(300);
    ReportPreview *window = ReportPreview::show(r.get(), QStringLiteral("Vista"));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    const auto paperShare = [window] {
        QCoreApplication::processEvents();
        const QImage image = window->grab().toImage();
        qint64 white = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                white += image.pixel(x, y) == qRgb(255, 255, 255);
        return double(white) / (double(image.width()) * image.height());
    };
    const double before = paperShare();
    EXPECT_GT(before, 0.3);
    ScriptedDialogs boxes;
    ASSERT_TRUE(window->saveAs(dir.filePath(QStringLiteral("guardado.pdf"))));
    EXPECT_NEAR(paperShare(), before, 0.02);
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(dir.filePath(QStringLiteral("impreso.pdf")));
    ASSERT_TRUE(window->printOn(&printer));
    EXPECT_NEAR(paperShare(), before, 0.02);
    window->showPage(window->pageCount());
    EXPECT_NEAR(paperShare(), before, 0.05);
    delete window;
}

} // namespace
