#pragma once
// A data source on the register database: bound to a database file, it holds
// one set of records of one table (optionally narrowed by a WHERE clause
// with bound parameters and an ORDER BY) with a current record.
//
// What a set holds: refresh() reads the keys of its records (their rowids,
// in the set's order) and nothing else; the values of a record are read
// from the file when they are first asked for, a page of records at a time,
// and kept in a cache of a few pages, so a set costs what is looked at, not
// what it holds.
//
// Set semantics:
//  - refresh() reads the set again; its first record is current.
//  - the set's records are those of its last refresh: a record that another
//    data source (or program) adds shows only after the next refresh; an
//    added record joins the end of the set until the next refresh;
//  - a record deleted through the set is skipped by moves and by
//    recordCount(); moveNext() after deleteCurrent() goes on to the record
//    that followed it;
//  - a record that another data source deleted keeps its place in the set
//    but reads as deleted: field() fails with RecordDeletedError and value()
//    gives no value. It never reads as another record's values: a record
//    that this process adds never takes a rowid that one of its sets may
//    hold.
//  - values are read as the file holds them when they are first read;
//    findFirst() looks at the file's values.
// Rows keep their identity by SQLite's rowid; "the table's own order" is
// rowid order. Every write is in the file when the call returns.
//
// A write or delete of the current record goes through only while the
// stored row still holds what the set read of it (another program may have
// changed or deleted it, and SQLite hands a deleted rowid to the next new
// record); otherwise nothing is written, the set is read again and
// StaleRecordError is thrown.
//
// All data sources of the process on one file share one connection (see
// RegisterDatabase.h).
//
// Queries may use the SQL function comienzacon(text, prefix): 1 when the text
// begins with the prefix, letter case aside in every alphabet, and the
// collation espanol (the Spanish order, see RegisterDatabase.h). A set in the
// order "column COLLATE espanol, rowid" is read through SQLite's NOCASE on
// the column (from its index, when the table has one) and put in the Spanish
// order as it is read; any other order is SQLite's.
//
// Every failure throws DatabaseError whose message names the file and the
// operation; nothing is written by a failed operation.
#include "core/ChangeJournal.h"
#include "core/DatabaseError.h"
#include "core/KeyList.h"
#include "core/RegisterTransaction.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

#include <functional>
#include <optional>

class DataSource : public QObject
{
    Q_OBJECT
public:
    explicit DataSource(QObject *parent = nullptr);
    ~DataSource() override;

    // How long a write waits for another process's lock before it fails.
    static void setBusyTimeout(int milliseconds);

    // Binds to a database file; nothing is opened until refresh().
    void bind(const QString &databaseFile);
    QString databaseFile() const;

    // Record source: a whole table, in the table's own order...
    void setRecordSource(const QString &table);
    // ...or the records of a table that satisfy a WHERE clause with "?"
    // placeholders, in the given order (both clauses are program constants;
    // every compared value goes in parameters).
    void setRecordSource(const QString &table, const QString &where,
                         const QVariantList &parameters, const QString &orderBy = QString());
    QString table() const;

    // Runs the record source again; the first record becomes current. The
    // keys are not read again when the file has changed since the set was
    // read only by edits through the set that leave its records and their
    // order as they were (the set is then the same either way).
    void refresh();
    bool isOpen() const;

    // How the visible records changed at the latest setChanged (see
    // KeyList.h).
    using SetChange = ::SetChange;
    SetChange lastSetChange() const;

    int recordCount() const;
    bool bof() const;
    bool eof() const;
    bool hasCurrent() const;
    void moveFirst();
    void moveNext();
    void movePrevious();
    void moveLast();

    // Position among the visible (not deleted) records, 0-based; -1 none.
    int position() const;
    void setPosition(int position);

    // First record of the set (in set order) whose column, as the file now
    // holds it, equals value as SQLite compares them (a text
    // character for character). Returns true when one matched (NoMatch
    // false); otherwise the current record stays where it was.
    bool findFirst(const QString &column, const QVariant &value);
    bool noMatch() const;

    void addNew();
    void edit();
    void setField(const QString &column, const QVariant &value);
    // The same by the column's place in columns() (see columnIndex).
    void setField(int column, const QVariant &value);
    // Value of the record being added or edited, or of the current record.
    // A column without value reads as a null QVariant.
    QVariant field(const QString &column) const;
    // The same by the column's place in columns() (see columnIndex).
    QVariant field(int column) const;
    // Writes the pending add or edit to the file (of an edit, the columns
    // set to another value).
    void update();
    // Abandons a pending add or edit.
    void cancelUpdate();
    bool editing() const;

    // Removes the current record from the file at once.
    void deleteCurrent();

    // Runs one statement with bound parameters on the bound database.
    // The set changes only at the next refresh. Returns the rows affected.
    int execute(const QString &statement, const QVariantList &parameters);

    // Sets column to value in every record of the set and writes them all
    // in one transaction of its own: when it returns every record is in the
    // file, and when it throws none is (DatabaseError; StaleRecordError when
    // a record is no longer the one the set read, and the set has then been
    // read again). The set then shows the values as stored; the current
    // record stays where it was. Returns the number of records written.
    int updateEveryRecord(const QString &column, const QVariant &value);

    // Columns of the set as the table names them (known once the set has
    // been read), and the place of a column among them, letter case aside;
    // -1 when the table has no such column.
    QStringList columns() const;
    int columnIndex(const QString &column) const;
    // Value of a visible record by position (for grids): no value for a
    // position or column out of range and for a record deleted by another
    // data source.
    QVariant value(int position, const QString &column) const;
    QVariant value(int position, int column) const;

    // The values of the given columns (by place) of every record of the set,
    // in the set's order, to visit, without moving the current record: what
    // a report reads. One pass of SQLite over the set's query while the file
    // is as it was when the set was read, the set's records read a page at a
    // time otherwise. A record deleted by another data source reads as
    // deleted (RecordDeletedError).
    void readRecords(const QList<int> &columns, const std::function<void(const QVariantList &values)> &visit);
    // The same for the count records from position first on (fewer at the
    // end of the set): what a report that reads its rows as it lays out its
    // pages reads.
    void readRecords(const QList<int> &columns, int first, int count,
                     const std::function<void(const QVariantList &values)> &visit);

    // One SQL aggregate over the records that the set's query gives now:
    // the values of the given aggregate expressions (program constants, such
    // as "total(sueldo)"), when those records are exactly the set's records,
    // as its moves would visit them; nothing when they are not (records
    // added, deleted or moved out of the query elsewhere since the refresh,
    // or added or deleted through the set), and the caller then walks the
    // set instead. One pass of SQLite over the file, in no particular order.
    std::optional<QVariantList> aggregateRecords(const QStringList &expressions);
    // Aggregates read with the set: whenever refresh() must look at the file
    // again (another connection committed), it computes these in one pass
    // over the set's records, the same pass that tells whether the set's
    // records and their order still stand (then the keys are not read
    // again). aggregateRecords() of the same expressions answers from that
    // pass while nothing has happened to the set or the file since. Only
    // for a set in rowid order or in the order of one column (a Spanish
    // one), then the rowids.
    void setReadAggregates(const QStringList &expressions);

    // What the file and the set are at one moment. Two marks are equal when
    // nothing has been written to the file (by this process or another
    // program) in between and the set holds the same records (read again
    // or not).
    using Mark = SetMark;
    Mark mark() const;
    // A record that this set wrote: its values before (empty for a record
    // added) and after (empty for a record deleted).
    using Change = RecordChange;
    // The writes made through this set since mark, in order, when they are
    // all that has happened to the file and the set since then and the file
    // holds what they wrote; nothing otherwise. The set keeps its latest 512
    // writes at least: a mark taken after each write is always answered.
    std::optional<QVector<Change>> changesSince(const Mark &mark);

    // The query plan SQLite uses to read the set's keys, one line a step
    // (EXPLAIN QUERY PLAN).
    QStringList queryPlan();

signals:
    // The set was read again (refresh) or changed shape (add, delete).
    void setChanged();
    // A record's values changed in place (edit).
    void recordChanged(int position);
    // The current record moved.
    void currentChanged(int position);

private:
    friend class RegisterTransaction;

    // The set as read at the file's data version: its identity, the
    // journal begun again, the first record current; the last pass over
    // its records (if any) taken as made at that read.
    void setRead(qint64 version);
    // The two paths of update().
    void insertRecord(const QString &operation, const QVector<QVariant> &values);
    void editRecord(const QString &operation, const QVector<QVariant> &values);
    [[noreturn]] void refreshAfterStaleRecord();
    // The name of the shared connection the source holds; empty when it
    // holds none.
    QString connectionName() const;

    struct Impl;
    Impl *d;
};
