#pragma once
// A data source on the register database: bound to a database file, it holds
// one snapshot set of records of one table (optionally narrowed by a WHERE
// clause with bound parameters and an ORDER BY) with a current record.
//
// Snapshot semantics:
//  - refresh() reads the set again; its first record is current.
//  - an added record joins the end of the set until the next refresh;
//  - a deleted record is skipped by moves and by recordCount(); moveNext()
//    after deleteCurrent() goes on to the record that followed it.
// Rows keep their identity by SQLite's rowid; "the table's own order" is
// rowid order. Every write is in the file when the call returns.
//
// A write or delete of the current record goes through only while the
// stored row is still the one the set read (another program may have
// changed or deleted it, and SQLite hands a deleted rowid to the next new
// record); otherwise nothing is written, the set is read again and
// StaleRecordError is thrown.
//
// All data sources of the process on one file share one connection (see
// RegisterDatabase.h).
//
// Queries may use the SQL function comienzacon(text, prefix): 1 when the text
// begins with the prefix, letter case aside in every alphabet.
//
// Every failure throws DatabaseError whose message names the file and the
// operation; nothing is written by a failed operation.
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>
#include <stdexcept>

class DatabaseError : public std::runtime_error
{
public:
    explicit DatabaseError(const QString &message);
    QString message() const;
};

// The current record is no longer the one the set read; the set has been
// read again.
class StaleRecordError : public DatabaseError
{
public:
    StaleRecordError();
};

class DataSource;

// All or nothing: the writes that the data sources of this process make on
// one register file while a transaction is open on it are in the file
// together once commit() returns, and none of them is if the transaction
// ends any other way (an error, a return or an exception before commit(),
// the program killed, the disk full). The file's write lock is taken when
// the transaction begins, so no other program writes in between or sees
// part of the change; other programs may still read the file meanwhile.
//
// A data source's set is not rolled back with the file: after a failure
// the caller reads again the sets that it changed within the transaction.
class RegisterTransaction
{
public:
    // Begins on the file that source is bound to, waiting up to the busy
    // timeout for another program's lock. Throws DatabaseError naming the
    // file and the cause; one transaction at a time on a file.
    explicit RegisterTransaction(const DataSource &source);
    // Rolls back unless committed.
    ~RegisterTransaction();
    RegisterTransaction(const RegisterTransaction &) = delete;
    RegisterTransaction &operator=(const RegisterTransaction &) = delete;

    // Puts every write in the file. Throws DatabaseError when it cannot,
    // and then nothing of the transaction is written.
    void commit();

private:
    void rollback();

    QString m_file;
    QString m_connection;
    bool m_open = false;
};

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

    // Runs the record source again; the first record becomes current.
    void refresh();
    bool isOpen() const;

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

    // First record of the set (in set order) whose column equals value.
    // Returns true when one matched (NoMatch false); otherwise the current
    // record stays where it was.
    bool findFirst(const QString &column, const QVariant &value);
    bool noMatch() const;

    void addNew();
    void edit();
    void setField(const QString &column, const QVariant &value);
    // Value of the record being added or edited, or of the current record.
    // A column without value reads as a null QVariant.
    QVariant field(const QString &column) const;
    // Writes the pending add or edit to the file.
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

    // Columns of the set as the table names them.
    QStringList columns() const;
    // Value of a visible record by position (for grids).
    QVariant value(int position, const QString &column) const;

signals:
    // The set was read again (refresh) or changed shape (add, delete).
    void setChanged();
    // A record's values changed in place (edit).
    void recordChanged(int position);
    // The current record moved.
    void currentChanged(int position);

private:
    [[noreturn]] void refreshAfterStaleRecord();

    struct Impl;
    Impl *d;
};
