#pragma once
// The places of a table's columns among the columns of a data source's set,
// as a grid or a record keeps them: found when first asked for and again
// only when the set's columns are not those they were found in (another
// table, another file), never on every read of a record.
#include <QLatin1StringView>
#include <QList>
#include <QStringList>
#include <QVariantList>

#include <span>

class DataSource;

class ColumnPlaces
{
public:
    // names: the columns, in the order their places are given; they are
    // program constants that outlive this object.
    explicit ColumnPlaces(std::span<const QLatin1StringView> names);

    // The place of each column among the columns of source's set (letter
    // case aside). Throws DatabaseError naming the table and the column
    // when the set lacks one.
    const QList<int> &in(const DataSource &source);

    // The values of the columns in the current record of source, or in the
    // record being added or edited (DataSource::field).
    QVariantList read(const DataSource &source);
    // Sets the columns, in their order, to values in the record being added
    // or edited (DataSource::setField).
    void write(DataSource &source, const QVariantList &values);

private:
    std::span<const QLatin1StringView> m_names;
    QStringList m_columns;  // the set's columns the places were found in
    QList<int> m_places;
};
