#include "platform/ReportPreview.h"

#include "platform/Dialogs.h"
#include "platform/Report.h"
#include "platform/WindowSupport.h"

#include <QFileDialog>
#include <QGuiApplication>
#include <QScreen>
#include <QHBoxLayout>
#include <QLabel>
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

} // namespace

// One page's place in the column; it asks the window for its picture only
// when Qt paints it, that is when it is in view.
class PreviewPage : public QWidget
{
public:
    PreviewPage(ReportPreview *window, int number, QSize size) : m_window(window), m_number(number)
    {
        setFixedSize(size);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        // The resolution at which the paper's width fills the widget.
        const double dpi = devicePixelRatioF() * width() / (paperWidthTwips / 1440.0);
        const QImage image = m_window->page(m_number, dpi);
        if (image.isNull()) {
            painter.fillRect(rect(), Qt::white);
            return;
        }
        painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
        painter.drawImage(rect(), image);
        painter.setPen(Qt::darkGray);
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
    }

private:
    ReportPreview *m_window;
    int m_number;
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
    m_column = new QWidget;
    m_columnLayout = new QVBoxLayout(m_column);
    m_columnLayout->setSpacing(pageGap);
    m_columnLayout->setContentsMargins(pageGap, pageGap, pageGap, pageGap);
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
    // The pages already in the column stay (a new run of the same report
    // mostly has as many); the ones beyond the new count go, new ones are
    // added and shown at once: a widget added to a window on screen stays
    // hidden until it is shown, and the column would take the size of an
    // empty one.
    while (m_columnLayout->count() > m_pages) {
        QLayoutItem *item = m_columnLayout->takeAt(m_columnLayout->count() - 1);
        delete item->widget();
        delete item;
    }
    // A4 at 96 pixels an inch: the pages' size on screen.
    const QSize size(qRound(paperWidthTwips / 1440.0 * 96), qRound(16840.0 / 1440.0 * 96));
    for (int n = m_columnLayout->count() + 1; n <= m_pages; ++n) {
        auto *page = new PreviewPage(this, n, size);
        m_columnLayout->addWidget(page);
        page->show();
    }
    m_column->adjustSize();
    m_column->update();
    for (int n = 0; n < m_columnLayout->count(); ++n)
        m_columnLayout->itemAt(n)->widget()->update();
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
    QWidget *page = m_columnLayout->itemAt(pageNumber - 1)->widget();
    m_area->verticalScrollBar()->setValue(page->y() - pageGap);
}

void ReportPreview::pageChanged()
{
    int current = m_pages > 0 ? 1 : 0;
    const int top = m_area->verticalScrollBar()->value() + m_area->viewport()->height() / 3;
    for (int n = 1; n <= m_pages; ++n)
        if (m_columnLayout->itemAt(n - 1)->widget()->y() <= top)
            current = n;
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
