// The register database file: its making and checking, the shared connections,
// the program's SQL functions and collation, and its failures in the user's
// words.
#include "core/RegisterDatabase.h"

#include "core/ChangeJournal.h"
#include "core/CompanyRecord.h"
#include "core/DatabaseError.h"
#include "core/EmployeeRecord.h"
#include "core/SharedValues.h"
#include "core/ExactSum.h"
#include "core/KeyList.h"
#include "core/TextFiles.h"

#include <QCoreApplication>
#include <QRegularExpression>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QUrl>
#include <QUuid>

#include <sqlite3.h>
#include <unicode/uchar.h>
#include <unicode/ucol.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <span>
#include <tuple>
#include <unistd.h>
#include <utility>

namespace {

// The columns' names as C strings, for the tools that read Access files.
template <std::size_t N>
constexpr std::array<const char *, N> cStrings(const std::array<QLatin1StringView, N> &names)
{
    std::array<const char *, N> strings{};
    for (std::size_t i = 0; i < N; ++i)
        strings[i] = names[i].data();
    return strings;
}

constexpr auto empresasNames = cStrings(CompanyColumn::all);
constexpr auto empleadosNames = cStrings(EmployeeColumn::all);

} // namespace

const char *const *const empresasColumns = empresasNames.data();
const char *const *const empleadosColumns = empleadosNames.data();

QByteArray EmployeeTotalsState::state() const
{
    QByteArray bytes;
    for (const ExactSum &sum : sums)
        bytes += sum.state();
    for (const qint64 count : {leavers, members, nonMembers, records})
        bytes.append(reinterpret_cast<const char *>(&count), sizeof count);
    return bytes;
}

std::optional<EmployeeTotalsState> EmployeeTotalsState::fromState(const QByteArray &state)
{
    const qsizetype sumBytes = ExactSum().state().size();
    if (state.size() != 4 * sumBytes + 4 * qsizetype(sizeof(qint64)))
        return std::nullopt;
    EmployeeTotalsState totals;
    for (int i = 0; i < 4; ++i)
        totals.sums[i] = ExactSum::fromState(state.mid(i * sumBytes, sumBytes));
    qint64 *counts[] = {&totals.leavers, &totals.members, &totals.nonMembers, &totals.records};
    for (int i = 0; i < 4; ++i)
        std::memcpy(counts[i], state.constData() + 4 * sumBytes + i * sizeof(qint64), sizeof(qint64));
    return totals;
}

const QString ordenEmpleados = QStringLiteral("%1 COLLATE %2, rowid")
                                   .arg(EmployeeColumn::apellidoynombre, QLatin1StringView(spanishCollation));

namespace {

// ICU's collator of Spanish (modern) at secondary strength; nullptr when ICU
// has no data for it (it would fall back to the root order, without Ñ).
// Comparing is a const operation of the collator: one serves every thread.
const UCollator *spanishCollator()
{
    static const UCollator *const collator = [] {
        UErrorCode status = U_ZERO_ERROR;
        UCollator *opened = ucol_open("es", &status);
        if (U_FAILURE(status) || status == U_USING_DEFAULT_WARNING) {
            ucol_close(opened);
            return static_cast<UCollator *>(nullptr);
        }
        ucol_setStrength(opened, UCOL_SECONDARY);
        return opened;
    }();
    return collator;
}

// The characters whose order the bytes give: the letters (case folded),
// digits, space, comma and period are, in ASCII and in the collator alike,
// space < comma < period < digits < letters, each alone a collation element
// of its own (Spanish has no contractions of ASCII letters).
constexpr bool bytesGiveOrder(uint8_t byte)
{
    return (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9') || byte == ' '
           || byte == ',' || byte == '.';
}

constexpr uint8_t foldedByte(uint8_t byte)
{
    return byte >= 'A' && byte <= 'Z' ? uint8_t(byte + ('a' - 'A')) : byte;
}

// A character at `at` whose order its byte gives: one of those, followed by
// the end or by ASCII (a combining mark after it could make another letter:
// "n" and U+0303 are "ñ").
bool standsAlone(const uint8_t *text, int length, int at)
{
    return bytesGiveOrder(text[at]) && (at + 1 == length || text[at + 1] < 0x80);
}

// SQLite's side of the collation espanol.
int spanishCollationCompare(void *, int aLength, const void *a, int bLength, const void *b)
{
    return compareSpanish(static_cast<const char *>(a), aLength, static_cast<const char *>(b), bLength);
}

} // namespace

int compareSpanish(const char *aText, int aLength, const char *bText, int bLength)
{
    const auto *a = reinterpret_cast<const uint8_t *>(aText);
    const auto *b = reinterpret_cast<const uint8_t *>(bText);
    // The first difference with letter case folded, over ASCII only.
    const int common = std::min(aLength, bLength);
    int at = 0;
    for (; at < common; ++at) {
        const uint8_t x = a[at], y = b[at];
        if ((x | y) >= 0x80)
            break;
        if (x != y && foldedByte(x) != foldedByte(y))
            break;
    }
    if (at == common) {
        // The same ASCII text, letter case aside: equal at secondary strength.
        if (aLength == bLength)
            return 0;
        // One text begins with the other: the longer one is after it when
        // what follows has a place of its own (a control character has none).
        if (aLength < bLength ? standsAlone(b, bLength, at) : standsAlone(a, aLength, at))
            return aLength < bLength ? -1 : 1;
    } else if (standsAlone(a, aLength, at) && standsAlone(b, bLength, at)) {
        return foldedByte(a[at]) < foldedByte(b[at]) ? -1 : 1;
    }
    UErrorCode status = U_ZERO_ERROR;
    const UCollationResult result = ucol_strcollUTF8(spanishCollator(), aText, aLength, bText, bLength, &status);
    return result == UCOL_LESS ? -1 : result == UCOL_GREATER ? 1 : 0;
}

bool sortsAsNocase(const char *text, int length)
{
    const auto *bytes = reinterpret_cast<const uint8_t *>(text);
    return std::all_of(bytes, bytes + length, bytesGiveOrder);
}

bool addSpanishCollation(sqlite3 *connection)
{
    return spanishCollator()
           && sqlite3_create_collation_v2(connection, spanishCollation, SQLITE_UTF8, nullptr,
                                          spanishCollationCompare, nullptr) == SQLITE_OK;
}

bool isNumberColumn(const QString &column)
{
    using namespace EmployeeColumn;
    for (const QLatin1StringView number : {sueldo, acuerdos, aporte2, aporte25, total, afiliado})
        if (column.compare(number, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

sqlite3 *registerConnectionHandle(const QSqlDatabase &db)
{
    const QVariant handle = db.driver()->handle();
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0)
        return nullptr;
    return *static_cast<sqlite3 *const *>(handle.constData());
}

namespace {

// SQLite gives each page cache it creates (every temporary b-tree of a
// statement too: a write opens a few) a first block of twenty pages at once;
// freed at the statement's end at the top of the heap, the C library hands it
// back to the system, and the next statement's block is faulted in again,
// page by page. Without that first block the pages are taken one at a time
// as they are used. Set before SQLite starts, as it must be; later it is
// refused and changes nothing.
const int pageCacheWithoutFirstBlock = sqlite3_config(SQLITE_CONFIG_PAGECACHE, nullptr, 0, 0);

int busyTimeoutMs = 5000;

// A column as a new register declares it: amount columns refuse what is
// not a number, as the original engine did.
QString columnDefinition(QLatin1StringView column)
{
    if (!isNumberColumn(column))
        return QStringLiteral("%1 TEXT").arg(column);
    const QString type = column == EmployeeColumn::afiliado ? QStringLiteral("INTEGER") : QStringLiteral("REAL");
    return QStringLiteral("%1 %2 CHECK (typeof(%1) IN ('real','integer','null'))").arg(column, type);
}

QString createTable(QLatin1StringView table, std::span<const QLatin1StringView> columns)
{
    QStringList definitions;
    for (const QLatin1StringView column : columns)
        definitions << columnDefinition(column);
    return QStringLiteral("CREATE TABLE %1 ( %2)").arg(table, definitions.join(QStringLiteral(", ")));
}

// The statements that make a new register: both tables and the indexes of
// the lists and of the look-ups by CUIT and CUIL.
QStringList schema()
{
    const QString index = QStringLiteral("CREATE INDEX %1 ON %2 (%3)");
    return {
        createTable(companiesTable, CompanyColumn::all),
        createTable(employeesTable, EmployeeColumn::all),
        index.arg(QStringLiteral("EmpresasCuit"), companiesTable, CompanyColumn::cuit),
        index.arg(QStringLiteral("EmpresasEmpresa"), companiesTable, CompanyColumn::empresa),
        // A company's employees in the lists' order (ordenEmpleados).
        index.arg(QStringLiteral("EmpleadosCuitNombre"), employeesTable,
                  QStringLiteral("%1, %2 COLLATE NOCASE").arg(EmployeeColumn::cuit, EmployeeColumn::apellidoynombre)),
        index.arg(QStringLiteral("EmpleadosCuil"), employeesTable, EmployeeColumn::cuil),
    };
}

// The next character of a UTF-8 text at `at`, folded to one letter case
// (Unicode's simple case folding, as Qt's case-insensitive comparisons fold);
// an ill-formed byte reads as U+FFFD. Plain ASCII is folded here, anything
// else by ICU.
UChar32 nextFolded(const uint8_t *text, int32_t &at, int32_t length)
{
    const uint8_t byte = text[at];
    if (byte < 0x80) {
        ++at;
        return byte >= 'A' && byte <= 'Z' ? UChar32(byte + ('a' - 'A')) : UChar32(byte);
    }
    UChar32 character;
    U8_NEXT(text, at, length, character);
    return u_foldCase(character < 0 ? 0xFFFD : character, U_FOLD_CASE_DEFAULT);
}

// SQL function comienzacon(text, prefix): 1 when the text begins with the
// prefix, letter case aside in every alphabet (Ñ and ñ, Á and á alike);
// Null when either is Null. Name filters use it in place of LIKE, whose
// case rule covers plain ASCII letters only and whose "%" and "_" would
// turn typed characters into wildcards. The texts are compared as SQLite
// holds them, in UTF-8, without a copy: a filter runs it on every company.
void beginsWith(sqlite3_context *context, int, sqlite3_value **arguments)
{
    if (sqlite3_value_type(arguments[0]) == SQLITE_NULL || sqlite3_value_type(arguments[1]) == SQLITE_NULL) {
        sqlite3_result_null(context);
        return;
    }
    const uint8_t *text = sqlite3_value_text(arguments[0]);
    const int32_t textLength = sqlite3_value_bytes(arguments[0]);
    const uint8_t *prefix = sqlite3_value_text(arguments[1]);
    const int32_t prefixLength = sqlite3_value_bytes(arguments[1]);
    int32_t t = 0, p = 0;
    while (p < prefixLength) {
        if (t >= textLength || nextFolded(text, t, textLength) != nextFolded(prefix, p, prefixLength)) {
            sqlite3_result_int(context, 0);
            return;
        }
    }
    sqlite3_result_int(context, 1);
}

// SQL function claseempleado(fechabaja, afiliado): the class an employee
// counts in for the totals, as the SQL conditions
//   leaver      trim(fechabaja, ' ') <> ''
//   member      trim(fechabaja, ' ') = '' AND afiliado = 1
//   non-member  trim(fechabaja, ' ') = '' AND afiliado IS NOT NULL AND afiliado IS NOT 1
// tell it (1, 2, 3; 0 for none: fechabaja without value, or afiliado
// without value in service), without making the trimmed text.
int employeeClassOf(sqlite3_value *fechabaja, sqlite3_value *afiliado)
{
    if (sqlite3_value_type(fechabaja) == SQLITE_NULL)
        return 0;
    const auto *text = sqlite3_value_text(fechabaja);
    const int length = sqlite3_value_bytes(fechabaja);
    for (int i = 0; i < length; ++i)
        if (text[i] != ' ')
            return 1;
    switch (sqlite3_value_type(afiliado)) {
    case SQLITE_NULL:
        return 0;
    case SQLITE_INTEGER:
        return sqlite3_value_int64(afiliado) == 1 ? 2 : 3;
    case SQLITE_FLOAT:
        return sqlite3_value_double(afiliado) == 1.0 ? 2 : 3;
    default:
        return 3;  // a text or bytes is never the number 1
    }
}

void employeeClass(sqlite3_context *context, int, sqlite3_value **arguments)
{
    sqlite3_result_int(context, employeeClassOf(arguments[0], arguments[1]));
}

// SQL aggregate totalesempleados(sueldo, aporte2, aporte25, acuerdos,
// fechabaja, afiliado): what the totals need of a list in one call a row,
// the four exact sums and the records of each class, as the state that
// employeeTotalsFromState reads. SQLite's memory is not aligned for the
// sums' 128-bit integers: they are copied in and out of it.
struct EmployeeTotalsContext
{
    bool started;
    unsigned char sums[4][sizeof(ExactSum)];
    qint64 classes[4];  // none, leavers, members, non-members
    qint64 records;
};

void employeeTotalsStep(sqlite3_context *context, int, sqlite3_value **arguments)
{
    auto *state =
        static_cast<EmployeeTotalsContext *>(sqlite3_aggregate_context(context, sizeof(EmployeeTotalsContext)));
    if (!state)
        return sqlite3_result_error_nomem(context);
    for (int i = 0; i < 4; ++i) {
        ExactSum sum;
        if (state->started)
            std::memcpy(static_cast<void *>(&sum), state->sums[i], sizeof sum);
        sum.add(sqlite3_value_double(arguments[i]));
        std::memcpy(state->sums[i], static_cast<const void *>(&sum), sizeof sum);
    }
    state->started = true;
    ++state->classes[employeeClassOf(arguments[4], arguments[5])];
    ++state->records;
}

void employeeTotalsFinal(sqlite3_context *context)
{
    const auto *state = static_cast<const EmployeeTotalsContext *>(sqlite3_aggregate_context(context, 0));
    EmployeeTotalsState totals;
    if (state && state->started) {
        for (int i = 0; i < 4; ++i)
            std::memcpy(static_cast<void *>(&totals.sums[i]), state->sums[i], sizeof totals.sums[i]);
        totals.leavers = state->classes[1];
        totals.members = state->classes[2];
        totals.nonMembers = state->classes[3];
        totals.records = state->records;
    }
    const QByteArray bytes = totals.state();
    sqlite3_result_blob(context, bytes.constData(), int(bytes.size()), SQLITE_TRANSIENT);
}

// SQL aggregate huellaclaves(rowid, x): the sum, modulo 2^64, of one spread
// number a row made of its rowid and the bytes of x (its type besides):
// two sets of rows give the same sum when they hold the same rowids with
// the same x, whatever their order, and almost never otherwise.
void keyPrintStep(sqlite3_context *context, int, sqlite3_value **arguments)
{
    auto *sum = static_cast<quint64 *>(sqlite3_aggregate_context(context, sizeof(quint64)));
    if (!sum)
        return sqlite3_result_error_nomem(context);
    const int type = sqlite3_value_type(arguments[1]);
    size_t text = size_t(type);
    if (type != SQLITE_NULL) {
        const void *bytes = type == SQLITE_BLOB ? sqlite3_value_blob(arguments[1]) : sqlite3_value_text(arguments[1]);
        text = qHashBits(bytes, size_t(sqlite3_value_bytes(arguments[1])), size_t(type));
    }
    *sum += spreadRowid(qint64(spreadRowid(sqlite3_value_int64(arguments[0])) ^ quint64(text)));
}

// SQL aggregate claves(rowid): the rowids given, in the order given, added
// to the list of the innermost KeysInto: a set's keys read in one step of
// SQLite rather than one step each, and never copied.
KeyList *keysTarget = nullptr;

void keysStep(sqlite3_context *context, int, sqlite3_value **arguments)
{
    auto *count = static_cast<sqlite3_int64 *>(sqlite3_aggregate_context(context, sizeof(sqlite3_int64)));
    if (!count)
        return sqlite3_result_error_nomem(context);
    if (!keysTarget)
        return sqlite3_result_error(context, "claves: no hay lista de claves", -1);
    try {
        keysTarget->push_back(sqlite3_value_int64(arguments[0]));
    } catch (const std::bad_alloc &) {
        return sqlite3_result_error_nomem(context);
    }
    ++*count;
}

void keysFinal(sqlite3_context *context)
{
    const auto *count = static_cast<sqlite3_int64 *>(sqlite3_aggregate_context(context, 0));
    sqlite3_result_int64(context, count ? *count : 0);
}

bool registerFunctions(const QSqlDatabase &db)
{
    sqlite3 *connection = registerConnectionHandle(db);
    const int flags = SQLITE_UTF8 | SQLITE_DETERMINISTIC;
    return connection
           && sqlite3_create_function_v2(connection, "comienzacon", 2, flags, nullptr, beginsWith, nullptr, nullptr,
                                         nullptr) == SQLITE_OK
           && sqlite3_create_function_v2(connection, "claseempleado", 2, flags, nullptr, employeeClass, nullptr,
                                         nullptr, nullptr) == SQLITE_OK
           && sqlite3_create_function_v2(connection, "totalesempleados", 6, flags, nullptr, nullptr,
                                         employeeTotalsStep, employeeTotalsFinal, nullptr) == SQLITE_OK
           && sqlite3_create_function_v2(connection, "sumaclaves", 1, flags, nullptr, nullptr, keySumStep,
                                         keySumFinal, nullptr) == SQLITE_OK
           && sqlite3_create_function_v2(connection, "huellaclaves", 2, flags, nullptr, nullptr, keyPrintStep,
                                         keySumFinal, nullptr) == SQLITE_OK
           && sqlite3_create_function_v2(connection, "claves", 1, SQLITE_UTF8, nullptr, nullptr, keysStep,
                                         keysFinal, nullptr) == SQLITE_OK
           && addSpanishCollation(connection);
}

// The connection of this process on each register file, by the file's
// canonical path, with the number of its users.
struct SharedConnection
{
    QString name;
    int users = 0;
};

QHash<QString, SharedConnection> &sharedConnections()
{
    static QHash<QString, SharedConnection> connections;
    return connections;
}

// The key of a file: its canonical path (links resolved), else its absolute
// path. Only the file's name is looked at; the file is not opened.
QString fileKey(const QString &file)
{
    const QFileInfo info(file);
    const QString canonical = info.canonicalFilePath();
    return canonical.isEmpty() ? info.absoluteFilePath() : canonical;
}

bool accessible(const QString &path, int mode)
{
    return ::access(QFile::encodeName(path).constData(), mode) == 0;
}

QString folderOf(const QString &file)
{
    return QFileInfo(file).absolutePath();
}

// SQLite opens the file only when it exists ("mode=rw"): a register that has
// gone is reported, never silently made anew as an empty file.
QString connectionUri(const QString &file)
{
    return QUrl::fromLocalFile(QFileInfo(file).absoluteFilePath()).toString(QUrl::FullyEncoded) +
           QStringLiteral("?mode=rw");
}

int primaryCode(const QSqlError &error)
{
    bool ok = false;
    const int code = error.nativeErrorCode().toInt(&ok);
    return ok ? (code & 0xff) : -1;
}

[[noreturn]] void failOpen(const QString &file, const QString &reason)
{
    throw DatabaseError(QStringLiteral("No se puede abrir la base de datos %1: %2.").arg(quotedPath(file), reason));
}

// Names a file that SQLite refused as no database: an Access file is told
// apart from anything else, with the command that converts it. Called only
// while this process holds no connection on the file.
[[noreturn]] void failForeignFile(const QString &file)
{
    const QString name = quotedPath(file);
    QFile raw(file);
    QByteArray header;
    if (raw.open(QIODevice::ReadOnly))
        header = raw.read(32);
    if (isAccessFileHeader(header))
        throw DatabaseError(QStringLiteral("El archivo %1 es una base de datos de Access. Quelmarin usa una base de "
                                           "datos de registro propia: para pasar a ella las empresas y los empleados "
                                           "de este archivo, ejecute esta orden:\n\n%2\n\n"
                                           "El archivo de Access se conservará con el nombre %3.")
                                .arg(name, registerConversionCommand(folderOf(file)),
                                     quotedPath(keptAccessDatabasePath(folderOf(file)))));
    throw DatabaseError(QStringLiteral("El archivo %1 no es una base de datos de Quelmarin.").arg(name));
}

// Why a file could not be created, in the program's language.
QString creationFailure(int error)
{
    switch (error) {
    case EACCES:
    case EPERM:
        return QStringLiteral("acceso denegado a la carpeta de datos");
    case EROFS:
        return QStringLiteral("la carpeta de datos es de solo lectura");
    case ENOSPC:
    case EDQUOT:
        return QStringLiteral("el disco está lleno");
    case ENOENT:
    case ENOTDIR:
        return QStringLiteral("no existe la carpeta de datos");
    default:
        return QStringLiteral("error del sistema %1 (%2)").arg(error).arg(QString::fromLocal8Bit(std::strerror(error)));
    }
}

// A word for a POSIX shell: as it is when it holds only letters, digits and
// "/._-", else in single quotes (a quote inside written as '\'').
QString shellWord(const QString &word)
{
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9/._-]+$"));
    if (plain.match(word).hasMatch())
        return word;
    QString quoted = word;
    quoted.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

void removeConnection(const QString &name)
{
    {
        QSqlDatabase db = QSqlDatabase::database(name, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
}

// The tables and columns that the program uses, matched without regard to
// letter case; returns what is missing.
QStringList missingParts(const QSqlDatabase &db, const QString &file)
{
    QStringList missing;
    for (const auto &[table, columns, count] :
         {std::tuple{QString(companiesTable), empresasColumns, 6},
          std::tuple{QString(employeesTable), empleadosColumns, 13}}) {
        QSqlQuery query(db);
        if (!query.prepare(QStringLiteral("SELECT lower(p.name) FROM sqlite_master m, pragma_table_info(m.name) p "
                                          "WHERE m.type = 'table' AND lower(m.name) = lower(?)")))
            failOpen(file, registerFailureReason(query.lastError(), file));
        query.addBindValue(table);
        if (!query.exec())
            failOpen(file, registerFailureReason(query.lastError(), file));
        QStringList present;
        while (query.next())
            present << query.value(0).toString();
        if (query.lastError().isValid())
            failOpen(file, registerFailureReason(query.lastError(), file));
        if (present.isEmpty()) {
            missing << QStringLiteral("la tabla %1").arg(table);
            continue;
        }
        for (int i = 0; i < count; ++i)
            if (!present.contains(QString::fromLatin1(columns[i])))
                missing << QStringLiteral("la columna %1 de la tabla %2").arg(QString::fromLatin1(columns[i]), table);
    }
    return missing;
}

// Opens and checks a new connection on file; returns its name. Nothing is
// left open when it throws.
QString openConnection(const QString &file)
{
    const QString name = quotedPath(file);
    const QFileInfo info(file);
    if (!accessible(folderOf(file), X_OK)) {
        if (errno == ENOENT || errno == ENOTDIR)
            throw DatabaseError(QStringLiteral("No se encuentra la base de datos %1: no existe la carpeta de datos.").arg(name));
        failOpen(file, QStringLiteral("acceso denegado a la carpeta de datos"));
    }
    if (!info.exists())
        throw DatabaseError(QStringLiteral("No se encuentra la base de datos %1.").arg(name));
    if (!info.isFile())
        throw DatabaseError(QStringLiteral("La base de datos %1 no es un archivo.").arg(name));
    if (!accessible(file, R_OK))
        failOpen(file, QStringLiteral("acceso denegado al archivo"));

    const QString connection = QStringLiteral("register-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    bool foreign = false;
    try {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
        db.setDatabaseName(connectionUri(file));
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_URI;QSQLITE_BUSY_TIMEOUT=%1").arg(busyTimeoutMs));
        if (!db.open())
            failOpen(file, registerFailureReason(db.lastError(), file));
        {
            // The first read of the file tells whether SQLite takes it at all.
            QSqlQuery query(db);
            if (!query.exec(QStringLiteral("SELECT count(*) FROM sqlite_master"))) {
                if (primaryCode(query.lastError()) == SQLITE_NOTADB)
                    foreign = true;
                else
                    failOpen(file, registerFailureReason(query.lastError(), file));
            }
        }
        if (!foreign) {
            QSqlQuery query(db);
            // A file left in WAL mode turns back to the rollback journal; when
            // another program uses it, it stays as it is until a later open.
            query.exec(QStringLiteral("PRAGMA journal_mode=DELETE"));
            if (!query.exec(QStringLiteral("PRAGMA synchronous=FULL")))
                failOpen(file, registerFailureReason(query.lastError(), file));
            // The lists read the same pages again and again: keep up to
            // 32 MB of them (the cache is checked against the file's change
            // counter, so another program's writes are never missed).
            query.exec(QStringLiteral("PRAGMA cache_size=%1").arg(registerCacheSize));
            if (!registerFunctions(db))
                failOpen(file, QStringLiteral("no se pudieron registrar las funciones de búsqueda y de orden"));
            const QStringList missing = missingParts(db, file);
            if (!missing.isEmpty())
                throw DatabaseError(QStringLiteral("La base de datos %1 no es una base de datos de Quelmarin: falta %2.")
                                        .arg(name, missing.join(QStringLiteral(", "))));
        }
    } catch (...) {
        removeConnection(connection);
        throw;
    }
    if (foreign) {
        removeConnection(connection);
        failForeignFile(file);
    }
    return connection;
}

} // namespace

KeysInto::KeysInto(KeyList &keys)
    : m_outer(std::exchange(keysTarget, &keys))
{
}

KeysInto::~KeysInto()
{
    keysTarget = m_outer;
}

QString keptAccessDatabasePath(const QString &folder)
{
    return QDir(folder).filePath(QStringLiteral("boleta-access2000.mdb"));
}

bool isAccessFileHeader(const QByteArray &header)
{
    const QByteArray signature = header.mid(4, 15);
    return signature == "Standard Jet DB" || signature == "Standard ACE DB";
}

QString registerConversionCommand(const QString &folder)
{
    const QString programFolder =
        carpetaprograma.isEmpty() ? QCoreApplication::applicationDirPath() : carpetaprograma;
    const QString tool = QDir(programFolder).absoluteFilePath(QStringLiteral("quelmarin-convertir"));
    return shellWord(QDir::cleanPath(tool)) + QLatin1Char(' ') + shellWord(QDir(folder).absolutePath());
}

QString registerDatabasePath(const QString &folder)
{
    QString path = folder;
    if (!path.endsWith(QLatin1Char('/')) && !path.endsWith(QDir::separator()))
        path += QDir::separator();
    return path + QStringLiteral("boleta.mdb");
}

void setRegisterBusyTimeout(int milliseconds)
{
    busyTimeoutMs = milliseconds;
    for (const SharedConnection &shared : std::as_const(sharedConnections())) {
        QSqlQuery query(QSqlDatabase::database(shared.name, false));
        query.exec(QStringLiteral("PRAGMA busy_timeout = %1").arg(milliseconds));
    }
}

namespace {

struct DamagedFiles
{
    QSet<QString> damaged;
    QSet<QString> told;
};

DamagedFiles &damagedFiles()
{
    static DamagedFiles files;
    return files;
}

QString damageKey(const QString &file)
{
    return QFileInfo(file).absoluteFilePath();
}

} // namespace

void markRegisterDamaged(const QString &file)
{
    if (!file.isEmpty())
        damagedFiles().damaged.insert(damageKey(file));
}

bool registerIsDamaged(const QString &file)
{
    // Asked before every write: no path is resolved while no file is damaged.
    return !damagedFiles().damaged.isEmpty() && !file.isEmpty() && damagedFiles().damaged.contains(damageKey(file));
}

QString damagedRegisterReason()
{
    return QStringLiteral("el archivo está dañado; restaure una copia de seguridad de él. Hasta que el programa "
                          "se inicie de nuevo no se escribe nada en este archivo");
}

bool takeDamagedRegisterNotice(const QString &file)
{
    if (!registerIsDamaged(file))
        return false;
    bool first = false;
    const QString key = damageKey(file);
    if (!damagedFiles().told.contains(key)) {
        damagedFiles().told.insert(key);
        first = true;
    }
    return first;
}

QString registerFailureReason(const QSqlError &error, const QString &file)
{
    const QString folder = folderOf(file);
    const QString text = error.databaseText();
    if (text.contains(QLatin1String("unsupported file format")) || text.contains(QLatin1String("malformed"))) {
        markRegisterDamaged(file);
        return damagedRegisterReason();
    }
    switch (primaryCode(error)) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return QStringLiteral("la base de datos está en uso por otro programa; vuelva a intentarlo cuando "
                              "el otro programa la libere");
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
        markRegisterDamaged(file);
        return damagedRegisterReason();
    case SQLITE_READONLY:
        if (!accessible(folder, W_OK))
            return QStringLiteral("la carpeta de datos es de solo lectura");
        return QStringLiteral("el archivo es de solo lectura");
    case SQLITE_CANTOPEN:
        if (!accessible(folder, X_OK))
            return QStringLiteral("acceso denegado a la carpeta de datos");
        if (!QFileInfo::exists(file))
            return QStringLiteral("el archivo ya no existe");
        if (!accessible(file, R_OK))
            return QStringLiteral("acceso denegado al archivo");
        if (!accessible(folder, W_OK))
            return QStringLiteral("la carpeta de datos es de solo lectura");
        if (!accessible(file, W_OK))
            return QStringLiteral("el archivo es de solo lectura");
        return QStringLiteral("no se puede abrir el archivo");
    case SQLITE_PERM:
    case SQLITE_AUTH:
        return QStringLiteral("acceso denegado");
    case SQLITE_FULL:
        return QStringLiteral("el disco está lleno");
    case SQLITE_IOERR:
        return QStringLiteral("error de lectura o escritura en el disco (%1)").arg(error.databaseText());
    case SQLITE_CONSTRAINT:
        return QStringLiteral("un valor no es válido para su columna (%1)").arg(error.databaseText());
    default:
        break;
    }
    // SQLite's own English texts, in the user's words.
    static const QRegularExpression missing(QStringLiteral("^no such (table|column): (.*)$"));
    if (const QRegularExpressionMatch m = missing.match(text); m.hasMatch())
        return QStringLiteral("a la base de datos le falta la %1 %2")
            .arg(m.captured(1) == QLatin1String("table") ? QStringLiteral("tabla") : QStringLiteral("columna"),
                 m.captured(2));
    if (text.isEmpty())
        return error.text();
    return QStringLiteral("la base de datos no aceptó la operación (%1)").arg(text);
}

QString acquireRegisterConnection(const QString &file)
{
    if (file.isEmpty())
        throw DatabaseError(QStringLiteral("No se indicó la base de datos."));
    const QString key = fileKey(file);
    auto &connections = sharedConnections();
    auto it = connections.find(key);
    if (it == connections.end())
        it = connections.insert(key, SharedConnection{openConnection(file), 0});
    ++it->users;
    return it->name;
}

namespace {

// The shared connection of that name; end() when none. A process has one
// such connection a register file it uses, so a walk is as quick as a look-up.
QHash<QString, SharedConnection>::iterator namedConnection(const QString &connection)
{
    auto &connections = sharedConnections();
    return std::find_if(connections.begin(), connections.end(),
                        [&connection](const SharedConnection &shared) { return shared.name == connection; });
}

} // namespace

bool retainRegisterConnection(const QString &connection)
{
    const auto it = namedConnection(connection);
    if (it == sharedConnections().end())
        return false;
    ++it->users;
    return true;
}

void releaseRegisterConnection(const QString &connection)
{
    const auto it = namedConnection(connection);
    if (it == sharedConnections().end() || --it->users > 0)
        return;
    sharedConnections().erase(it);
    removeConnection(connection);
    ConnectionWrites::forget(connection);
}

void checkRegisterDatabase(const QString &file)
{
    releaseRegisterConnection(acquireRegisterConnection(file));
}

void createRegisterDatabase(const QString &file)
{
    const QString name = quotedPath(file);
    const QByteArray path = QFile::encodeName(QFileInfo(file).absoluteFilePath());
    // Exclusive creation: fails on any existing file or link, dangling or not.
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) {
        const int error = errno;
        if (error == EEXIST)
            throw DatabaseError(QStringLiteral("No se creó la base de datos %1: el archivo ya existe.").arg(name));
        const QString message = QStringLiteral("No se pudo crear la base de datos %1: %2").arg(name, creationFailure(error));
        if (error == ENOSPC || error == EDQUOT)
            throw DiskFullError(message);
        throw DatabaseError(message);
    }
    struct stat created {};
    ::fstat(fd, &created);
    ::close(fd);

    QString reason;
    bool full = false;
    const QString connection = QStringLiteral("create-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
        db.setDatabaseName(connectionUri(file));
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_URI"));
        if (!db.open()) {
            reason = registerFailureReason(db.lastError(), file);
        } else {
            // BEGIN and COMMIT as statements: a failed COMMIT (a full disk)
            // then carries SQLite's code, which the driver's commit drops.
            QSqlQuery query(db);
            bool ok = query.exec(QStringLiteral("PRAGMA journal_mode=DELETE")) && query.exec(QStringLiteral("BEGIN"));
            for (const QString &statement : schema()) {
                if (!ok)
                    break;
                ok = query.exec(statement);
            }
            if (ok)
                ok = query.exec(QStringLiteral("COMMIT"));
            if (!ok) {
                const QSqlError error = query.lastError().isValid() ? query.lastError() : db.lastError();
                full = primaryCode(error) == SQLITE_FULL;
                reason = registerFailureReason(error, file);
            }
        }
    }
    removeConnection(connection);
    if (!reason.isEmpty()) {
        // Only the file this call made goes away, never one that has taken
        // its place meanwhile.
        struct stat now {};
        if (::lstat(path.constData(), &now) == 0 && now.st_dev == created.st_dev && now.st_ino == created.st_ino)
            ::unlink(path.constData());
        const QString message = QStringLiteral("No se pudo crear la base de datos %1: %2").arg(name, reason);
        if (full)
            throw DiskFullError(message);
        throw DatabaseError(message);
    }
}
