// Converts an office's Access register into a new register database, losing
// nothing.
#include "tools/convertir/RegisterConversion.h"

#include "core/DatabaseError.h"
#include "core/RegisterDatabase.h"
#include "core/SqliteStatement.h"
#include "core/TextFiles.h"
#include "tools/convertir/AccessReader.h"
#include "tools/convertir/SystemError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHashFunctions>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <sqlite3.h>

#include <array>
#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace jet {

namespace {

constexpr qint64 progressStep = 2000;
constexpr int changeKinds = int(Change::NotANumber) + 1;

[[noreturn]] void fail(const QString &message)
{
    throw ConversionError(message);
}

QByteArray encoded(const QString &path)
{
    return QFile::encodeName(path);
}

// A message of the program's own (a sentence of its own) going on after a
// colon: its first letter in lower case, and no closing period (the message
// that quotes it ends it).
QString asClause(QString message)
{
    if (!message.isEmpty())
        message[0] = message.at(0).toLower();
    while (message.endsWith(QLatin1Char('.')))
        message.chop(1);
    return message;
}

// --- The plan: which Access column fills each register column -------------

struct TablePlan
{
    QString name;        // the register's
    QString accessName;  // as the Access file spells it
    QStringList columns;
    QList<int> sources;  // the Access column of each register column
    QList<Target> targets;
    QStringList sourceTypes;
};

struct Plan
{
    QList<TablePlan> tables;
    QStringList otherTables;
    QStringList otherColumns;
};

// The refusal of a file whose register tables (some of them) are links to
// tables of another database: the data are there, and that file is the one
// to convert.
[[noreturn]] void failLinked(const QString &path, const QList<TableLink> &links, const QStringList &problems)
{
    QStringList clauses;
    QStringList databases;
    bool unnamed = false;
    for (const TableLink &link : links) {
        clauses << QStringLiteral("su tabla %1 es %2").arg(link.name, linkDescription(link));
        if (!link.odbc && !link.database.isEmpty() && !databases.contains(link.database))
            databases << link.database;
        unnamed = unnamed || (!link.odbc && link.database.isEmpty());
    }
    clauses << problems;
    QString what;
    if (databases.size() == 1)
        what = QStringLiteral("Convierta ese archivo, que es el que guarda los datos.");
    else if (databases.size() > 1)
        what = QStringLiteral("Convierta esos archivos, que son los que guardan los datos.");
    else if (unnamed)
        what = QStringLiteral("Convierta el archivo de Access que guarda los datos.");
    else
        what = QStringLiteral("Los datos están en la base de datos de esa conexión, no en un archivo de Access: páselos a "
                              "un archivo de Access y convierta ese archivo.");
    fail(QStringLiteral("el archivo de Access %1 no se puede convertir: %2. %3")
             .arg(quotedPath(path), clauses.join(QStringLiteral("; ")), what));
}

Plan makePlan(AccessFile &file)
{
    Plan plan;
    QStringList problems;
    QList<TableLink> links;
    QStringList used;
    for (const auto &[name, columns, count] :
         {std::tuple{QStringLiteral("Empresas"), empresasColumns, 6},
          std::tuple{QStringLiteral("Empleados"), empleadosColumns, 13}}) {
        const QString found = file.findTable(name);
        if (found.isEmpty()) {
            if (const std::optional<TableLink> link = file.findLink(name))
                links << *link;
            else
                problems << QStringLiteral("no tiene la tabla %1").arg(name);
            continue;
        }
        used << found;
        AccessTable table(file, found);
        TablePlan tp{name, found, {}, {}, {}, {}};
        QList<bool> taken(table.columns().size(), false);
        for (int i = 0; i < count; ++i) {
            const QString column = QString::fromLatin1(columns[i]);
            const int source = table.findColumn(column);
            if (source < 0) {
                problems << QStringLiteral("su tabla %1 no tiene la columna %2").arg(found, column);
                continue;
            }
            taken[source] = true;
            const int type = table.columns().at(source).type;
            const Target target = isNumberColumn(column) ? Target::Number : Target::Text;
            if (!typeFits(type, target))
                problems << QStringLiteral("la columna %1 de su tabla %2 es de tipo %3, donde Quelmarin guarda %4")
                                .arg(table.columns().at(source).name, found, jetTypeName(type),
                                     target == Target::Number ? QStringLiteral("números") : QStringLiteral("textos"));
            tp.columns << column;
            tp.sources << source;
            tp.targets << target;
            tp.sourceTypes << jetTypeName(type);
        }
        for (int i = 0; i < table.columns().size(); ++i)
            if (!taken.at(i))
                plan.otherColumns << found + QLatin1Char('.') + table.columns().at(i).name;
        plan.tables << tp;
    }
    if (!links.isEmpty())
        failLinked(file.path(), links, problems);
    if (!problems.isEmpty())
        fail(QStringLiteral("el archivo de Access %1 no es un registro de empresas y empleados: %2.")
                 .arg(quotedPath(file.path()), problems.join(QStringLiteral("; "))));
    for (const QString &table : file.tableNames())
        if (!used.contains(table))
            plan.otherTables << table;
    return plan;
}

// Reads every row and field of a table, memos and OLE objects whole.
void readThrough(AccessFile &file, const QString &name)
{
    AccessTable table(file, name);
    while (table.next())
        for (int c = 0; c < table.columns().size(); ++c)
            table.field(c);
}

// --- SQLite ------------------------------------------------------------------

QString diskFull(const QString &folder)
{
    return QStringLiteral("el disco está lleno: la nueva base de datos no cabe en la carpeta %1; libere espacio en el "
                          "disco y vuelva a hacer la conversión.")
        .arg(quotedPath(folder));
}

// The new register's connection (SQLite's own, closed when it goes), whose
// failures are told in the conversion's words.
class Sqlite
{
public:
    // shownFolder: where the file is to be, as the user named it (a full
    // disk is told by it).
    Sqlite(const QString &path, int flags, const QString &shownFolder = QString())
        : connection_(path, flags), path_(path), shownFolder_(shownFolder)
    {
        if (connection_.openResult() != SQLITE_OK)
            failHere(QStringLiteral("no se puede abrir"));
    }

    sqlite3 *handle() const { return connection_.handle(); }
    void exec(const char *statement)
    {
        if (sqlite3_exec(handle(), statement, nullptr, nullptr, nullptr) != SQLITE_OK)
            failHere(QStringLiteral("falló en la orden \"%1\"").arg(QString::fromLatin1(statement)));
    }
    [[noreturn]] void failHere(const QString &what) const
    {
        sqlite3 *db = handle();
        const int system = db ? sqlite3_system_errno(db) : 0;
        if (db && ((sqlite3_extended_errcode(db) & 0xff) == SQLITE_FULL || system == ENOSPC || system == EDQUOT))
            fail(diskFull(shownFolder_.isEmpty() ? QFileInfo(path_).absolutePath() : shownFolder_));
        // Why, in the words the program uses for its own register.
        const QString why = db ? sqliteFailureReason(db, path_) : QStringLiteral("falta memoria");
        fail(QStringLiteral("la nueva base de datos %1 %2: %3.").arg(quotedPath(path_), what, why));
    }

private:
    SqliteConnection connection_;
    QString path_;
    QString shownFolder_;
};

// A statement on the new register (finalized when it goes) whose failures
// are told in the conversion's words.
class Statement : public SqliteStatement
{
public:
    Statement(Sqlite &db, const QString &sql) : SqliteStatement(db.handle(), sql), db_(db)
    {
        if (!*this)
            db.failHere(QStringLiteral("no acepta la orden \"%1\"").arg(sql));
    }

    // SQLITE_ROW or SQLITE_DONE; anything else fails.
    int step()
    {
        const int result = SqliteStatement::step();
        if (result != SQLITE_ROW && result != SQLITE_DONE)
            db_.failHere(QStringLiteral("no se pudo escribir o leer"));
        return result;
    }

private:
    Sqlite &db_;
};

// --- Rows --------------------------------------------------------------------

void checkStop(const ConversionOptions &options)
{
    if (options.stop && options.stop->load())
        fail(QStringLiteral("la conversión se detuvo antes de que la nueva base de datos ocupara su lugar."));
}

void report(const ConversionOptions &options, Progress::Phase phase, const QString &table, qint64 done,
            qint64 total)
{
    if (options.progress)
        options.progress(Progress{phase, table, done, total});
}

// "fila 57 (cuil "20-11111111-1")": the row's number in the Access table and
// its key, the first register column, when it holds a text.
QString rowName(AccessTable &table, const TablePlan &plan, qint64 row, bool jet3)
{
    QString name = QStringLiteral("fila %1").arg(row);
    try {
        const Value key = convertField(table.field(plan.sources.first()), Target::Text, jet3).value;
        if (key.kind == Value::Text && !key.text.isEmpty())
            name += QStringLiteral(" (%1 \"%2\")").arg(plan.columns.first(),
                                                      shortenedForMessage(QString::fromUtf8(key.text), 60));
    } catch (const ValueError &) {
    }
    return name;
}

Converted convertAt(AccessTable &table, const TablePlan &plan, int column, qint64 row, bool jet3)
{
    try {
        return convertField(table.field(plan.sources.at(column)), plan.targets.at(column), jet3);
    } catch (const ValueError &error) {
        fail(QStringLiteral("tabla %1, %2, columna %3: %4.")
                 .arg(plan.accessName, rowName(table, plan, row, jet3), plan.columns.at(column), error.message()));
    }
}

void bindValue(sqlite3_stmt *statement, int index, const Value &value)
{
    switch (value.kind) {
    case Value::Null:
        sqlite3_bind_null(statement, index);
        break;
    case Value::Text:
        sqlite3_bind_text(statement, index, value.text.constData(), int(value.text.size()), SQLITE_STATIC);
        break;
    case Value::Number:
        sqlite3_bind_double(statement, index, value.number);
        break;
    }
}

QString shownNumber(double number)
{
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, number);
    return QString::fromLatin1(buffer, result.ptr - buffer);
}

QString shownValue(const Value &value)
{
    switch (value.kind) {
    case Value::Null: return QStringLiteral("sin valor");
    case Value::Text: return QLatin1Char('"') + shortenedForMessage(QString::fromUtf8(value.text), 60) + QLatin1Char('"');
    case Value::Number: return QStringLiteral("el número ") + shownNumber(value.number);
    }
    return QString();
}

// The register's value of a column of the current row, as a Value (a blob,
// which the register never holds, reads as its bytes in a text).
Value storedValue(sqlite3_stmt *statement, int column)
{
    switch (sqlite3_column_type(statement, column)) {
    case SQLITE_NULL:
        return {};
    case SQLITE_INTEGER:
    case SQLITE_FLOAT:
        return Value{Value::Number, {}, sqlite3_column_double(statement, column)};
    default: {
        const auto *bytes = static_cast<const char *>(sqlite3_column_blob(statement, column));
        return Value{Value::Text, QByteArray(bytes, sqlite3_column_bytes(statement, column)), 0};
    }
    }
}

// Whether the register's value of a column of the current row is exactly
// the value: the same kind, the same bytes of text, the same bits of number.
bool holds(sqlite3_stmt *statement, int column, const Value &value)
{
    const int type = sqlite3_column_type(statement, column);
    switch (value.kind) {
    case Value::Null:
        return type == SQLITE_NULL;
    case Value::Number: {
        if (type != SQLITE_INTEGER && type != SQLITE_FLOAT)
            return false;
        const double stored = sqlite3_column_double(statement, column);
        return std::memcmp(&stored, &value.number, sizeof stored) == 0;
    }
    case Value::Text: {
        if (type != SQLITE_TEXT)
            return false;
        const auto *bytes = static_cast<const char *>(sqlite3_column_blob(statement, column));
        return QByteArrayView(bytes, sqlite3_column_bytes(statement, column)) == QByteArrayView(value.text);
    }
    }
    return false;
}

QString selectColumns(const TablePlan &plan)
{
    return plan.columns.join(QStringLiteral(", "));
}

// A digest of a table's values in their order, the same whether they come
// converted from the Access file or are read back from the register: no
// value, a number's 64 bits, a text's length and bytes, each with its kind.
class ValueDigest
{
public:
    void add(const Value &value)
    {
        switch (value.kind) {
        case Value::Null:
            put('N', nullptr, 0);
            break;
        case Value::Number:
            put('D', reinterpret_cast<const char *>(&value.number), sizeof value.number);
            break;
        case Value::Text:
            putText('T', value.text.constData(), value.text.size());
            break;
        }
    }

    void addStored(sqlite3_stmt *statement, int column)
    {
        switch (sqlite3_column_type(statement, column)) {
        case SQLITE_NULL:
            put('N', nullptr, 0);
            break;
        case SQLITE_INTEGER:
        case SQLITE_FLOAT: {
            const double number = sqlite3_column_double(statement, column);
            put('D', reinterpret_cast<const char *>(&number), sizeof number);
            break;
        }
        default:
            // Text, or a blob, which the conversion never writes.
            putText(sqlite3_column_type(statement, column) == SQLITE_TEXT ? 'T' : 'B',
                    static_cast<const char *>(sqlite3_column_blob(statement, column)),
                    sqlite3_column_bytes(statement, column));
            break;
        }
    }

    QByteArray result()
    {
        flush();
        return QByteArray(reinterpret_cast<const char *>(chains_), sizeof chains_);
    }

private:
    static constexpr qsizetype capacity = 64 * 1024;

    void putText(char kind, const char *bytes, qsizetype size)
    {
        const quint32 length = quint32(size);
        put(kind, reinterpret_cast<const char *>(&length), sizeof length);
        if (used_ + size > capacity) {
            flush();
            if (size > capacity) {
                mix(bytes, size);
                return;
            }
        }
        std::memcpy(buffer_ + used_, bytes, size_t(size));
        used_ += size;
    }
    void put(char kind, const char *bytes, qsizetype size)
    {
        if (used_ + 1 + size > capacity)
            flush();
        buffer_[used_++] = kind;
        if (size > 0)
            std::memcpy(buffer_ + used_, bytes, size_t(size));
        used_ += size;
    }
    void flush()
    {
        mix(buffer_, used_);
        used_ = 0;
    }
    // Two chains of Qt's 64-bit hash, each piece hashed with the chain's
    // value so far as its seed: 128 bits in all.
    void mix(const char *bytes, qsizetype size)
    {
        for (size_t &chain : chains_)
            chain = qHashBits(bytes, size_t(size), chain);
    }

    size_t chains_[2] = {0x9e3779b97f4a7c15u, 0xc2b2ae3d27d4eb4fu};
    char buffer_[capacity];
    qsizetype used_ = 0;
};

// Reads every row of a register table from the Access file, converted, and
// hands it to use with its number (from 1); reports the progress.
void readConverted(AccessFile &file, const TablePlan &tp, Progress::Phase phase, const ConversionOptions &options,
                   const std::function<void(qint64 row, std::vector<Converted> &values, AccessTable &table)> &use)
{
    const bool jet3 = file.isJet3();
    AccessTable table(file, tp.accessName);
    std::vector<Converted> values(size_t(tp.columns.size()));
    const qint64 total = table.rowCount();
    qint64 row = 0;
    report(options, phase, tp.name, 0, total);
    while (table.next()) {
        ++row;
        checkStop(options);
        for (int c = 0; c < tp.columns.size(); ++c)
            values[size_t(c)] = convertAt(table, tp, c, row, jet3);
        use(row, values, table);
        if (row % progressStep == 0)
            report(options, phase, tp.name, row, total);
    }
    report(options, phase, tp.name, row, total);
}

void writeTables(AccessFile &file, const Plan &plan, const QString &target, const QString &shownFolder,
                 ConversionSummary &summary, QList<TableDigest> &digests, const ConversionOptions &options)
{
    Sqlite db(target, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, shownFolder);
    // The file is new and no one else's until it is put in place: no
    // rollback journal while it fills (a failure removes it whole), and the
    // indexes made anew once the rows are in, from a sort rather than row by
    // row. The amount columns' checks that a value is a number (each builds
    // a small table of its own on every row) stay off: every value bound
    // there is a number or Null, and the check after the writing reads each
    // one back as a number. The commit writes the file to the disk.
    db.exec("PRAGMA journal_mode=OFF");
    db.exec("PRAGMA ignore_check_constraints=ON");
    db.exec("PRAGMA cache_size=-16384");
    db.exec("BEGIN");
    QStringList names, indexes;
    {
        Statement list(db, QStringLiteral("SELECT name, sql FROM sqlite_master WHERE type = 'index' AND sql IS NOT NULL"));
        while (list.step() == SQLITE_ROW) {
            names << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(list.handle(), 0)));
            indexes << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(list.handle(), 1)));
        }
    }
    for (const QString &name : std::as_const(names))
        db.exec(QStringLiteral("DROP INDEX \"%1\"").arg(name).toUtf8().constData());
    for (const TablePlan &tp : plan.tables) {
        QStringList marks;
        for (int i = 0; i < tp.columns.size(); ++i)
            marks << QStringLiteral("?");
        Statement insert(db, QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                 .arg(tp.name, selectColumns(tp), marks.join(QStringLiteral(", "))));
        std::vector<std::array<qint64, changeKinds>> counts(size_t(tp.columns.size()), std::array<qint64, changeKinds>{});
        ValueDigest digest;
        qint64 rows = 0;
        readConverted(file, tp, Progress::Writing, options, [&](qint64 row, std::vector<Converted> &values, AccessTable &) {
            for (int c = 0; c < tp.columns.size(); ++c) {
                ++counts[size_t(c)][size_t(values[size_t(c)].change)];
                bindValue(insert.handle(), c + 1, values[size_t(c)].value);
                digest.add(values[size_t(c)].value);
            }
            insert.step();
            sqlite3_reset(insert.handle());
            rows = row;
        });
        digests << TableDigest{tp.name, rows, digest.result()};
        (tp.name == QLatin1String("Empresas") ? summary.companies : summary.employees) = rows;
        for (int c = 0; c < tp.columns.size(); ++c)
            for (int k = 1; k < changeKinds; ++k)
                if (const qint64 n = counts[size_t(c)][size_t(k)])
                    summary.changes << ChangeCount{tp.name, tp.columns.at(c), tp.sourceTypes.at(c), Change(k), n};
    }
    for (const QString &index : std::as_const(indexes))
        db.exec(index.toUtf8().constData());
    db.exec("COMMIT");
    db.exec("PRAGMA journal_mode=DELETE");
}

void compareTables(AccessFile &file, const Plan &plan, const QString &registerFile, const ConversionOptions &options)
{
    Sqlite db(registerFile, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX);
    const bool jet3 = file.isJet3();
    for (const TablePlan &tp : plan.tables) {
        Statement select(db, QStringLiteral("SELECT %1 FROM %2 ORDER BY rowid").arg(selectColumns(tp), tp.name));
        // inAccess: the rows of the Access table, or -1 for more.
        const auto rowCounts = [&](qint64 inAccess, const QString &inRegister) {
            return QStringLiteral("la nueva base de datos no contiene lo mismo que el archivo de Access: la tabla %1 "
                                  "tiene %2 en el archivo de Access y %3 en la nueva base de datos.")
                .arg(tp.name, inAccess < 0 ? QStringLiteral("más filas") : rowsText(inAccess), inRegister);
        };
        qint64 rows = 0;
        readConverted(file, tp, Progress::Checking, options, [&](qint64 row, std::vector<Converted> &values, AccessTable &table) {
            if (select.step() != SQLITE_ROW)
                fail(rowCounts(-1, QString::number(row - 1)));
            for (int c = 0; c < tp.columns.size(); ++c) {
                const Value &expected = values[size_t(c)].value;
                if (!holds(select.handle(), c, expected))
                    fail(QStringLiteral("la nueva base de datos no contiene lo mismo que el archivo de Access: tabla %1, "
                                        "%2, columna %3: en el archivo de Access, %4; en la nueva base de datos, %5.")
                             .arg(tp.name, rowName(table, tp, row, jet3), tp.columns.at(c), shownValue(expected),
                                  shownValue(storedValue(select.handle(), c))));
            }
            rows = row;
        });
        if (select.step() == SQLITE_ROW)
            fail(rowCounts(rows, QStringLiteral("más")));
    }
}

// --- Files ---------------------------------------------------------------------

// Ends the process at once, as a power cut or "kill -9" would, when the
// environment's QUELMARIN_CONVERTIR_KILL_AT names the step: the tests run
// the tool so, then run it again on what it left.
void killPoint(const char *step)
{
    static const QByteArray wanted = qgetenv("QUELMARIN_CONVERTIR_KILL_AT");
    if (!wanted.isEmpty() && wanted == step)
        ::raise(SIGKILL);
}

// The names of the conversion's own files and folders while it works:
// "boleta-convirtiendo-" and eight hexadecimal digits, with ".mdb" for a
// file (and SQLite's "-journal" beside it).
QString ownName(const QString &folder, const char *suffix)
{
    return QDir(folder).filePath(QStringLiteral("boleta-convirtiendo-%1%2")
                                     .arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'))
                                     .arg(QLatin1String(suffix)));
}

bool isOwnName(const QString &name)
{
    static const QRegularExpression pattern(QStringLiteral("^boleta-convirtiendo-[0-9a-f]{8}(\\.mdb(-journal)?)?$"));
    return pattern.match(name).hasMatch();
}

// Holds the folder where a conversion makes its files for as long as it
// runs (the lock goes with the process, however it ends): a second
// conversion there is refused, and a file of the conversion's own name found
// there while holding it is known to be left by a conversion that ended.
class FolderLock
{
public:
    explicit FolderLock(const QString &folder)
    {
        fd_ = ::open(encoded(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd_ < 0)
            return;
        if (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
            const int error = errno;
            ::close(fd_);
            fd_ = -1;
            if (error == EWOULDBLOCK)
                fail(QStringLiteral("otra conversión está en marcha en la carpeta %1; espere a que termine.")
                         .arg(quotedPath(folder)));
        }
    }
    ~FolderLock()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    FolderLock(const FolderLock &) = delete;
    FolderLock &operator=(const FolderLock &) = delete;

    // False where the folder could not be read or locked: nothing found
    // there is then taken for a leftover.
    bool held() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

bool ownedHere(const struct stat &state)
{
    return state.st_uid == ::geteuid();
}

// What a file a conversion made holds: a register, SQLite's journal of one,
// or the Access file's copy.
enum class Leftover { Register, Journal, RegisterOrCopy };

// A file a conversion made and left: a regular file of this user, empty or
// beginning as what it was made for.
bool isOwnLeftoverFile(const QString &path, Leftover kind)
{
    struct stat state {};
    if (::lstat(encoded(path).constData(), &state) != 0 || !S_ISREG(state.st_mode) || !ownedHere(state))
        return false;
    if (kind == Leftover::Journal || state.st_size == 0)
        return true;
    QByteArray header;
    QString error;
    if (!readFileStart(path, 32, &header, &error))
        return false;
    return header.startsWith(QByteArray("SQLite format 3", 16)) ||
           (kind == Leftover::RegisterOrCopy && isAccessFileHeader(header));
}

Leftover leftoverKind(const QString &name)
{
    return name.endsWith(QLatin1String("-journal")) ? Leftover::Journal : Leftover::RegisterOrCopy;
}

// A folder a conversion made and left: of this user, holding only folders,
// registers named "boleta.mdb" and the conversion's own files.
bool isOwnLeftoverFolder(const QString &path)
{
    struct stat state {};
    if (::lstat(encoded(path).constData(), &state) != 0 || !S_ISDIR(state.st_mode) || !ownedHere(state))
        return false;
    const QFileInfoList entries =
        QDir(path).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo &entry : entries) {
        const QString name = entry.fileName();
        if (entry.isDir() && !entry.isSymLink()) {
            if (!isOwnLeftoverFolder(entry.filePath()))
                return false;
        } else if (name == QLatin1String("boleta.mdb")) {
            if (!isOwnLeftoverFile(entry.filePath(), Leftover::Register))
                return false;
        } else if (isOwnName(name)) {
            if (!isOwnLeftoverFile(entry.filePath(), leftoverKind(name)))
                return false;
        } else {
            return false;
        }
    }
    return true;
}

// Removes what a conversion that was killed left in the folder: only
// entries of the conversion's own names that are provably its own, and only
// while the folder's lock is held (no conversion that runs still uses them).
void removeLeftovers(const QString &folder, const FolderLock &lock)
{
    if (!lock.held())
        return;
    const QStringList names = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString &name : names) {
        if (!isOwnName(name))
            continue;
        const QString path = QDir(folder).filePath(name);
        if (name.endsWith(QLatin1String(".mdb")) || name.endsWith(QLatin1String("-journal"))) {
            if (isOwnLeftoverFile(path, leftoverKind(name)))
                ::unlink(encoded(path).constData());
        } else if (isOwnLeftoverFolder(path)) {
            QDir(path).removeRecursively();
        }
    }
}

// A new, empty register in the folder under a name of its own, with the
// identity of the file this call made.
struct NewRegister
{
    QString path;
    dev_t device = 0;
    ino_t inode = 0;

    // Removes the file (and a journal SQLite left beside it) if it is still
    // the one made here; returns an error text, empty when done.
    QString remove() const
    {
        struct stat now {};
        const QByteArray name = encoded(path);
        if (::lstat(name.constData(), &now) != 0 || now.st_dev != device || now.st_ino != inode)
            return QString();
        if (::unlink(name.constData()) != 0)
            return systemErrorText(errno);
        const QByteArray journal = name + "-journal";
        if (::lstat(journal.constData(), &now) == 0 && S_ISREG(now.st_mode))
            ::unlink(journal.constData());
        return QString();
    }
};

NewRegister makeNewRegister(const QString &folder, const QString &shownFolder)
{
    if (::access(encoded(folder).constData(), W_OK | X_OK) != 0)
        fail(QStringLiteral("no se puede escribir en la carpeta %1: %2.").arg(quotedPath(shownFolder), systemErrorText(errno)));
    for (int attempt = 0;; ++attempt) {
        const QString path = ownName(folder, ".mdb");
        if (QFileInfo(path).exists() || QFileInfo(path).isSymLink())
            continue;
        try {
            createRegisterDatabase(path);
        } catch (const DiskFullError &) {
            fail(diskFull(shownFolder));
        } catch (const DatabaseError &error) {
            if (attempt < 5 && QFileInfo(path).exists())
                continue;
            fail(QStringLiteral("no se puede crear la nueva base de datos en la carpeta %1: %2.")
                     .arg(quotedPath(shownFolder), asClause(error.message())));
        }
        struct stat made {};
        if (::lstat(encoded(path).constData(), &made) != 0)
            fail(QStringLiteral("la nueva base de datos %1 desapareció: %2.").arg(quotedPath(path), systemErrorText(errno)));
        return NewRegister{path, made.st_dev, made.st_ino};
    }
}

// The rename without replacing, where the file system has it: true or
// false (with errno) when it did, nothing when it has no such rename.
std::optional<bool> renameNoReplaceWhereKnown(const QByteArray &source, const QByteArray &target)
{
    if (::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    return std::nullopt;
}

// Renames a file without replacing one at the new name; false with errno.
bool renameNoReplace(const QString &from, const QString &to)
{
    const QByteArray source = encoded(from);
    const QByteArray target = encoded(to);
    if (const std::optional<bool> renamed = renameNoReplaceWhereKnown(source, target))
        return *renamed;
    // A file system without that kind of rename: a second name, then the
    // first one goes.
    if (::link(source.constData(), target.constData()) != 0)
        return false;
    ::unlink(source.constData());
    return true;
}

// The folder's entries reach the disk (the renames survive a power cut).
void syncFolder(const QString &folder)
{
    const int fd = ::open(encoded(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

bool sameFile(const struct stat &a, const struct stat &b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
           a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

struct stat fileState(const QString &path)
{
    struct stat state {};
    if (::stat(encoded(path).constData(), &state) != 0)
        fail(QStringLiteral("no se puede leer el archivo %1: %2.").arg(quotedPath(path), systemErrorText(errno)));
    return state;
}

// The first bytes of a file, enough to tell what it is.
QByteArray fileHeader(const QString &path)
{
    QByteArray header;
    QString error;
    if (!readFileStart(path, 32, &header, &error))
        fail(QStringLiteral("no se puede leer el archivo %1: %2.").arg(quotedPath(path), error));
    return header;
}

// Whether two names are one Access file: the same file (a second name of
// it), or two files of the same bytes. Neither is a symbolic link.
bool sameAccessFile(const QString &a, const QString &b)
{
    struct stat first {}, second {};
    if (::lstat(encoded(a).constData(), &first) != 0 || ::lstat(encoded(b).constData(), &second) != 0 ||
        !S_ISREG(first.st_mode) || !S_ISREG(second.st_mode))
        return false;
    if (first.st_dev == second.st_dev && first.st_ino == second.st_ino)
        return true;
    if (first.st_size != second.st_size)
        return false;
    QFile one(a), other(b);
    if (!one.open(QIODevice::ReadOnly) || !other.open(QIODevice::ReadOnly))
        return false;
    constexpr qint64 chunk = 1 << 20;
    while (!one.atEnd() || !other.atEnd()) {
        const QByteArray left = one.read(chunk);
        if (left.isEmpty() && !one.atEnd())
            return false;
        if (left != other.read(chunk))
            return false;
    }
    return true;
}

// Whether the Access file is kept under its second name: a file of this
// name (not a link) that is an Access file.
bool isAccessFileKept(const QString &kept)
{
    struct stat state {};
    if (::lstat(encoded(kept).constData(), &state) != 0 || !S_ISREG(state.st_mode))
        return false;
    QByteArray header;
    QString error;
    return readFileStart(kept, 32, &header, &error) && isAccessFileHeader(header);
}

// A copy of a file under a name of the conversion's own in the folder,
// written to the disk, to become keptName; returns its name, throws when it
// cannot be made.
QString copyAside(const QString &path, const QString &folder, const QString &keptName)
{
    const QString copy = ownName(folder, ".mdb");
    QFile from(path), to(copy);
    const auto failed = [&](const QString &why, bool made) {
        if (made)
            ::unlink(encoded(copy).constData());
        fail(QStringLiteral("el archivo de Access no se puede conservar como %1: %2.").arg(quotedPath(keptName), why));
    };
    if (!from.open(QIODevice::ReadOnly))
        failed(from.errorString(), false);
    if (!to.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        failed(to.errorString(), false);
    while (!from.atEnd()) {
        const QByteArray bytes = from.read(1 << 20);
        if (bytes.isEmpty() || to.write(bytes) != bytes.size())
            failed(bytes.isEmpty() ? from.errorString() : to.errorString(), true);
    }
    if (!to.flush() || ::fsync(to.handle()) != 0)
        failed(systemErrorText(errno), true);
    return copy;
}

// Gives a file a second name: 0, or the error. The tests set the
// environment's QUELMARIN_CONVERTIR_WITHOUT_LINKS to take the way of a file
// system that has no links.
int linkedAs(const QString &path, const QString &name)
{
    if (qEnvironmentVariableIsSet("QUELMARIN_CONVERTIR_WITHOUT_LINKS"))
        return EPERM;
    return ::link(encoded(path).constData(), encoded(name).constData()) == 0 ? 0 : errno;
}

// Renames a folder without replacing an entry at the new name; false with
// errno.
bool renameFolderNoReplace(const QString &from, const QString &to)
{
    const QByteArray source = encoded(from);
    const QByteArray target = encoded(to);
    if (const std::optional<bool> renamed = renameNoReplaceWhereKnown(source, target))
        return *renamed;
    // Without that kind of rename: refused when the name is taken.
    struct stat state {};
    if (::lstat(target.constData(), &state) == 0) {
        errno = EEXIST;
        return false;
    }
    return ::rename(source.constData(), target.constData()) == 0;
}

// Reads the Access file into a new register in the folder, checks it, and
// hands it to place; on any failure the new register goes again. Messages
// name the folder as shownFolder.
ConversionSummary convert(const QString &accessPath, const QString &folder, const QString &shownFolder,
                          const std::function<void(const NewRegister &, ConversionSummary &)> &place,
                          const ConversionOptions &options)
{
    ConversionSummary summary;
    summary.accessFile = QFileInfo(accessPath).absoluteFilePath();
    const struct stat before = fileState(accessPath);
    std::optional<NewRegister> made;
    QList<TableDigest> written;
    try {
        Plan plan;
        {
            AccessFile file(accessPath);
            summary.format = file.formatName();
            plan = makePlan(file);
            // The tables left out are read through too: a file that is
            // damaged anywhere is refused before anything is written.
            for (const QString &other : std::as_const(plan.otherTables))
                readThrough(file, other);
            summary.otherTables = plan.otherTables;
            summary.otherColumns = plan.otherColumns;
            checkStop(options);
            made = makeNewRegister(folder, shownFolder);
            killPoint("made");
            writeTables(file, plan, made->path, shownFolder, summary, written, options);
            killPoint("written");
        }
        try {
            checkRegisterDatabase(made->path);
        } catch (const DatabaseError &error) {
            fail(QStringLiteral("el programa no acepta la nueva base de datos: %1.").arg(asClause(error.message())));
        }
        // Every value read back against what was read from the Access file,
        // as digests; a difference is then looked for value by value in a
        // second reading of the Access file, to name it.
        if (registerDigests(made->path, options) != written) {
            compareWithAccess(accessPath, made->path, options);
            fail(QStringLiteral("la nueva base de datos no se lee tal como se escribió."));
        }
        checkStop(options);
        // What was read is what the Access file holds: nothing wrote to it
        // meanwhile.
        if (!sameFile(before, fileState(accessPath)))
            fail(QStringLiteral("el archivo de Access %1 cambió mientras se convertía; vuelva a hacer la conversión.")
                     .arg(quotedPath(accessPath)));
        place(*made, summary);
    } catch (const AccessError &error) {
        if (made)
            made->remove();
        fail(error.message());
    } catch (const ConversionError &error) {
        const QString left = made ? made->remove() : QString();
        if (!left.isEmpty())
            throw ConversionError(error.message() + QStringLiteral(" No se pudo borrar la nueva base de datos "
                                                                   "inconclusa %1: %2.")
                                                        .arg(quotedPath(made->path), left),
                                  false);
        throw;
    }
    return summary;
}

// Runs a conversion; a failure that left the folder as it was says so.
ConversionSummary sayingWhatChanged(const std::function<ConversionSummary()> &conversion)
{
    try {
        return conversion();
    } catch (const ConversionError &error) {
        if (!error.folderUnchanged())
            throw;
        throw ConversionError(error.message() + QStringLiteral(" No se cambió nada."));
    }
}

ConversionSummary convertFolderInPlace(const QString &folder, const ConversionOptions &options)
{
    const QString register_ = registerDatabasePath(folder);
    const QString kept = keptAccessDatabasePath(folder);
    const QFileInfo info(register_);
    if (!QFileInfo(folder).isDir())
        fail(QStringLiteral("no existe la carpeta %1.").arg(quotedPath(folder)));
    const FolderLock lock(folder);
    removeLeftovers(folder, lock);
    if (!info.exists())
        fail(QStringLiteral("la carpeta %1 no contiene un archivo \"boleta.mdb\".").arg(quotedPath(folder)));
    const QByteArray header = fileHeader(register_);
    if (header.startsWith(QByteArray("SQLite format 3", 16))) {
        // The register takes the name "boleta.mdb" last, once the Access
        // file has its second name: both there, the conversion of this
        // folder was done (this command run again after it ended, or after
        // it was killed once the register had its name).
        if (isAccessFileKept(kept)) {
            ConversionSummary summary;
            summary.finishedBefore = true;
            summary.registerFile = QFileInfo(register_).absoluteFilePath();
            summary.keptAccessFile = QFileInfo(kept).absoluteFilePath();
            return summary;
        }
        fail(QStringLiteral("el archivo %1 ya es una base de datos de registro; no hay nada que convertir.")
                 .arg(quotedPath(register_)));
    }
    if (!isAccessFileHeader(header))
        fail(QStringLiteral("el archivo %1 no es un archivo de Access.").arg(quotedPath(register_)));
    // A conversion that ended after the Access file took its second name
    // leaves it under both names (one file, or two of the same bytes): that
    // is where this one keeps it too.
    std::optional<struct stat> keptBefore;
    if (QFileInfo(kept).exists() || QFileInfo(kept).isSymLink()) {
        if (!sameAccessFile(register_, kept))
            fail(QStringLiteral("el archivo %1 ya existe, y el archivo de Access se conservaría con ese nombre; "
                                "muévalo primero a otra carpeta.")
                     .arg(quotedPath(kept)));
        keptBefore = fileState(kept);
    }
    return convert(register_, folder, folder, [&](const NewRegister &made, ConversionSummary &summary) {
        const QByteArray access = encoded(register_);
        const QByteArray keptName = encoded(kept);
        // The Access file takes its second name first, so that "boleta.mdb"
        // is there at every moment; where links cannot be made, a copy of it
        // written to the disk takes that name.
        bool madeKept = false;
        if (keptBefore) {
            if (!sameFile(*keptBefore, fileState(kept)))
                fail(QStringLiteral("el archivo %1 cambió mientras se convertía; vuelva a hacer la conversión.")
                         .arg(quotedPath(kept)));
        } else if (const int linkError = linkedAs(register_, kept); linkError == 0) {
            madeKept = true;
            killPoint("linked");
        } else {
            if (linkError == EEXIST)
                fail(QStringLiteral("el archivo de Access no se puede conservar como %1: %2.")
                         .arg(quotedPath(kept), systemErrorText(linkError)));
            const QString copy = copyAside(register_, folder, kept);
            if (!renameNoReplace(copy, kept)) {
                const int error = errno;
                ::unlink(encoded(copy).constData());
                fail(QStringLiteral("el archivo de Access no se puede conservar como %1: %2.")
                         .arg(quotedPath(kept), systemErrorText(error)));
            }
            madeKept = true;
            syncFolder(folder);
            killPoint("copied");
        }
        if (::rename(encoded(made.path).constData(), access.constData()) != 0) {
            const int error = errno;
            if (madeKept)
                ::unlink(keptName.constData());
            fail(QStringLiteral("la nueva base de datos no puede tomar el nombre %1: %2.")
                     .arg(quotedPath(register_), systemErrorText(error)));
        }
        killPoint("renamed");
        syncFolder(folder);
        summary.registerFile = QFileInfo(register_).absoluteFilePath();
        summary.keptAccessFile = QFileInfo(kept).absoluteFilePath();
    }, options);
}

ConversionSummary convertIntoNewFolder(const QString &accessFile, const QString &folder, const ConversionOptions &options)
{
    if (!QFileInfo::exists(accessFile))
        fail(QStringLiteral("no existe el archivo %1.").arg(quotedPath(accessFile)));
    if (!QFileInfo(accessFile).isFile())
        fail(QStringLiteral("%1 no es un archivo.").arg(quotedPath(accessFile)));
    const QString target = registerDatabasePath(folder);
    // The folders to make, the outermost first.
    QStringList madeFolders;
    for (QString path = QDir(folder).absolutePath(); !QFileInfo(path).exists() && !QFileInfo(path).isSymLink();
         path = QFileInfo(path).path())
        madeFolders.prepend(path);
    if (madeFolders.isEmpty() && !QFileInfo(folder).isDir())
        fail(QStringLiteral("%1 no es una carpeta.").arg(quotedPath(folder)));
    if (QFileInfo(target).exists() || QFileInfo(target).isSymLink())
        fail(QStringLiteral("la carpeta %1 ya contiene un archivo \"boleta.mdb\"; queda como estaba.")
                 .arg(quotedPath(folder)));
    if (!isAccessFileHeader(fileHeader(accessFile)))
        fail(QStringLiteral("el archivo %1 no es un archivo de Access.").arg(quotedPath(accessFile)));
    if (madeFolders.isEmpty()) {
        const FolderLock lock(folder);
        removeLeftovers(folder, lock);
        return convert(accessFile, folder, folder, [&](const NewRegister &made, ConversionSummary &summary) {
            if (!renameNoReplace(made.path, target))
                fail(QStringLiteral("la nueva base de datos no puede tomar el nombre %1: %2.")
                         .arg(quotedPath(target), systemErrorText(errno)));
            killPoint("renamed");
            syncFolder(folder);
            summary.registerFile = QFileInfo(target).absoluteFilePath();
        }, options);
    }
    // The new folders are made under a name of the conversion's own beside
    // the outermost one, and take their names only with the register in
    // them: a conversion that ends on the way leaves no folder of the names
    // asked for.
    const QString outermost = madeFolders.first();
    const QString parent = QFileInfo(outermost).path();
    const FolderLock lock(parent);
    removeLeftovers(parent, lock);
    const QString staging = ownName(parent, "");
    const QString relative = QDir(outermost).relativeFilePath(QDir(folder).absolutePath());
    const QString inner = QDir::cleanPath(staging + QLatin1Char('/') + relative);
    if (::mkdir(encoded(staging).constData(), 0777) != 0)
        fail(QStringLiteral("no se puede crear la carpeta %1: %2.").arg(quotedPath(outermost), systemErrorText(errno)));
    try {
        if (!QDir().mkpath(inner))
            fail(QStringLiteral("no se puede crear la carpeta %1.").arg(quotedPath(folder)));
        killPoint("folders");
        return convert(accessFile, inner, folder, [&](const NewRegister &made, ConversionSummary &summary) {
            if (!renameNoReplace(made.path, registerDatabasePath(inner)))
                fail(QStringLiteral("la nueva base de datos no puede tomar el nombre %1: %2.")
                         .arg(quotedPath(target), systemErrorText(errno)));
            syncFolder(inner);
            killPoint("staged");
            if (!renameFolderNoReplace(staging, outermost))
                fail(QStringLiteral("la carpeta %1 no se puede crear: %2.").arg(quotedPath(outermost), systemErrorText(errno)));
            killPoint("renamed");
            syncFolder(parent);
            summary.registerFile = QFileInfo(target).absoluteFilePath();
        }, options);
    } catch (const ConversionError &) {
        QDir(staging).removeRecursively();
        throw;
    }
}

} // namespace

ConversionError::ConversionError(const QString &message, bool folderUnchanged)
    : std::runtime_error(message.toStdString()), folderUnchanged_(folderUnchanged)
{
}

QString ConversionError::message() const
{
    return QString::fromStdString(what());
}

QStringList summaryLines(const ConversionSummary &summary)
{
    // Tables and columns are feminine: "ninguna".
    const auto listed = [](const QStringList &names) {
        return names.isEmpty() ? QStringLiteral("ninguna") : names.join(QStringLiteral(", "));
    };
    QStringList lines;
    if (summary.finishedBefore) {
        lines << QStringLiteral("La conversión de la carpeta %1 ya estaba terminada; no quedaba nada por hacer.")
                     .arg(quotedPath(QFileInfo(summary.registerFile).path()));
        lines << QStringLiteral("La base de datos de registro es %1.").arg(quotedPath(summary.registerFile));
        lines << QStringLiteral("El archivo de Access se conserva como %1.").arg(quotedPath(summary.keptAccessFile));
        return lines;
    }
    lines << QStringLiteral("Se convirtió %1 (%2).").arg(quotedPath(summary.accessFile), summary.format);
    lines << QStringLiteral("Empresas: %1 (tabla Empresas)").arg(summary.companies);
    lines << QStringLiteral("Empleados: %1 (tabla Empleados)").arg(summary.employees);
    lines << QStringLiteral("Tablas del archivo de Access que no se convirtieron: %1").arg(listed(summary.otherTables));
    lines << QStringLiteral("Columnas del archivo de Access que no se convirtieron: %1").arg(listed(summary.otherColumns));
    if (summary.changes.isEmpty()) {
        lines << QStringLiteral("Valores modificados: ninguno; cada valor pasó tal como estaba guardado.");
    } else {
        lines << QStringLiteral("Valores modificados:");
        for (const ChangeCount &c : summary.changes)
            lines << QStringLiteral("  %1.%2 (%3): %4").arg(c.table, c.column, c.sourceType,
                                                              changeDescription(c.change, c.count));
    }
    lines << QStringLiteral("La nueva base de datos de registro es %1.").arg(quotedPath(summary.registerFile));
    if (!summary.keptAccessFile.isEmpty())
        lines << QStringLiteral("El archivo de Access se conserva como %1.").arg(quotedPath(summary.keptAccessFile));
    else
        lines << QStringLiteral("El archivo de Access solo se leyó; quedó como estaba.");
    return lines;
}

QList<TableDigest> accessDigests(const QString &accessFile)
{
    QList<TableDigest> digests;
    try {
        AccessFile file(accessFile);
        const Plan plan = makePlan(file);
        for (const TablePlan &tp : plan.tables) {
            ValueDigest digest;
            qint64 rows = 0;
            readConverted(file, tp, Progress::Checking, {}, [&](qint64 row, std::vector<Converted> &values, AccessTable &) {
                for (const Converted &value : values)
                    digest.add(value.value);
                rows = row;
            });
            digests << TableDigest{tp.name, rows, digest.result()};
        }
    } catch (const AccessError &error) {
        fail(error.message());
    }
    return digests;
}

QList<TableDigest> registerDigests(const QString &registerFile, const ConversionOptions &options)
{
    QList<TableDigest> digests;
    Sqlite db(registerFile, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX);
    for (const auto &[name, columns, count] :
         {std::tuple{QStringLiteral("Empresas"), empresasColumns, 6},
          std::tuple{QStringLiteral("Empleados"), empleadosColumns, 13}}) {
        QStringList names;
        for (int i = 0; i < count; ++i)
            names << QString::fromLatin1(columns[i]);
        Statement rowCount(db, QStringLiteral("SELECT count(*) FROM %1").arg(name));
        rowCount.step();
        const qint64 total = sqlite3_column_int64(rowCount.handle(), 0);
        Statement select(db, QStringLiteral("SELECT %1 FROM %2 ORDER BY rowid").arg(names.join(QStringLiteral(", ")), name));
        ValueDigest digest;
        qint64 rows = 0;
        report(options, Progress::Checking, name, 0, total);
        while (select.step() == SQLITE_ROW) {
            ++rows;
            checkStop(options);
            for (int c = 0; c < count; ++c)
                digest.addStored(select.handle(), c);
            if (rows % progressStep == 0)
                report(options, Progress::Checking, name, rows, total);
        }
        report(options, Progress::Checking, name, rows, total);
        digests << TableDigest{name, rows, digest.result()};
    }
    return digests;
}

void compareWithAccess(const QString &accessFile, const QString &registerFile, const ConversionOptions &options)
{
    try {
        AccessFile file(accessFile);
        const Plan plan = makePlan(file);
        compareTables(file, plan, registerFile, options);
    } catch (const AccessError &error) {
        fail(error.message());
    }
}

ConversionSummary convertDataFolder(const QString &folder, const ConversionOptions &options)
{
    return sayingWhatChanged([&] { return convertFolderInPlace(folder, options); });
}

ConversionSummary convertIntoFolder(const QString &accessFile, const QString &folder, const ConversionOptions &options)
{
    return sayingWhatChanged([&] { return convertIntoNewFolder(accessFile, folder, options); });
}

} // namespace jet
