// The values of a set's records, read a page at a time and kept in a small
// cache, and the reads of many consecutive records (DataSource::value and
// DataSource::readRecords).
#include "core/RecordPages.h"

#include "core/DataSourceImpl.h"
#include "core/SqliteBinding.h"
#include "core/TextFiles.h"

#include <QHash>

#include <sqlite3.h>

#include <algorithm>

// A hit stamps the page with the next clock value, which keeps it from eviction; index 130 lies in
// page 2 as its row 2.
const RecordPages::Row &RecordPages::row(int index)
{
    if (Page *page = find(index)) {
        page->used = ++m_clock;
        return page->rows.at(std::size_t(index % pageRows));
    }
    return load(index / pageRows).rows.at(std::size_t(index % pageRows));
}

// A linear scan of at most cachedPages pages.
RecordPages::Page *RecordPages::find(int index)
{
    for (Page &page : m_pages)
        if (page.number == index / pageRows)
            return &page;
    return nullptr;
}

// Unlike row, this lookup leaves the page's stamp and the cache as they are.
RecordPages::Row *RecordPages::cached(int index)
{
    Page *page = find(index);
    return page ? &page->rows.at(std::size_t(index % pageRows)) : nullptr;
}

void RecordPages::setValue(int index, int column, const QVariant &value)
{
    // A record whose page is not cached, a record that is gone, or a column past its values is
    // left alone; its next read comes from the file.
    if (Row *r = cached(index); r && !r->gone && column < r->values.size())
        r->values[column] = value;
}

void RecordPages::forget(int index)
{
    // Drops only the page that holds index, if it is cached.
    m_pages.erase(std::remove_if(m_pages.begin(), m_pages.end(),
                                 [index](const Page &page) { return page.number == index / pageRows; }),
                  m_pages.end());
}

RecordPages::Page &RecordPages::load(int number)
{
    const QString operation = m_source.readOperation();
    // One statement with pageRows placeholders serves every page and is kept across reads.
    if (!m_statement) {
        QString marks;
        for (int i = 0; i < pageRows; ++i)
            marks += i == 0 ? QStringLiteral("?") : QStringLiteral(", ?");
        m_statement = m_source.compiled(operation,
                                        QStringLiteral("SELECT rowid, %1 FROM %2 WHERE rowid IN (%3)")
                                            .arg(m_source.selectedColumns(), m_source.quotedTable(), marks),
                                        SQLITE_PREPARE_PERSISTENT);
    }
    // The read ends with the statement reset, whatever happens, so that no
    // lock on the file outlives it.
    const SqliteStatement::Use use(m_statement);
    sqlite3_stmt *statement = use.handle();
    const int first = number * pageRows;
    // The last page may be short: with 150 keys, page 2 starts at 128 and holds 22.
    const int count = std::min(pageRows, int(m_keys.size()) - first);
    // The IN query returns rows in any order, so each rowid is mapped back to its place in the
    // page.
    QHash<qint64, int> places;
    places.reserve(count);
    for (int i = 0; i < count; ++i) {
        const qint64 key = m_keys.at(std::size_t(first + i));
        places.insert(key, i);
        sqlite3_bind_int64(statement, i + 1, key);
    }
    // Every row starts gone; a key for which the query returns no row (no longer in the file)
    // stays gone, with no values.
    std::vector<Row> rows(std::size_t(count), Row{{}, true});
    const int width = int(m_source.columns.size());
    // One RepeatedText per column, carried from row to row of this page.
    std::vector<RepeatedText> above(static_cast<std::size_t>(width));
    int step;
    while ((step = sqlite3_step(statement)) == SQLITE_ROW) {
        const auto place = places.constFind(sqlite3_column_int64(statement, 0));
        // A rowid that is not among this page's keys is skipped.
        if (place == places.constEnd())
            continue;
        Row &r = rows.at(std::size_t(*place));
        r.gone = false;
        r.values.reserve(width);
        for (int c = 0; c < width; ++c)
            r.values.append(sqliteColumnValue(statement, c + 1, above[std::size_t(c)]));
    }
    // A failed step throws before the cache is touched, so no partial page is kept.
    if (step != SQLITE_DONE)
        m_source.failOn(operation, sqlite3_db_handle(statement));

    Page *page = nullptr;
    // The cache grows to cachedPages pages; after that, the page with the oldest stamp is
    // overwritten in place.
    if (int(m_pages.size()) < cachedPages) {
        page = &m_pages.emplace_back();
    } else {
        page = &*std::min_element(m_pages.begin(), m_pages.end(),
                                  [](const Page &a, const Page &b) { return a.used < b.used; });
    }
    page->number = number;
    page->used = ++m_clock;
    page->rows = std::move(rows);
    return *page;
}

// --- Reads of a data source's records ----------------------------------------

QVariant DataSource::value(int position, const QString &column) const
{
    return value(position, d->columnIndex(column));
}

QVariant DataSource::value(int position, int column) const
{
    // A negative index, like a column out of range, gives a null value.
    const int index = d->indexOfPosition(position);
    if (index < 0 || column < 0 || column >= d->columns.size())
        return {};
    const RecordPages::Row &row = d->pages.row(index);
    // A record gone from the file reads as null, the same as a column without a value.
    return row.gone ? QVariant() : row.values.at(column);
}

void DataSource::readRecords(const QList<int> &columns,
                             const std::function<void(const QVariantList &values)> &visit)
{
    readRecords(columns, 0, recordCount(), visit);
}

void DataSource::readRecords(const QList<int> &columns, int first, int count,
                             const std::function<void(const QVariantList &values)> &visit)
{
    // Columns are checked before anything else, so a bad column throws even when there is nothing
    // to read.
    const QString operation = d->readOperation();
    for (const int column : columns)
        if (column < 0 || column >= d->columns.size())
            d->fail(operation, QStringLiteral("la tabla %1 no tiene la columna %2").arg(d->table).arg(column));
    if (first < 0 || count <= 0)
        return;
    int index = d->indexOfPosition(first);
    if (index < 0)
        return;
    QVariantList values;
    values.reserve(columns.size());
    int left = count;
    // While nothing has changed since the refresh (so that places and
    // positions are the same) the set's own query gives its records again,
    // in order: one pass, with each key checked. Worth it for many records;
    // a few are read a page at a time, by their keys.
    if (left >= RecordPages::passRows && d->loaded && mark() == d->refreshed) {
        QStringList names;
        for (const int column : columns)
            names << d->quotedColumn(column);
        // LIMIT stops at the set's end: 600 records wanted from index 900 of 1000 keys reads 100.
        const qsizetype limit = std::min<qsizetype>(left, d->size() - index);
        // Without an order the keys were put in rowid order, so the pass orders by rowid to match
        // them.
        const SqliteStatement pass = d->compiled(
            operation, QStringLiteral("SELECT rowid, %1 FROM %2%3%4 LIMIT %5 OFFSET %6")
                           .arg(names.join(QStringLiteral(", ")), d->quotedTable(), d->whereClause(),
                                d->orderBy.isEmpty() ? QStringLiteral(" ORDER BY rowid")
                                                     : QStringLiteral(" ORDER BY ") + d->orderBy)
                           .arg(limit)
                           .arg(index));
        sqlite3_stmt *statement = pass.handle();
        d->bindParameters(operation, statement);
        std::vector<RepeatedText> above(static_cast<std::size_t>(columns.size()));
        // The pass ends at the first rowid that is not the key expected at index, or when no row
        // comes; the records left are then read below, a page at a time, from that index on.
        while (left > 0 && index < d->size() && sqlite3_step(statement) == SQLITE_ROW
               && sqlite3_column_int64(statement, 0) == d->keys.at(std::size_t(index))) {
            values.clear();
            for (int c = 0; c < columns.size(); ++c)
                values.append(sqliteColumnValue(statement, c + 1, above[std::size_t(c)]));
            visit(values);
            ++index;
            --left;
        }
    }
    // The rest a page at a time.
    for (; left > 0 && index < d->size(); ++index) {
        // Places deleted through the set are skipped and do not count toward count.
        if (d->isDeleted(index))
            continue;
        const RecordPages::Row &row = d->pages.row(index);
        // A record removed from the file since the keys were read is an error here, where value()
        // gives null instead.
        if (row.gone)
            throw RecordDeletedError(QStringLiteral("%1 en la base de datos %2: otro usuario borró un registro")
                                         .arg(operation, quotedPath(d->file)));
        values.clear();
        for (const int column : columns)
            values.append(row.values.at(column));
        visit(values);
        --left;
    }
}
