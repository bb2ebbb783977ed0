#include "core/DataSource.h"

#include "core/RegisterDatabase.h"
#include "core/TextFiles.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QScopeGuard>

#include <sqlite3.h>

#include <cstring>
#include <string>
#include <vector>

DatabaseError::DatabaseError(const QString &message)
    : std::runtime_error(message.toStdString())
{
}

QString DatabaseError::message() const
{
    return QString::fromStdString(what());
}

QString staleRecordMessage()
{
    return QStringLiteral("Otro usuario modificó o borró este registro; se vuelve a leer la lista.");
}

StaleRecordError::StaleRecordError()
    : DatabaseError(staleRecordMessage())
{
}

namespace {

// The last error of a connection, as Qt's driver reports it.
QSqlError sqliteError(sqlite3 *handle)
{
    return QSqlError(QString(), QString::fromUtf8(sqlite3_errmsg(handle)), QSqlError::StatementError,
                     QString::number(sqlite3_extended_errcode(handle)));
}

int bindParameter(sqlite3_stmt *statement, int index, const QVariant &value)
{
    if (value.isNull())
        return sqlite3_bind_null(statement, index);
    switch (value.typeId()) {
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::LongLong:
        return sqlite3_bind_int64(statement, index, value.toLongLong());
    case QMetaType::Double:
    case QMetaType::Float:
        return sqlite3_bind_double(statement, index, value.toDouble());
    case QMetaType::QByteArray: {
        const QByteArray bytes = value.toByteArray();
        return sqlite3_bind_blob(statement, index, bytes.constData(), int(bytes.size()), SQLITE_TRANSIENT);
    }
    default: {
        const QByteArray bytes = value.toString().toUtf8();
        return sqlite3_bind_text(statement, index, bytes.constData(), int(bytes.size()), SQLITE_TRANSIENT);
    }
    }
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
        releaseRegisterConnection(m_file);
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
    releaseRegisterConnection(m_file);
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
    releaseRegisterConnection(m_file);
}

// --- Data sources ------------------------------------------------------------

void DataSource::setBusyTimeout(int milliseconds)
{
    setRegisterBusyTimeout(milliseconds);
}

struct DataSource::Impl
{
    enum class Pending { None, Add, Edit };
    struct Row
    {
        qint64 rowid = 0;
        QVector<QVariant> values;
        bool deleted = false;
    };

    QString file;
    QString connection;  // empty while no connection is open
    QString table;
    QString where;
    QVariantList parameters;
    QString orderBy;

    QStringList columns;  // as the table names them
    bool columnsKnown = false;  // table and columns looked up on this connection
    QVector<Row> rows;
    int deletedRows = 0;  // rows of the set deleted since it was read
    // The statement that reads the set, kept compiled while its text stays
    // the same (a list is read again after every imported line).
    sqlite3_stmt *setStatement = nullptr;
    QByteArray setSql;
    int current = -1;     // index into rows; -1 before the first, rows.size() after the last
    bool bof = true;
    bool eof = true;
    bool noMatch = true;
    bool loaded = false;

    Pending pending = Pending::None;
    QVector<QVariant> pendingValues;

    [[noreturn]] void fail(const QString &operation, const QString &reason) const
    {
        throw DatabaseError(QStringLiteral("%1 en la base de datos %2: %3").arg(operation, quotedPath(file), reason));
    }
    [[noreturn]] void fail(const QString &operation, const QSqlError &error) const
    {
        fail(operation, registerFailureReason(error, file));
    }

    QSqlDatabase database() const { return QSqlDatabase::database(connection, false); }

    void closeConnection()
    {
        if (connection.isEmpty())
            return;
        forgetSetStatement();
        connection.clear();
        columnsKnown = false;
        releaseRegisterConnection(file);
    }

    void forgetSetStatement()
    {
        sqlite3_finalize(setStatement);
        setStatement = nullptr;
        setSql.clear();
    }

    void openConnection(const QString &operation)
    {
        if (!connection.isEmpty())
            return;
        if (file.isEmpty())
            throw DatabaseError(QStringLiteral("%1: no se indicó la base de datos.").arg(operation));
        connection = acquireRegisterConnection(file);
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

    // The stored values of a row, as the file now holds them.
    QVector<QVariant> storedValues(const QString &operation, qint64 rowid) const
    {
        QStringList names;
        for (int i = 0; i < columns.size(); ++i)
            names << quotedColumn(i);
        QSqlQuery query = prepared(operation, QStringLiteral("SELECT %1 FROM %2 WHERE rowid = ?")
                                                  .arg(names.join(QStringLiteral(", ")), quotedTable()));
        query.addBindValue(rowid);
        if (!query.exec())
            fail(operation, query.lastError());
        if (!query.next())
            fail(operation, query.lastError().isValid() ? registerFailureReason(query.lastError(), file)
                                                        : QStringLiteral("el registro ya no existe"));
        QVector<QVariant> values;
        values.reserve(columns.size());
        for (int i = 0; i < columns.size(); ++i)
            values.append(query.value(i));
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
    void bindSameRow(QSqlQuery &query, const Row &row) const
    {
        query.addBindValue(row.rowid);
        for (const QVariant &value : row.values)
            query.addBindValue(value);
    }

    int columnIndex(const QString &column) const
    {
        for (int i = 0; i < columns.size(); ++i)
            if (columns.at(i).compare(column, Qt::CaseInsensitive) == 0)
                return i;
        return -1;
    }

    int requireColumn(const QString &column, const QString &operation) const
    {
        const int index = columnIndex(column);
        if (index < 0)
            fail(operation, QStringLiteral("la tabla %1 no tiene la columna %2").arg(table, column));
        return index;
    }

    bool validCurrent() const { return current >= 0 && current < rows.size() && !rows.at(current).deleted; }

    int visiblePosition(int index) const
    {
        if (index < 0 || index >= rows.size() || rows.at(index).deleted)
            return -1;
        if (deletedRows == 0)
            return index;
        int position = 0;
        for (int i = 0; i < index; ++i)
            if (!rows.at(i).deleted)
                ++position;
        return position;
    }

    int indexOfPosition(int position) const
    {
        if (position < 0)
            return -1;
        if (deletedRows == 0)
            return position < rows.size() ? position : -1;
        for (int i = 0; i < rows.size(); ++i)
            if (!rows.at(i).deleted && position-- == 0)
                return i;
        return -1;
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
    d->orderBy = orderBy;
}

QString DataSource::table() const
{
    return d->table;
}

void DataSource::refresh()
{
    const QString operation = QStringLiteral("No se pudo leer la tabla %1").arg(d->table);
    d->pending = Impl::Pending::None;
    d->openConnection(operation);
    QSqlDatabase db = d->database();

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
        const QSqlRecord record = db.record(d->table);
        d->columns.clear();
        for (int i = 0; i < record.count(); ++i)
            d->columns << record.fieldName(i);
        d->columnsKnown = true;
    }

    QString sql = QStringLiteral("SELECT rowid");
    const QStringList &columns = d->columns;
    for (int i = 0; i < columns.size(); ++i)
        sql += QStringLiteral(", ") + d->quotedColumn(i);
    sql += QStringLiteral(" FROM ") + d->quotedTable();
    if (!d->where.isEmpty())
        sql += QStringLiteral(" WHERE ") + d->where;
    if (!d->orderBy.isEmpty())
        sql += QStringLiteral(" ORDER BY ") + d->orderBy;

    // The set is read straight through SQLite's own interface: a list is
    // read again after every imported line, and this is most of its cost.
    sqlite3 *handle = registerConnectionHandle(db);
    if (!handle)
        d->fail(operation, QStringLiteral("la conexión con la base de datos no está abierta"));
    const QByteArray text = sql.toUtf8();
    if (!d->setStatement || d->setSql != text) {
        d->forgetSetStatement();
        if (sqlite3_prepare_v3(handle, text.constData(), int(text.size()), SQLITE_PREPARE_PERSISTENT,
                               &d->setStatement, nullptr) != SQLITE_OK) {
            d->setStatement = nullptr;
            d->fail(operation, sqliteError(handle));
        }
        d->setSql = text;
    }
    sqlite3_stmt *statement = d->setStatement;
    // The read ends with the statement reset, whatever happens, so that no
    // lock on the file outlives it.
    const auto reset = qScopeGuard([statement] {
        sqlite3_reset(statement);
        sqlite3_clear_bindings(statement);
    });
    for (int i = 0; i < d->parameters.size(); ++i)
        if (bindParameter(statement, i + 1, d->parameters.at(i)) != SQLITE_OK)
            d->fail(operation, sqliteError(handle));

    QVector<Impl::Row> rows;
    const int count = int(columns.size());
    // A text equal to the one above it in its column shares that one's copy
    // (a company's CUIT and name, categories and dates repeat down a list).
    std::vector<RepeatedText> above(count);
    int step;
    while ((step = sqlite3_step(statement)) == SQLITE_ROW) {
        Impl::Row row;
        row.rowid = sqlite3_column_int64(statement, 0);
        row.values.reserve(count);
        for (int i = 1; i <= count; ++i)
            row.values.append(columnValue(statement, i, above[i - 1]));
        rows.append(std::move(row));
    }
    if (step != SQLITE_DONE)
        d->fail(operation, sqliteError(handle));

    d->rows = std::move(rows);
    d->deletedRows = 0;
    d->loaded = true;
    d->current = d->rows.isEmpty() ? -1 : 0;
    d->bof = d->eof = d->rows.isEmpty();
    emit setChanged();
    emit currentChanged(position());
}

bool DataSource::isOpen() const
{
    return d->loaded;
}

int DataSource::recordCount() const
{
    return int(d->rows.size()) - d->deletedRows;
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
    while (index < d->rows.size() && d->rows.at(index).deleted)
        ++index;
    d->current = qMin(index, int(d->rows.size()));
    d->eof = d->current >= d->rows.size();
    if (!d->eof)
        d->bof = false;
    emit currentChanged(position());
}

void DataSource::movePrevious()
{
    d->pending = Impl::Pending::None;
    int index = qMin(d->current, int(d->rows.size())) - 1;
    while (index >= 0 && d->rows.at(index).deleted)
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
    const int col = d->requireColumn(column, QStringLiteral("No se pudo buscar en la tabla %1").arg(d->table));
    d->noMatch = true;
    if (value.isNull())
        return false;  // nothing equals a missing value
    const bool textual = value.typeId() == QMetaType::QString;
    for (int i = 0; i < d->rows.size(); ++i) {
        const auto &row = d->rows.at(i);
        if (row.deleted)
            continue;
        const QVariant &stored = row.values.at(col);
        if (stored.isNull())
            continue;
        const bool equal = textual || stored.typeId() == QMetaType::QString
                               ? stored.toString() == value.toString()
                               : stored.toDouble() == value.toDouble();
        if (equal) {
            d->pending = Impl::Pending::None;
            d->current = i;
            d->bof = d->eof = false;
            d->noMatch = false;
            emit currentChanged(position());
            return true;
        }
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
    if (!d->validCurrent())
        d->fail(QStringLiteral("No se pudo modificar la tabla %1").arg(d->table), QStringLiteral("no hay registro actual"));
    d->pending = Impl::Pending::Edit;
    d->pendingValues = d->rows.at(d->current).values;
}

void DataSource::setField(const QString &column, const QVariant &value)
{
    const QString operation = QStringLiteral("No se pudo escribir en la tabla %1").arg(d->table);
    if (d->pending == Impl::Pending::None)
        d->fail(operation, QStringLiteral("no se está agregando ni modificando un registro"));
    // A text column receives the empty text, never "no value", from a text.
    const bool nullText = value.typeId() == QMetaType::QString && value.toString().isNull();
    d->pendingValues[d->requireColumn(column, operation)] = nullText ? QVariant(QStringLiteral("")) : value;
}

QVariant DataSource::field(const QString &column) const
{
    const QString operation = QStringLiteral("No se pudo leer la tabla %1").arg(d->table);
    const int col = d->requireColumn(column, operation);
    if (d->pending != Impl::Pending::None)
        return d->pendingValues.at(col);
    if (!d->validCurrent())
        d->fail(operation, QStringLiteral("no hay registro actual"));
    return d->rows.at(d->current).values.at(col);
}

void DataSource::update()
{
    const QString operation = QStringLiteral("No se pudo grabar en la tabla %1").arg(d->table);
    if (d->pending == Impl::Pending::None)
        d->fail(operation, QStringLiteral("no se está agregando ni modificando un registro"));
    const Impl::Pending pending = d->pending;
    const QVector<QVariant> values = d->pendingValues;
    // A failed write abandons the pending add or edit.
    d->pending = Impl::Pending::None;

    QString sql;
    if (pending == Impl::Pending::Add) {
        QStringList names, marks;
        for (int i = 0; i < d->columns.size(); ++i) {
            names << d->quotedColumn(i);
            marks << QStringLiteral("?");
        }
        sql = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                  .arg(d->quotedTable(), names.join(QStringLiteral(", ")), marks.join(QStringLiteral(", ")));
    } else {
        if (!d->validCurrent())
            d->fail(operation, QStringLiteral("no hay registro actual"));
        QStringList sets;
        for (int i = 0; i < d->columns.size(); ++i)
            sets << d->quotedColumn(i) + QStringLiteral(" = ?");
        sql = QStringLiteral("UPDATE %1 SET %2 WHERE %3")
                  .arg(d->quotedTable(), sets.join(QStringLiteral(", ")), d->sameRowCondition());
    }
    QSqlQuery query = d->prepared(operation, sql);
    for (const QVariant &value : values)
        query.addBindValue(value);
    if (pending == Impl::Pending::Edit)
        d->bindSameRow(query, d->rows.at(d->current));
    if (!query.exec())
        d->fail(operation, query.lastError());
    if (pending == Impl::Pending::Edit && query.numRowsAffected() != 1)
        refreshAfterStaleRecord();
    const qint64 rowid = pending == Impl::Pending::Add ? query.lastInsertId().toLongLong() : d->rows.at(d->current).rowid;
    query.finish();

    // The set keeps what the file now holds (the column types applied).
    Impl::Row row;
    row.rowid = rowid;
    row.values = d->storedValues(operation, rowid);
    if (pending == Impl::Pending::Add) {
        d->rows.append(row);
        emit setChanged();
    } else {
        d->rows[d->current] = row;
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
    if (!d->validCurrent())
        d->fail(operation, QStringLiteral("no hay registro actual"));
    QSqlQuery query =
        d->prepared(operation, QStringLiteral("DELETE FROM %1 WHERE %2").arg(d->quotedTable(), d->sameRowCondition()));
    d->bindSameRow(query, d->rows.at(d->current));
    if (!query.exec())
        d->fail(operation, query.lastError());
    if (query.numRowsAffected() != 1)
        refreshAfterStaleRecord();
    d->rows[d->current].deleted = true;
    ++d->deletedRows;
    emit setChanged();
}

int DataSource::execute(const QString &statement, const QVariantList &parameters)
{
    const QString operation = QStringLiteral("No se pudo ejecutar la operación");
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
    if (!d->loaded || recordCount() == 0)
        return 0;
    const int col = d->requireColumn(column, operation);
    // A text column receives the empty text, never "no value", from a text.
    const bool nullText = value.typeId() == QMetaType::QString && value.toString().isNull();
    const QVariant newValue = nullText ? QVariant(QStringLiteral("")) : value;
    const QByteArray sql = QStringLiteral("UPDATE %1 SET %2 = ? WHERE %3 RETURNING %2")
                               .arg(d->quotedTable(), d->quotedColumn(col), d->sameRowCondition())
                               .toUtf8();

    // The values as the file stores them (the column's type applied), by
    // row; the set takes them only once they are all in the file.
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
        RepeatedText above;
        for (int i = 0; i < d->rows.size() && !stale; ++i) {
            const Impl::Row &row = d->rows.at(i);
            if (row.deleted)
                continue;
            int rc = bindParameter(statement, 1, newValue);
            if (rc == SQLITE_OK)
                rc = sqlite3_bind_int64(statement, 2, row.rowid);
            for (int c = 0; c < row.values.size() && rc == SQLITE_OK; ++c)
                rc = bindParameter(statement, c + 3, row.values.at(c));
            if (rc != SQLITE_OK)
                d->fail(operation, sqliteError(handle));
            rc = sqlite3_step(statement);
            if (rc == SQLITE_ROW) {
                written.append({i, columnValue(statement, 0, above)});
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

    for (const auto &[index, stored] : std::as_const(written)) {
        d->rows[index].values[col] = stored;
        emit recordChanged(d->visiblePosition(index));
    }
    return int(written.size());
}

QStringList DataSource::columns() const
{
    return d->columns;
}

QVariant DataSource::value(int position, const QString &column) const
{
    const int index = d->indexOfPosition(position);
    const int col = d->columnIndex(column);
    if (index < 0 || col < 0)
        return {};
    return d->rows.at(index).values.at(col);
}
