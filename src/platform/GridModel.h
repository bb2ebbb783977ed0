#pragma once
// A read-only table model that shows the records of a data source in given
// columns. It follows the data source: a reload or an added or deleted
// record gives the rows anew (a few records added or gone in a set read
// again are inserted or removed rows, the others repainted; any larger
// change resets the rows), an edited record repaints its row, and the record
// selector at the left of each row marks the current record. The view asks
// only for the rows it paints, and only those are read from the file.
//
// attach() puts the model on a table view and keeps the view's current row
// and the data source's current record the same in both directions.
#include "core/DataSource.h"

#include <QAbstractTableModel>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QSize>
#include <QString>

#include <optional>

class QTableView;

struct GridColumn
{
    QString heading;
    QString field;
};

class GridModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    GridModel(DataSource *source, const QList<GridColumn> &columns, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

    // Shows the model in view: read-only, whole rows selected one at a time,
    // Tab leaves the grid; the current row follows the data source and the
    // other way round. The record selector column (the vertical header)
    // keeps the width of a marked section at all times, also while no row
    // is marked or the grid is empty.
    void attach(QTableView *view);

    DataSource *dataSource() const { return m_source; }
    // The row that the record selector marks (the current record), or -1.
    int markedRow() const { return m_marked; }

    // Shows the data source's current record again, after moves that the
    // data source made with its signals blocked (a walk over the whole set
    // that the grid need not follow record by record).
    void showCurrent();

    // Shows the numbers of a column in the grid's named format "Standard".
    void setStandardFormat(int column);
    // "Standard": thousands separators and two decimals by the regional
    // settings, rounded half away from zero ("1234.5" -> "1,234.50" under a
    // "." locale, "1.234,50" under a "," one), a leading "-" when negative.
    // A value without value shows nothing; a text that is no number shows
    // as it is.
    static QString standardFormat(const QVariant &value);

private:
    // A read found the file damaged: the rows go and one box tells it.
    void damageFound();
    void setChanged();
    void recordChanged(int position);
    void currentChanged(int position);
    void viewRowChanged(int row);
    void showCurrentInView();
    // Where the view stands: the row shown as current, its scroll bars and
    // its size.
    struct ViewPlace
    {
        int row = -1;
        int horizontal = 0;
        int vertical = 0;
        QSize size;
        bool operator==(const ViewPlace &) const = default;
    };
    ViewPlace viewPlace() const;
    QList<int> sourceFields() const;
    int sourceRows() const;
    // The data source's position that a row of the view stands for; -1 for
    // a row being removed.
    int sourcePosition(int row) const;

    // While rows are removed and inserted, rows from first on stand for
    // other positions: those below first + gap for none, the others for the
    // row plus delta.
    struct Shift
    {
        int first = 0;
        int gap = 0;
        int delta = 0;
    };
    std::optional<Shift> m_shift;
    QPointer<DataSource> m_source;
    QList<GridColumn> m_columns;
    QList<int> m_fields;  // each column's place among the data source's columns
    QSet<int> m_standard;
    QPointer<QTableView> m_view;
    int m_rows = 0;  // the rows the view was told of
    ViewPlace m_shownAt;  // the view when it last showed the current row
    int m_marked = -1;
    bool m_syncing = false;
    bool m_damageShown = false;
};
