// Converting an office's large Access 2000 register (1,000 companies,
// 100,000 employees, 21.9 MB): quelmarin-convertir run as the user runs it,
// into a new folder, the check of every value against a second reading
// included. Beside it, the same work written directly on libmdb and SQLite:
// libmdb reads the two tables unbound (each row fetched and its fields
// cracked, texts decoded by libmdb, numbers read from their bytes), SQLite
// alone writes the rows into a new register in one transaction, loading it
// as anyone loads a new file in bulk (no journal until the commit, which
// syncs; the indexes made once the rows are in; the amount columns' checks
// off, as the tool keeps them, since it reads every value back), and reads
// every value back once.
//
// Counters: baseline_s and convert_s, the two times; ratio, convert_s over
// baseline_s (at most 1.5 is the aim); peak_MB, the tool's largest resident
// set as the kernel counts it (under 100 MB is the aim, whatever the file's
// size, as the rows stream through).
#include "core/RegisterDatabase.h"
#include "support/BenchRegister.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <mdbtools.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <vector>

extern char **environ;

namespace {

using Clock = std::chrono::steady_clock;

// The large register, unpacked once into a folder of the run.
class BenchFile
{
public:
    BenchFile()
    {
        path_ = dir_.filePath(QStringLiteral("register-bench.mdb"));
        QProcess unpack;
        unpack.setStandardOutputFile(path_);
        unpack.start(QStringLiteral("xz"), {QStringLiteral("-dc"), QStringLiteral(QUELMARIN_ACCESS_FIXTURES "/register-bench.mdb.xz")});
        ok_ = unpack.waitForFinished(300000) && unpack.exitStatus() == QProcess::NormalExit && unpack.exitCode() == 0;
    }
    bool ok() const { return ok_; }
    QString path() const { return path_; }
    QString folder(const QString &name) const { return dir_.filePath(name); }

private:
    QTemporaryDir dir_;
    QString path_;
    bool ok_ = false;
};

const BenchFile &benchFile()
{
    static const BenchFile file;
    return file;
}

// One Access value as SQLite takes it.
void bindField(sqlite3_stmt *insert, int parameter, MdbHandle *mdb, const MdbColumn *column, const MdbField &field,
               std::vector<char> &text)
{
    if (column->col_type == MDB_BOOL) {
        sqlite3_bind_int(insert, parameter, field.is_null ? 0 : 1);
        return;
    }
    if (field.is_null) {
        sqlite3_bind_null(insert, parameter);
        return;
    }
    void *bytes = field.value;
    switch (column->col_type) {
    case MDB_TEXT: {
        const int length = mdb_unicode2ascii(mdb, static_cast<const char *>(field.value), size_t(field.siz),
                                             text.data(), text.size());
        sqlite3_bind_text(insert, parameter, text.data(), length, SQLITE_TRANSIENT);
        break;
    }
    case MDB_BYTE: sqlite3_bind_int(insert, parameter, mdb_get_byte(bytes, 0)); break;
    case MDB_INT: sqlite3_bind_int(insert, parameter, mdb_get_int16(bytes, 0)); break;
    case MDB_LONGINT: sqlite3_bind_int64(insert, parameter, mdb_get_int32(bytes, 0)); break;
    case MDB_FLOAT: sqlite3_bind_double(insert, parameter, mdb_get_single(bytes, 0)); break;
    case MDB_DOUBLE:
    case MDB_DATETIME: sqlite3_bind_double(insert, parameter, mdb_get_double(bytes, 0)); break;
    case MDB_MONEY: {
        qint64 units = 0;
        std::memcpy(&units, bytes, sizeof units);
        sqlite3_bind_double(insert, parameter, double(units) / 10000.0);
        break;
    }
    default: sqlite3_bind_null(insert, parameter);
    }
}

// libmdb and SQLite alone: every row of Empresas and Empleados read unbound
// and written into a new register in one transaction, then every value read
// back. Returns the rows read back, -1 when something failed.
long convertWithLibmdbAndSqlite(const QString &path, const QString &folder)
{
    QDir().mkpath(folder);
    const QString target = registerDatabasePath(folder);
    createRegisterDatabase(target);
    sqlite3 *db = openLikeTheProgram(target);
    MdbHandle *mdb = mdb_open(QFile::encodeName(path).constData(), MDB_NOFLAGS);
    long rows = mdb && mdb_read_catalog(mdb, MDB_TABLE) ? 0 : -1;
    execSql(db, "PRAGMA journal_mode=OFF");
    execSql(db, "PRAGMA ignore_check_constraints=ON");
    execSql(db, "BEGIN");
    std::vector<QByteArray> indexes;
    {
        sqlite3_stmt *list = nullptr;
        sqlite3_prepare_v2(db, "SELECT name, sql FROM sqlite_master WHERE type = 'index' AND sql IS NOT NULL", -1,
                           &list, nullptr);
        std::vector<QByteArray> names;
        while (sqlite3_step(list) == SQLITE_ROW) {
            names.emplace_back("DROP INDEX \"" + QByteArray(reinterpret_cast<const char *>(sqlite3_column_text(list, 0)))
                               + '"');
            indexes.emplace_back(reinterpret_cast<const char *>(sqlite3_column_text(list, 1)));
        }
        sqlite3_finalize(list);
        for (const QByteArray &drop : names)
            execSql(db, drop.constData());
    }
    std::vector<char> text(MDB_BIND_SIZE * 4);
    for (const char *name : {"Empresas", "Empleados"}) {
        if (rows < 0)
            break;
        MdbTableDef *table = mdb_read_table_by_name(mdb, const_cast<char *>(name), MDB_TABLE);
        if (!table || !mdb_read_columns(table)) {
            rows = -1;
            break;
        }
        QStringList names, marks;
        for (unsigned i = 0; i < table->num_cols; ++i) {
            auto *column = static_cast<MdbColumn *>(g_ptr_array_index(table->columns, i));
            names << QStringLiteral("\"%1\"").arg(QString::fromUtf8(column->name));
            marks << QStringLiteral("?");
        }
        const QByteArray sql = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                   .arg(QLatin1String(name), names.join(QLatin1Char(',')), marks.join(QLatin1Char(',')))
                                   .toUtf8();
        sqlite3_stmt *insert = nullptr;
        if (sqlite3_prepare_v2(db, sql.constData(), -1, &insert, nullptr) != SQLITE_OK) {
            rows = -1;
            mdb_free_tabledef(table);
            break;
        }
        std::vector<MdbField> fields(table->num_cols);
        mdb_rewind_table(table);
        while (rows >= 0 && mdb_fetch_row(table)) {
            int start = 0;
            size_t length = 0;
            if (mdb_find_row(mdb, int(table->cur_row) - 1, &start, &length) != 0
                || mdb_crack_row(table, start & 0x1fff, length, fields.data()) < 0) {
                rows = -1;
                break;
            }
            for (unsigned i = 0; i < table->num_cols; ++i)
                bindField(insert, int(i) + 1, mdb, static_cast<MdbColumn *>(g_ptr_array_index(table->columns, i)),
                          fields[i], text);
            if (sqlite3_step(insert) != SQLITE_DONE)
                rows = -1;
            sqlite3_reset(insert);
        }
        sqlite3_finalize(insert);
        mdb_free_tabledef(table);
    }
    if (rows >= 0)
        for (const QByteArray &index : indexes)
            execSql(db, index.constData());
    execSql(db, rows < 0 ? "ROLLBACK" : "COMMIT");
    execSql(db, "PRAGMA journal_mode=DELETE");
    for (const char *sql : {"SELECT * FROM Empresas", "SELECT * FROM Empleados"}) {
        sqlite3_stmt *read = nullptr;
        sqlite3_prepare_v2(db, sql, -1, &read, nullptr);
        while (rows >= 0 && sqlite3_step(read) == SQLITE_ROW) {
            for (int c = 0; c < sqlite3_column_count(read); ++c) {
                if (sqlite3_column_type(read, c) == SQLITE_TEXT)
                    benchmark::DoNotOptimize(sqlite3_column_text(read, c));
                else
                    benchmark::DoNotOptimize(sqlite3_column_double(read, c));
            }
            ++rows;
        }
        sqlite3_finalize(read);
    }
    if (mdb)
        mdb_close(mdb);
    sqlite3_close(db);
    return rows;
}

// Runs the tool to its end; false when it fails. peakKb: its largest
// resident set.
bool runTool(const QStringList &arguments, long *peakKb)
{
    std::vector<QByteArray> words{QByteArray(QUELMARIN_BIN_DIR "/quelmarin-convertir")};
    for (const QString &argument : arguments)
        words.push_back(QFile::encodeName(argument));
    std::vector<char *> argv;
    for (QByteArray &word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return false;
    int status = 0;
    struct rusage usage {};
    if (wait4(pid, &status, 0, &usage) != pid)
        return false;
    *peakKb = usage.ru_maxrss;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void BM_convertRegister(benchmark::State &state)
{
    const BenchFile &file = benchFile();
    if (!file.ok()) {
        state.SkipWithError("register-bench.mdb.xz could not be unpacked");
        return;
    }
    double baselineSeconds = 0, convertSeconds = 0;
    long peakKb = 0;
    int round = 0;
    for (auto _ : state) {
        const QString baselineFolder = file.folder(QStringLiteral("solo-%1").arg(round));
        const auto read = Clock::now();
        if (convertWithLibmdbAndSqlite(file.path(), baselineFolder) != 101000) {
            state.SkipWithError("libmdb and SQLite did not carry the 101,000 rows");
            break;
        }
        const double baseline = std::chrono::duration<double>(Clock::now() - read).count();
        QDir(baselineFolder).removeRecursively();

        const QString folder = file.folder(QStringLiteral("datos-%1").arg(round++));
        long peak = 0;
        const auto start = Clock::now();
        if (!runTool({file.path(), folder}, &peak)) {
            state.SkipWithError("quelmarin-convertir failed");
            break;
        }
        const double convert = std::chrono::duration<double>(Clock::now() - start).count();
        state.SetIterationTime(convert);
        QDir(folder).removeRecursively();

        baselineSeconds += baseline;
        convertSeconds += convert;
        peakKb = std::max(peakKb, peak);
    }
    if (round == 0)
        return;
    state.counters["baseline_s"] = baselineSeconds / round;
    state.counters["convert_s"] = convertSeconds / round;
    state.counters["ratio"] = convertSeconds / baselineSeconds;
    state.counters["peak_MB"] = double(peakKb) / 1024.0;
}

BENCHMARK(BM_convertRegister)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

} // namespace
