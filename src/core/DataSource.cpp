#include "core/DataSource.h"
#include "core/SqliteBinding.h"

#include "core/KeyList.h"
#include "core/RegisterDatabase.h"
#include "core/SpanishOrder.h"
#include "core/TextFiles.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QHash>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSet>

#include <sqlite3.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace {

// The last error of a connection, as Qt's driver reports it.
QSqlError sqliteError(sqlite3 *handle)
{
    return QSqlError(QString(), QString::fromUtf8(sqlite3_errmsg(handle)), QSqlError::StatementError,
                     QString::number(sqlite3_extended_errcode(handle)));
}

int bindParameter(sqlite3_stmt *statement, int index, const QVariant &value)
{
    return bindSqliteValue(statement, index, value);
}

// The last text read in a column, as bytes and as the value made of them.
struct RepeatedText
{
    std::string bytes;
    QVariant value;
};

// A column's value as Qt's SQLite driver gives it; a text that equals the
// column's last one is that value again.
QVariant columnValue(sqlite3_stmt *statement, int column, RepeatedText &above)
{
    switch (sqlite3_column_type(statement, column)) {
    case SQLITE_INTEGER:
        return qlonglong(sqlite3_column_int64(statement, column));
    case SQLITE_FLOAT:
        return sqlite3_column_double(statement, column);
    case SQLITE_BLOB:
        return QByteArray(static_cast<const char *>(sqlite3_column_blob(statement, column)),
                          sqlite3_column_bytes(statement, column));
    case SQLITE_NULL:
        return QVariant(QMetaType::fromType<QString>());
    default: {
        const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(statement, column));
        const auto size = std::size_t(sqlite3_column_bytes(statement, column));
        if (above.value.isValid() && above.bytes.size() == size && std::memcmp(above.bytes.data(), text, size) == 0)
            return above.value;
        above.bytes.assign(text, size);
        above.value = QString::fromUtf8(text, qsizetype(size));
        return above.value;
    }
    }
}

// Puts distinct rowids in ascending order. Rowids mostly fill a range with
// few gaps, so a mark per rowid of the range orders them in one pass; sparse
// ones are sorted.
void putInOrder(KeyList &keys)
{
    if (std::is_sorted(keys.begin(), keys.end()))
        return;
    const auto [low, high] = std::minmax_element(keys.begin(), keys.end());
    const quint64 range = quint64(*high) - quint64(*low);
    if (range / 8 > keys.size()) {
        std::sort(keys.begin(), keys.end());
        return;
    }
    const qint64 first = *low;
    std::vector<quint64> present(std::size_t(range / 64 + 1));
    for (const qint64 key : keys) {
        const quint64 place = quint64(key) - quint64(first);
        present[std::size_t(place / 64)] |= quint64(1) << (place % 64);
    }
    std::size_t next = 0;
    for (std::size_t word = 0; word < present.size(); ++word)
        for (quint64 bits = present[word]; bits != 0; bits &= bits - 1)
            keys[next++] = qint64(quint64(first) + word * 64 + quint64(std::countr_zero(bits)));
}

// The visible records of a set as it was (its keys less the places deleted
// through it, ascending) against the keys read anew: how many stay the same
// at the start and at the end, and what lies between on either side. Nothing
// is copied; a set read again unchanged costs one comparison a record.
DataSource::SetChange compareSets(const KeyList &before, const std::vector<int> &deleted, const KeyList &after)
{
    const qsizetype visible = qsizetype(before.size()) - qsizetype(deleted.size());
    const qsizetype now = qsizetype(after.size());
    qsizetype head = 0;
    for (std::size_t i = 0, gone = 0; head < visible && head < now; ++i, ++head) {
        for (; gone < deleted.size() && deleted[gone] == qsizetype(i); ++gone)
            ++i;
        if (before[i] != after[std::size_t(head)])
            break;
    }
    qsizetype tail = 0;
    const qsizetype room = std::min(visible, now) - head;
    for (qsizetype i = qsizetype(before.size()) - 1, gone = qsizetype(deleted.size()) - 1; tail < room; --i, ++tail) {
        for (; gone >= 0 && deleted[std::size_t(gone)] == i; --gone)
            --i;
        if (before[std::size_t(i)] != after[std::size_t(now - 1 - tail)])
            break;
    }
    return {false, int(head), int(visible - head - tail), int(now - head - tail)};
}

// How a set keeps values: pages of this many records, and this many pages.
constexpr int pageRows = 64;
constexpr int cachedPages = 32;
// From this many records on, a read of consecutive records of an unchanged
// set is one pass of the set's query rather than pages read by their keys.
constexpr int passRows = 8 * pageRows;
// The latest writes a set remembers (changesSince): when there are more, the
// oldest half is let go, so a caller that asks after every write is always
// answered, however many writes come before.
constexpr int journalLimit = 1024;

// The highest rowid that a set of this process has held, by connection and
// table: a record that this process adds takes a higher one, so that no set
// ever reads a new record under the key of one deleted meanwhile.
qint64 &highestKey(const QString &connection, const QString &table)
{
    static QHash<QString, qint64> keys;
    return keys[connection + QLatin1Char('\n') + table.toLower()];
}

} // namespace

// --- Transactions ------------------------------------------------------------

namespace {

sqlite3 *connectionHandle(const QString &connection)
{
    return registerConnectionHandle(QSqlDatabase::database(connection, false));
}

} // namespace

RegisterTransaction::RegisterTransaction(const DataSource &source)
    : m_file(source.databaseFile())
{
    const QString operation = QStringLiteral("No se pudo comenzar la operación");
    if (m_file.isEmpty())
        throw DatabaseError(QStringLiteral("%1: no se indicó la base de datos.").arg(operation));
    if (registerIsDamaged(m_file))
        throw DatabaseError(
            QStringLiteral("%1 en la base de datos %2: %3").arg(operation, quotedPath(m_file), damagedRegisterReason()));
    // The source's own connection when it has one: the file's path is not
    // resolved again for every operation.
    m_connection = source.connectionName();
    if (m_connection.isEmpty() || !retainRegisterConnection(m_connection))
        m_connection = acquireRegisterConnection(m_file);
    sqlite3 *handle = connectionHandle(m_connection);
    QString reason;
    if (!handle)
        reason = QStringLiteral("la conexión con la base de datos no está abierta");
    else if (!sqlite3_get_autocommit(handle))
        reason = QStringLiteral("hay otra operación en curso en ella");
    // IMMEDIATE: the write lock now, so that no other program writes
    // between what this operation reads and what it writes.
    else if (sqlite3_exec(handle, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK)
        reason = registerFailureReason(sqliteError(handle), m_file);
    if (!reason.isEmpty()) {
        releaseRegisterConnection(m_connection);
        throw DatabaseError(QStringLiteral("%1 en la base de datos %2: %3").arg(operation, quotedPath(m_file), reason));
    }
    m_open = true;
}

RegisterTransaction::~RegisterTransaction()
{
    rollback();
}

void RegisterTransaction::rollback()
{
    if (!m_open)
        return;
    m_open = false;
    // SQLite may have rolled back on its own already (a full disk, an I/O
    // error): then there is nothing left to undo.
    if (sqlite3 *handle = connectionHandle(m_connection); handle && !sqlite3_get_autocommit(handle))
        sqlite3_exec(handle, "ROLLBACK", nullptr, nullptr, nullptr);
    releaseRegisterConnection(m_connection);
}

void RegisterTransaction::commit()
{
    const QString operation = QStringLiteral("No se pudieron grabar los cambios");
    if (!m_open)
        throw DatabaseError(QStringLiteral("%1: la operación ya terminó.").arg(operation));
    sqlite3 *handle = connectionHandle(m_connection);
    QString reason;
    if (!handle)
        reason = QStringLiteral("la conexión con la base de datos no está abierta");
    else if (sqlite3_get_autocommit(handle))
        reason = QStringLiteral("la base de datos deshizo la operación");
    else if (sqlite3_exec(handle, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK)
        reason = registerFailureReason(sqliteError(handle), m_file);
    if (!reason.isEmpty()) {
        rollback();
        throw DatabaseError(QStringLiteral("%1 en la base de datos %2: %3").arg(operation, quotedPath(m_file), reason));
    }
    m_open = false;
    releaseRegisterConnection(m_connection);
}

// --- Data sources ------------------------------------------------------------

void DataSource::setBusyTimeout(int milliseconds)
{
    setRegisterBusyTimeout(milliseconds);
}

struct DataSource::Impl
{
    enum class Pending { None, Add, Edit };
    // The values of a record as read from the file; gone when the file no
    // longer held the record.
    struct Row
    {
        QVector<QVariant> values;
        bool gone = false;
    };
    struct Page
    {
        int number = -1;
        quint64 used = 0;
        std::vector<Row> rows;
    };

    QString file;
    QString connection;     // empty while no connection is open
    sqlite3 *db = nullptr;  // the connection's handle while it is held
    QString table;
    QString where;
    QVariantList parameters;
    QString orderBy;
    // The column of an order "column COLLATE espanol, rowid" (as the order
    // writes it), which refresh reads through SQLite's NOCASE and puts in
    // the Spanish order itself; empty for any other order.
    QString spanishColumn;

    QStringList columns;  // as the table names them
    bool columnsKnown = false;  // table and columns looked up on this connection

    // The set: the keys of its records in the set's order, the places of
    // those deleted through it (ascending) and the sum of the spread keys of
    // the others.
    KeyList keys;
    std::vector<int> deleted;
    quint64 keySum = 0;
    // The pages of values read, the least recently used first to go.
    std::vector<Page> pages;
    quint64 clock = 0;

    // Statements kept compiled: the set's keys while its text stays the same
    // (a list is read again after every imported line), a page of values,
    // and the file's data version.
    sqlite3_stmt *setStatement = nullptr;
    QByteArray setSql;
    sqlite3_stmt *pageStatement = nullptr;
    sqlite3_stmt *versionStatement = nullptr;
    // The reads and writes of one record, by their text.
    QHash<QString, sqlite3_stmt *> recordStatements;

    int current = -1;     // index into keys; -1 before the first, keys.size() after the last
    bool bof = true;
    bool eof = true;
    bool noMatch = true;
    bool loaded = false;
    // What the set holds since its refresh: its query and its records. A
    // refresh that reads the same records again keeps it.
    quint64 identity = 0;
    Mark refreshed;  // the file and the set when the set was read
    SetChange lastChange;

    // The latest writes made through the set since its refresh, after the
    // journalBase oldest ones, which it no longer keeps; journalBroken when a
    // write through the set was not remembered (every record at once).
    QVector<Change> journal;
    qint64 journalBase = 0;
    bool journalBroken = false;

    Pending pending = Pending::None;
    QVector<QVariant> pendingValues;
    QVector<QVariant> editedFrom;  // what the set read of the record being edited

    [[noreturn]] void fail(const QString &operation, const QString &reason) const
    {
        throw DatabaseError(QStringLiteral("%1 en la base de datos %2: %3").arg(operation, quotedPath(file), reason));
    }
    [[noreturn]] void fail(const QString &operation, const QSqlError &error) const
    {
        fail(operation, registerFailureReason(error, file));
    }
    QString readOperation() const { return QStringLiteral("No se pudo leer la tabla %1").arg(table); }
    QString writeOperation() const { return QStringLiteral("No se pudo escribir en la tabla %1").arg(table); }
    void requirePending() const
    {
        if (pending == Pending::None)
            fail(writeOperation(), QStringLiteral("no se está agregando ni modificando un registro"));
    }

    QSqlDatabase database() const { return QSqlDatabase::database(connection, false); }
    sqlite3 *handle(const QString &operation) const
    {
        if (!db)
            fail(operation, QStringLiteral("la conexión con la base de datos no está abierta"));
        return db;
    }

    void closeConnection()
    {
        if (connection.isEmpty())
            return;
        forgetStatements();
        columnsKnown = false;
        db = nullptr;
        releaseRegisterConnection(std::exchange(connection, QString()));
    }

    void forgetStatements()
    {
        for (sqlite3_stmt *statement : {setStatement, pageStatement, versionStatement})
            sqlite3_finalize(statement);
        for (sqlite3_stmt *statement : std::as_const(recordStatements))
            sqlite3_finalize(statement);
        setStatement = pageStatement = versionStatement = nullptr;
        recordStatements.clear();
        setSql.clear();
    }

    void openConnection(const QString &operation)
    {
        if (!connection.isEmpty())
            return;
        if (file.isEmpty())
            throw DatabaseError(QStringLiteral("%1: no se indicó la base de datos.").arg(operation));
        connection = acquireRegisterConnection(file);
        db = registerConnectionHandle(database());
    }

    // Statement prepared on the connection; a statement SQLite refuses stops
    // the operation with its cause.
    QSqlQuery prepared(const QString &operation, const QString &sql) const
    {
        QSqlQuery query(database());
        if (!query.prepare(sql))
            fail(operation, query.lastError());
        return query;
    }

    // A statement compiled on the connection, finalized by the caller.
    sqlite3_stmt *compiled(const QString &operation, const QString &sql, unsigned flags = 0) const
    {
        sqlite3 *h = handle(operation);
        const QByteArray text = sql.toUtf8();
        sqlite3_stmt *statement = nullptr;
        if (sqlite3_prepare_v3(h, text.constData(), int(text.size()), flags, &statement, nullptr) != SQLITE_OK)
            fail(operation, sqliteError(h));
        return statement;
    }

    void bindParameters(const QString &operation, sqlite3_stmt *statement) const
    {
        for (int i = 0; i < parameters.size(); ++i)
            if (bindParameter(statement, i + 1, parameters.at(i)) != SQLITE_OK)
                fail(operation, sqliteError(sqlite3_db_handle(statement)));
    }

    QString selectedColumns() const
    {
        QStringList names;
        for (int i = 0; i < columns.size(); ++i)
            names << quotedColumn(i);
        return names.join(QStringLiteral(", "));
    }
    QString whereClause() const { return where.isEmpty() ? QString() : QStringLiteral(" WHERE ") + where; }

    // The query of the set's keys, in the set's order when one is given.
    // Without one the set is in the table's own order, rowid order: SQLite
    // reads the keys from whichever covering index is smallest (a few bytes
    // a record, where the table holds whole records), all in one blob
    // (claves, see RegisterDatabase.h), and they are put in order once read.
    //
    // The Spanish order of a column (spanishColumn) is read as the rowids
    // and the column in the order of SQLite's NOCASE, then, rowid last:
    // straight from an index on the column with NOCASE when there is one,
    // with no sort and no call of the collation a record (see
    // readKeysInSpanishOrder).
    QString keySql() const
    {
        if (orderBy.isEmpty())
            return QStringLiteral("SELECT claves(rowid) FROM ") + quotedTable() + whereClause();
        if (!spanishColumn.isEmpty())
            return QStringLiteral("SELECT rowid, %1 FROM %2%3 ORDER BY %1 COLLATE NOCASE, rowid")
                .arg(spanishColumn, quotedTable(), whereClause());
        return QStringLiteral("SELECT rowid FROM ") + quotedTable() + whereClause() + QStringLiteral(" ORDER BY ")
               + orderBy;
    }

    // The column that an order sorts by the collation espanol, then by
    // rowid; empty when the order is any other.
    static QString spanishOrderColumn(const QString &orderBy)
    {
        static const QRegularExpression spanish(
            QStringLiteral("^\\s*(\"(?:[^\"]|\"\")+\"|[A-Za-z_][A-Za-z0-9_]*)\\s+COLLATE\\s+%1\\s*,\\s*rowid\\s*$")
                .arg(QLatin1StringView(spanishCollation)),
            QRegularExpression::CaseInsensitiveOption);
        const QRegularExpressionMatch match = spanish.match(orderBy);
        return match.hasMatch() ? match.captured(1) : QString();
    }

    // A statement on one record, compiled once and kept; it is reset (and
    // its values let go) when the returned guard goes.
    struct RecordStatement
    {
        sqlite3_stmt *statement;
        ~RecordStatement()
        {
            sqlite3_reset(statement);
            sqlite3_clear_bindings(statement);
        }
    };
    RecordStatement recordStatement(const QString &operation, const QString &sql)
    {
        sqlite3_stmt *&statement = recordStatements[sql];
        if (!statement)
            statement = compiled(operation, sql, SQLITE_PREPARE_PERSISTENT);
        return {statement};
    }
    void bind(const QString &operation, sqlite3_stmt *statement, int index, const QVariant &value) const
    {
        if (bindParameter(statement, index, value) != SQLITE_OK)
            fail(operation, sqliteError(sqlite3_db_handle(statement)));
    }
    // Runs a write; returns the rows it changed.
    // Nothing more is written to a file found damaged.
    void refuseWriteIfDamaged(const QString &operation) const
    {
        if (registerIsDamaged(file))
            fail(operation, damagedRegisterReason());
    }
    int write(const QString &operation, sqlite3_stmt *statement) const
    {
        if (sqlite3_step(statement) != SQLITE_DONE)
            fail(operation, sqliteError(sqlite3_db_handle(statement)));
        return sqlite3_changes(sqlite3_db_handle(statement));
    }

    // The stored values of a row, as the file now holds them; nothing when
    // the file holds no such row.
    std::optional<QVector<QVariant>> storedValues(const QString &operation, qint64 rowid)
    {
        const RecordStatement read = recordStatement(
            operation, QStringLiteral("SELECT %1 FROM %2 WHERE rowid = ?").arg(selectedColumns(), quotedTable()));
        sqlite3_bind_int64(read.statement, 1, rowid);
        const int step = sqlite3_step(read.statement);
        if (step == SQLITE_DONE)
            return std::nullopt;
        if (step != SQLITE_ROW)
            fail(operation, sqliteError(sqlite3_db_handle(read.statement)));
        QVector<QVariant> values;
        values.reserve(columns.size());
        RepeatedText none;
        for (int i = 0; i < columns.size(); ++i)
            values.append(columnValue(read.statement, i, none));
        return values;
    }

    // "rowid = ? AND every column IS its value as the set read it": a write
    // or delete goes through only while the stored row is still that one.
    QString sameRowCondition() const
    {
        QString condition = QStringLiteral("rowid = ?");
        for (int i = 0; i < columns.size(); ++i)
            condition += QStringLiteral(" AND ") + quotedColumn(i) + QStringLiteral(" IS ?");
        return condition;
    }
    // Binds the condition's values from place `first` on.
    void bindSameRow(const QString &operation, sqlite3_stmt *statement, int first, qint64 rowid,
                     const QVector<QVariant> &values) const
    {
        sqlite3_bind_int64(statement, first, rowid);
        for (int i = 0; i < values.size(); ++i)
            bind(operation, statement, first + 1 + i, values.at(i));
    }

    int columnIndex(const QString &column) const
    {
        for (int i = 0; i < columns.size(); ++i)
            if (columns.at(i).compare(column, Qt::CaseInsensitive) == 0)
                return i;
        return -1;
    }

    // The column's place; the operation's text is made only when it fails.
    template <typename Operation>
    int requireColumn(const QString &column, const Operation &operation) const
    {
        const int index = columnIndex(column);
        if (index < 0)
            fail(operation(), QStringLiteral("la tabla %1 no tiene la columna %2").arg(table, column));
        return index;
    }

    // --- Places in the set ---

    int size() const { return int(keys.size()); }
    bool isDeleted(int index) const { return std::binary_search(deleted.begin(), deleted.end(), index); }
    bool validCurrent() const { return current >= 0 && current < size() && !isDeleted(current); }

    int visiblePosition(int index) const
    {
        if (index < 0 || index >= size() || isDeleted(index))
            return -1;
        return index - int(std::lower_bound(deleted.begin(), deleted.end(), index) - deleted.begin());
    }

    int indexOfPosition(int position) const
    {
        if (position < 0)
            return -1;
        int index = position;
        for (const int gone : deleted) {
            if (gone > index)
                break;
            ++index;
        }
        return index < size() ? index : -1;
    }

    void markDeleted(int index)
    {
        deleted.insert(std::lower_bound(deleted.begin(), deleted.end(), index), index);
        keySum -= spreadRowid(keys.at(std::size_t(index)));
    }

    // --- Values ---

    // The values of the record at index, read with its page when it is not
    // in the cache. The reference holds until the next read.
    const Row &row(int index)
    {
        const int number = index / pageRows;
        for (Page &page : pages) {
            if (page.number == number) {
                page.used = ++clock;
                return page.rows.at(std::size_t(index % pageRows));
            }
        }
        return loadPage(number).rows.at(std::size_t(index % pageRows));
    }

    // A value of a record whose page is in the cache, as written through
    // the set; a record not in the cache is read from the file when needed.
    void setCachedValue(int index, int column, const QVariant &value)
    {
        for (Page &page : pages)
            if (page.number == index / pageRows) {
                Row &r = page.rows.at(std::size_t(index % pageRows));
                if (!r.gone && column < r.values.size())
                    r.values[column] = value;
                return;
            }
    }

    Page &loadPage(int number)
    {
        const QString operation = readOperation();
        if (!pageStatement) {
            QString marks;
            for (int i = 0; i < pageRows; ++i)
                marks += i == 0 ? QStringLiteral("?") : QStringLiteral(", ?");
            pageStatement = compiled(operation,
                                     QStringLiteral("SELECT rowid, %1 FROM %2 WHERE rowid IN (%3)")
                                         .arg(selectedColumns(), quotedTable(), marks),
                                     SQLITE_PREPARE_PERSISTENT);
        }
        sqlite3_stmt *statement = pageStatement;
        // The read ends with the statement reset, whatever happens, so that
        // no lock on the file outlives it.
        const auto reset = qScopeGuard([statement] {
            sqlite3_reset(statement);
            sqlite3_clear_bindings(statement);
        });
        const int first = number * pageRows;
        const int count = std::min(pageRows, size() - first);
        QHash<qint64, int> places;
        places.reserve(count);
        for (int i = 0; i < count; ++i) {
            const qint64 key = keys.at(std::size_t(first + i));
            places.insert(key, i);
            sqlite3_bind_int64(statement, i + 1, key);
        }
        std::vector<Row> rows(std::size_t(count), Row{{}, true});
        const int width = int(columns.size());
        std::vector<RepeatedText> above(static_cast<std::size_t>(width));
        int step;
        while ((step = sqlite3_step(statement)) == SQLITE_ROW) {
            const auto place = places.constFind(sqlite3_column_int64(statement, 0));
            if (place == places.constEnd())
                continue;
            Row &r = rows.at(std::size_t(*place));
            r.gone = false;
            r.values.reserve(width);
            for (int c = 0; c < width; ++c)
                r.values.append(columnValue(statement, c + 1, above[std::size_t(c)]));
        }
        if (step != SQLITE_DONE)
            fail(operation, sqliteError(sqlite3_db_handle(statement)));

        Page *page = nullptr;
        if (int(pages.size()) < cachedPages) {
            page = &pages.emplace_back();
        } else {
            page = &*std::min_element(pages.begin(), pages.end(),
                                      [](const Page &a, const Page &b) { return a.used < b.used; });
        }
        page->number = number;
        page->used = ++clock;
        page->rows = std::move(rows);
        return *page;
    }

    Page *cachedPage(int index)
    {
        for (Page &page : pages)
            if (page.number == index / pageRows)
                return &page;
        return nullptr;
    }
    void forgetPage(int index)
    {
        pages.erase(std::remove_if(pages.begin(), pages.end(),
                                   [index](const Page &page) { return page.number == index / pageRows; }),
                    pages.end());
    }

    // The values of the current record; a record deleted meanwhile by
    // another data source reads as deleted.
    const QVector<QVariant> &currentValues()
    {
        const Row &r = row(current);
        if (r.gone)
            throw RecordDeletedError(QStringLiteral("%1 en la base de datos %2: otro usuario borró este registro")
                                         .arg(readOperation(), quotedPath(file)));
        return r.values;
    }

    void remember(qint64 rowid, const QVector<QVariant> &before, const QVector<QVariant> &after)
    {
        if (journalBroken)
            return;
        if (journal.size() >= journalLimit) {
            const int dropped = journalLimit / 2;
            journal.remove(0, dropped);
            journalBase += dropped;
        }
        journal.append({rowid, before, after});
    }

    // The file's data version. The statement is left active, and with it
    // the read transaction it began, until the caller resets it
    // (versionStatement), so that what is read meanwhile is of that version.
    qint64 heldDataVersion(const QString &operation)
    {
        if (!versionStatement)
            versionStatement = compiled(operation, QStringLiteral("PRAGMA data_version"), SQLITE_PREPARE_PERSISTENT);
        if (sqlite3_step(versionStatement) != SQLITE_ROW) {
            sqlite3_reset(versionStatement);
            fail(operation, sqliteError(sqlite3_db_handle(versionStatement)));
        }
        return sqlite3_column_int64(versionStatement, 0);
    }
    qint64 dataVersion(const QString &operation)
    {
        const qint64 version = heldDataVersion(operation);
        sqlite3_reset(versionStatement);
        return version;
    }
    void setCacheSize(int size) const
    {
        sqlite3_exec(db, QByteArray("PRAGMA cache_size=" + QByteArray::number(size)).constData(), nullptr, nullptr,
                     nullptr);
    }

    // A mark of the set and the file at the given data version.
    Mark markAt(qint64 version) const
    {
        Mark mark;
        mark.set = identity;
        mark.journal = journalBroken ? -1 : journalBase + journal.size();
        mark.version = version;
        mark.changes = db ? sqlite3_total_changes64(db) : 0;
        return mark;
    }

    static QString quotedName(QString name)
    {
        return QLatin1Char('"') + name.replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"');
    }
    QString quotedTable() const { return quotedName(table); }
    QString quotedColumn(int i) const { return quotedName(columns.at(i)); }
};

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

void DataSource::refresh()
{
    const QString operation = d->readOperation();
    d->pending = Impl::Pending::None;
    // The records read before are comparable with the new ones while the
    // set stays on the same table of the same file.
    const bool comparable = d->loaded && d->columnsKnown && !d->connection.isEmpty();
    d->openConnection(operation);

    // The table and its columns as the file names them, whatever the case
    // the program uses; looked up once for each table on a connection.
    if (!d->columnsKnown) {
        QSqlQuery info = d->prepared(
            operation, QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' AND lower(name) = lower(?)"));
        info.addBindValue(d->table);
        if (!info.exec())
            d->fail(operation, info.lastError());
        if (!info.next())
            d->fail(operation, QStringLiteral("falta la tabla %1").arg(d->table));
        d->table = info.value(0).toString();
        const QSqlRecord record = d->database().record(d->table);
        d->columns.clear();
        for (int i = 0; i < record.count(); ++i)
            d->columns << record.fieldName(i);
        d->columnsKnown = true;
        d->forgetStatements();
    }

    // Only the keys are read, straight through SQLite's own interface: a
    // list is read again after every imported line.
    const QByteArray text = d->keySql().toUtf8();
    if (!d->setStatement || d->setSql != text) {
        sqlite3_finalize(d->setStatement);
        d->setStatement = d->compiled(operation, QString::fromUtf8(text), SQLITE_PREPARE_PERSISTENT);
        d->setSql = text;
    }
    sqlite3_stmt *statement = d->setStatement;
    const auto reset = qScopeGuard([statement] {
        sqlite3_reset(statement);
        sqlite3_clear_bindings(statement);
    });
    d->bindParameters(operation, statement);

    // The file's version and the keys in one read transaction: the keys are
    // those of that version.
    const qint64 version = d->heldDataVersion(operation);
    const auto releaseVersion = qScopeGuard([this] { sqlite3_reset(d->versionStatement); });
    KeyList keys;
    int step;
    if (d->orderBy.isEmpty()) {
        // Every key of the table in one pass over its smallest index. Those
        // pages go through a small cache: the connection's own would first
        // have to take fresh memory for each of them, which costs more than
        // reading them again from the system's file cache. A set with a
        // condition (the companies' name filter, read again at every letter
        // typed) reads the table's own pages, and keeps them in the cache.
        // Not in a write transaction, whose changed pages the cache holds.
        const bool throughSmallCache = d->where.isEmpty() && sqlite3_get_autocommit(d->db) != 0;
        if (throughSmallCache)
            d->setCacheSize(scanCachePages);
        const auto wholeCache = qScopeGuard([this, throughSmallCache] {
            if (throughSmallCache)
                d->setCacheSize(registerCacheSize);
        });
        const KeysInto into(keys);
        if ((step = sqlite3_step(statement)) == SQLITE_ROW)
            step = sqlite3_step(statement);
    } else if (!d->spanishColumn.isEmpty()) {
        step = readKeysInSpanishOrder(statement, keys);
    } else {
        while ((step = sqlite3_step(statement)) == SQLITE_ROW)
            keys.push_back(sqlite3_column_int64(statement, 0));
    }
    if (step != SQLITE_DONE)
        d->fail(operation, sqliteError(sqlite3_db_handle(statement)));
    sqlite3_reset(d->versionStatement);
    quint64 sum = 0;
    qint64 highest = 0;
    for (const qint64 key : keys) {
        sum += spreadRowid(key);
        highest = std::max(highest, key);
    }
    if (d->orderBy.isEmpty())
        putInOrder(keys);
    qint64 &processHighest = highestKey(d->connection, d->table);
    processHighest = std::max(processHighest, highest);

    d->lastChange = comparable ? compareSets(d->keys, d->deleted, keys) : SetChange();
    d->keys = std::move(keys);
    d->keySum = sum;
    QByteArray query = text;
    for (const QVariant &parameter : std::as_const(d->parameters))
        query += '\x1f' + QByteArray::number(parameter.typeId()) + ':' + parameter.toString().toUtf8();
    d->identity = spreadRowid(qint64(sum ^ spreadRowid(qint64(d->keys.size())))) ^ qHash(query);
    d->deleted.clear();
    d->pages.clear();
    d->journal.clear();
    d->journalBase = 0;
    d->journalBroken = false;
    d->loaded = true;
    d->refreshed = d->markAt(version);
    d->current = d->keys.empty() ? -1 : 0;
    d->bof = d->eof = d->keys.empty();
    emit setChanged();
    emit currentChanged(position());
}

DataSource::SetChange DataSource::lastSetChange() const
{
    return d->lastChange;
}

QString DataSource::connectionName() const
{
    return d->connection;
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
    sqlite3_stmt *statement = d->compiled(
        operation(), QStringLiteral("SELECT rowid FROM %1 WHERE %2 = ?").arg(d->quotedTable(), d->quotedColumn(col)));
    const auto finalize = qScopeGuard([statement] { sqlite3_finalize(statement); });
    if (bindParameter(statement, 1, value) != SQLITE_OK)
        d->fail(operation(), sqliteError(sqlite3_db_handle(statement)));
    std::vector<qint64> matches;
    int step;
    while ((step = sqlite3_step(statement)) == SQLITE_ROW)
        matches.push_back(sqlite3_column_int64(statement, 0));
    if (step != SQLITE_DONE)
        d->fail(operation(), sqliteError(sqlite3_db_handle(statement)));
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

void DataSource::addNew()
{
    if (!d->loaded)
        refresh();
    d->pending = Impl::Pending::Add;
    d->pendingValues = QVector<QVariant>(d->columns.size());
}

void DataSource::edit()
{
    const QString operation = QStringLiteral("No se pudo modificar la tabla %1").arg(d->table);
    if (!d->validCurrent())
        d->fail(operation, QStringLiteral("no hay registro actual"));
    if (d->row(d->current).gone)
        refreshAfterStaleRecord();
    d->editedFrom = d->row(d->current).values;
    d->pending = Impl::Pending::Edit;
    d->pendingValues = d->editedFrom;
}

void DataSource::setField(const QString &column, const QVariant &value)
{
    d->requirePending();
    setField(d->requireColumn(column, [this] { return d->writeOperation(); }), value);
}

void DataSource::setField(int column, const QVariant &value)
{
    d->requirePending();
    if (column < 0 || column >= d->columns.size())
        d->fail(d->writeOperation(), QStringLiteral("la tabla %1 no tiene la columna %2").arg(d->table).arg(column));
    // A text column receives the empty text, never "no value", from a text.
    const bool nullText = value.typeId() == QMetaType::QString && value.toString().isNull();
    d->pendingValues[column] = nullText ? QVariant(QStringLiteral("")) : value;
}

QVariant DataSource::field(const QString &column) const
{
    return field(d->requireColumn(column, [this] { return d->readOperation(); }));
}

QVariant DataSource::field(int column) const
{
    if (column < 0 || column >= d->columns.size())
        d->fail(d->readOperation(), QStringLiteral("la tabla %1 no tiene la columna %2").arg(d->table).arg(column));
    if (d->pending != Impl::Pending::None)
        return d->pendingValues.at(column);
    if (!d->validCurrent())
        d->fail(d->readOperation(), QStringLiteral("no hay registro actual"));
    return d->currentValues().at(column);
}

void DataSource::update()
{
    const QString operation = QStringLiteral("No se pudo grabar en la tabla %1").arg(d->table);
    if (d->pending == Impl::Pending::None)
        d->fail(operation, QStringLiteral("no se está agregando ni modificando un registro"));
    d->refuseWriteIfDamaged(operation);
    const Impl::Pending pending = d->pending;
    const QVector<QVariant> values = d->pendingValues;
    // A failed write abandons the pending add or edit.
    d->pending = Impl::Pending::None;

    QString sql;
    QList<int> written;  // the columns an edit writes
    qint64 &highest = highestKey(d->connection, d->table);
    if (pending == Impl::Pending::Add) {
        // The new record takes a rowid above every one that a set of this
        // process may hold, in the same statement as the write.
        QStringList marks;
        for (int i = 0; i < d->columns.size(); ++i)
            marks << QStringLiteral("?");
        sql = QStringLiteral("INSERT INTO %1 (rowid, %2) VALUES (max(coalesce((SELECT max(rowid) FROM %1), 0), ?) + 1, %3)")
                  .arg(d->quotedTable(), d->selectedColumns(), marks.join(QStringLiteral(", ")));
    } else {
        if (!d->validCurrent())
            d->fail(operation, QStringLiteral("no hay registro actual"));
        // Only the columns set to another value are written (the first one
        // when none is), so that an index whose columns keep their values
        // is left as it is.
        for (int i = 0; i < d->columns.size(); ++i) {
            const QVariant &before = d->editedFrom.at(i), &after = values.at(i);
            if (before.isNull() != after.isNull() || before.typeId() != after.typeId() || before != after)
                written.append(i);
        }
        if (written.isEmpty())
            written.append(0);
        QStringList sets;
        for (const int i : std::as_const(written))
            sets << d->quotedColumn(i) + QStringLiteral(" = ?");
        sql = QStringLiteral("UPDATE %1 SET %2 WHERE %3")
                  .arg(d->quotedTable(), sets.join(QStringLiteral(", ")), d->sameRowCondition());
    }
    qint64 rowid = 0;
    {
        const Impl::RecordStatement statement = d->recordStatement(operation, sql);
        int place = 1;
        if (pending == Impl::Pending::Add)
            sqlite3_bind_int64(statement.statement, place++, highest);
        if (pending == Impl::Pending::Add) {
            for (const QVariant &value : values)
                d->bind(operation, statement.statement, place++, value);
        } else {
            for (const int i : std::as_const(written))
                d->bind(operation, statement.statement, place++, values.at(i));
        }
        if (pending == Impl::Pending::Edit) {
            rowid = d->keys.at(std::size_t(d->current));
            d->bindSameRow(operation, statement.statement, place, rowid, d->editedFrom);
        }
        const int changed = d->write(operation, statement.statement);
        if (pending == Impl::Pending::Add)
            rowid = sqlite3_last_insert_rowid(sqlite3_db_handle(statement.statement));
        else if (changed != 1)
            rowid = 0;
    }
    if (rowid == 0)
        refreshAfterStaleRecord();
    highest = std::max(highest, rowid);

    // The set keeps what the file now holds (the column types applied).
    const std::optional<QVector<QVariant>> stored = d->storedValues(operation, rowid);
    if (!stored)
        d->fail(operation, QStringLiteral("el registro ya no existe"));
    if (pending == Impl::Pending::Add) {
        d->keys.push_back(rowid);
        d->keySum += spreadRowid(rowid);
        // The page that the new record joins is read again when it is next
        // needed.
        d->forgetPage(d->size() - 1);
        d->remember(rowid, {}, *stored);
        d->lastChange = {false, recordCount() - 1, 0, 1};
        emit setChanged();
    } else {
        if (Impl::Page *page = d->cachedPage(d->current))
            page->rows.at(std::size_t(d->current % pageRows)) = {*stored, false};
        d->remember(rowid, d->editedFrom, *stored);
        emit recordChanged(position());
    }
}

void DataSource::refreshAfterStaleRecord()
{
    refresh();
    throw StaleRecordError();
}

void DataSource::cancelUpdate()
{
    d->pending = Impl::Pending::None;
}

bool DataSource::editing() const
{
    return d->pending != Impl::Pending::None;
}

void DataSource::deleteCurrent()
{
    const QString operation = QStringLiteral("No se pudo borrar en la tabla %1").arg(d->table);
    d->pending = Impl::Pending::None;
    d->refuseWriteIfDamaged(operation);
    if (!d->validCurrent())
        d->fail(operation, QStringLiteral("no hay registro actual"));
    if (d->row(d->current).gone)
        refreshAfterStaleRecord();
    const qint64 rowid = d->keys.at(std::size_t(d->current));
    const QVector<QVariant> values = d->row(d->current).values;
    int changed = 0;
    {
        const Impl::RecordStatement statement = d->recordStatement(
            operation, QStringLiteral("DELETE FROM %1 WHERE %2").arg(d->quotedTable(), d->sameRowCondition()));
        d->bindSameRow(operation, statement.statement, 1, rowid, values);
        changed = d->write(operation, statement.statement);
    }
    if (changed != 1)
        refreshAfterStaleRecord();
    d->lastChange = {false, d->visiblePosition(d->current), 1, 0};
    d->markDeleted(d->current);
    d->remember(rowid, values, {});
    emit setChanged();
}

int DataSource::execute(const QString &statement, const QVariantList &parameters)
{
    const QString operation = QStringLiteral("No se pudo ejecutar la operación");
    d->refuseWriteIfDamaged(operation);
    d->openConnection(operation);
    QSqlQuery query = d->prepared(operation, statement);
    for (const QVariant &parameter : parameters)
        query.addBindValue(parameter);
    if (!query.exec())
        d->fail(operation, query.lastError());
    return query.numRowsAffected();
}

int DataSource::updateEveryRecord(const QString &column, const QVariant &value)
{
    const QString operation = QStringLiteral("No se pudo grabar en la tabla %1").arg(d->table);
    d->pending = Impl::Pending::None;
    d->refuseWriteIfDamaged(operation);
    if (!d->loaded || recordCount() == 0)
        return 0;
    const int col = d->requireColumn(column, [&operation] { return operation; });
    // A text column receives the empty text, never "no value", from a text.
    const bool nullText = value.typeId() == QMetaType::QString && value.toString().isNull();
    const QVariant newValue = nullText ? QVariant(QStringLiteral("")) : value;
    const QByteArray sql = QStringLiteral("UPDATE %1 SET %2 = ? WHERE %3 RETURNING %2")
                               .arg(d->quotedTable(), d->quotedColumn(col), d->sameRowCondition())
                               .toUtf8();

    // Every record of the set not deleted through it, as the set reads it
    // (its page read now when it is not in the cache); the set shows the new
    // values only once they are all in the file.
    QVector<QPair<int, QVariant>> written;
    written.reserve(recordCount());
    bool stale = false;
    {
        RegisterTransaction transaction(*this);
        sqlite3 *handle = registerConnectionHandle(d->database());
        if (!handle)
            d->fail(operation, QStringLiteral("la conexión con la base de datos no está abierta"));
        sqlite3_stmt *statement = nullptr;
        if (sqlite3_prepare_v2(handle, sql.constData(), int(sql.size()), &statement, nullptr) != SQLITE_OK)
            d->fail(operation, sqliteError(handle));
        const auto finalize = qScopeGuard([statement] { sqlite3_finalize(statement); });
        for (int i = 0; i < d->size() && !stale; ++i) {
            if (d->isDeleted(i))
                continue;
            const Impl::Row &row = d->row(i);
            if (row.gone) {
                stale = true;  // another program deleted it
                break;
            }
            int rc = bindParameter(statement, 1, newValue);
            if (rc == SQLITE_OK)
                rc = sqlite3_bind_int64(statement, 2, d->keys.at(std::size_t(i)));
            for (int c = 0; c < row.values.size() && rc == SQLITE_OK; ++c)
                rc = bindParameter(statement, c + 3, row.values.at(c));
            if (rc != SQLITE_OK)
                d->fail(operation, sqliteError(handle));
            rc = sqlite3_step(statement);
            if (rc == SQLITE_ROW) {
                RepeatedText none;
                written.append({i, columnValue(statement, 0, none)});
                rc = sqlite3_step(statement);
            } else if (rc == SQLITE_DONE) {
                stale = true;  // no row is still the one the set read
            }
            if (rc != SQLITE_DONE)
                d->fail(operation, sqliteError(handle));
            sqlite3_reset(statement);
        }
        if (!stale)
            transaction.commit();
    }
    if (stale)
        refreshAfterStaleRecord();

    // The records read so far show the values as the file stores them (the
    // others are read from the file when they are looked at); the totals of
    // the set are made afresh.
    for (const auto &[index, stored] : std::as_const(written))
        d->setCachedValue(index, col, stored);
    d->journal.clear();
    d->journalBase = 0;
    d->journalBroken = true;
    for (const auto &[index, stored] : std::as_const(written))
        emit recordChanged(d->visiblePosition(index));
    return int(written.size());
}

QStringList DataSource::columns() const
{
    return d->columns;
}

int DataSource::columnIndex(const QString &column) const
{
    return d->columnIndex(column);
}

QVariant DataSource::value(int position, const QString &column) const
{
    return value(position, d->columnIndex(column));
}

QVariant DataSource::value(int position, int column) const
{
    const int index = d->indexOfPosition(position);
    if (index < 0 || column < 0 || column >= d->columns.size())
        return {};
    const Impl::Row &row = d->row(index);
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
    if (left >= passRows && d->loaded && mark() == d->refreshed) {
        QStringList names;
        for (const int column : columns)
            names << d->quotedColumn(column);
        const qsizetype limit = std::min<qsizetype>(left, d->size() - index);
        sqlite3_stmt *statement = d->compiled(
            operation, QStringLiteral("SELECT rowid, %1 FROM %2%3%4 LIMIT %5 OFFSET %6")
                           .arg(names.join(QStringLiteral(", ")), d->quotedTable(), d->whereClause(),
                                d->orderBy.isEmpty() ? QStringLiteral(" ORDER BY rowid")
                                                     : QStringLiteral(" ORDER BY ") + d->orderBy)
                           .arg(limit)
                           .arg(index));
        const auto finalize = qScopeGuard([statement] { sqlite3_finalize(statement); });
        d->bindParameters(operation, statement);
        std::vector<RepeatedText> above(static_cast<std::size_t>(columns.size()));
        while (left > 0 && index < d->size() && sqlite3_step(statement) == SQLITE_ROW
               && sqlite3_column_int64(statement, 0) == d->keys.at(std::size_t(index))) {
            values.clear();
            for (int c = 0; c < columns.size(); ++c)
                values.append(columnValue(statement, c + 1, above[std::size_t(c)]));
            visit(values);
            ++index;
            --left;
        }
    }
    // The rest a page at a time.
    for (; left > 0 && index < d->size(); ++index) {
        if (d->isDeleted(index))
            continue;
        const Impl::Row &row = d->row(index);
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

std::optional<QVariantList> DataSource::aggregateRecords(const QStringList &expressions)
{
    const QString operation = d->readOperation();
    if (!d->loaded)
        return std::nullopt;

    // Without statistics SQLite reads a narrowed set through an index, one
    // look-up a record; when the set is a good part of the table, one pass
    // over the table costs less.
    bool wholeTable = d->where.isEmpty();
    if (!wholeTable) {
        sqlite3_stmt *highest = d->compiled(operation, QStringLiteral("SELECT max(rowid) FROM ") + d->quotedTable());
        const auto finalize = qScopeGuard([highest] { sqlite3_finalize(highest); });
        if (sqlite3_step(highest) == SQLITE_ROW)
            wholeTable = qint64(recordCount()) * 4 >= sqlite3_column_int64(highest, 0);
    }
    sqlite3_stmt *statement = d->compiled(
        operation, QStringLiteral("SELECT count(*), sumaclaves(rowid), %1 FROM %2%3%4")
                       .arg(expressions.join(QStringLiteral(", ")), d->quotedTable(),
                            wholeTable && !d->where.isEmpty() ? QStringLiteral(" NOT INDEXED") : QString(),
                            d->whereClause()));
    const auto finalize = qScopeGuard([statement] { sqlite3_finalize(statement); });
    d->bindParameters(operation, statement);
    if (sqlite3_step(statement) != SQLITE_ROW)
        d->fail(operation, sqliteError(sqlite3_db_handle(statement)));
    if (sqlite3_column_int64(statement, 0) != recordCount() || quint64(sqlite3_column_int64(statement, 1)) != d->keySum)
        return std::nullopt;
    QVariantList values;
    RepeatedText none;
    for (int i = 0; i < expressions.size(); ++i)
        values.append(columnValue(statement, i + 2, none));
    return values;
}

DataSource::Mark DataSource::mark() const
{
    if (d->connection.isEmpty())
        return d->markAt(0);
    return d->markAt(d->dataVersion(d->readOperation()));
}

std::optional<QVector<DataSource::Change>> DataSource::changesSince(const Mark &since)
{
    const Mark now = mark();
    if (!d->loaded || d->journalBroken || since.set != now.set || since.version != now.version
        || since.journal < d->journalBase || since.journal > now.journal
        || now.changes - since.changes != now.journal - since.journal)
        return std::nullopt;
    const QVector<Change> changes = d->journal.mid(qsizetype(since.journal - d->journalBase));
    // The file still holds what each record's last write left (a write
    // undone with its transaction is no change).
    const QString operation = d->readOperation();
    QSet<qint64> checked;
    for (auto change = changes.crbegin(); change != changes.crend(); ++change) {
        if (checked.contains(change->rowid))
            continue;
        checked.insert(change->rowid);
        const std::optional<QVector<QVariant>> stored = d->storedValues(operation, change->rowid);
        if (change->after.isEmpty() ? stored.has_value() : (!stored || *stored != change->after))
            return std::nullopt;
    }
    return changes;
}

QStringList DataSource::queryPlan()
{
    const QString operation = d->readOperation();
    if (!d->loaded)
        refresh();
    sqlite3_stmt *statement = d->compiled(operation, QStringLiteral("EXPLAIN QUERY PLAN ") + d->keySql());
    const auto finalize = qScopeGuard([statement] { sqlite3_finalize(statement); });
    d->bindParameters(operation, statement);
    QStringList steps;
    while (sqlite3_step(statement) == SQLITE_ROW)
        steps << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(statement, 3)));
    return steps;
}
