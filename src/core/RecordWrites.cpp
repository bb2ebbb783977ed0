// The writes of a data source: the edit buffer (a record being added or
// edited), the pending add or edit written (update), the current record
// deleted, one value written in every record of the set, and statements run
// on the file.
#include "core/DataSourceImpl.h"
#include "core/RegisterTransaction.h"
#include "core/SqliteBinding.h"
#include "core/TextFiles.h"

#include <QPair>

#include <sqlite3.h>

#include <algorithm>

// --- The edit buffer ---------------------------------------------------------

const QVector<QVariant> &DataSource::Impl::currentValues()
{
    const RecordPages::Row &r = pages.row(current);
    if (r.gone)
        throw RecordDeletedError(
            QStringLiteral("%1 en la base de datos %2: otro usuario borró este registro").arg(readOperation(), quotedPath(file)));
    return r.values;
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
    if (d->pages.row(d->current).gone)
        refreshAfterStaleRecord();
    d->editedFrom = d->pages.row(d->current).values;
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

void DataSource::cancelUpdate()
{
    d->pending = Impl::Pending::None;
}

bool DataSource::editing() const
{
    return d->pending != Impl::Pending::None;
}

// --- Writes ------------------------------------------------------------------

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
    if (pending == Impl::Pending::Add)
        insertRecord(operation, values);
    else
        editRecord(operation, values);
}

void DataSource::insertRecord(const QString &operation, const QVector<QVariant> &values)
{
    // The new record takes a rowid above every one that a set of this
    // process may hold, in the same statement as the write.
    qint64 &highest = highestKey(d->connection, d->table);
    QStringList marks;
    for (int i = 0; i < d->columns.size(); ++i)
        marks << QStringLiteral("?");
    const QString sql =
        QStringLiteral("INSERT INTO %1 (rowid, %2) VALUES (max(coalesce((SELECT max(rowid) FROM %1), 0), ?) + 1, %3)")
            .arg(d->quotedTable(), d->selectedColumns(), marks.join(QStringLiteral(", ")));
    qint64 rowid = 0;
    {
        const SqliteStatement::Use statement = d->recordStatement(operation, sql);
        int place = 1;
        sqlite3_bind_int64(statement.handle(), place++, highest);
        for (const QVariant &value : values)
            d->bind(operation, statement.handle(), place++, value);
        d->write(operation, statement.handle());
        rowid = sqlite3_last_insert_rowid(sqlite3_db_handle(statement.handle()));
    }
    if (rowid == 0)
        refreshAfterStaleRecord();
    highest = std::max(highest, rowid);

    // The set keeps what the file now holds (the column types applied).
    const std::optional<QVector<QVariant>> stored = d->storedValues(operation, rowid);
    if (!stored)
        d->fail(operation, QStringLiteral("el registro ya no existe"));
    d->keys.push_back(rowid);
    d->keySum += spreadRowid(rowid);
    // The page that the new record joins is read again when it is next
    // needed.
    d->pages.forget(d->size() - 1);
    d->journal.remember(rowid, {}, *stored);
    ConnectionWrites::of(d->connection).add(d->table, rowid);
    d->lastChange = {false, recordCount() - 1, 0, 1};
    emit setChanged();
}

void DataSource::editRecord(const QString &operation, const QVector<QVariant> &values)
{
    if (!d->validCurrent())
        d->fail(operation, QStringLiteral("no hay registro actual"));
    // Only the columns set to another value are written (the first one when
    // none is), so that an index whose columns keep their values is left as
    // it is.
    QList<int> written;
    for (int i = 0; i < d->columns.size(); ++i) {
        if (!bindsAlike(d->editedFrom.at(i), values.at(i)))
            written.append(i);
    }
    if (written.isEmpty())
        written.append(0);
    QStringList sets;
    for (const int i : std::as_const(written))
        sets << d->quotedColumn(i) + QStringLiteral(" = ?");
    const QString sql = QStringLiteral("UPDATE %1 SET %2 WHERE %3")
                            .arg(d->quotedTable(), sets.join(QStringLiteral(", ")), d->sameRowCondition());
    const qint64 rowid = d->keys.at(std::size_t(d->current));
    int changed = 0;
    {
        const SqliteStatement::Use statement = d->recordStatement(operation, sql);
        int place = 1;
        for (const int i : std::as_const(written))
            d->bind(operation, statement.handle(), place++, values.at(i));
        d->bindSameRow(operation, statement.handle(), place, rowid, d->editedFrom);
        changed = d->write(operation, statement.handle());
    }
    if (changed != 1)
        refreshAfterStaleRecord();

    // The set keeps what the file now holds (the column types applied).
    const std::optional<QVector<QVariant>> stored = d->storedValues(operation, rowid);
    if (!stored)
        d->fail(operation, QStringLiteral("el registro ya no existe"));
    if (RecordPages::Row *row = d->pages.cached(d->current))
        *row = {*stored, false};
    d->journal.remember(rowid, d->editedFrom, *stored);
    ConnectionWrites::of(d->connection).add(d->table, rowid);
    emit recordChanged(position());
}

void DataSource::refreshAfterStaleRecord()
{
    refresh();
    throw StaleRecordError();
}

void DataSource::deleteCurrent()
{
    const QString operation = QStringLiteral("No se pudo borrar en la tabla %1").arg(d->table);
    d->pending = Impl::Pending::None;
    d->refuseWriteIfDamaged(operation);
    if (!d->validCurrent())
        d->fail(operation, QStringLiteral("no hay registro actual"));
    if (d->pages.row(d->current).gone)
        refreshAfterStaleRecord();
    const qint64 rowid = d->keys.at(std::size_t(d->current));
    const QVector<QVariant> values = d->pages.row(d->current).values;
    int changed = 0;
    {
        const SqliteStatement::Use statement = d->recordStatement(
            operation, QStringLiteral("DELETE FROM %1 WHERE %2").arg(d->quotedTable(), d->sameRowCondition()));
        d->bindSameRow(operation, statement.handle(), 1, rowid, values);
        changed = d->write(operation, statement.handle());
    }
    if (changed != 1)
        refreshAfterStaleRecord();
    d->lastChange = {false, d->visiblePosition(d->current), 1, 0};
    d->markDeleted(d->current);
    d->journal.remember(rowid, values, {});
    ConnectionWrites::of(d->connection).add(d->table, rowid);
    emit setChanged();
}

int DataSource::execute(const QString &statement, const QVariantList &parameters)
{
    const QString operation = QStringLiteral("No se pudo ejecutar la operación");
    d->refuseWriteIfDamaged(operation);
    d->openConnection(operation);
    const SqliteStatement run = d->compiled(operation, statement);
    for (int i = 0; i < parameters.size(); ++i) {
        // A null text or bytes is NULL here, as it always was for this call.
        const QVariant &parameter = parameters.at(i);
        const bool null = (parameter.typeId() == QMetaType::QString && parameter.toString().isNull())
                          || (parameter.typeId() == QMetaType::QByteArray && parameter.toByteArray().isNull());
        d->bind(operation, run.handle(), i + 1, null ? QVariant() : parameter);
    }
    int step;
    while ((step = sqlite3_step(run.handle())) == SQLITE_ROW) {
    }
    if (step != SQLITE_DONE)
        d->failOn(operation, d->db);
    return sqlite3_changes(d->db);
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
    const QString sql = QStringLiteral("UPDATE %1 SET %2 = ? WHERE %3 RETURNING %2")
                            .arg(d->quotedTable(), d->quotedColumn(col), d->sameRowCondition());

    // Every record of the set not deleted through it, as the set reads it
    // (its page read now when it is not in the cache); the set shows the new
    // values only once they are all in the file.
    QVector<QPair<int, QVariant>> written;
    written.reserve(recordCount());
    bool stale = false;
    {
        RegisterTransaction transaction(*this);
        SqliteStatement write = d->compiled(operation, sql);
        sqlite3_stmt *statement = write.handle();
        for (int i = 0; i < d->size() && !stale; ++i) {
            if (d->isDeleted(i))
                continue;
            const RecordPages::Row &row = d->pages.row(i);
            if (row.gone) {
                stale = true;  // another program deleted it
                break;
            }
            int rc = bindSqliteValue(statement, 1, newValue);
            if (rc == SQLITE_OK)
                rc = sqlite3_bind_int64(statement, 2, d->keys.at(std::size_t(i)));
            for (int c = 0; c < row.values.size() && rc == SQLITE_OK; ++c)
                rc = bindSqliteValue(statement, c + 3, row.values.at(c));
            if (rc != SQLITE_OK)
                d->failOn(operation, d->db);
            rc = sqlite3_step(statement);
            if (rc == SQLITE_ROW) {
                RepeatedText none;
                written.append({i, sqliteColumnValue(statement, 0, none)});
                rc = sqlite3_step(statement);
            } else if (rc == SQLITE_DONE) {
                stale = true;  // no row is still the one the set read
            }
            if (rc != SQLITE_DONE)
                d->failOn(operation, d->db);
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
        d->pages.setValue(index, col, stored);
    d->journal.breakOff();
    for (const auto &[index, stored] : std::as_const(written))
        emit recordChanged(d->visiblePosition(index));
    return int(written.size());
}
