// The record source of a data source on its connection: its SQL, its kept
// statements and its failures.
#include "core/RecordSource.h"

#include "core/RegisterDatabase.h"
#include "core/SqliteBinding.h"

#include <QRegularExpression>
#include <QSqlDatabase>

#include <sqlite3.h>

#include <utility>

// Always throws, so nothing after a call to fail runs.
void RecordSource::fail(const QString &operation, const QString &reason) const
{
    throw registerError(operation, file, reason);
}

void RecordSource::failOn(const QString &operation, sqlite3 *handle) const
{
    // The reason is SQLite's current failure on handle, for this source's file.
    fail(operation, sqliteFailureReason(handle, file));
}

QString RecordSource::readOperation() const
{
    return QStringLiteral("No se pudo leer la tabla %1").arg(table);
}

QString RecordSource::writeOperation() const
{
    return QStringLiteral("No se pudo escribir en la tabla %1").arg(table);
}

void RecordSource::openConnection(const QString &operation)
{
    // Opens only once: a source already on a connection keeps it, and with no file it throws
    // noRegisterError.
    if (!connection.isEmpty())
        return;
    if (file.isEmpty())
        throw noRegisterError(operation);
    connection = acquireRegisterConnection(file);
    db = registerConnectionHandle(QSqlDatabase::database(connection, false));
}

void RecordSource::releaseConnection()
{
    if (connection.isEmpty())
        return;
    // Kept statements go before the connection is released, so none outlives it; the columns are
    // looked up again on the next connection.
    forgetRecordStatements();
    columnsKnown = false;
    db = nullptr;
    releaseRegisterConnection(std::exchange(connection, QString()));
}

void RecordSource::forgetRecordStatements()
{
    m_version.clear();
    m_recordStatements.clear();
}

sqlite3 *RecordSource::handle(const QString &operation) const
{
    // Without an open connection, every statement fails here with the closed-connection reason.
    if (!db)
        fail(operation, RegisterReason::connectionClosed());
    return db;
}

void RecordSource::lookUpColumns(const QString &operation)
{
    {
        // The table is found whatever the case of its name, and table then takes the stored
        // spelling, so empleados becomes Empleados; the block ends this statement before the next
        // one is compiled.
        SqliteStatement name = compiled(
            operation, QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' AND lower(name) = lower(?)"));
        bind(operation, name.handle(), 1, table);
        const int step = name.step();
        if (step == SQLITE_DONE)
            fail(operation, QStringLiteral("falta la tabla %1").arg(table));
        if (step != SQLITE_ROW)
            failOn(operation, db);
        table = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(name.handle(), 0)));
    }
    SqliteStatement info = compiled(operation, QStringLiteral("SELECT name FROM pragma_table_info(?)"));
    bind(operation, info.handle(), 1, table);
    columns.clear();
    int step;
    while ((step = info.step()) == SQLITE_ROW)
        columns << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(info.handle(), 0)));
    if (step != SQLITE_DONE)
        failOn(operation, db);
    // columnsKnown turns true only once every column has been read.
    columnsKnown = true;
}

SqliteStatement RecordSource::compiled(const QString &operation, const QString &sql, unsigned flags) const
{
    sqlite3 *h = handle(operation);
    SqliteStatement statement(h, sql, flags);
    // A statement that fails to compile throws with SQLite's reason for the connection.
    if (!statement)
        failOn(operation, h);
    return statement;
}

void RecordSource::bind(const QString &operation, sqlite3_stmt *statement, int index, const QVariant &value) const
{
    if (bindSqliteValue(statement, index, value) != SQLITE_OK)
        failOn(operation, sqlite3_db_handle(statement));
}

void RecordSource::bindParameters(const QString &operation, sqlite3_stmt *statement) const
{
    for (int i = 0; i < parameters.size(); ++i)
        bind(operation, statement, i + 1, parameters.at(i));
}

SqliteStatement::Use RecordSource::recordStatement(const QString &operation, const QString &sql)
{
    // One kept statement per SQL text, compiled on first use and reused until
    // forgetRecordStatements.
    SqliteStatement &statement = m_recordStatements[sql];
    if (!statement)
        statement = compiled(operation, sql, SQLITE_PREPARE_PERSISTENT);
    return SqliteStatement::Use(statement);
}

int RecordSource::write(const QString &operation, sqlite3_stmt *statement) const
{
    if (sqlite3_step(statement) != SQLITE_DONE)
        failOn(operation, sqlite3_db_handle(statement));
    // The count of rows changed by the statement just run.
    return sqlite3_changes(sqlite3_db_handle(statement));
}

void RecordSource::refuseWriteIfDamaged(const QString &operation) const
{
    if (registerIsDamaged(file))
        fail(operation, damagedRegisterReason());
}

qint64 RecordSource::heldDataVersion(const QString &operation)
{
    // The step is left open: the read it began lasts until endHeldVersion resets it, and
    // dataVersion does both at once.
    if (!m_version)
        m_version = compiled(operation, QStringLiteral("PRAGMA data_version"), SQLITE_PREPARE_PERSISTENT);
    if (m_version.step() != SQLITE_ROW) {
        // The statement is reset before throwing, so a failed step holds nothing.
        m_version.reset();
        failOn(operation, db);
    }
    return sqlite3_column_int64(m_version.handle(), 0);
}

void RecordSource::endHeldVersion()
{
    sqlite3_reset(m_version.handle());
}

qint64 RecordSource::dataVersion(const QString &operation)
{
    const qint64 version = heldDataVersion(operation);
    endHeldVersion();
    return version;
}

void RecordSource::setCacheSize(int size) const
{
    // SQLite reads a positive size as pages and a negative one as kibibytes.
    sqlite3_exec(db, QByteArray("PRAGMA cache_size=" + QByteArray::number(size)).constData(), nullptr, nullptr,
                 nullptr);
}

std::optional<QVector<QVariant>> RecordSource::storedValues(const QString &operation, qint64 rowid)
{
    const SqliteStatement::Use read = recordStatement(
        operation, QStringLiteral("SELECT %1 FROM %2 WHERE rowid = ?").arg(selectedColumns(), quotedTable()));
    sqlite3_bind_int64(read.handle(), 1, rowid);
    const int step = sqlite3_step(read.handle());
    // No row with that rowid gives nullopt rather than an error.
    if (step == SQLITE_DONE)
        return std::nullopt;
    if (step != SQLITE_ROW)
        failOn(operation, db);
    QVector<QVariant> values;
    values.reserve(columns.size());
    RepeatedText none;
    // Values start at column 0 here, since this select has no rowid column.
    for (int i = 0; i < columns.size(); ++i)
        values.append(sqliteColumnValue(read.handle(), i, none));
    return values;
}

QString RecordSource::sameRowCondition() const
{
    // IS matches NULL with NULL, where = would not; with columns a and b the condition is rowid =
    // ? AND "a" IS ? AND "b" IS ?.
    QString condition = QStringLiteral("rowid = ?");
    for (int i = 0; i < columns.size(); ++i)
        condition += QStringLiteral(" AND ") + quotedColumn(i) + QStringLiteral(" IS ?");
    return condition;
}

void RecordSource::bindSameRow(const QString &operation, sqlite3_stmt *statement, int first, qint64 rowid,
                               const QVector<QVariant> &values) const
{
    // The rowid takes place first and the values take the places after it, in column order, so
    // other parameters can come before them.
    sqlite3_bind_int64(statement, first, rowid);
    for (int i = 0; i < values.size(); ++i)
        bind(operation, statement, first + 1 + i, values.at(i));
}

QString RecordSource::selectedColumns() const
{
    QStringList names;
    for (int i = 0; i < columns.size(); ++i)
        names << quotedColumn(i);
    return names.join(QStringLiteral(", "));
}

QString RecordSource::whereClause() const
{
    // An empty filter gives no WHERE at all; any other filter is added after a space.
    return where.isEmpty() ? QString() : QStringLiteral(" WHERE ") + where;
}

// Without an order the set is in the table's own order, rowid order: SQLite
// reads the keys from whichever covering index is smallest (a few bytes a
// record, where the table holds whole records), all in one step (claves, see
// RegisterDatabase.h), and they are put in order once read.
//
// The Spanish order of a column (spanishColumn) is read as the rowids and the
// column in the order of SQLite's NOCASE on the column, then rowid: straight
// from an index on the column with NOCASE when there is one, with no sort and
// no call of the collation a record (see readKeysInSpanishOrder).
QString RecordSource::keySql() const
{
    // The claves aggregate gives all keys in one row, in whatever order SQLite reads them.
    if (orderBy.isEmpty())
        return QStringLiteral("SELECT claves(rowid) FROM ") + quotedTable() + whereClause();
    // A Spanish order also reads the column with each rowid.
    if (!spanishColumn.isEmpty())
        return QStringLiteral("SELECT rowid, %1 FROM %2%3 ORDER BY %1 COLLATE NOCASE, rowid")
            .arg(spanishColumn, quotedTable(), whereClause());
    return QStringLiteral("SELECT rowid FROM ") + quotedTable() + whereClause() + QStringLiteral(" ORDER BY ") + orderBy;
}

QString RecordSource::spanishOrderColumn(const QString &orderBy)
{
    // Matches only a column, bare or in double quotes, then COLLATE with spanishCollation, then
    // rowid, in any case; the column comes back as written, quotes kept, and anything else gives
    // an empty string.
    static const QRegularExpression spanish(
        QStringLiteral("^\\s*(\"(?:[^\"]|\"\")+\"|[A-Za-z_][A-Za-z0-9_]*)\\s+COLLATE\\s+%1\\s*,\\s*rowid\\s*$")
            .arg(QLatin1StringView(spanishCollation)),
        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = spanish.match(orderBy);
    return match.hasMatch() ? match.captured(1) : QString();
}

int RecordSource::columnIndex(const QString &column) const
{
    // Returns the first column equal to the name, case ignored; no match gives -1.
    for (int i = 0; i < columns.size(); ++i)
        if (columns.at(i).compare(column, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

QString RecordSource::quotedName(QString name)
{
    // Double quotes inside the name are doubled: a"b becomes "a""b".
    return QLatin1Char('"') + name.replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"');
}
