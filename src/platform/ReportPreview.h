#pragma once
// The preview window of a report that shows its first page at once: the
// report is laid out once when the window opens (one run, without painting,
// that reads the rows of the first page only) and each page is painted only
// when it comes into view, from that run, by the report's own page-painting
// routine. The pages stand one under the other in one widget, however many
// there are. Printing and saving a PDF file
// are one new run each, as from Qt's print preview.
//
// The window is modeless and deleted when closed; it closes when the report
// is deleted.
#include <QDialog>
#include <QHash>
#include <QImage>
#include <QList>
#include <QPointer>
#include <QRect>
#include <QSet>

class QLabel;
class QPrinter;
class QScrollArea;
class Report;
struct ReportRun;

class ReportPreview : public QDialog
{
    Q_OBJECT
public:
    // Lays the report out (Report::lastRun() then tells the run) and shows
    // the window with the given title. The window has no parent, so that it
    // stands beside the window it was opened from (openedFrom, see
    // setOpenedFrom) instead of above it. A valid geometry places it, in
    // pixels on the screen (twips / 15): top-left corner and size; without
    // one it is 900 x 1000 (less where the screen is smaller) at the right
    // edge of the screen.
    static ReportPreview *show(Report *report, const QString &title, QObject *openedFrom = nullptr,
                               const QRect &geometry = QRect());

    int pageCount() const { return m_pages; }
    // Pages painted so far (a page out of view is not painted).
    bool pagePainted(int pageNumber) const { return m_painted.contains(pageNumber); }
    // Scrolls so that the page's top is in view.
    void showPage(int pageNumber);

public slots:
    // The print dialog, then the report on the chosen printer.
    void print();
    // A file dialog, then the report in the chosen PDF file.
    void savePdf();

public:
    // Without the dialogs: the report on this printer, or in this file.
    // Problems of the run go to the error box and give false.
    bool printOn(QPrinter *printer);
    bool saveAs(const QString &file);

private:
    explicit ReportPreview(Report *report);
    void relayout();
    bool reportRun(const ReportRun &run);
    QImage page(int pageNumber, double dpi);
    void pageChanged();

    QPointer<Report> m_report;
    QScrollArea *m_area = nullptr;
    QWidget *m_column = nullptr;
    QLabel *m_pageLabel = nullptr;
    int m_pages = 0;
    QSet<int> m_painted;            // pages painted at least once
    QHash<int, QImage> m_cache;     // the last pages painted, at the resolution on screen
    QList<int> m_cacheOrder;        // oldest first

    friend class PreviewPage;
};
