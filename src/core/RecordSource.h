#pragma once
// The record source of a data source on its connection: the file, the shared
// connection held for it, the table and its columns as the file names them,
// the condition with its values, and the order; the SQL made of them, the
// statements on one record kept compiled, and the failures, each naming the
// file and the operation. A part of DataSource (see DataSource.cpp).
#include "core/DatabaseError.h"
#include "core/SqliteStatement.h"

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

#include <optional>
#include <unordered_map>

struct sqlite3;
struct sqlite3_stmt;

class RecordSource
{
public:
    QString file;
    QString connection;     // empty while no connection is held
    sqlite3 *db = nullptr;  // the connection's handle while it is held
    QString table;
    QString where;
    QVariantList parameters;
    QString orderBy;
    // The column of an order "column COLLATE espanol, rowid" (as the order
    // writes it), which refresh reads through SQLite's NOCASE and puts in
    // the Spanish order itself; empty for any other order.
    QString spanishColumn;

    QStringList columns;        // as the table names them
    bool columnsKnown = false;  // table and columns looked up on this connection

    [[noreturn]] void fail(const QString &operation, const QString &reason) const;
    // Fails with the reason the connection gives for its latest failure.
    [[noreturn]] void failOn(const QString &operation, sqlite3 *handle) const;
    QString readOperation() const;
    QString writeOperation() const;

    // Holds the file's shared connection (once); throws when the source is
    // bound to no file or the file cannot be opened.
    void openConnection(const QString &operation);
    // Lets go of the connection, with every statement compiled on it.
    void releaseConnection();
    sqlite3 *handle(const QString &operation) const;
    // Looks up the table and its columns as the file names them, whatever
    // the case the program uses.
    void lookUpColumns(const QString &operation);

    // A statement compiled on the connection; one SQLite refuses stops the
    // operation with its cause.
    SqliteStatement compiled(const QString &operation, const QString &sql, unsigned flags = 0) const;
    void bind(const QString &operation, sqlite3_stmt *statement, int index, const QVariant &value) const;
    // Binds the condition's values.
    void bindParameters(const QString &operation, sqlite3_stmt *statement) const;
    // A statement on one record, compiled once and kept; reset (and its
    // values let go) when the returned use goes.
    SqliteStatement::Use recordStatement(const QString &operation, const QString &sql);
    // Runs a write; returns the rows it changed.
    int write(const QString &operation, sqlite3_stmt *statement) const;
    // Nothing more is written to a file found damaged.
    void refuseWriteIfDamaged(const QString &operation) const;
    // The file's data version. The held form leaves the read transaction it
    // began open until endHeldVersion(), so that what is read meanwhile is
    // of that version.
    qint64 heldDataVersion(const QString &operation);
    void endHeldVersion();
    qint64 dataVersion(const QString &operation);
    void setCacheSize(int size) const;

    // The stored values of a row, as the file now holds them; nothing when
    // the file holds no such row.
    std::optional<QVector<QVariant>> storedValues(const QString &operation, qint64 rowid);
    // "rowid = ? AND every column IS its value as the set read it": a write
    // or delete goes through only while the stored row is still that one.
    QString sameRowCondition() const;
    // Binds the condition's values from place `first` on.
    void bindSameRow(const QString &operation, sqlite3_stmt *statement, int first, qint64 rowid,
                     const QVector<QVariant> &values) const;

    QString selectedColumns() const;
    QString whereClause() const;
    // The query of the set's keys (see DataSource::refresh).
    QString keySql() const;
    // The column that an order sorts by the collation espanol, then by
    // rowid; empty when the order is any other.
    static QString spanishOrderColumn(const QString &orderBy);

    int columnIndex(const QString &column) const;
    // The column's place; the operation's text is made only when it fails.
    template <typename Operation>
    int requireColumn(const QString &column, const Operation &operation) const
    {
        const int index = columnIndex(column);
        if (index < 0)
            fail(operation(), QStringLiteral("la tabla %1 no tiene la columna %2").arg(table, column));
        return index;
    }

    static QString quotedName(QString name);
    QString quotedTable() const { return quotedName(table); }
    QString quotedColumn(int i) const { return quotedName(columns.at(i)); }

protected:
    // Forgets the statements kept on the connection (the record source's
    // own; a data source forgets its others beside).
    void forgetRecordStatements();

private:
    SqliteStatement m_version;
    std::unordered_map<QString, SqliteStatement> m_recordStatements;
};
