// The change journal of a data source: the writes through a set since it was
// read, the marks that ask for them, and what tells sets apart.
#include "core/ChangeJournal.h"

#include "core/DataSourceImpl.h"
#include "core/SqliteBinding.h"

#include <QHash>
#include <QSet>

#include <sqlite3.h>

// Nothing is kept while the journal is broken. When full, the oldest half is dropped and m_base
// grows by the same count, so positions stay counted from the journal's start: were the limit 100,
// the 101st write drops 50 entries and position 60 then lies at index 10.
void ChangeJournal::remember(qint64 rowid, const QVector<QVariant> &before, const QVector<QVariant> &after)
{
    if (m_broken)
        return;
    if (m_changes.size() >= limit) {
        const int dropped = limit / 2;
        m_changes.remove(0, dropped);
        m_base += dropped;
    }
    m_changes.append({rowid, before, after});
}

// Empties the journal and blocks recording until restart, so from() gives nothing for any earlier
// mark.
void ChangeJournal::breakOff()
{
    m_changes.clear();
    m_base = 0;
    m_broken = true;
}

// Unlike breakOff, recording resumes, with positions counted again from zero.
void ChangeJournal::restart()
{
    m_changes.clear();
    m_base = 0;
    m_broken = false;
}

// The writes from an absolute position on; none when broken, when that position was already
// dropped, or when it is later than the current one.
std::optional<QVector<RecordChange>> ChangeJournal::from(qint64 position) const
{
    if (m_broken || position < m_base || position > this->position())
        return std::nullopt;
    return m_changes.mid(qsizetype(position - m_base));
}

// Mixes a rowid's bits so that sums of nearby rowids spread over all 64 bits; the unsigned
// arithmetic wraps by definition.
quint64 spreadRowid(qint64 rowid)
{
    quint64 z = quint64(rowid) + 0x9e3779b97f4a7c15ULL;
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
}

// SQLite aggregate step: the memory is zeroed on its first call, and the sum wraps modulo 2^64, so
// row order never changes the result.
void keySumStep(sqlite3_context *context, int, sqlite3_value **arguments)
{
    auto *sum = static_cast<quint64 *>(sqlite3_aggregate_context(context, sizeof(quint64)));
    if (!sum)
        return sqlite3_result_error_nomem(context);
    *sum += spreadRowid(sqlite3_value_int64(arguments[0]));
}

// A size of 0 allocates nothing, so a set with no rows gives a null pointer and the result 0.
void keySumFinal(sqlite3_context *context)
{
    const auto *sum = static_cast<quint64 *>(sqlite3_aggregate_context(context, 0));
    sqlite3_result_int64(context, sqlite3_int64(sum ? *sum : 0));
}

// Each parameter adds its type id and text after a 0x1f separator, so "1" as text and 1 as a
// number give different texts; the key count is mixed in as well as the key sum.
quint64 setIdentity(const QByteArray &query, const QVariantList &parameters, quint64 keySum, qsizetype keyCount)
{
    QByteArray text = query;
    for (const QVariant &parameter : parameters)
        text += '\x1f' + QByteArray::number(parameter.typeId()) + ':' + parameter.toString().toUtf8();
    return spreadRowid(qint64(keySum ^ spreadRowid(qint64(keyCount)))) ^ qHash(text);
}

namespace {

// One table of writes per connection name, shared by every data source of the process.
QHash<QString, ConnectionWrites> &connectionWrites()
{
    static QHash<QString, ConnectionWrites> writes;
    return writes;
}

} // namespace

// The first request for a name creates its empty entry.
ConnectionWrites &ConnectionWrites::of(const QString &connection)
{
    return connectionWrites()[connection];
}

void ConnectionWrites::forget(const QString &connection)
{
    connectionWrites().remove(connection);
}

// The same halving as the change journal: at 4096 entries, 2048 are dropped and m_base grows by
// 2048 before the append, leaving 2049.
void ConnectionWrites::add(const QString &table, qint64 rowid)
{
    constexpr int limit = 4096;
    if (m_writes.size() >= limit) {
        m_writes.remove(0, limit / 2);
        m_base += limit / 2;
    }
    m_writes.append({table, rowid});
}

std::optional<QVector<ConnectionWrites::Write>> ConnectionWrites::from(qint64 position) const
{
    if (position < m_base || position > this->position())
        return std::nullopt;
    return m_writes.mid(qsizetype(position - m_base));
}

// A new pair starts at 0; the line feed keeps the connection name and the table name apart, and
// the table name's letter case is ignored.
qint64 &highestKey(const QString &connection, const QString &table)
{
    static QHash<QString, qint64> keys;
    return keys[connection + QLatin1Char('\n') + table.toLower()];
}

// --- A data source's marks ---------------------------------------------------

DataSource::Mark DataSource::Impl::markAt(qint64 version) const
{
    Mark mark;
    mark.set = identity;
    mark.journal = journal.position();
    mark.version = version;
    mark.changes = db ? sqlite3_total_changes64(db) : 0;
    return mark;
}

// The mark is stale when the connection made more changes than the journal holds: marked at
// journal 5 with 5 changes, now at journal 7 with 8 changes, one write bypassed the journal.
std::optional<QVector<DataSource::Change>> DataSource::Impl::writesSince(const Mark &since, qint64 version)
{
    const Mark now = markAt(version);
    if (!loaded || since.set != now.set || since.version != now.version
        || now.changes - since.changes != now.journal - since.journal)
        return std::nullopt;
    std::optional<QVector<Change>> changes = journal.from(since.journal);
    if (!changes)
        return std::nullopt;
    // The file still holds what each record's last write left (a write
    // undone with its transaction is no change).
    const QString operation = readOperation();
    QSet<qint64> checked;
    // From the newest write back, so only each record's last write is compared with the file: a
    // deleted record must be absent, and any other must hold exactly its written values.
    for (auto change = changes->crbegin(); change != changes->crend(); ++change) {
        if (checked.contains(change->rowid))
            continue;
        checked.insert(change->rowid);
        const std::optional<QVector<QVariant>> stored = storedValues(operation, change->rowid);
        if (change->after.isEmpty() ? stored.has_value() : (!stored || *stored != change->after))
            return std::nullopt;
    }
    return changes;
}

namespace {

// Whether an SQL text names a column: its name as a word of its own, letter
// case aside, quoted or not.
bool namesColumn(const QString &sql, const QString &column)
{
    const auto partOfName = [](QChar c) { return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('$'); };
    // A match counts only with no name character on either side, so "id" inside "rowid" is not
    // taken for the column id.
    for (qsizetype at = sql.indexOf(column, 0, Qt::CaseInsensitive); at >= 0;
         at = sql.indexOf(column, at + 1, Qt::CaseInsensitive)) {
        const qsizetype end = at + column.size();
        if ((at == 0 || !partOfName(sql.at(at - 1))) && (end == sql.size() || !partOfName(sql.at(end))))
            return true;
    }
    return false;
}

} // namespace

bool DataSource::Impl::stillHoldsItsRecords(qint64 version)
{
    const std::optional<QVector<Change>> writes = writesSince(refreshed, version);
    if (!writes)
        return false;
    // The line feed keeps the last word of the filter from running into the first word of the
    // ordering.
    const QString query = where + QLatin1Char('\n') + orderBy;
    for (const Change &write : *writes) {
        // A record added or deleted: which records the query gives, and in
        // what order, is the query's to tell.
        if (write.before.isEmpty() || write.after.isEmpty())
            return false;
        for (int c = 0; c < columns.size(); ++c) {
            if (!bindsAlike(write.before.at(c), write.after.at(c)) && namesColumn(query, columns.at(c)))
                return false;
        }
    }
    return true;
}

DataSource::Mark DataSource::mark() const
{
    // Without a connection, the data version is taken as 0.
    if (d->connection.isEmpty())
        return d->markAt(0);
    return d->markAt(d->dataVersion(d->readOperation()));
}

std::optional<QVector<DataSource::Change>> DataSource::changesSince(const Mark &since)
{
    return d->writesSince(since, d->connection.isEmpty() ? 0 : d->dataVersion(d->readOperation()));
}
