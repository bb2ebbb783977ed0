#pragma once
// Registers of many companies and employees for the benchmarks, the SQLite
// connection that every baseline uses, and the side-by-side timing that
// prints a baseline beside the program's figure.
#include <QByteArray>
#include <QString>

#include <benchmark/benchmark.h>

#include <chrono>
#include <functional>

struct sqlite3;

// Adds count employees to the register file in one transaction. Employee i
// belongs to the company whose CUIT and name companyOf(i) gives; names are
// spread over nameSpread values so that the name order is not the file's
// order, and one name value in 25 is a Spanish name with accents or Ñ (the
// others "APELLIDO n, NOMBRE"); salaries vary, two in three are members, one
// in thirteen has left.
struct BenchCompany
{
    QString cuit;
    QString empresa;
};
void addBenchEmployees(const QString &file, int count, const std::function<BenchCompany(int)> &companyOf,
                       int nameSpread);

// A data folder whose register holds size employees of the company
// benchListedCuit ("Empresa 7"), entered together (as the import adds them)
// after 1,000 employees of another company; built once per size in this
// process. benchListedCuil(n) is the CUIL of its n-th employee.
QString companyRegisterFolder(int size);
extern const QString benchListedCuit;
QString benchListedCuil(int n);

// Adds count companies in one transaction: CUIT benchCompanyCuit(i), a name
// that begins with one of the 26 letters in turn (upper case, one in ten in
// lower case, one in a hundred with an accented or Spanish letter first).
void addBenchCompanies(const QString &file, int count);
QString benchCompanyCuit(int i);

// SQLite alone computing the totals of a company's employees as an engineer
// would write them in C: one aggregate function of its own over the four
// amounts and the two columns of the class, one call a row; the amounts
// summed exactly (the totals must be right to the cent: ExactSum, the same
// arithmetic the program's totals use), the class told from the bytes of
// fechabaja as SQLite keeps them, without copies. As the program does, a
// company that is a good part of the register is read in one pass over the
// table (wholeTable), a smaller one through its index.
struct LeanTotals
{
    double sums[4] = {};
    long long employees = 0, leavers = 0, members = 0, nonMembers = 0;
};
class LeanTotalsQuery
{
public:
    LeanTotalsQuery(sqlite3 *db, const QString &cuit, bool wholeTable);
    ~LeanTotalsQuery();
    LeanTotalsQuery(const LeanTotalsQuery &) = delete;
    LeanTotalsQuery &operator=(const LeanTotalsQuery &) = delete;
    LeanTotals run();

private:
    struct sqlite3_stmt *m_statement = nullptr;
    QByteArray m_cuit;
};

// A connection opened as the program opens its own: busy timeout of 5 s,
// rollback journal, synchronous=FULL, a page cache of 32 MB and the
// collation espanol of the lists' order (see RegisterDatabase.h).
sqlite3 *openLikeTheProgram(const QString &file);
// Runs one statement without results; a failure ends the benchmark run.
void execSql(sqlite3 *db, const char *sql);
// What another program does between two runs of the program's action: it
// changes one employee of another company, so that nothing the program
// has read of the file can be taken as still current.
void writeAsAnotherProgram(const QString &file);
// A copy of a register for a baseline that writes, so that its writes are
// not the program's file's changes.
QString copyForTheBaseline(const QString &file);

// The memory this process has allocated and not freed, now, in megabytes
// (the heap in use, SQLite's page caches included).
double heapMegabytes();

// Times the program's action and its baseline side by side in every
// iteration (use with UseManualTime()): the program's time is the
// benchmark's time; the counters give the baseline's time per iteration in
// milliseconds and the ratio program / baseline.
class SideBySide
{
public:
    explicit SideBySide(benchmark::State &state) : m_state(state) {}
    ~SideBySide();
    SideBySide(const SideBySide &) = delete;
    SideBySide &operator=(const SideBySide &) = delete;

    void program(const std::function<void()> &action);
    void baseline(const std::function<void()> &action);
    // Times measured elsewhere (another process), in seconds.
    void programTime(double seconds);
    void baselineTime(double seconds);

private:
    static double seconds(const std::function<void()> &action);

    benchmark::State &m_state;
    double m_program = 0;
    double m_baseline = 0;
};
