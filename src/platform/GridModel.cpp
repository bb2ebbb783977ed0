// The grid's model: the records of a data source as the rows of a read-only
// table that follows the data source as it changes.
#include "platform/GridModel.h"

#include "core/Conversions.h"
#include "core/DataSource.h"
#include "core/RegisterDatabase.h"
#include "core/TextFiles.h"
#include "platform/WindowSupport.h"

#include <QEvent>
#include <QHeaderView>
#include <QIcon>
#include <QItemSelectionModel>
#include <QLocale>
#include <QPainter>
#include <QPixmap>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionHeader>
#include <QTableView>
#include <QTimer>

namespace {

// The record selector's mark: a small black triangle pointing right.
QPixmap selectorMark()
{
    static const QPixmap mark = [] {
        QPixmap pixmap(8, 10);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::black);
        const QPointF points[3] = {{1, 0.5}, {7.5, 5}, {1, 9.5}};
        painter.drawPolygon(points, 3);
        return pixmap;
    }();
    return mark;
}

// The width of the record selector column: that of a header section that
// shows the mark. The column keeps it whether a row is marked or not and
// with no row at all, as the record selectors of the grid it stands for do;
// else the header would be as narrow as its unmarked sections (a pixel or
// two) until a marked row made it wider.
int selectorWidth(const QHeaderView *header)
{
    QStyleOptionHeader option;
    option.initFrom(header);
    option.orientation = Qt::Vertical;
    option.section = 0;
    option.position = QStyleOptionHeader::OnlyOneSection;
    option.icon = QIcon(selectorMark());
    option.iconAlignment = Qt::AlignVCenter;
    return header->style()->sizeFromContents(QStyle::CT_HeaderSection, &option, QSize(), header).width();
}

// The grid's headers. Qt computes a header's size hint from the contents of
// its first and last hundred sections each time the rows are reset (a list
// read again after every imported line); here the contents do not change
// with the rows: the column headings are fixed, and the record selector's
// sections differ only by the mark. So the hints are kept: the headings'
// one, and the record selector's from two sizes, a section without the mark
// and the marked one; until the font or the style changes.
class GridHeader : public QHeaderView
{
public:
    GridHeader(const GridModel *model, const QHeaderView *like, QWidget *parent)
        : QHeaderView(like->orientation(), parent), m_model(model)
    {
        setSectionsClickable(like->sectionsClickable());
        setHighlightSections(like->highlightSections());
        setMinimumSectionSize(like->minimumSectionSize());
        setDefaultSectionSize(like->defaultSectionSize());
        setDefaultAlignment(like->defaultAlignment());
        setStretchLastSection(like->stretchLastSection());
        setCascadingSectionResizes(like->cascadingSectionResizes());
        setHidden(like->isHidden());
    }

    // What QHeaderView::sizeHint() gives: the largest contents of the first
    // and the last hundred sections shown.
    QSize sizeHint() const override
    {
        const int sections = count();
        if (orientation() == Qt::Horizontal || hiddenSectionCount() > 0) {
            const QPair<int, int> shape(sections, hiddenSectionCount());
            if (!m_whole.isValid() || m_wholeShape != shape) {
                m_whole = QHeaderView::sizeHint();
                m_wholeShape = shape;
            }
            return m_whole;
        }
        const int marked = m_model->markedRow();
        const bool markSeen = marked >= 0 && marked < sections && (marked < 100 || marked >= sections - 100);
        QSize hint(0, 0);
        if (sections > (markSeen ? 1 : 0)) {
            if (!m_plain.isValid())
                m_plain = sectionSizeFromContents(marked == 0 ? 1 : 0);
            hint = hint.expandedTo(m_plain);
        }
        if (markSeen) {
            if (!m_marked.isValid())
                m_marked = sectionSizeFromContents(marked);
            hint = hint.expandedTo(m_marked);
        }
        return hint;
    }

protected:
    void changeEvent(QEvent *event) override
    {
        if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
            m_whole = m_plain = m_marked = QSize();
        QHeaderView::changeEvent(event);
    }

private:
    const GridModel *m_model;
    mutable QSize m_whole;
    mutable QPair<int, int> m_wholeShape;
    mutable QSize m_plain;
    mutable QSize m_marked;
};

} // namespace

GridModel::GridModel(DataSource *source, const QList<GridColumn> &columns, QObject *parent)
    : QAbstractTableModel(parent), m_source(source), m_columns(columns)
{
    connect(source, &DataSource::setChanged, this, &GridModel::setChanged);
    connect(source, &DataSource::recordChanged, this, &GridModel::recordChanged);
    connect(source, &DataSource::currentChanged, this, &GridModel::currentChanged);
    m_marked = source->isOpen() ? source->position() : -1;
    m_fields = sourceFields();
    m_rows = sourceRows();
}

QList<int> GridModel::sourceFields() const
{
    QList<int> fields;
    for (const GridColumn &column : std::as_const(m_columns))
        fields.append(m_source ? m_source->columnIndex(column.field) : -1);
    return fields;
}

int GridModel::sourceRows() const
{
    // A damaged file shows no rows: what it still gives may be wrong.
    if (!m_source || !m_source->isOpen() || registerIsDamaged(m_source->databaseFile()))
        return 0;
    return m_source->recordCount();
}

void GridModel::damageFound()
{
    if (m_damageShown || !m_source)
        return;
    m_damageShown = true;
    // Not while the view paints: once it is done, the rows go and the one
    // box tells of the damage.
    QTimer::singleShot(0, this, [this] {
        beginResetModel();
        m_rows = 0;
        m_marked = -1;
        endResetModel();
        const QString file = m_source ? m_source->databaseFile() : QString();
        if (takeDamagedRegisterNotice(file))
            reportDatabaseError(m_view ? m_view->window() : nullptr, QStringLiteral("leer la lista"),
                                QStringLiteral("La base de datos %1: %2.").arg(quotedPath(file), damagedRegisterReason()),
                                file);
    });
}

int GridModel::sourcePosition(int row) const
{
    if (!m_shift || row < m_shift->first)
        return row;
    if (row < m_shift->first + m_shift->gap)
        return -1;
    return row + m_shift->delta;
}

int GridModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_rows;
}

int GridModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_columns.size());
}

QVariant GridModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || !m_source)
        return {};
    if (role == Qt::TextAlignmentRole && m_standard.contains(index.column()))
        return QVariant::fromValue(Qt::Alignment(Qt::AlignRight | Qt::AlignVCenter));
    if (role != Qt::DisplayRole)
        return {};
    const int position = sourcePosition(index.row());
    if (position < 0)
        return {};
    try {
        const QVariant value = m_source->value(position, m_fields.at(index.column()));
        if (value.isNull())
            return QVariant(QString());
        if (m_standard.contains(index.column()))
            return standardFormat(value);
        return QVariant(value.toString());
    } catch (const DatabaseError &) {
        // A damaged file is told, never shown as blank rows; any other
        // failure shows an empty cell.
        if (registerIsDamaged(m_source->databaseFile()))
            const_cast<GridModel *>(this)->damageFound();
        return {};
    }
}

QVariant GridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal) {
        if (role == Qt::DisplayRole && section >= 0 && section < m_columns.size())
            return m_columns.at(section).heading;
        return {};
    }
    if (role == Qt::DecorationRole && section == m_marked)
        return selectorMark();
    if (role == Qt::DisplayRole)
        return QString();
    return {};
}

void GridModel::showCurrent()
{
    if (m_source)
        currentChanged(m_source->isOpen() ? m_source->position() : -1);
}

void GridModel::setStandardFormat(int column)
{
    beginResetModel();
    m_standard.insert(column);
    m_fields = sourceFields();
    m_rows = sourceRows();
    endResetModel();
}

QString GridModel::standardFormat(const QVariant &value)
{
    if (value.isNull())
        return QString();
    bool number = false;
    const double amount = value.toDouble(&number);
    if (!number)
        return value.toString();
    // Two decimals with the regional separator, then the integer digits in
    // groups of three.
    QString text = formatearnumero(amount, QStringLiteral("0.00"));
    const QString separator = QLocale().decimalPoint();
    const QString group = QLocale().groupSeparator();
    qsizetype end = text.lastIndexOf(separator);
    if (end < 0)
        end = text.size();
    const qsizetype start = text.startsWith(QLatin1Char('-')) ? 1 : 0;
    for (qsizetype at = end - 3; at > start; at -= 3)
        text.insert(at, group);
    return text;
}

Qt::ItemFlags GridModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

void GridModel::attach(QTableView *view)
{
    m_view = view;
    view->setHorizontalHeader(new GridHeader(this, view->horizontalHeader(), view));
    view->setVerticalHeader(new GridHeader(this, view->verticalHeader(), view));
    view->setModel(this);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    view->setTabKeyNavigation(false);
    view->verticalHeader()->setMinimumWidth(selectorWidth(view->verticalHeader()));
    connect(view->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex &current) { viewRowChanged(current.row()); });
    showCurrentInView();
}

// A change of at most this many rows is told to the view as rows inserted
// and removed; a larger one resets the rows.
constexpr int fewRows = 16;

void GridModel::setChanged()
{
    const QList<int> fields = sourceFields();
    const int rows = sourceRows();
    const int marked = m_source && m_source->isOpen() ? m_source->position() : -1;
    const DataSource::SetChange change = m_source ? m_source->lastSetChange() : DataSource::SetChange();
    const bool few = !change.whole && fields == m_fields && change.removed + change.inserted <= fewRows
                     && change.first >= 0 && change.first + change.removed <= m_rows
                     && m_rows - change.removed + change.inserted == rows;
    if (!few) {
        beginResetModel();
        m_fields = fields;
        m_rows = rows;
        m_marked = marked;
        endResetModel();
        showCurrentInView();
        return;
    }
    // The view moves its current row out of rows removed: that is no move
    // of the data source's.
    m_syncing = true;
    // The data source holds the new records already; until the view has
    // been told of each step its rows are those it knows: before the rows
    // removed go, the removed ones stand for no record and the rows after
    // them for records further on; before the rows inserted come, the rows
    // from the first one on stand for the records after those inserted.
    if (change.removed > 0) {
        m_shift = Shift{change.first, change.removed, change.inserted - change.removed};
        beginRemoveRows(QModelIndex(), change.first, change.first + change.removed - 1);
        m_rows -= change.removed;
        m_shift = Shift{change.first, 0, change.inserted};
        endRemoveRows();
    }
    if (change.inserted > 0) {
        m_shift = Shift{change.first, 0, change.inserted};
        beginInsertRows(QModelIndex(), change.first, change.first + change.inserted - 1);
        m_rows += change.inserted;
        m_shift.reset();
        endInsertRows();
    }
    m_shift.reset();
    m_syncing = false;
    // The values of every row may have been read again, and the record
    // selector may mark another row (rows inserted or removed are painted
    // anew by the view).
    if (m_rows > 0)
        emit dataChanged(index(0, 0), index(m_rows - 1, columnCount() - 1));
    currentChanged(marked);
}

void GridModel::recordChanged(int position)
{
    if (position < 0 || position >= rowCount())
        return;
    emit dataChanged(index(position, 0), index(position, columnCount() - 1));
}

void GridModel::currentChanged(int position)
{
    const int before = m_marked;
    m_marked = position;
    if (before != position) {
        if (before >= 0 && before < rowCount())
            emit headerDataChanged(Qt::Vertical, before, before);
        if (position >= 0 && position < rowCount())
            emit headerDataChanged(Qt::Vertical, position, position);
    }
    showCurrentInView();
}

void GridModel::viewRowChanged(int row)
{
    if (m_syncing || !m_source || row < 0 || row == m_source->position())
        return;
    m_syncing = true;
    m_source->setPosition(row);
    if (m_marked != m_source->position())
        currentChanged(m_source->position());
    m_syncing = false;
}

void GridModel::showCurrentInView()
{
    if (!m_view || m_syncing)
        return;
    QItemSelectionModel *selection = m_view->selectionModel();
    if (!selection)
        return;
    const int row = m_marked;
    m_syncing = true;
    if (row >= 0 && row < rowCount()) {
        const int column = qMax(0, selection->currentIndex().column());
        const QModelIndex target = index(row, column);
        // The row is in view already when the view is as this left it for
        // that row: not scrolled, not resized, the row still current.
        if (selection->currentIndex() != target || viewPlace() != m_shownAt) {
            if (selection->currentIndex() != target)
                selection->setCurrentIndex(target, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
            m_view->scrollTo(target);
            m_shownAt = viewPlace();
        }
    } else {
        selection->clear();
        m_shownAt = {};
    }
    m_syncing = false;
}

GridModel::ViewPlace GridModel::viewPlace() const
{
    return {m_marked, m_view->horizontalScrollBar()->value(), m_view->verticalScrollBar()->value(),
            m_view->viewport()->size()};
}
