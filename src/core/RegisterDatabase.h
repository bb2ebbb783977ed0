#pragma once
// The register database "boleta.mdb": a SQLite file with the tables
// Empresas and Empleados.
//
// The file runs with a rollback journal (journal_mode=DELETE) and
// synchronous=FULL: when a write returns, "boleta.mdb" alone holds it, so a
// plain copy of that one file is a complete backup and a data folder on a
// shared drive sees every save. A file left in WAL mode by an earlier version
// is switched back when it is opened while no other program uses it.
//
// Within one process every data source on a file shares one long-lived
// SQLite connection. Nothing in the program opens, copies or renames the file
// behind SQLite's back while that connection is open: closing any plain
// handle of a file drops every lock the process holds on it, and another
// program could then write over what this one saved.
#include "core/ExactSum.h"

#include <QString>
#include <QtGlobal>

#include <optional>

class QSqlDatabase;
class QSqlError;
struct sqlite3;
class KeyList;

// The database file of a data folder: folder, the platform's separator and
// "boleta.mdb" (a trailing separator on the folder is tolerated).
QString registerDatabasePath(const QString &folder);

// Where the conversion keeps a data folder's Access file once its register
// has taken the name "boleta.mdb": "boleta-access2000.mdb" beside it.
QString keptAccessDatabasePath(const QString &folder);

// Whether a file's first bytes (32 are enough) are those of an Access file
// (Jet or ACE).
bool isAccessFileHeader(const QByteArray &header);

// The command line, for a shell, that converts the Access file of a data
// folder into a register: the tool quelmarin-convertir beside the program
// (in carpetaprograma, else the running program's folder) with the folder,
// each quoted when it holds more than letters, digits and "/._-".
QString registerConversionCommand(const QString &folder);

// Creates an empty register database at file (both tables and the indexes
// the lists use). The file is created exclusively: an existing file or link,
// dangling or not, is an error and is left as it is; a file that this call
// did not create is never removed. Throws DatabaseError.
void createRegisterDatabase(const QString &file);

// Checks that file is a register database: it exists, is a SQLite database
// (an Access file is named as such) and holds both tables with every column.
// Throws DatabaseError naming the file and the cause otherwise.
void checkRegisterDatabase(const QString &file);

// The page cache of a register connection, as SQLite's cache_size gives it
// (negative: in kibibytes): the lists read the same pages again and again.
// A scan of every key of a table reads through a cache of scanCachePages
// pages instead (see DataSource::refresh).
inline constexpr int registerCacheSize = -32768;
inline constexpr int scanCachePages = 20;

// The shared connection of this process on a register file, opened and
// checked by the first caller; returns its Qt connection name. Every call is
// matched by one releaseRegisterConnection of that name; the connection
// closes with the last release. Throws DatabaseError naming the file and the
// cause.
QString acquireRegisterConnection(const QString &file);
// One more user of a connection already acquired, by its name (the file's
// path is not looked at again); false when no such connection is open.
bool retainRegisterConnection(const QString &connection);
void releaseRegisterConnection(const QString &connection);

// Beside SQLite's own, the connection has these SQL functions:
//   comienzacon(text, prefix)  1 when the text begins with the prefix, letter
//                              case aside in every alphabet (see
//                              DataSource.h);
//   claseempleado(fechabaja, afiliado)
//                              the class an employee counts in for the
//                              totals: 1 leaver, 2 member in service, 3
//                              non-member in service, 0 none;
//   totalesempleados(sueldo, aporte2, aporte25, acuerdos, fechabaja, afiliado)
//                              aggregate: the four exact sums and the
//                              records of each class of claseempleado, as
//                              the state of an EmployeeTotalsState;
//   sumaclaves(rowid)          aggregate: the sum of spreadRowid over the
//                              rowids, modulo 2^64, as an integer (see
//                              ChangeJournal.h);
//   huellaclaves(rowid, x)     aggregate: a number that two sets of rows
//                              share when they hold the same rowids with
//                              the same values of x (in any order), and
//                              almost never otherwise;
//   claves(rowid)              aggregate: adds the rowids, in the order
//                              given, to the list that a KeysInto names
//                              (an error outside one), and gives their
//                              number;
// and the collation espanol (spanishCollation). These live on the program's
// connections only: the file's schema never names them, so that any other
// program (the sqlite3 shell) still reads and writes the file.
// The collation espanol: texts in the Spanish order, as ICU's collator of
// the locale "es" (modern) orders them at secondary strength: an accented
// vowel goes with its letter, the unaccented first when the letters are
// otherwise the same; Ñ is a letter of its own between N and O; letter case
// does not count. Texts equal under it are equal to SQLite, which then
// orders them by the next ORDER BY term. The texts are compared in UTF-8 as
// SQLite holds them; two that differ first at a plain letter, digit, space,
// comma or period, with nothing but ASCII before it and no character after
// it that could join it, are told apart by those bytes alone (folded to
// lower case: the same order), anything else by ICU.
inline constexpr char spanishCollation[] = "espanol";
int compareSpanish(const char *a, int aLength, const char *b, int bLength);
// Whether a text is made only of ASCII letters, digits, spaces, commas and
// periods. Such texts are in the Spanish order among themselves exactly when
// they are in the order of SQLite's NOCASE (bytes, A-Z folded to a-z, the
// shorter first on a tie), and texts equal under one are equal under the
// other; an index with NOCASE gives them in the Spanish order.
bool sortsAsNocase(const char *text, int length);
// Adds the collation espanol to a connection (the register connections have
// it already). False when ICU has no Spanish collator or SQLite refused it.
bool addSpanishCollation(sqlite3 *connection);

// What totalesempleados gives of a list: the exact sums of sueldo, aporte2,
// aporte25 and acuerdos, and the records of each class of claseempleado.
struct EmployeeTotalsState
{
    ExactSum sums[4];
    qint64 leavers = 0;
    qint64 members = 0;
    qint64 nonMembers = 0;
    qint64 records = 0;

    QByteArray state() const;
    // Nothing when the bytes are not such a state.
    static std::optional<EmployeeTotalsState> fromState(const QByteArray &state);
};

// While it lives, claves(rowid) adds the rowids it is given to keys: a set's
// keys read in one step of SQLite, straight into the set's list.
class KeysInto
{
public:
    explicit KeysInto(KeyList &keys);
    ~KeysInto();
    KeysInto(const KeysInto &) = delete;
    KeysInto &operator=(const KeysInto &) = delete;

private:
    KeyList *m_outer;
};

// SQLite's own handle of an open connection; nullptr when it has none.
sqlite3 *registerConnectionHandle(const QSqlDatabase &db);

// How long an operation waits for another program's lock before it fails.
void setRegisterBusyTimeout(int milliseconds);

// Why an operation on the register file failed, in words a user can act on:
// damaged, in use by another program, read-only, access denied... SQLite's
// own English texts are put in Spanish. A failure that SQLite tells as a
// damaged file (SQLITE_CORRUPT, SQLITE_NOTADB, or a schema format it does
// not know) also marks the file as damaged (markRegisterDamaged).
QString registerFailureReason(const QSqlError &error, const QString &file);

// A register file found damaged: from the first read that finds it so until
// the program ends, nothing more is written to it (every write is refused
// with damagedRegisterReason), so that a damaged file is never made worse
// before a copy is restored. Files are told apart by their absolute path.
void markRegisterDamaged(const QString &file);
bool registerIsDamaged(const QString &file);
// The reason every operation on a damaged file gives: the file is damaged,
// and a copy of it is to be restored.
QString damagedRegisterReason();
// True the first time it is asked for a damaged file, false after: the one
// box that tells the user of the damage is shown once.
bool takeDamagedRegisterNotice(const QString &file);

// The columns of each table, as the program names them (CompanyColumn::all
// and EmployeeColumn::all): 6 and 13 names.
extern const char *const *const empresasColumns;
extern const char *const *const empleadosColumns;

// The order of every list of employees, on screen and on paper: by name in
// the Spanish order (the collation espanol: accents with their letter, Ñ
// after N, upper and lower case alike), and equal names in the table's own
// order: "apellidoynombre COLLATE espanol, rowid", an ORDER BY of the
// program's connections (a query with it on them gives exactly this order).
// The file knows nothing of the collation: its index is on (cuit,
// apellidoynombre COLLATE NOCASE), SQLite's own, so that any program can
// still write the table. A data source reads a set in this order from that
// index, where the names of plain ASCII letters, digits, spaces, commas and
// periods already are in it, and puts the others in their places
// (DataSource::refresh); on a register without the index SQLite sorts the
// list each time it is read (the program adds no index to a register it
// opens).
extern const QString ordenEmpleados;

// Whether a column keeps numbers (the amounts and afiliado); every other
// column of both tables keeps texts.
bool isNumberColumn(const QString &column);
