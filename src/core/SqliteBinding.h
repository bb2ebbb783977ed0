#pragma once
// Values between the program and SQLite's own interface, both ways, as the
// data sources give them.
#include <QByteArray>
#include <QString>
#include <QVariant>

#include <sqlite3.h>

#include <cstring>
#include <string>

// A value given to a statement: whole numbers and booleans as integers, real
// numbers as reals, bytes as a blob, a value without value as NULL, anything
// else as its text (UTF-8).
int bindSqliteValue(sqlite3_stmt *statement, int index, const QVariant &value);

// Whether two values bind alike: both without value or both with one, of
// the same type and equal. A column set to a value that binds alike is
// unchanged.
inline bool bindsAlike(const QVariant &a, const QVariant &b)
{
    return a.isNull() == b.isNull() && a.typeId() == b.typeId() && a == b;
}

// The last text read in a column, as bytes and as the value made of them.
struct RepeatedText
{
    std::string bytes;
    QVariant value;
};

// A column's value as the data sources give it (as Qt's SQLite driver gives
// it): an integer as qlonglong, a real number as double, a blob as
// QByteArray, no value as a null QString, a text as QString. A text that
// equals the column's last one (above) is that value again, shared.
inline QVariant sqliteColumnValue(sqlite3_stmt *statement, int column, RepeatedText &above)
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
