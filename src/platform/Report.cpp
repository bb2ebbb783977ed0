// The report engine: lays out a report's sections and controls on A4 pages and
// paints them on any paged device.
#include "platform/Report.h"
#include "platform/Resources.h"

#include "core/Conversions.h"
#include "core/DataSource.h"
#include "core/ExactSum.h"
#include "core/RegisterRows.h"
#include "core/TextFiles.h"
#include "platform/BarCode.h"

#include <QColor>
#include <QFile>
#include <QFont>
#include <QFontMetricsF>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QPageLayout>
#include <QPageSize>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <QSvgRenderer>

#include <cmath>
#include <optional>

using namespace reportlayout;

// ---------------------------------------------------------------------------
// Runs

namespace {

// A running sum: the exact sum of the values added (see core/ExactSum.h),
// the arithmetic of the program's totals, so that a sum of a document's
// rows prints the same figure as the totals of the same rows.
using Sum = ExactSum;

struct PageInfo
{
    int firstRow = 0;
    int rowCount = 0;
    bool header = true;
    bool footer = true;
    bool detail = true;
    QVector<Sum> sums;   // running sums up to the end of this page, once added
};

} // namespace

// ---------------------------------------------------------------------------
// The report

struct Report::Impl
{
    Layout layout;

    // Rows
    enum class RowMode { None, Source, List, Kept } rowMode = RowMode::None;
    QPointer<DataSource> source;
    std::shared_ptr<const RegisterRows> keptRows;
    QList<int> keptPlaces;             // per column of runColumns, its place in keptRows
    QStringList listColumns;
    QVector<QVariantList> listRows;

    std::function<void()> onActivate;
    std::function<void()> onPageHeaderFormat;

    // The current (or last) run
    bool inRun = false;
    bool runVisible[sectionCount] = {true, true, true};
    QStringList runColumns;            // columns of runRows
    QList<int> runPlaces;              // their places among the data source's columns
    int runTotal = 0;                  // the rows of this run
    QVector<QVariantList> runRows;     // the first of them, as far as they have been read
    quint64 runSet = 0;                // the data source's set when the run began
    bool detailOnce = false;           // no rows at all: one detail
    QVector<int> columnOf;             // per control: index in runColumns, or -1
    QVector<PageInfo> pages;
    int nextRow = 0;
    bool finished = false;
    int lastPageNumber = 0;            // what a pageCount field shows; 0: its design text
    QVector<Sum> sums;                 // the running sums up to the end of page summedPages
    int summedPages = 0;
    ReportRun run;
    QHash<QString, QImage> pictureCache;
    QHash<QString, std::shared_ptr<QSvgRenderer>> svgCache;


    // Font metrics of each control, made once (fonts do not change).
    QVector<QFontMetricsF> metrics;
    const QFontMetricsF &metricsOf(int controlIndex)
    {
        if (metrics.isEmpty())
            for (const Control &c : std::as_const(layout.controls))
                metrics.append(QFontMetricsF(c.font));
        return metrics.at(controlIndex);
    }

    const Control *find(const QString &name) const
    {
        const auto it = layout.byName.constFind(name);
        return it == layout.byName.cend() ? nullptr : &layout.controls.at(*it);
    }
    Control *find(const QString &name)
    {
        const auto it = layout.byName.constFind(name);
        return it == layout.byName.cend() ? nullptr : &layout.controls[*it];
    }
    Control *find(const QString &name, Kind kind)
    {
        Control *c = find(name);
        return c && c->kind == kind ? c : nullptr;
    }

    int rowTotal() const { return detailOnce ? 1 : runTotal; }

    void problem(const QString &text)
    {
        if (!run.problems.contains(text))
            run.problems.append(text);
    }

    enum class Rows { AsNeeded, AllAtOnce };
    void startRun(Rows rows);
    void readRows(Rows rows);
    void ensureRows(int count);
    void ensureSums(int pageCount);
    bool layOutNextPage();
    bool ensurePage(int pageNumber);
    void finishRun() { inRun = false; run.pages = int(pages.size()); }

    QVariant rowValue(int controlIndex, int row)
    {
        const int column = columnOf.value(controlIndex, -1);
        if (column < 0 || row < 0 || row >= rowTotal())
            return {};
        if (rowMode == RowMode::Kept)
            return keptRows->value(row, keptPlaces.at(column));
        ensureRows(row + 1);
        return runRows.value(row).value(column);
    }
    QString textOf(int controlIndex, int row, const PageInfo *page);
    void paintPage(QPainter &painter, int pageNumber);
    void paintSection(QPainter &painter, int section, double x, double y, int row, const PageInfo &page);
    void paintPicture(QPainter &painter, const Control &c, const QRectF &box);
};

void Report::Impl::startRun(Rows rows)
{
    inRun = true;
    run = ReportRun();
    for (int s = 0; s < sectionCount; ++s)
        runVisible[s] = layout.visible[s];
    pages.clear();
    nextRow = 0;
    finished = false;
    lastPageNumber = 0;
    sums = QVector<Sum>(layout.sums);
    summedPages = 0;
    runRows.clear();
    runColumns.clear();
    runPlaces.clear();
    runTotal = 0;
    columnOf.fill(-1, layout.controls.size());

    if (onActivate) {
        try {
            onActivate();
        } catch (const std::exception &e) {
            problem(QString::fromUtf8(e.what()));
        }
    }
    readRows(rows);

    // Bar codes that cannot be drawn are known before any page is painted.
    for (const Control &c : layout.controls) {
        if (c.kind != Kind::BarCode || !layout.visible[c.section])
            continue;
        const BarCodeFit fit = fitBarCode(encodeBarCode(c.barData), c.box.width() / Report::twipsPerMm);
        if (!fit.fits)
            problem(QStringLiteral("%1: %2").arg(c.name, fit.problem));
    }
}

// The columns the fields use and how many rows there are; the rows
// themselves are read as the pages need them (or all at once), from the
// first on, and kept for the run.
void Report::Impl::readRows(Rows rows)
{
    // Only the columns the fields use.
    QStringList wanted;
    for (const Control &c : layout.controls)
        if (c.kind == Kind::Field && !c.dataField.isEmpty()
            && !wanted.contains(c.dataField, Qt::CaseInsensitive))
            wanted.append(c.dataField);

    detailOnce = rowMode == RowMode::None;
    QStringList available;
    if (rowMode == RowMode::List) {
        runColumns = listColumns;
        runRows = listRows;
        runTotal = int(listRows.size());
        available = listColumns;
    } else if (rowMode == RowMode::Kept) {
        // Rows read once and kept: every run prints the same rows.
        keptPlaces.clear();
        for (const QString &w : wanted)
            if (const int place = keptRows->columnIndex(w); place >= 0) {
                runColumns.append(keptRows->columns().at(place));
                keptPlaces.append(place);
            }
        available = keptRows->columns();
        runTotal = keptRows->rowCount();
    } else if (rowMode == RowMode::Source) {
        if (!source) {
            problem(QStringLiteral("el origen de datos del reporte ya no existe"));
            return;
        }
        try {
            if (!source->isOpen())
                source->refresh();
            const QStringList columns = source->columns();
            for (const QString &w : wanted)
                for (const QString &c : columns)
                    if (c.compare(w, Qt::CaseInsensitive) == 0)
                        runColumns.append(c);
            available = columns;
            for (const QString &column : std::as_const(runColumns))
                runPlaces.append(source->columnIndex(column));
            runTotal = source->recordCount();
            runSet = source->mark().set;
            if (rows == Rows::AllAtOnce) {
                runRows.reserve(runTotal);
                source->readRecords(runPlaces, [this](const QVariantList &row) { runRows.append(row); });
            }
        } catch (const std::exception &e) {
            problem(QString::fromUtf8(e.what()));
            runRows.clear();
            runTotal = 0;
        }
    }

    for (int i = 0; i < layout.controls.size(); ++i) {
        const Control &c = layout.controls.at(i);
        if (c.kind != Kind::Field || c.dataField.isEmpty())
            continue;
        for (int k = 0; k < runColumns.size(); ++k)
            if (runColumns.at(k).compare(c.dataField, Qt::CaseInsensitive) == 0)
                columnOf[i] = k;
        if (columnOf[i] < 0 && rowMode != RowMode::None && !available.isEmpty())
            problem(QStringLiteral("el campo %1 pide la columna %2, que los datos no tienen").arg(c.name, c.dataField));
    }
}

// The first count rows of the run read. Rows that can no longer be read
// (the data source gone or read again since the run began, a record deleted
// meanwhile, a database failure) are a problem of the run and print without
// values.
void Report::Impl::ensureRows(int count)
{
    count = qMin(count, runTotal);
    if (rowMode == RowMode::Kept || runRows.size() >= count)
        return;
    const int first = int(runRows.size());
    try {
        if (!source || source->mark().set != runSet || source->recordCount() != runTotal)
            throw std::runtime_error("los datos del reporte cambiaron después de empezar a leerlos");
        source->readRecords(runPlaces, first, count - first, [this](const QVariantList &row) { runRows.append(row); });
    } catch (const std::exception &e) {
        problem(QString::fromUtf8(e.what()));
    }
    while (runRows.size() < count)
        runRows.append(QVariantList());
}

// The running sums of the first pageCount pages laid out.
void Report::Impl::ensureSums(int pageCount)
{
    pageCount = qMin(pageCount, int(pages.size()));
    for (; summedPages < pageCount; ++summedPages) {
        PageInfo &page = pages[summedPages];
        if (!detailOnce) {
            for (int i = 0; i < layout.controls.size(); ++i) {
                const Control &c = layout.controls.at(i);
                if (c.summary != Summary::RunningSum)
                    continue;
                Sum &sum = sums[c.sumIndex];
                for (int row = page.firstRow; row < page.firstRow + page.rowCount; ++row) {
                    double number = 0;
                    if (numberOf(rowValue(i, row), &number))
                        sum.add(number);
                }
            }
        }
        page.sums = sums;
    }
}

bool Report::Impl::layOutNextPage()
{
    if (finished)
        return false;
    const int total = rowTotal();
    if (!pages.isEmpty() && nextRow >= total) {
        finished = true;
        return false;
    }
    if (onPageHeaderFormat) {
        try {
            onPageHeaderFormat();
        } catch (const std::exception &e) {
            problem(QString::fromUtf8(e.what()));
        }
    }
    PageInfo page;
    page.header = runVisible[int(Section::PageHeader)];
    page.detail = runVisible[int(Section::Detail)];
    page.footer = runVisible[int(Section::PageFooter)];
    page.firstRow = nextRow;

    const double top = layout.marginTop + (page.header ? layout.height[0] : 0);
    const double bottom = layout.pageHeight - layout.marginBottom - (page.footer ? layout.height[2] : 0);
    const double detailHeight = layout.height[1];
    int fit = 0;
    if (!page.detail)
        fit = total - nextRow;  // rows of a hidden detail take no room
    else if (detailHeight <= 0)
        fit = total - nextRow;
    else
        fit = qMax(1, int(std::floor((bottom - top) / detailHeight + 1e-9)));
    page.rowCount = qMin(fit, total - nextRow);
    // Rows of a fixed height: where the pages break needs no row's values,
    // and the running sums are added when a page or a field needs them.
    nextRow += page.rowCount;
    pages.append(page);
    lastPageNumber = int(pages.size());
    if (nextRow >= total)
        finished = true;
    return true;
}

bool Report::Impl::ensurePage(int pageNumber)
{
    while (pages.size() < pageNumber)
        if (!layOutNextPage())
            return false;
    return pageNumber >= 1;
}

QString Report::Impl::textOf(int controlIndex, int row, const PageInfo *page)
{
    const Control &c = layout.controls.at(controlIndex);
    if (c.kind == Kind::Label)
        return c.caption;
    if (c.value.isValid())
        return formatReportValue(c.value, c.format);
    switch (c.summary) {
    case Summary::PageCount:
        return formatReportValue(page ? int(page - pages.constData()) + 1 : lastPageNumber, c.format);
    case Summary::RunningSum: {
        ensureSums(page ? int(page - pages.constData()) + 1 : int(pages.size()));
        const QVector<Sum> &s = page ? page->sums : sums;
        const double sum = s.value(c.sumIndex).value();
        return formatReportValue(c.sumDecimals >= 0 ? redondear(sum, c.sumDecimals) : sum, c.format);
    }
    case Summary::None:
        break;
    }
    if (columnOf.value(controlIndex, -1) >= 0)
        return formatReportValue(rowValue(controlIndex, row), c.format);
    return c.caption;
}

void Report::Impl::paintPicture(QPainter &painter, const Control &c, const QRectF &box)
{
    if (c.source.isEmpty())
        return;
    if (c.source.endsWith(QLatin1String(".svg"), Qt::CaseInsensitive)) {
        auto it = svgCache.find(c.source);
        if (it == svgCache.end())
            it = svgCache.insert(c.source, std::make_shared<QSvgRenderer>(pictureBytes(c.source)));
        QSvgRenderer &svg = **it;
        if (!svg.isValid()) {
            problem(QStringLiteral("%1: %2").arg(c.name, unreadablePicture(c.source)));
            return;
        }
        QRectF target = box;
        if (!c.stretch) {
            QSizeF size = svg.defaultSize();
            size.scale(box.size(), Qt::KeepAspectRatio);
            target = QRectF(QPointF(), size);
            target.moveCenter(box.center());
        }
        svg.render(&painter, target);
        return;
    }
    auto it = pictureCache.find(c.source);
    if (it == pictureCache.end())
        it = pictureCache.insert(c.source, QImage::fromData(pictureBytes(c.source)));
    if (it->isNull()) {
        problem(QStringLiteral("%1: %2").arg(c.name, unreadablePicture(c.source)));
        return;
    }
    QRectF target = box;
    if (!c.stretch) {
        QSizeF size = it->size();
        size.scale(box.size(), Qt::KeepAspectRatio);
        target = QRectF(QPointF(), size);
        target.moveCenter(box.center());
    }
    painter.drawImage(target, *it);
}

namespace {

// Font sizes are in twips (20 a point): the smallest type a text is made to
// fit its box with.
constexpr int smallestSize = 5 * 20;
constexpr int sizeStep = 5;  // a quarter of a point

// A text that does not stand in its box as it is. A box one line high (or a
// control that does not wrap) never wraps: the text is made smaller until it
// fits the box's width. A taller box wraps at word boundaries, the type made
// smaller until every line stands in the box. Either goes down to 5 points
// (type already smaller keeps its size). A text that does not fit even then
// never loses its beginning: it starts at the box's start (left and top)
// and is cut at its end.
void drawFittedText(QPainter &painter, const Control &c, const QFontMetricsF &metrics, const QRectF &box,
                    const QString &text)
{
    const bool oneLine = !c.wrap || box.height() < 2 * metrics.lineSpacing();
    int flags = c.align | (oneLine ? 0 : Qt::TextWordWrap);
    const auto fits = [&](const QFontMetricsF &m) {
        const QRectF needed = m.boundingRect(box, flags, text);
        return needed.width() <= box.width() + 1 && (oneLine || needed.height() <= box.height() + 1);
    };
    QFont font = c.font;
    const int floor = qMin(font.pixelSize(), smallestSize);
    bool fitted = fits(metrics);
    if (!fitted) {
        for (int size = font.pixelSize() - sizeStep; size >= floor && !fitted; size -= sizeStep) {
            font.setPixelSize(size);
            fitted = fits(QFontMetricsF(font));
        }
        painter.setFont(font);
    }
    if (!fitted) {
        flags &= ~(Qt::AlignHorizontal_Mask | Qt::AlignVertical_Mask);
        flags |= Qt::AlignLeft | (oneLine ? (c.align & Qt::AlignVertical_Mask) : Qt::AlignTop);
    }
    // Drawn inside the box: what stands beyond its edges is cut.
    painter.drawText(box, flags, text);
}

} // namespace

void Report::Impl::paintSection(QPainter &painter, int section, double x, double y, int row, const PageInfo &page)
{
    for (int i = 0; i < layout.controls.size(); ++i) {
        const Control &c = layout.controls.at(i);
        if (c.section != section)
            continue;
        const QRectF box = c.box.translated(x, y);
        switch (c.kind) {
        case Kind::Line:
            painter.setPen(QPen(c.borderColor, c.borderWidth, Qt::SolidLine, Qt::FlatCap));
            painter.drawLine(c.line.translated(x, y));
            break;
        case Kind::Rectangle:
            if (c.back.isValid())
                painter.fillRect(box, c.back);
            if (c.border) {
                painter.setPen(QPen(c.borderColor, c.borderWidth, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
                painter.setBrush(Qt::NoBrush);
                painter.drawRect(box);
            }
            break;
        case Kind::Picture:
            paintPicture(painter, c, box);
            if (c.border) {
                painter.setPen(QPen(c.borderColor, c.borderWidth));
                painter.setBrush(Qt::NoBrush);
                painter.drawRect(box);
            }
            break;
        case Kind::BarCode:
            if (c.back.isValid())
                painter.fillRect(box, c.back);
            if (const BarCodeFit fit = drawBarCode(painter, box, c.barData, Report::twipsPerMm); !fit.fits)
                problem(QStringLiteral("%1: %2").arg(c.name, fit.problem));
            break;
        case Kind::Label:
        case Kind::Field: {
            if (c.back.isValid())
                painter.fillRect(box, c.back);
            QString text = textOf(i, row, &page);
            if (text.contains(QLatin1Char('\r')) || text.contains(QLatin1Char('\n'))) {
                text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
                text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
            }
            if (!text.isEmpty()) {
                if (painter.font() != c.font)
                    painter.setFont(c.font);
                if (painter.pen() != QPen(c.fore))
                    painter.setPen(c.fore);
                const QFontMetricsF &metrics = metricsOf(i);
                const double advance = metrics.horizontalAdvance(text);
                const double height = metrics.ascent() + metrics.descent();
                if (!text.contains(QLatin1Char('\n')) && advance <= box.width() && height <= box.height() + 1) {
                    // One line that fits: placed directly, which is much
                    // cheaper than laying out a text box (a detail row is
                    // mostly such lines).
                    double x = box.left();
                    if (c.align & Qt::AlignRight)
                        x = box.right() - advance;
                    else if (c.align & Qt::AlignHCenter)
                        x = box.left() + (box.width() - advance) / 2;
                    double y = box.top() + metrics.ascent();
                    if (c.align & Qt::AlignBottom)
                        y = box.bottom() - metrics.descent();
                    else if (c.align & Qt::AlignVCenter)
                        y = box.top() + (box.height() - height) / 2 + metrics.ascent();
                    painter.drawText(QPointF(x, y), text);
                } else {
                    drawFittedText(painter, c, metrics, box, text);
                }
            }
            if (c.border) {
                painter.setPen(QPen(c.borderColor, c.borderWidth));
                painter.setBrush(Qt::NoBrush);
                painter.drawRect(box);
            }
            break;
        }
        }
    }
}

void Report::Impl::paintPage(QPainter &painter, int pageNumber)
{
    ensureSums(pageNumber);  // and so the rows up to the end of this page
    const PageInfo &page = pages.at(pageNumber - 1);
    const double x = layout.marginLeft;
    double y = layout.marginTop;
    if (page.header) {
        paintSection(painter, 0, x, y, page.rowCount > 0 ? page.firstRow : -1, page);
        y += layout.height[0];
    }
    if (page.detail) {
        for (int k = 0; k < page.rowCount; ++k) {
            paintSection(painter, 1, x, y, page.firstRow + k, page);
            y += layout.height[1];
        }
    }
    if (page.footer) {
        const double footerTop = layout.pageHeight - layout.marginBottom - layout.height[2];
        paintSection(painter, 2, x, footerTop, page.rowCount > 0 ? page.firstRow + page.rowCount - 1 : -1, page);
    }
}

// ---------------------------------------------------------------------------

Report::Report() : d(std::make_unique<Impl>()) {}

Report::~Report() = default;

QString Report::pictureProblem(const QString &source)
{
    const QByteArray bytes = pictureBytes(source);
    const bool readable = source.endsWith(QLatin1String(".svg"), Qt::CaseInsensitive)
                              ? QSvgRenderer(bytes).isValid()
                              : !QImage::fromData(bytes).isNull();
    return readable ? QString() : unreadablePicture(source);
}

std::unique_ptr<Report> Report::load(const QString &path, QString *error)
{
    loadProgramResources();  // the documents' layouts and our logo
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QStringLiteral("no se puede leer el diseño del reporte %1: %2").arg(path, file.errorString());
        return nullptr;
    }
    return fromJson(file.readAll(), error);
}

std::unique_ptr<Report> Report::fromJson(const QByteArray &json, QString *error)
{
    std::unique_ptr<Report> report(new Report);
    if (!parseLayout(json, report->d->layout, error))
        return nullptr;
    report->d->columnOf.fill(-1, report->d->layout.controls.size());
    return report;
}

bool Report::hasControl(const QString &name) const
{
    return d->find(name) != nullptr;
}

bool Report::setCaption(const QString &name, const QString &text)
{
    Control *c = d->find(name);
    if (!c)
        return false;
    switch (c->kind) {
    case Kind::Label:
        c->caption = text;
        return true;
    case Kind::Field:
        c->value = text;
        return true;
    case Kind::BarCode:
        c->barData = text;
        return true;
    default:
        return false;
    }
}

QString Report::caption(const QString &name) const
{
    const Control *c = d->find(name);
    if (!c)
        return QString();
    if (c->kind == Kind::BarCode)
        return c->barData;
    if (c->kind == Kind::Field && c->value.isValid())
        return c->value.toString();
    return c->caption;
}

bool Report::setBarCodeData(const QString &name, const QString &data)
{
    Control *c = d->find(name, Kind::BarCode);
    if (c)
        c->barData = data;
    return c != nullptr;
}

QString Report::barCodeData(const QString &name) const
{
    const Control *c = d->find(name);
    return c && c->kind == Kind::BarCode ? c->barData : QString();
}

bool Report::setFieldValue(const QString &name, const QVariant &value)
{
    Control *c = d->find(name, Kind::Field);
    if (c)
        c->value = value;
    return c != nullptr;
}

bool Report::setPictureSource(const QString &name, const QString &source)
{
    Control *c = d->find(name, Kind::Picture);
    if (c)
        c->source = source;
    return c != nullptr;
}

QString Report::fieldText(const QString &name) const
{
    const auto it = d->layout.byName.constFind(name);
    if (it == d->layout.byName.cend())
        return QString();
    const Control &c = d->layout.controls.at(*it);
    if (c.kind == Kind::Field && c.summary == Summary::PageCount && !c.value.isValid() && d->lastPageNumber == 0)
        return c.caption;  // no page number yet: the design text
    const int row = d->pages.isEmpty() ? -1 : d->pages.last().firstRow + d->pages.last().rowCount - 1;
    return d->textOf(*it, row, nullptr);
}

QRectF Report::controlBoxOnPage(const QString &name, int pageNumber) const
{
    const Control *c = d->find(name);
    if (!c || pageNumber < 1 || pageNumber > d->pages.size())
        return {};
    const PageInfo &page = d->pages.at(pageNumber - 1);
    const Layout &l = d->layout;
    const QRectF box = c->kind == Kind::Line ? QRectF(c->line.p1(), c->line.p2()).normalized() : c->box;
    switch (c->section) {
    case 0:
        return page.header ? box.translated(l.marginLeft, l.marginTop) : QRectF();
    case 1:
        return page.detail && page.rowCount > 0
            ? box.translated(l.marginLeft, l.marginTop + (page.header ? l.height[0] : 0))
            : QRectF();
    default:
        return page.footer ? box.translated(l.marginLeft, l.pageHeight - l.marginBottom - l.height[2]) : QRectF();
    }
}

void Report::setSectionVisible(Section section, bool visible)
{
    if (d->inRun)
        d->runVisible[int(section)] = visible;
    else
        d->layout.visible[int(section)] = visible;
}

bool Report::sectionVisible(Section section) const
{
    return d->inRun ? d->runVisible[int(section)] : d->layout.visible[int(section)];
}

void Report::setDataSource(DataSource *source)
{
    d->rowMode = Impl::RowMode::Source;
    d->source = source;
    d->keptRows.reset();
    d->listColumns.clear();
    d->listRows.clear();
}

void Report::setRows(std::shared_ptr<const RegisterRows> rows)
{
    d->rowMode = rows ? Impl::RowMode::Kept : Impl::RowMode::None;
    d->keptRows = std::move(rows);
    d->source = nullptr;
    d->listColumns.clear();
    d->listRows.clear();
}

void Report::setRows(const QStringList &columns, const QVector<QVariantList> &rows)
{
    d->rowMode = Impl::RowMode::List;
    d->source = nullptr;
    d->keptRows.reset();
    d->listColumns = columns;
    d->listRows = rows;
}

void Report::clearRows()
{
    d->rowMode = Impl::RowMode::None;
    d->source = nullptr;
    d->keptRows.reset();
    d->listColumns.clear();
    d->listRows.clear();
}

void Report::setActivateHandler(std::function<void()> handler)
{
    d->onActivate = std::move(handler);
}

void Report::setPageHeaderFormatHandler(std::function<void()> handler)
{
    d->onPageHeaderFormat = std::move(handler);
}

ReportRun Report::layout()
{
    d->startRun(Impl::Rows::AsNeeded);
    while (d->layOutNextPage()) {
    }
    // The first page's rows now, so that a run whose rows cannot be read
    // tells so before anything is shown; the others as they are painted.
    d->ensureSums(1);
    d->finishRun();
    return d->run;
}

ReportRun Report::render(QPagedPaintDevice *device)
{
    const Layout &l = d->layout;
    const QPageSize pageSize(QSizeF(l.pageWidth / 20.0, l.pageHeight / 20.0), QPageSize::Point, QString(),
                             QPageSize::FuzzyMatch);
    if (auto *printer = dynamic_cast<QPrinter *>(device))
        printer->setFullPage(true);
    device->setPageLayout(QPageLayout(pageSize, QPageLayout::Portrait, QMarginsF(0, 0, 0, 0), QPageLayout::Point));

    d->startRun(Impl::Rows::AllAtOnce);
    QPainter painter;
    if (!painter.begin(device)) {
        d->problem(QStringLiteral("no se puede empezar a dibujar el reporte en la impresora o el archivo"));
        d->finishRun();
        return d->run;
    }
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    // Paper coordinates in twips: the device's origin is the paper's corner
    // (no margins), and its resolution gives the scale.
    painter.scale(device->logicalDpiX() / 1440.0, device->logicalDpiY() / 1440.0);
    for (int page = 1; d->ensurePage(page); ++page) {
        if (page > 1 && !device->newPage()) {
            d->problem(QStringLiteral("no se puede empezar la página %1 del reporte").arg(page));
            break;
        }
        d->paintPage(painter, page);
    }
    if (!painter.end())
        d->problem(QStringLiteral("no se pudo terminar de dibujar el reporte"));
    d->finishRun();
    return d->run;
}

ReportRun Report::writePdf(const QString &file)
{
    QPdfWriter writer(file);
    writer.setResolution(1200);
    writer.setCreator(QStringLiteral("Quelmarin"));
    ReportRun result = render(&writer);
    // QPdfWriter tells of a file it cannot open only through its painter.
    QFile written(file);
    if (!written.exists() || written.size() == 0) {
        d->problem(QStringLiteral("no se pudo escribir el archivo %1").arg(file));
        result = d->run;
    }
    return result;
}

QImage Report::pageImage(int pageNumber, double dpi, ReportRun *run)
{
    d->startRun(Impl::Rows::AsNeeded);
    QImage image;
    if (d->ensurePage(pageNumber))
        image = paintedPage(pageNumber, dpi);
    // The rest of the run, so that the result counts every page.
    while (d->layOutNextPage()) {
    }
    d->finishRun();
    if (run)
        *run = d->run;
    return image;
}

QImage Report::lastRunPageImage(int pageNumber, double dpi)
{
    if (d->inRun || pageNumber < 1 || pageNumber > d->pages.size())
        return QImage();
    return paintedPage(pageNumber, dpi);
}

QImage Report::paintedPage(int pageNumber, double dpi)
{
    const Layout &l = d->layout;
    QImage image(qCeil(l.pageWidth / 1440.0 * dpi), qCeil(l.pageHeight / 1440.0 * dpi), QImage::Format_RGB32);
    image.setDotsPerMeterX(qRound(dpi / 0.0254));
    image.setDotsPerMeterY(qRound(dpi / 0.0254));
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    painter.scale(dpi / 1440.0, dpi / 1440.0);
    d->paintPage(painter, pageNumber);
    return image;
}


ReportRun Report::lastRun() const
{
    return d->run;
}
