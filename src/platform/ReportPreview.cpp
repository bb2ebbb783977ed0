// The preview window of a report: its first page shown at once, each page
// painted when it is shown.
#include "platform/ReportPreview.h"

#include "platform/Dialogs.h"
#include "platform/Report.h"
#include "platform/WindowSupport.h"

#include <QFileDialog>
#include <QGuiApplication>
#include <QScreen>
#include <QHBoxLayout>
#include <QLabel>
#include <QPaintEvent>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace {

constexpr int cachedPages = 8;
constexpr double paperWidthTwips = 11908.0;  // A4; the page keeps the report's shape below
constexpr int pageGap = 12;                  // pixels between pages
// A4 at 96 pixels an inch: the pages' size on screen.
const QSize pageSize(qRound(paperWidthTwips / 1440.0 * 96), qRound(16840.0 / 1440.0 * 96));

// The place of a page (1-based) in the column.
QRect pageRect(int pageNumber)
{
    return QRect(QPoint(pageGap, pageGap + (pageNumber - 1) * (pageSize.height() + pageGap)), pageSize);
}

} // namespace

// The pages one under the other, as one widget however many pages there
// are; it asks the window for the picture of a page only when Qt paints the
// part of the column where the page lies, that is when it is in view.
class PreviewPage : public QWidget
{
public:
    explicit PreviewPage(ReportPreview *window) : m_window(window) {}

protected:
    void paintEvent(QPaintEvent *event) override
    {
        QPainter painter(this);
        const int step = pageSize.height() + pageGap;
        const int first = qMax(1, (event->rect().top() - pageGap) / step + 1);
        const int last = qMin(m_window->m_pages, (event->rect().bottom() - pageGap) / step + 1);
        for (int n = first; n <= last; ++n) {
            const QRect place = pageRect(n);
            if (!place.intersects(event->rect()))
                continue;
            // The resolution at which the paper's width fills the page's place.
            const double dpi = devicePixelRatioF() * place.width() / (paperWidthTwips / 1440.0);
            const QImage image = m_window->page(n, dpi);
            if (image.isNull()) {
                painter.fillRect(place, Qt::white);
                continue;
            }
            painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
            painter.drawImage(place, image);
            painter.setPen(Qt::darkGray);
            painter.drawRect(place.adjusted(0, 0, -1, -1));
        }
    }

private:
    ReportPreview *m_window;
};

ReportPreview *ReportPreview::show(Report *report, const QString &title, QObject *openedFrom,
                                  const QRect &geometry)
{
    // No parent: the window manager keeps the preview beside the window
    // that opened it, not above it.
    auto *window = new ReportPreview(report);
    window->setWindowTitle(title);
    if (openedFrom)
        setOpenedFrom(window, openedFrom);
    if (geometry.isValid()) {
        window->resize(geometry.size());
        window->move(geometry.topLeft());
    } else {
        // 900 x 1000 where the screen has room, at its right edge, so that
        // the window that opened it stays in reach at the left.
        const QRect free = QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->availableGeometry()
                                                            : QRect(0, 0, 1280, 1024);
        const QSize size(qMin(900, free.width()), qMin(1000, free.height() - 40));
        window->resize(size);
        window->move(free.right() - size.width() + 1, free.top());
    }
    window->QDialog::show();
    return window;
}

ReportPreview::ReportPreview(Report *report) : QDialog(nullptr), m_report(report)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setModal(false);
    setWindowFlag(Qt::WindowMaximizeButtonHint, true);
    connect(report, &QObject::destroyed, this, &QWidget::close);

    auto *printButton = new QPushButton(QStringLiteral("Imprimir..."), this);
    auto *pdfButton = new QPushButton(QStringLiteral("Guardar PDF..."), this);
    m_pageLabel = new QLabel(this);
    connect(printButton, &QPushButton::clicked, this, &ReportPreview::print);
    connect(pdfButton, &QPushButton::clicked, this, &ReportPreview::savePdf);
    auto *tools = new QHBoxLayout;
    tools->addWidget(printButton);
    tools->addWidget(pdfButton);
    tools->addStretch();
    tools->addWidget(m_pageLabel);

    m_area = new QScrollArea(this);
    m_area->setAlignment(Qt::AlignHCenter);
    m_area->setBackgroundRole(QPalette::Dark);
    m_column = new PreviewPage(this);
    m_area->setWidget(m_column);
    m_area->setWidgetResizable(false);
    connect(m_area->verticalScrollBar(), &QScrollBar::valueChanged, this, &ReportPreview::pageChanged);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(tools);
    layout->addWidget(m_area);

    relayout();
}

void ReportPreview::relayout()
{
    m_cache.clear();
    m_cacheOrder.clear();
    const ReportRun run = m_report ? m_report->layout() : ReportRun();
    m_pages = run.pages;
    m_column->setFixedSize(pageSize.width() + 2 * pageGap, pageGap + qMax(1, m_pages) * (pageSize.height() + pageGap));
    m_column->update();
    pageChanged();
}

QImage ReportPreview::page(int pageNumber, double dpi)
{
    const auto it = m_cache.constFind(pageNumber);
    if (it != m_cache.cend())
        return *it;
    if (!m_report)
        return QImage();
    const QImage image = m_report->lastRunPageImage(pageNumber, dpi);
    m_painted.insert(pageNumber);
    m_cache.insert(pageNumber, image);
    m_cacheOrder.append(pageNumber);
    while (m_cacheOrder.size() > cachedPages)
        m_cache.remove(m_cacheOrder.takeFirst());
    return image;
}

void ReportPreview::showPage(int pageNumber)
{
    if (pageNumber < 1 || pageNumber > m_pages)
        return;
    m_area->verticalScrollBar()->setValue(pageRect(pageNumber).top() - pageGap);
}

void ReportPreview::pageChanged()
{
    // The last page whose top is above the upper third of the view.
    const int top = m_area->verticalScrollBar()->value() + m_area->viewport()->height() / 3;
    const int current = m_pages > 0 ? qBound(1, (top - pageGap) / (pageSize.height() + pageGap) + 1, m_pages) : 0;
    m_pageLabel->setText(QStringLiteral("Pagina %1 de %2").arg(current).arg(m_pages));
}

bool ReportPreview::reportRun(const ReportRun &run)
{
    // The run just made is the one on screen from now on.
    relayout();
    if (run.ok())
        return true;
    dialogs().error(this, run.problems.join(u'\r'));
    return false;
}

bool ReportPreview::printOn(QPrinter *printer)
{
    return m_report && reportRun(m_report->render(printer));
}

bool ReportPreview::saveAs(const QString &file)
{
    return m_report && reportRun(m_report->writePdf(file));
}

void ReportPreview::print()
{
    QPrinter printer(QPrinter::HighResolution);
    QPrintDialog dialog(&printer, this);
    if (dialog.exec() == QDialog::Accepted)
        printOn(&printer);
}

void ReportPreview::savePdf()
{
    const QString file = QFileDialog::getSaveFileName(this, QStringLiteral("Guardar PDF"), QString(),
                                                      QStringLiteral("PDF (*.pdf)"));
    if (!file.isEmpty())
        saveAs(file);
}
