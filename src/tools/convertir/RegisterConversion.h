#pragma once
// Converts an office's Access register (its tables Empresas and Empleados)
// into a new register database, losing nothing.
//
// The new register is written as a file of its own in the data folder, read
// back and compared with what was read from the Access file (every value of
// every row, through a digest of each table; where they differ, value by
// value with a second reading of the Access file, to name the difference),
// and only then put in place. Until then the folder holds
// exactly what it held before: any failure, or a stop asked for, removes the
// new file (and a folder the conversion made). Neither the Access file nor
// any other file is ever written over.
//
// A conversion killed on the way (a power cut, "kill -9") is finished by the
// same conversion run again. Its files and folders while it works have names
// of its own ("boleta-convirtiendo-" and eight hexadecimal digits), new
// folders among them until they take their names with the register in them;
// the next conversion in the folder removes those it finds that are provably
// the conversion's (its names, this user's, holding only registers, journals
// or the Access file's copy), while it holds the folder's lock, so none that
// a running conversion uses. An Access file left under both names (the same
// file, or two files of the same bytes) is taken as kept already.
//
// Rows stream from the Access file into the new register and back out of
// it: memory does not grow with the file.
#include "tools/convertir/AccessValues.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <stdexcept>

namespace jet {

class ConversionError : public std::runtime_error
{
public:
    // folderUnchanged: the folder holds what it held before (false only when
    // an unfinished new register could not be removed again).
    explicit ConversionError(const QString &message, bool folderUnchanged = true);
    QString message() const;
    bool folderUnchanged() const { return folderUnchanged_; }

private:
    bool folderUnchanged_;
};

// How many values of one column were changed in one way.
struct ChangeCount
{
    QString table;
    QString column;      // the register's name
    QString sourceType;  // the Access column's type
    Change change = Change::None;
    qint64 count = 0;
};

struct ConversionSummary
{
    // The folder's conversion had been done before (the same conversion run
    // again after it): nothing was read or written; the register and the
    // kept Access file are named.
    bool finishedBefore = false;
    QString accessFile;      // the file read (where it was when read)
    QString format;          // "Access 2000 (Jet 4)"
    QString registerFile;    // the new register
    QString keptAccessFile;  // where the Access file is kept; empty when it was not moved
    qint64 companies = 0;
    qint64 employees = 0;
    QStringList otherTables;   // tables of the Access file left out
    QStringList otherColumns;  // "Empleados.extra": columns left out
    QList<ChangeCount> changes;
};

// The closing summary, one line an entry.
QStringList summaryLines(const ConversionSummary &summary);

struct Progress
{
    enum Phase { Writing, Checking };
    Phase phase = Writing;
    QString table;
    qint64 done = 0;
    qint64 total = 0;
};

struct ConversionOptions
{
    // Called every few thousand rows and at the end of each table.
    std::function<void(const Progress &)> progress;
    // When it becomes true the conversion stops and is undone.
    const std::atomic<bool> *stop = nullptr;
};

// On failure, the two conversions below end their message with "No se
// cambió nada." when the folder is as it was. Every message, like the
// summary, is in Spanish, as the program speaks to its users.

// The data folder's "boleta.mdb" is an Access file: its register takes the
// name "boleta.mdb", and the Access file is kept as "boleta-access2000.mdb"
// (never replacing a file of that name; one that is the same Access file, as
// a conversion killed on the way leaves it, is taken as kept). A folder
// whose "boleta.mdb" is a register with the Access file kept beside it was
// converted already: the summary says so (finishedBefore). Throws
// ConversionError; a register without a kept Access file is nothing to
// convert.
ConversionSummary convertDataFolder(const QString &folder, const ConversionOptions &options = {});

// Converts an Access file into a new data folder's "boleta.mdb". The folder
// is made when missing (it takes its name with the register in it); one that
// holds a "boleta.mdb" is refused. The Access file is only read. Throws
// ConversionError.
ConversionSummary convertIntoFolder(const QString &accessFile, const QString &folder,
                                    const ConversionOptions &options = {});

// A digest of the values of one register table in the table's order, with
// its number of rows.
struct TableDigest
{
    QString table;
    qint64 rows = 0;
    QByteArray digest;
    bool operator==(const TableDigest &) const = default;
};

// The check before a new register is put in place. The digests of the
// values the conversion writes from an Access file, and of what a register
// file holds (read back); the conversion compares the two.
QList<TableDigest> accessDigests(const QString &accessFile);
QList<TableDigest> registerDigests(const QString &registerFile, const ConversionOptions &options = {});

// Every row and value of registerFile against what accessFile gives, in the
// tables' own order. Throws ConversionError naming the first difference.
void compareWithAccess(const QString &accessFile, const QString &registerFile,
                       const ConversionOptions &options = {});

} // namespace jet
