#include "core/DataSource.h"

#include "core/RegisterDatabase.h"
#include "core/TextFiles.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QSqlDriver>
#include <QUuid>

#include <sqlite3.h>

DatabaseError::DatabaseError(const QString &message)
    : std::runtime_error(message.toStdString())
{
}

QString DatabaseError::message() const
{
    return QString::fromStdString(what());
}

namespace {

int busyTimeoutMs = 5000;

// SQL function comienzacon(text, prefix): 1 when the text begins with the
// prefix, letter case aside in every alphabet (Ñ and ñ, Á and á alike);
// Null when either is Null. Name filters use it in place of LIKE, whose
// case rule covers plain ASCII letters only and whose "%" and "_" would
// turn typed characters into wildcards.
void beginsWith(sqlite3_context *context, int, sqlite3_value **arguments)
{
    if (sqlite3_value_type(arguments[0]) == SQLITE_NULL || sqlite3_value_type(arguments[1]) == SQLITE_NULL) {
        sqlite3_result_null(context);
        return;
    }
    const auto text = [](sqlite3_value *value) {
        const auto *bytes = reinterpret_cast<const char *>(sqlite3_value_text(value));
        return QString::fromUtf8(bytes, sqlite3_value_bytes(value));
    };
    sqlite3_result_int(context, text(arguments[0]).startsWith(text(arguments[1]), Qt::CaseInsensitive) ? 1 : 0);
}

bool registerFunctions(QSqlDatabase &db)
{
    const QVariant handle = db.driver()->handle();
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0)
        return false;
    sqlite3 *connection = *static_cast<sqlite3 *const *>(handle.constData());
    return connection && sqlite3_create_function_v2(connection, "comienzacon", 2, SQLITE_UTF8 | SQLITE_DETERMINISTIC,
                                                    nullptr, beginsWith, nullptr, nullptr, nullptr) == SQLITE_OK;
}

} // namespace

void DataSource::setBusyTimeout(int milliseconds)
{
    busyTimeoutMs = milliseconds;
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

    QSqlDatabase database() const { return QSqlDatabase::database(connection, false); }

    void closeConnection()
    {
        if (connection.isEmpty())
            return;
        {
            QSqlDatabase db = database();
            db.close();
        }
        QSqlDatabase::removeDatabase(connection);
        connection.clear();
        columnsKnown = false;
    }

    void openConnection(const QString &operation)
    {
        if (!connection.isEmpty())
            return;
        if (file.isEmpty())
            throw DatabaseError(QStringLiteral("%1: no se indicó la base de datos.").arg(operation));
        checkRegisterDatabase(file);
        const QString name = QStringLiteral("datasource-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
        QString reason;
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
            db.setDatabaseName(file);
            db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(busyTimeoutMs));
            if (!db.open()) {
                reason = db.lastError().text();
            } else {
                // Every write is on disk when the call returns.
                QSqlQuery query(db);
                if (!query.exec(QStringLiteral("PRAGMA synchronous=FULL")))
                    reason = query.lastError().text();
                else if (!registerFunctions(db))
                    reason = QStringLiteral("no se pudieron registrar las funciones de búsqueda");
            }
        }
        if (!reason.isEmpty()) {
            QSqlDatabase::removeDatabase(name);
            fail(operation, reason);
        }
        connection = name;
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
        QSqlQuery info(db);
        info.prepare(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' AND lower(name) = lower(?)"));
        info.addBindValue(d->table);
        if (!info.exec())
            d->fail(operation, info.lastError().text());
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

    QSqlQuery query(db);
    query.setForwardOnly(true);
    if (!query.prepare(sql))
        d->fail(operation, query.lastError().text());
    for (const QVariant &parameter : d->parameters)
        query.addBindValue(parameter);
    if (!query.exec())
        d->fail(operation, query.lastError().text());

    QVector<Impl::Row> rows;
    while (query.next()) {
        Impl::Row row;
        row.rowid = query.value(0).toLongLong();
        row.values.reserve(columns.size());
        for (int i = 0; i < columns.size(); ++i)
            row.values.append(query.value(i + 1));
        rows.append(std::move(row));
    }
    if (query.lastError().isValid())
        d->fail(operation, query.lastError().text());

    d->rows = std::move(rows);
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
    int count = 0;
    for (const auto &row : d->rows)
        if (!row.deleted)
            ++count;
    return count;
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

    QSqlDatabase db = d->database();
    QSqlQuery query(db);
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
        sql = QStringLiteral("UPDATE %1 SET %2 WHERE rowid = ?").arg(d->quotedTable(), sets.join(QStringLiteral(", ")));
    }
    if (!query.prepare(sql))
        d->fail(operation, query.lastError().text());
    for (const QVariant &value : values)
        query.addBindValue(value);
    if (pending == Impl::Pending::Edit)
        query.addBindValue(d->rows.at(d->current).rowid);
    if (!query.exec())
        d->fail(operation, query.lastError().text());

    if (pending == Impl::Pending::Add) {
        Impl::Row row;
        row.rowid = query.lastInsertId().toLongLong();
        row.values = values;
        d->rows.append(row);
        emit setChanged();
    } else {
        if (query.numRowsAffected() != 1)
            d->fail(operation, QStringLiteral("el registro ya no existe"));
        d->rows[d->current].values = values;
        emit recordChanged(position());
    }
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
    QSqlQuery query(d->database());
    query.prepare(QStringLiteral("DELETE FROM %1 WHERE rowid = ?").arg(d->quotedTable()));
    query.addBindValue(d->rows.at(d->current).rowid);
    if (!query.exec())
        d->fail(operation, query.lastError().text());
    d->rows[d->current].deleted = true;
    emit setChanged();
}

int DataSource::execute(const QString &statement, const QVariantList &parameters)
{
    const QString operation = QStringLiteral("No se pudo ejecutar la operación");
    d->openConnection(operation);
    QSqlQuery query(d->database());
    if (!query.prepare(statement))
        d->fail(operation, query.lastError().text());
    for (const QVariant &parameter : parameters)
        query.addBindValue(parameter);
    if (!query.exec())
        d->fail(operation, query.lastError().text());
    return query.numRowsAffected();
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
