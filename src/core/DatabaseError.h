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
