/*
 * Generates SQLite register files for the benchmarks and provides the baseline tools that are
 * measured beside the program. Filler opens a transaction when it is built and commits when it is
 * destroyed, so every row stepped in one fill call lands in a single commit. companyRegisterFolder
 * and copyForTheBaseline build their files once and keep them in static maps for the rest of the
 * process. LeanTotalsQuery registers the leantotals aggregate on a connection and prepares its
 * statement once. Each run returns the blob that leanFinal writes, copied back into a LeanTotals.
 * SideBySide adds up program and baseline times over the iterations and turns them into counters
 * when it is destroyed.
 */
#include "BenchRegister.h"

#include "core/ExactSum.h"
#include "core/RegisterDatabase.h"

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <cstring>
#include <iterator>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <malloc.h>
#include <unistd.h>

// Throws with the SQL text followed by SQLite's message, or "?" when SQLite gives none; the
// message is freed before the throw.
void execSql(sqlite3 *db, const char *sql)
{
    char *error = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &error) != SQLITE_OK) {
        const std::string text = std::string(sql) + ": " + (error ? error : "?");
        sqlite3_free(error);
        throw std::runtime_error(text);
    }
}

namespace {

// A plain connection for filling a register in one transaction.
struct Filler
{
    explicit Filler(const QString &file, const char *insert)
    {
        sqlite3_open(QFile::encodeName(file).constData(), &db);
        // BEGIN runs before the statement is prepared, so all later steps belong to this one
        // transaction.
        execSql(db, "BEGIN");
        if (sqlite3_prepare_v2(db, insert, -1, &statement, nullptr) != SQLITE_OK)
            throw std::runtime_error(sqlite3_errmsg(db));
    }
    ~Filler()
    {
        // The statement is finalized before COMMIT, and the COMMIT writes every row stepped since
        // BEGIN.
        sqlite3_finalize(statement);
        execSql(db, "COMMIT");
        sqlite3_close(db);
    }
    void text(int column, const QString &value)
    {
        const QByteArray bytes = value.toUtf8();
        // SQLITE_TRANSIENT makes SQLite copy the bytes, which is needed because bytes is destroyed
        // when this call returns.
        sqlite3_bind_text(statement, column, bytes.constData(), int(bytes.size()), SQLITE_TRANSIENT);
    }
    void step()
    {
        if (sqlite3_step(statement) != SQLITE_DONE)
            throw std::runtime_error(sqlite3_errmsg(db));
        // Resetting lets the same statement run again for the next row; bindings stay in place
        // until they are bound again.
        sqlite3_reset(statement);
    }
    sqlite3 *db = nullptr;
    sqlite3_stmt *statement = nullptr;
};

} // namespace

// Names of the Spanish-speaking register: accents and Ñ, at the start of
// the name and within it, in upper and lower case.
const QString spanishSurnames[] = {
    QStringLiteral("Álvarez"), QStringLiteral("Ávila"),  QStringLiteral("Núñez"),     QStringLiteral("MUÑOZ"),
    QStringLiteral("Ibáñez"),  QStringLiteral("Peña"),   QStringLiteral("Ñancucheo"), QStringLiteral("Gómez"),
    QStringLiteral("PÉREZ"),   QStringLiteral("Ordóñez"), QStringLiteral("Úbeda"),    QStringLiteral("Martínez")};
const QString spanishNames[] = {QStringLiteral("José"),  QStringLiteral("María"), QStringLiteral("Inés"),
                                QStringLiteral("Ángel"), QStringLiteral("Raúl"),  QStringLiteral("Sofía"),
                                QStringLiteral("Martín"), QStringLiteral("Héctor")};

void addBenchEmployees(const QString &file, int count, const std::function<BenchCompany(int)> &companyOf,
                       int nameSpread)
{
    Filler fill(file, "INSERT INTO Empleados (cuil, cuit, empresa, apellidoynombre, categoria, sueldo,"
                      " acuerdos, aporte2, aporte25, total, fechaalta, fechabaja, afiliado)"
                      " VALUES (?, ?, ?, ?, 'ADM', ?, ?, ?, ?, ?, '01-02-2015', ?, ?)");
    for (int i = 0; i < count; ++i) {
        const BenchCompany company = companyOf(i);
        // For example, i = 998 gives i % 997 = 1, so the salary is 1001.37.
        const double sueldo = 1000 + (i % 997) * 1.37;
        const bool member = i % 3 != 0;
        fill.text(1, QStringLiteral("27%1").arg(i, 9, 10, QLatin1Char('0')));
        fill.text(2, company.cuit);
        fill.text(3, company.empresa);
        // The product is taken in qint64 to avoid int overflow. For example, with a spread of
        // 2000, i = 1 gives 1919, written "APELLIDO 1919, NOMBRE". i = 0 gives 0, a multiple of
        // 25, written "Álvarez 0, José".
        const qint64 name = (qint64(i) * 7919) % nameSpread;
        if (name % 25 == 0)
            fill.text(4, QStringLiteral("%1 %2, %3")
                             .arg(spanishSurnames[(name / 25) % std::size(spanishSurnames)])
                             .arg(name)
                             .arg(spanishNames[(name / 7) % std::size(spanishNames)]));
        else
            fill.text(4, QStringLiteral("APELLIDO %1, NOMBRE").arg(name));
        sqlite3_bind_double(fill.statement, 5, sueldo);
        sqlite3_bind_double(fill.statement, 6, (i % 7) * 0.5);
        sqlite3_bind_double(fill.statement, 7, sueldo * 0.02);
        // Non-members pay no aporte25, and their total uses only the 0.02 rate.
        sqlite3_bind_double(fill.statement, 8, member ? sueldo * 0.025 : 0.0);
        sqlite3_bind_double(fill.statement, 9, sueldo * (member ? 0.045 : 0.02));
        // Every thirteenth employee (i = 0, 13, 26 and so on) has a leaving date; the others get
        // an empty string, not NULL.
        fill.text(10, i % 13 == 0 ? QStringLiteral("31-12-2016") : QStringLiteral(""));
        sqlite3_bind_int(fill.statement, 11, member ? 1 : 0);
        fill.step();
    }
}

const QString benchListedCuit = QStringLiteral("20000000007");

QString benchListedCuil(int n)
{
    // Matches the CUIL that addBenchEmployees gives to employee 1000 + n, which is the n-th
    // employee of the listed company in companyRegisterFolder.
    return QStringLiteral("27%1").arg(1000 + n, 9, 10, QLatin1Char('0'));
}

QString companyRegisterFolder(int size)
{
    // The QTemporaryDir objects stay alive until the process ends, so a folder built for a size is
    // reused by later calls.
    static std::map<int, std::unique_ptr<QTemporaryDir>> folders;
    auto &folder = folders[size];
    if (folder)
        return folder->path();
    folder = std::make_unique<QTemporaryDir>();
    const QString file = registerDatabasePath(folder->path());
    createRegisterDatabase(file);
    // Employees 0 to 999 go to the other company and the remaining size go to benchListedCuit;
    // names are spread over all size + 1000 employees.
    addBenchEmployees(file, size + 1000, [](int i) {
        return i < 1000 ? BenchCompany{QStringLiteral("20000000001"), QStringLiteral("Empresa 1")}
                        : BenchCompany{benchListedCuit, QStringLiteral("Empresa 7")};
    }, size + 1000);
    // Both companies in Empresas: the documents print the company of their
    // CUIT as the register holds it.
    Filler companies(file, "INSERT INTO Empresas (cuit, empresa, datosextras, direccion, ciudad, numero)"
                           " VALUES (?, ?, 'Detalle', 'Calle 1', '4551234 * Rosario', '7')");
    // These rows are committed when companies is destroyed on return.
    for (const auto &[cuit, empresa] : {std::pair{QStringLiteral("20000000001"), QStringLiteral("Empresa 1")},
                                        std::pair{benchListedCuit, QStringLiteral("Empresa 7")}}) {
        companies.text(1, cuit);
        companies.text(2, empresa);
        companies.step();
    }
    return folder->path();
}

QString benchCompanyCuit(int i)
{
    return QStringLiteral("30%1").arg(i, 9, 10, QLatin1Char('0'));
}

void addBenchCompanies(const QString &file, int count)
{
    static const QString accented[] = {QStringLiteral("Ñandú"), QStringLiteral("Éxito"), QStringLiteral("Álamo"),
                                       QStringLiteral("Ómnibus")};
    Filler fill(file, "INSERT INTO Empresas (cuit, empresa, datosextras, direccion, ciudad, numero)"
                      " VALUES (?, ?, ?, ?, ?, ?)");
    for (int i = 0; i < count; ++i) {
        QString name;
        // For example, i = 199 gives "Éxito S.R.L. 199" and i = 1 gives 'A' + 7, "HMPRESA 1 S.A.".
        // i = 13 gives 'A' + 91 % 26 = 'N' and, since 13 % 10 == 3, the lower-case "nmpresa 13
        // s.a.".
        if (i % 100 == 99)
            name = accented[(i / 100) % 4] + QStringLiteral(" S.R.L. %1").arg(i);
        else {
            name = QChar(u'A' + (i * 7) % 26) + QStringLiteral("MPRESA %1 S.A.").arg(i);
            if (i % 10 == 3)
                name = name.toLower();
        }
        fill.text(1, benchCompanyCuit(i));
        fill.text(2, name);
        fill.text(3, QStringLiteral("Detalle de la empresa %1").arg(i));
        fill.text(4, QStringLiteral("Calle %1").arg(i % 5000));
        fill.text(5, QStringLiteral("4551234 * Rosario"));
        fill.text(6, QString::number(i + 1));
        fill.step();
    }
}

namespace {

// The aggregate leantotals(sueldo, aporte2, aporte25, acuerdos, fechabaja,
// afiliado) of the baseline's connection: the four exact sums and the
// classes in one call a row, reading the values where SQLite holds them.
struct LeanState
{
    // The sums follow the order of the first four arguments: sueldo, aporte2, aporte25 and
    // acuerdos.
    ExactSum sums[4];
    LeanTotals totals;
};

void leanStep(sqlite3_context *context, int, sqlite3_value **values)
{
    // The context holds only a pointer, which SQLite zero-fills on first use, so LeanState is
    // created on the first row and deleted in leanFinal; a null context means SQLite is out of
    // memory.
    auto **state = static_cast<LeanState **>(sqlite3_aggregate_context(context, sizeof(LeanState *)));
    if (!state)
        return sqlite3_result_error_nomem(context);
    if (!*state)
        *state = new LeanState;
    LeanState &s = **state;
    for (int c = 0; c < 4; ++c)
        s.sums[c].add(sqlite3_value_double(values[c]));
    ++s.totals.employees;
    // A NULL fechabaja is summed and counted as an employee but put in no class.
    if (sqlite3_value_type(values[4]) == SQLITE_NULL)
        return;
    const auto *fecha = sqlite3_value_text(values[4]);
    const int length = sqlite3_value_bytes(values[4]);
    // An empty fechabaja or one of only spaces means the employee has not left; any other
    // character counts as a leaver.
    int i = 0;
    while (i < length && fecha[i] == ' ')
        ++i;
    if (i < length) {
        ++s.totals.leavers;
        return;
    }
    // A numeric afiliado equal to 1 counts as a member and any other number as a non-member. Text
    // or blob counts as a non-member, and NULL falls in no class.
    switch (sqlite3_value_type(values[5])) {
    case SQLITE_NULL:
        break;
    case SQLITE_INTEGER:
    case SQLITE_FLOAT:
        ++(sqlite3_value_double(values[5]) == 1.0 ? s.totals.members : s.totals.nonMembers);
        break;
    default:
        ++s.totals.nonMembers;
    }
}

void leanFinal(sqlite3_context *context)
{
    // With no rows, size 0 allocates nothing, so state stays null and a zeroed LeanTotals is
    // returned.
    auto **state = static_cast<LeanState **>(sqlite3_aggregate_context(context, 0));
    LeanTotals totals;
    if (state && *state) {
        totals = (*state)->totals;
        for (int c = 0; c < 4; ++c)
            totals.sums[c] = (*state)->sums[c].value();
        delete *state;
    }
    // The result is the raw bytes of the struct, which run() copies back with memcpy.
    sqlite3_result_blob(context, &totals, sizeof totals, SQLITE_TRANSIENT);
}

} // namespace

// m_cuit is kept as a member because it is bound with SQLITE_STATIC, so its bytes must outlive the
// statement.
LeanTotalsQuery::LeanTotalsQuery(sqlite3 *db, const QString &cuit, bool wholeTable) : m_cuit(cuit.toUtf8())
{
    sqlite3_create_function_v2(db, "leantotals", 6, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, nullptr, leanStep,
                               leanFinal, nullptr);
    // NOT INDEXED forces a full scan of the table instead of a lookup through the cuit index.
    const QByteArray sql = QByteArrayLiteral("SELECT leantotals(sueldo, aporte2, aporte25, acuerdos, fechabaja, afiliado)"
                                             " FROM Empleados")
                           + (wholeTable ? " NOT INDEXED" : "") + " WHERE cuit = ?";
    if (sqlite3_prepare_v2(db, sql.constData(), -1, &m_statement, nullptr) != SQLITE_OK)
        throw std::runtime_error(sqlite3_errmsg(db));
    sqlite3_bind_text(m_statement, 1, m_cuit.constData(), int(m_cuit.size()), SQLITE_STATIC);
}

LeanTotalsQuery::~LeanTotalsQuery()
{
    sqlite3_finalize(m_statement);
}

LeanTotals LeanTotalsQuery::run()
{
    LeanTotals totals;
    // A missing row or a blob of the wrong size leaves the totals at zero; the reset lets run() be
    // called again.
    if (sqlite3_step(m_statement) == SQLITE_ROW && sqlite3_column_bytes(m_statement, 0) == int(sizeof totals))
        std::memcpy(&totals, sqlite3_column_blob(m_statement, 0), sizeof totals);
    sqlite3_reset(m_statement);
    return totals;
}

sqlite3 *openLikeTheProgram(const QString &file)
{
    sqlite3 *db = nullptr;
    // The file is opened read-write without create, so it must already exist.
    if (sqlite3_open_v2(QFile::encodeName(file).constData(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
        throw std::runtime_error("cannot open " + file.toStdString());
    sqlite3_busy_timeout(db, 5000);
    execSql(db, "PRAGMA journal_mode=DELETE");
    execSql(db, "PRAGMA synchronous=FULL");
    // A negative cache_size is in KiB, so -32768 gives 32 MiB per connection.
    execSql(db, "PRAGMA cache_size=-32768");
    if (!addSpanishCollation(db))
        throw std::runtime_error("no Spanish collation");
    return db;
}

double heapMegabytes()
{
    const struct mallinfo2 info = mallinfo2();
    // Bytes in ordinary allocated blocks plus bytes in mmapped blocks, as glibc reports them.
    return double(info.uordblks + info.hblkhd) / (1024.0 * 1024.0);
}

void writeAsAnotherProgram(const QString &file)
{
    sqlite3 *db = openLikeTheProgram(file);
    // In a companyRegisterFolder register, rowid 1 is the first of the 1,000 employees of the
    // other company.
    execSql(db, "UPDATE Empleados SET sueldo = sueldo + 1 WHERE rowid = 1");
    sqlite3_close(db);
}

QString copyForTheBaseline(const QString &file)
{
    // One copy is made per source path; later calls return the same copy even if the source has
    // changed since.
    static std::map<QString, std::unique_ptr<QTemporaryDir>> copies;
    auto &folder = copies[file];
    if (!folder) {
        folder = std::make_unique<QTemporaryDir>();
        QFile::copy(file, registerDatabasePath(folder->path()));
    }
    return registerDatabasePath(folder->path());
}

double SideBySide::seconds(const std::function<void()> &action)
{
    const auto start = std::chrono::steady_clock::now();
    action();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void SideBySide::program(const std::function<void()> &action)
{
    programTime(seconds(action));
}

void SideBySide::baseline(const std::function<void()> &action)
{
    baselineTime(seconds(action));
}

void SideBySide::programTime(double time)
{
    m_program += time;
    // Only the program's time becomes the benchmark's manual iteration time; baselineTime just
    // adds to its total.
    m_state.SetIterationTime(time);
}

void SideBySide::baselineTime(double time)
{
    m_baseline += time;
}

SideBySide::~SideBySide()
{
    const double iterations = double(m_state.iterations());
    // For example, 10 iterations with 0.5 s of baseline time give baseline_ms 50, and 1 s of
    // program time gives a ratio of 2.
    if (iterations <= 0 || m_baseline <= 0)
        return;
    m_state.counters["baseline_ms"] = m_baseline * 1000 / iterations;
    m_state.counters["ratio"] = m_program / m_baseline;
}
