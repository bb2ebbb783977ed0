// Reading a data source's keys: the whole query in the set's order, or,
// after only this process's own few writes, the set's keys put right row by
// row (note 14 of DataSource.cpp).
#include "core/ChangeJournal.h"
#include "core/DataSourceImpl.h"
#include "core/RegisterDatabase.h"
#include "core/SpanishOrder.h"

#include <QScopeGuard>

#include <sqlite3.h>

#include <algorithm>

KeyList DataSource::Impl::readKeys(const QString &operation, sqlite3_stmt *statement)
{
    KeyList keys;
    int step;
    if (orderBy.isEmpty()) {
        // Every key of the table in one pass over its smallest index. Those
        // pages go through a small cache: the connection's own would first
        // have to take fresh memory for each of them, which costs more than
        // reading them again from the system's file cache. A set with a
        // condition (the companies' name filter, read again at every letter
        // typed) reads the table's own pages, and keeps them in the cache.
        // Not in a write transaction, whose changed pages the cache holds.
        const bool throughSmallCache = where.isEmpty() && sqlite3_get_autocommit(db) != 0;
        if (throughSmallCache)
            setCacheSize(scanCachePages);
        const auto wholeCache = qScopeGuard([this, throughSmallCache] {
            if (throughSmallCache)
                setCacheSize(registerCacheSize);
        });
        const KeysInto into(keys);
        if ((step = sqlite3_step(statement)) == SQLITE_ROW)
            step = sqlite3_step(statement);
    } else if (!spanishColumn.isEmpty()) {
        step = readKeysInSpanishOrder(statement, keys);
    } else {
        while ((step = sqlite3_step(statement)) == SQLITE_ROW)
            keys.push_back(sqlite3_column_int64(statement, 0));
    }
    if (step != SQLITE_DONE)
        failOn(operation, sqlite3_db_handle(statement));
    return keys;
}

namespace {

// More rows written than this, and the keys are read whole.
constexpr qsizetype followedWrites = 64;

// A text column's value of a row, as SQLite holds it; false for a value that
// is no text (the keys are then read whole).
bool textOf(sqlite3_stmt *statement, QByteArray &text)
{
    if (sqlite3_column_type(statement, 0) != SQLITE_TEXT)
        return false;
    text = QByteArray(reinterpret_cast<const char *>(sqlite3_column_text(statement, 0)),
                      sqlite3_column_bytes(statement, 0));
    return true;
}

} // namespace

std::optional<KeyList> DataSource::Impl::keysAfterOwnWrites(const QString &operation)
{
    if (!orderBy.isEmpty() && spanishColumn.isEmpty())
        return std::nullopt;
    // Every row the connection changed since the read is a write of this
    // process's data sources that the log still holds.
    const std::optional<QVector<ConnectionWrites::Write>> writes = ConnectionWrites::of(connection).from(writesAt);
    if (!writes || writes->size() != sqlite3_total_changes64(db) - refreshed.changes)
        return std::nullopt;
    std::vector<qint64> written;
    for (const ConnectionWrites::Write &write : *writes)
        if (write.table.compare(table, Qt::CaseInsensitive) == 0)
            written.push_back(write.rowid);
    std::sort(written.begin(), written.end());
    written.erase(std::unique(written.begin(), written.end()), written.end());
    if (qsizetype(written.size()) > followedWrites)
        return std::nullopt;

    // The set's records less those written (and those deleted through it).
    KeyList keys;
    for (std::size_t i = 0; i < this->keys.size(); ++i)
        if (!isDeleted(int(i)) && !std::binary_search(written.begin(), written.end(), this->keys.at(i)))
            keys.push_back(this->keys.at(i));

    // Each row written that the query gives now goes to its place in the
    // order: by rowid, or by the column (the collation espanol) and rowid.
    const QString column = spanishColumn.isEmpty() ? QStringLiteral("NULL") : quotedName(spanishColumn);
    const SqliteStatement member = compiled(
        operation, QStringLiteral("SELECT %1 FROM %2 WHERE (%3) AND rowid = ?")
                       .arg(column, quotedTable(), where.isEmpty() ? QStringLiteral("1") : where));
    const SqliteStatement valueOf =
        compiled(operation, QStringLiteral("SELECT %1 FROM %2 WHERE rowid = ?").arg(column, quotedTable()));
    bindParameters(operation, member.handle());
    const int rowidPlace = sqlite3_bind_parameter_count(member.handle());
    for (const qint64 rowid : written) {
        sqlite3_reset(member.handle());
        sqlite3_bind_int64(member.handle(), rowidPlace, rowid);
        const int step = sqlite3_step(member.handle());
        if (step == SQLITE_DONE)
            continue;  // no longer one of the query's records
        if (step != SQLITE_ROW)
            failOn(operation, db);
        if (spanishColumn.isEmpty()) {
            std::size_t low = 0, high = keys.size();
            while (low < high) {
                const std::size_t middle = (low + high) / 2;
                (keys[middle] < rowid ? low = middle + 1 : high = middle);
            }
            keys.insert(low, rowid);
            continue;
        }
        QByteArray text;
        if (!textOf(member.handle(), text))
            return std::nullopt;
        // The first key that sorts after (text, rowid).
        std::size_t low = 0, high = keys.size();
        while (low < high) {
            const std::size_t middle = (low + high) / 2;
            sqlite3_reset(valueOf.handle());
            sqlite3_bind_int64(valueOf.handle(), 1, keys.at(middle));
            QByteArray other;
            if (sqlite3_step(valueOf.handle()) != SQLITE_ROW || !textOf(valueOf.handle(), other))
                return std::nullopt;
            const int order = compareSpanish(other.constData(), int(other.size()), text.constData(), int(text.size()));
            if (order < 0 || (order == 0 && keys.at(middle) < rowid))
                low = middle + 1;
            else
                high = middle;
        }
        keys.insert(low, rowid);
    }
    return keys;
}
