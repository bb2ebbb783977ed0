#pragma once
// The errors of the register database. Every failure of a data source or of
// the register functions throws DatabaseError, whose message names the file
// and the operation.
#include <QString>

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

// The current record was deleted by another data source or program since
// the set was read.
class RecordDeletedError : public DatabaseError
{
public:
    explicit RecordDeletedError(const QString &message);
};

// A database could not be made because its disk is full.
class DiskFullError : public DatabaseError
{
public:
    explicit DiskFullError(const QString &message);
};

// The failure of an operation on a register file: "<operation> en la base de
// datos "<file>": <reason>", the form of every such message.
DatabaseError registerError(const QString &operation, const QString &file, const QString &reason);
// An operation asked of a data source or transaction bound to no file:
// "<operation>: no se indicó la base de datos."
DatabaseError noRegisterError(const QString &operation);

// The reasons that operations on a register connection give, each written
// here once.
namespace RegisterReason {
// The process holds no open connection on the file.
QString connectionClosed();
// A transaction was asked for while the connection had one open.
QString otherOperation();
// SQLite ended the transaction on its own (a full disk, an I/O error).
QString rolledBack();
// A transaction asked to commit after it had ended.
QString alreadyEnded();
} // namespace RegisterReason
