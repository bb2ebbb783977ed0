#pragma once
// All or nothing: the writes that the data sources of this process make on
// one register file while a transaction is open on it are in the file
// together once commit() returns, and none of them is if the transaction
// ends any other way (an error, a return or an exception before commit(),
// the program killed, the disk full). The file's write lock is taken when
// the transaction begins, so no other program writes in between or sees
// part of the change; other programs may still read the file meanwhile.
//
// A transaction stands on the file's shared connection (RegisterDatabase.h),
// which every data source of the process on the file uses. A data source's
// set is not rolled back with the file: after a failure the caller reads
// again the sets that it changed within the transaction (their change
// journals no longer answer, see DataSource::changesSince).
#include <QString>

class DataSource;

class RegisterTransaction
{
public:
    // Begins on the register file, on its shared connection: the one named
    // connection when it is still open (its path is not resolved again),
    // else the file's, opened if needed. Waits up to the busy timeout for
    // another program's lock. Throws DatabaseError naming the file and the
    // cause; one transaction at a time on a file.
    explicit RegisterTransaction(const QString &file, const QString &connection = QString());
    // The same on the file and connection that source is bound to.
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
