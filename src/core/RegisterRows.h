#pragma once
// Rows read from the register database in one read transaction: what a
// printed document keeps of the register at the moment it is issued. Every
// query of one read sees the same state of the file, whatever other data
// sources or programs write before, during or after it, and the rows stay
// as they were read for as long as they are kept; nothing of the file is
// held once the read returns, so other programs write meanwhile as usual.
//
// The rows are kept compact (the texts as the file holds them, in one
// buffer), so that a document of many rows costs little more than its
// values, and each value is made only when it is printed.
#include "core/DatabaseError.h"
#include "core/KeyList.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

#include <functional>
#include <memory>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

class RegisterRows
{
public:
    RegisterRows() = default;
    explicit RegisterRows(const QStringList &columns);

    const QStringList &columns() const { return m_columns; }
    // The place of a column among columns(), letter case aside; -1 when
    // there is no such column.
    int columnIndex(const QString &column) const;
    int rowCount() const { return m_rows; }

    // A value as the data sources give it: a whole number as qlonglong, a
    // real number as double, a text as QString, a column without value as a
    // null QString; nothing for a place out of range.
    QVariant value(int row, int column) const;
    // A value as a number as SQLite reads it (sqlite3_column_double: a text
    // by its leading number, a column without value as 0), so that sums of
    // these rows agree with the register's SQL aggregates over the same
    // records.
    double number(int row, int column) const;
    // A row's values in the order of columns().
    QVariantList row(int row) const;

    // Appends the current row of a statement whose result columns are
    // columns(), in that order.
    void appendRow(sqlite3_stmt *statement);
    // Room for this many rows in all, with texts like those appended so far.
    void reserve(int rows);
    // From now on row i is the row appended order[i]-th (counting from 0):
    // the rows put in another order once read. order holds every row once.
    void reorder(std::vector<int> order);

private:
    // One value in 16 bytes; a text or blob keeps, in m_bytes, the number
    // SQLite reads in it (8 bytes) and then its bytes.
    struct Cell
    {
        enum Type : quint8 { Null, Integer, Real, Text, Blob } type = Null;
        quint32 length = 0;     // Text, Blob: bytes in m_bytes after the number
        union {
            qint64 integer;
            double real;
            quint64 offset;     // Text, Blob: where the number and the bytes start in m_bytes
        };
        Cell() : integer(0) {}
    };

    const Cell &cell(int row, int column) const;

    QStringList m_columns;
    int m_rows = 0;
    std::vector<int> m_order;   // empty: the order appended
    std::vector<Cell> m_cells;  // row by row
    QByteArray m_bytes;         // texts (UTF-8) and blobs
};

// The queries of one read, each a SELECT with "?" placeholders (a program
// constant) and the values that go in them.
class RegisterRead
{
public:
    // expectedRows: how many rows the query is known to give, if known (the
    // room for them is taken once).
    std::shared_ptr<RegisterRows> rows(const QString &sql, const QVariantList &parameters = {},
                                       int expectedRows = 0);
    // The keys of a query that gives a rowid and a text column in the order
    // of SQLite's NOCASE on the column, then rowid, in the Spanish order of
    // the column (see core/SpanishOrder.h).
    KeyList keysInSpanishOrder(const QString &sql, const QVariantList &parameters = {});

private:
    // The query compiled, its values bound; finalized by the caller.
    sqlite3_stmt *prepared(const QString &sql, const QVariantList &parameters);
    friend void readRegister(const QString &, const std::function<void(RegisterRead &)> &);
    RegisterRead(sqlite3 *db, const QString &file) : m_db(db), m_file(file) {}
    sqlite3 *m_db;
    QString m_file;
};

// Runs reads on the register file's shared connection in one read
// transaction (or in the transaction the connection already has open): every
// query that reads makes sees the same state of the file. Throws
// DatabaseError naming the file and the cause.
void readRegister(const QString &file, const std::function<void(RegisterRead &)> &reads);
