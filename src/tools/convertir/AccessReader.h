#pragma once
// Reading an Access (Jet 3 or Jet 4) file through libmdb: its tables, their
// columns, and their rows field by field as the file stores them. Only
// reads: the file is opened read-only and never written.
//
// libmdb passes over what it cannot read (a page past the end of a cut
// file, a row whose offsets make no sense) as if the table ended there; the
// reader counts the rows it gets against the row count that the table's
// definition holds and checks that every memo is as long as it says, so a
// damaged file is reported instead of read short.
#include "tools/convertir/AccessValues.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

namespace jet {

// A file that cannot be read as an Access file, or that is damaged.
class AccessError : public std::runtime_error
{
public:
    explicit AccessError(const QString &message);
    QString message() const;
};

struct ColumnInfo
{
    QString name;
    int type = JetText;
};

// A table of the file that is a link to a table kept in another database:
// its data are there, not in this file.
struct TableLink
{
    QString name;         // as this file names it
    bool odbc = false;    // a table reached through ODBC; else one of another Access file
    QString database;     // the other Access file, as this file stores it; empty when not stored
    QString connect;      // the connection text; empty when not stored
    QString foreignName;  // the table's name there; empty when not stored
};

// "un vínculo a la tabla Empresas del archivo "C:\Datos\boleta_be.mdb"".
QString linkDescription(const TableLink &link);

class AccessTable;

class AccessFile
{
public:
    // Opens the file for reading. Throws AccessError: no Access signature,
    // a version libmdb does not know, a catalog that cannot be read.
    explicit AccessFile(const QString &path);
    ~AccessFile();
    AccessFile(const AccessFile &) = delete;
    AccessFile &operator=(const AccessFile &) = delete;

    QString path() const { return path_; }
    bool isJet3() const;
    // "Access 97 (Jet 3)", "Access 2000 (Jet 4)", "Access 2007 o posterior (ACE)".
    QString formatName() const;
    // The tables of the user, in the catalog's order (no system tables).
    QStringList tableNames() const;
    // The table whose name matches, letter case aside; empty when none.
    QString findTable(const QString &name) const;
    // The file's number of pages.
    qint64 pages() const { return pages_; }
    // The link of the catalog whose name matches, letter case aside (a link
    // is no table of this file: findTable does not find it). Throws
    // AccessError when the catalog cannot be read.
    std::optional<TableLink> findLink(const QString &name);

private:
    friend class AccessTable;
    void checkPages(qint64 pages) const;
    struct Handle;
    QString path_;
    qint64 pages_ = 0;
    std::unique_ptr<Handle> handle_;
};

// One table read from its first row to its last, in the file's order: the
// order of the rows' entries, page after page.
class AccessTable
{
public:
    // Throws AccessError when the file has no such table (naming a link of
    // that name as a link) or the table's definition cannot be read.
    AccessTable(AccessFile &file, const QString &name);
    ~AccessTable();
    AccessTable(const AccessTable &) = delete;
    AccessTable &operator=(const AccessTable &) = delete;

    QString name() const { return name_; }
    const QList<ColumnInfo> &columns() const { return columns_; }
    // The index of the column whose name matches, letter case aside; -1.
    int findColumn(const QString &name) const;
    // The number of rows the table's definition holds.
    qint64 rowCount() const;

    // Moves to the next row; false after the last. Throws AccessError when
    // the rows end before the definition's count, or a row or memo cannot
    // be read whole.
    bool next();
    // A field of the current row, valid until the next call of next().
    RawField field(int column);

private:
    friend class AccessFile;
    // A system table (the catalog), which the file's list of tables leaves out.
    struct SystemTable {};
    AccessTable(AccessFile &file, const QString &name, SystemTable);
    void open(AccessFile &file, const QString &name);

    struct State;
    QString name_;
    QList<ColumnInfo> columns_;
    std::unique_ptr<State> state_;
};

} // namespace jet
