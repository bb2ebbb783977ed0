// The data source: a set of records of one table of a register file, with a
// current record, moves, searches, an edit buffer and aggregates.
//
// The data source is made of parts, each in a file of its own:
//   RecordSource    the file, its shared connection, the table, its columns,
//                   the condition and the order, and the SQL made of them;
//   KeyOrder        putting keys in rowid order, comparing a set read again
//                   with what it showed;
//   RecordPages     the values of the records, read a page at a time and
//                   kept in a small cache; reads of many consecutive records;
//   RecordWrites    the edit buffer (addNew, edit, setField), update (an
//                   insert and an edit), deleteCurrent, updateEveryRecord,
//                   execute;
//   ChangeJournal   the writes through the set since it was read, marks,
//                   the set's identity, sumaclaves and the highest key;
//   SetKeys         reading the keys, whole or after the process's own
//                   writes (note 14);
//   SetPass         one pass over the set's records: the aggregates
//                   (aggregateRecords, and those read with the set) and the
//                   print that tells whether the records still stand;
//   RegisterTransaction  all or nothing on a file's connection.
// This file keeps the rest: reading the set (refresh), places and moves,
// and searches.
//
// What holds, and why:
//
//  1. A set holds keys, not records. refresh() reads the rowids of the
//     query's records in the set's order (Impl::keys) and nothing else; the
//     values of a record are read when first asked for, with the other
//     records of its page (64 consecutive places), and at most 32 pages are
//     kept (RecordPages). A set of a million records costs its keys (8 bytes
//     a record) and what is looked at.
//
//  2. The set changes only through it, until it is read again. A record
//     added through the set joins the end of the keys; one deleted through
//     it keeps its key, its place is listed in Impl::deleted, and every
//     count, move and position skips it. What another data source or
//     program writes shows only at the next refresh, except that a record
//     deleted elsewhere reads as deleted (RecordDeletedError; value() gives
//     nothing) once its page is read after the delete.
//
//  3. Keys are read again only by refresh() (called by the windows, by
//     addNew() and queryPlan() on a set never read, and after a refused
//     write, see 8). A refresh does not read them when the read would give
//     the same keys in the same order: the same query text and values as
//     the last read, no commit of another connection since (the file's
//     PRAGMA data_version is the one of that read), and every row this
//     connection changed since (sqlite3_total_changes64) an edit made
//     through this set, still in the file as written (see 5), that changed
//     no column the query names (a record added or deleted through the set
//     has its keys read again). The keys and the pages read are then kept;
//     the rest is as after a read: the journal starts again, the first
//     record is current, and setChanged() tells a set of the same records.
//
//  4. Values are read as the file holds them when they are first read, and
//     a page is read again after a refresh that read the keys. After a
//     write through the set its page holds what the file stored (the column
//     types applied); a page that a new record joins is read again.
//
//  5. The journal (ChangeJournal) holds the writes made through the set
//     since its last refresh: each record added, edited or deleted, with
//     its values before and after. A mark (mark()) is the set's identity,
//     the file's data version, the connection's count of rows changed and
//     the journal's position. changesSince(mark) answers with the writes
//     since the mark only when they are all that happened: the same set,
//     the same data version, as many rows changed on the connection as
//     writes journaled (another data source's write, an execute(), or
//     anything else on the connection shows as more), the journal still
//     keeping every write since the mark, and the file holding what each
//     record's last write left. Otherwise it answers nothing, and the caller
//     adds up the set afresh.
//
//  6. Past its limit (1,024 writes) the journal lets its oldest 512 go: a
//     mark taken before the oldest kept write is no longer answered; one
//     taken after the latest write always is (while nothing else wrote). updateEveryRecord() writes every
//     record without journaling them, and no mark is answered until the set
//     is read again. A refresh starts the journal again at position 0: a
//     mark taken before it is answered only when nothing was written
//     between (the count of rows changed tells).
//
//  7. A transaction's rollback undoes the file, not the sets: the keys
//     appended, the places deleted, the pages and the journal stay as they
//     were, and the connection's count of rows changed still counts the
//     undone rows. The journal then no longer matches the file: the file
//     holds the value before (or still has a deleted record, or lacks an
//     added one), so changesSince() answers nothing and refresh() reads the
//     keys again (3). A later write over the undone record is refused, as
//     in 8. The writer reads its sets again after a failure.
//
//  8. A write or delete of the current record goes through only while the
//     stored row still holds every value the set read of it (rowid = ? AND
//     each column IS ?); otherwise nothing is written, the set is read again
//     and StaleRecordError is thrown.
//
//  9. A record that this process adds takes a rowid above every rowid any
//     set of the process has held on that table (highestKey), in the same
//     statement as the write. SQLite hands the next record max(rowid) + 1,
//     the rowid of a last record just deleted; every data source of the
//     process on a file shares one connection, so a set could otherwise
//     read a record added through another data source under the key of one
//     deleted, as its own. The highest key is therefore kept for the
//     process, by connection and table, raised by every read of keys and
//     every add. Another program's add may still take the rowid of a record
//     that it deleted: a set that holds that key reads the new record in its
//     place until it is read again.
//
// 10. A set's identity (setIdentity) is a hash of its key query with the
//     values bound, the number of its keys and the sum of their spreads
//     (spreadRowid): two reads of one query that give the same records give
//     the same identity whatever their order; another query or other
//     records, another identity. Marks carry it, so that a mark is not
//     answered for another set, and a report tells by it that its rows are
//     still the set it counted.
//
// 11. sumaclaves(rowid) is the SQL aggregate of the same spreads. The set
//     keeps the sum of the spreads of its visible keys (raised by an add,
//     lowered by a delete through it); aggregateRecords() computes count(*)
//     and sumaclaves(rowid) in the same pass as the caller's aggregates, and
//     gives them only when both equal the set's: the records the query
//     gives now are the set's records, so the aggregates are the set's.
//
// 12. readRecords() reads in one pass of the set's query only while mark()
//     equals the mark of the last read: then the query gives the set's
//     keys in the set's order, and each key is checked as it comes.
//
// 13. A set may have aggregates read with it (setReadAggregates). A
//     refresh that must look at the file again (3 does not hold) first
//     makes one pass over the query's records, in the read transaction of
//     the keys: their number, huellaclaves(rowid, the order's column) and
//     those aggregates. When the last pass was made as the set was read,
//     nothing was written through the set since, and the number and print
//     are the same, the query gives the same records in the same order
//     (the order is a function of each record's rowid and that column):
//     the keys are kept and only the pages dropped. Otherwise the keys are
//     read as always. aggregateRecords() of those expressions answers with
//     the pass's values while mark() is the mark of that read.
//
// 14. Every row a data source writes is logged for its connection
//     (ConnectionWrites). When 3 does not hold but no other connection
//     committed since the set was read, the log holds every row the
//     connection changed since (as many as sqlite3_total_changes64 counts)
//     and they are few (64), the keys are not read: the set's keys less
//     the rows written, and each row written that the query gives now put
//     at its place (by rowid, or by a binary search with the collation
//     espanol and the rowid over the values of the keys it meets). That is
//     the order a whole read gives. A value of the order's column that is
//     no text, or any other doubt, and the keys are read whole.
#include "core/DataSource.h"

#include "core/DataSourceImpl.h"
#include "core/KeyOrder.h"
#include "core/RegisterDatabase.h"
#include "core/SpanishOrder.h"
#include "core/SqliteBinding.h"

#include <QScopeGuard>

#include <sqlite3.h>

#include <algorithm>

namespace {

// Whether two lists of values bind alike: the same types and the same values.
bool sameValues(const QVariantList &a, const QVariantList &b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i)
        if (!bindsAlike(a.at(i), b.at(i)))
            return false;
    return true;
}

} // namespace

void DataSource::setBusyTimeout(int milliseconds)
{
    setRegisterBusyTimeout(milliseconds);
}

DataSource::DataSource(QObject *parent)
    : QObject(parent), d(new Impl)
{
}

DataSource::~DataSource()
{
    d->closeConnection();
    delete d;
}

void DataSource::bind(const QString &databaseFile)
{
    d->closeConnection();
    d->file = databaseFile;
    d->loaded = false;
}

QString DataSource::databaseFile() const
{
    return d->file;
}

void DataSource::setRecordSource(const QString &table)
{
    setRecordSource(table, QString(), {}, QString());
}

void DataSource::setRecordSource(const QString &table, const QString &where, const QVariantList &parameters,
                                 const QString &orderBy)
{
    if (table.compare(d->table, Qt::CaseInsensitive) != 0) {
        d->table = table;
        d->columnsKnown = false;
    }
    d->where = where;
    d->parameters = parameters;
    if (orderBy != d->orderBy) {
        d->orderBy = orderBy;
        d->spanishColumn = orderBy.isEmpty() ? QString() : Impl::spanishOrderColumn(orderBy);
    }
}

QString DataSource::table() const
{
    return d->table;
}

QString DataSource::connectionName() const
{
    return d->connection;
}

RegisterTransaction::RegisterTransaction(const DataSource &source)
    : RegisterTransaction(source.databaseFile(), source.connectionName())
{
}

void DataSource::refresh()
{
    const QString operation = d->readOperation();
    d->pending = Impl::Pending::None;
    // The records read before are comparable with the new ones while the
    // set stays on the same table of the same file.
    const bool comparable = d->loaded && d->columnsKnown && !d->connection.isEmpty();
    d->openConnection(operation);
    if (!d->columnsKnown) {
        d->lookUpColumns(operation);
        d->forgetStatements();
    }

    // Only the keys are read, straight through SQLite's own interface: a
    // list is read again after every imported line.
    const QByteArray text = d->keySql().toUtf8();
    if (!d->setStatement || d->setSql != text) {
        d->setStatement = d->compiled(operation, QString::fromUtf8(text), SQLITE_PREPARE_PERSISTENT);
        d->setSql = text;
    }
    const SqliteStatement::Use use(d->setStatement);
    sqlite3_stmt *statement = use.handle();
    d->bindParameters(operation, statement);

    // The file's version and the keys in one read transaction: the keys are
    // those of that version.
    const qint64 version = d->heldDataVersion(operation);
    const auto releaseVersion = qScopeGuard([this] { d->endHeldVersion(); });
    const bool sameQuery = comparable && text == d->readSql && sameValues(d->parameters, d->readParameters);
    if (sameQuery && d->stillHoldsItsRecords(version)) {
        d->lastChange = {false, recordCount(), 0, 0};
        // The last pass still tells the set's aggregates only while nothing
        // at all happened since.
        if (d->lastPass && d->passAt != d->markAt(version))
            d->lastPass.reset();
        setRead(version);
        return;
    }
    // The aggregates read with the set come from one pass over its records,
    // which also tells whether they are still the set's records in the
    // set's order (another connection may have written elsewhere in the
    // file): the keys are then kept, and only the values read again.
    // Only this process's own writes since (a list read again after every
    // imported line) leave the keys to be read: no pass then.
    std::optional<Impl::Pass> pass;
    if (!sameQuery || version != d->refreshed.version)
        pass = d->passOverRecords(operation);
    if (pass && sameQuery && d->passFindsTheSet(*pass)) {
        d->endHeldVersion();
        d->pages.clear();
        d->lastChange = {false, recordCount(), 0, 0};
        d->lastPass = std::move(pass);
        setRead(version);
        return;
    }

    // Only this process's own writes since, and few of them: the keys
    // follow them. Otherwise they are read.
    std::optional<KeyList> followed;
    if (sameQuery && version == d->refreshed.version)
        followed = d->keysAfterOwnWrites(operation);
    KeyList keys = followed ? std::move(*followed) : d->readKeys(operation, statement);
    d->endHeldVersion();
    quint64 sum = 0;
    qint64 highest = 0;
    for (const qint64 key : keys) {
        sum += spreadRowid(key);
        highest = std::max(highest, key);
    }
    if (d->orderBy.isEmpty() && !followed)
        putInOrder(keys);
    qint64 &processHighest = highestKey(d->connection, d->table);
    processHighest = std::max(processHighest, highest);

    d->lastChange = comparable ? compareSets(d->keys, d->deleted, keys) : SetChange();
    d->keys = std::move(keys);
    d->keySum = sum;
    d->deleted.clear();
    d->pages.clear();
    d->lastPass = std::move(pass);
    setRead(version);
}

void DataSource::setRead(qint64 version)
{
    d->readSql = d->setSql;
    d->readParameters = d->parameters;
    d->identity = setIdentity(d->readSql, d->parameters, d->keySum, qsizetype(d->keys.size()));
    d->journal.restart();
    d->loaded = true;
    d->refreshed = d->markAt(version);
    d->passAt = d->refreshed;
    d->writesAt = ConnectionWrites::of(d->connection).position();
    d->current = d->keys.empty() ? -1 : 0;
    d->bof = d->eof = d->keys.empty();
    emit setChanged();
    emit currentChanged(position());
}

DataSource::SetChange DataSource::lastSetChange() const
{
    return d->lastChange;
}

bool DataSource::isOpen() const
{
    return d->loaded;
}

int DataSource::recordCount() const
{
    return d->size() - int(d->deleted.size());
}

bool DataSource::bof() const
{
    return d->bof;
}

bool DataSource::eof() const
{
    return d->eof;
}

bool DataSource::hasCurrent() const
{
    return d->validCurrent();
}

void DataSource::moveFirst()
{
    d->pending = Impl::Pending::None;
    const int index = d->indexOfPosition(0);
    d->current = index;
    d->bof = d->eof = index < 0;
    emit currentChanged(position());
}

void DataSource::moveNext()
{
    d->pending = Impl::Pending::None;
    int index = d->current + 1;
    while (index < d->size() && d->isDeleted(index))
        ++index;
    d->current = qMin(index, d->size());
    d->eof = d->current >= d->size();
    if (!d->eof)
        d->bof = false;
    emit currentChanged(position());
}

void DataSource::movePrevious()
{
    d->pending = Impl::Pending::None;
    int index = qMin(d->current, d->size()) - 1;
    while (index >= 0 && d->isDeleted(index))
        --index;
    d->current = qMax(index, -1);
    d->bof = d->current < 0;
    if (!d->bof)
        d->eof = false;
    emit currentChanged(position());
}

void DataSource::moveLast()
{
    const int count = recordCount();
    if (count == 0)
        return moveFirst();
    setPosition(count - 1);
}

int DataSource::position() const
{
    return d->visiblePosition(d->current);
}

void DataSource::setPosition(int position)
{
    const int index = d->indexOfPosition(position);
    if (index < 0)
        return;
    d->pending = Impl::Pending::None;
    d->current = index;
    d->bof = d->eof = false;
    emit currentChanged(position);
}

bool DataSource::findFirst(const QString &column, const QVariant &value)
{
    const auto operation = [this] { return QStringLiteral("No se pudo buscar en la tabla %1").arg(d->table); };
    const int col = d->requireColumn(column, operation);
    d->noMatch = true;
    if (value.isNull() || d->keys.empty())
        return false;  // nothing equals a missing value

    // The file's records whose column equals the value, as SQLite compares
    // them; the first of them in the set's order is the match.
    const SqliteStatement search = d->compiled(
        operation(), QStringLiteral("SELECT rowid FROM %1 WHERE %2 = ?").arg(d->quotedTable(), d->quotedColumn(col)));
    sqlite3_stmt *statement = search.handle();
    d->bind(operation(), statement, 1, value);
    std::vector<qint64> matches;
    int step;
    while ((step = sqlite3_step(statement)) == SQLITE_ROW)
        matches.push_back(sqlite3_column_int64(statement, 0));
    if (step != SQLITE_DONE)
        d->failOn(operation(), sqlite3_db_handle(statement));
    if (matches.empty())
        return false;
    std::sort(matches.begin(), matches.end());
    for (int i = 0; i < d->size(); ++i) {
        if (!std::binary_search(matches.begin(), matches.end(), d->keys.at(std::size_t(i))) || d->isDeleted(i))
            continue;
        d->pending = Impl::Pending::None;
        d->current = i;
        d->bof = d->eof = false;
        d->noMatch = false;
        emit currentChanged(position());
        return true;
    }
    return false;
}

bool DataSource::noMatch() const
{
    return d->noMatch;
}

// --- Columns and aggregates --------------------------------------------------

QStringList DataSource::columns() const
{
    return d->columns;
}

int DataSource::columnIndex(const QString &column) const
{
    return d->columnIndex(column);
}

QStringList DataSource::queryPlan()
{
    const QString operation = d->readOperation();
    if (!d->loaded)
        refresh();
    const SqliteStatement plan = d->compiled(operation, QStringLiteral("EXPLAIN QUERY PLAN ") + d->keySql());
    d->bindParameters(operation, plan.handle());
    QStringList steps;
    while (sqlite3_step(plan.handle()) == SQLITE_ROW)
        steps << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(plan.handle(), 3)));
    return steps;
}
