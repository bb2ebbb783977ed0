// Finds the places of a table's columns in a data source's set, again only
// when the set's columns change.
#include "core/ColumnPlaces.h"

#include "core/DataSource.h"

ColumnPlaces::ColumnPlaces(std::span<const QLatin1StringView> names) : m_names(names) {}

const QList<int> &ColumnPlaces::in(const DataSource &source)
{
    // A set read again on the same table shares its list of columns with
    // the last one: the comparison is then one of two pointers.
    const QStringList columns = source.columns();
    if (columns.isEmpty() || columns != m_columns) {
        QList<int> places;
        places.reserve(qsizetype(m_names.size()));
        for (const QLatin1StringView name : m_names) {
            const int place = source.columnIndex(name);
            if (place < 0)
                throw DatabaseError(QStringLiteral("La tabla %1 no tiene la columna %2.").arg(source.table(), name));
            places.append(place);
        }
        m_places = places;
        m_columns = columns;
    }
    return m_places;
}

QVariantList ColumnPlaces::read(const DataSource &source)
{
    const QList<int> &places = in(source);
    QVariantList values;
    values.reserve(places.size());
    for (const int place : places)
        values.append(source.field(place));
    return values;
}

void ColumnPlaces::write(DataSource &source, const QVariantList &values)
{
    const QList<int> &places = in(source);
    Q_ASSERT(values.size() == places.size());
    for (qsizetype i = 0; i < places.size(); ++i)
        source.setField(places.at(i), values.at(i));
}
