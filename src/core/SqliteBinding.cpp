// Values given to statements of SQLite's own interface.
#include "core/SqliteBinding.h"

#include <QByteArray>

#include <sqlite3.h>

// Binds a QVariant to a statement parameter by its Qt type, testing null first so that a null
// value of any type binds NULL; booleans and the integer types listed widen to int64, double and
// float bind as reals, byte arrays as a blob.
int bindSqliteValue(sqlite3_stmt *statement, int index, const QVariant &value)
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
        // SQLITE_TRANSIENT makes SQLite copy the bytes, since the local array is gone on return.
        return sqlite3_bind_blob(statement, index, bytes.constData(), int(bytes.size()), SQLITE_TRANSIENT);
    }
    default: {
        // Every other type, qulonglong included, binds as the UTF-8 of its toString().
        const QByteArray bytes = value.toString().toUtf8();
        return sqlite3_bind_text(statement, index, bytes.constData(), int(bytes.size()), SQLITE_TRANSIENT);
    }
    }
}
