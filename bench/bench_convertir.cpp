// Converting an office's large Access 2000 register (1,000 companies,
// 100,000 employees, 21.9 MB): quelmarin-convertir run as the user runs it,
// into a new folder, the check of every value against a second reading
// included. Beside it, libmdb alone reading the same two tables, set up the
// way the tool sets it up (the file opened read-only, its catalog read, each
// table's columns read, every column bound and every row fetched).
//
// Counters: libmdb_s and convert_s, the two times; ratio, convert_s over
// libmdb_s (at most 3 is the aim); peak_MB, the tool's largest resident set
// as the kernel counts it (under 100 MB is the aim, whatever the file's
// size, as the rows stream through).
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <mdbtools.h>

#include <algorithm>
#include <chrono>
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

// libmdb alone: every row of Empresas and Empleados with every column bound.
// Returns the rows read, -1 when the file cannot be read.
long readWithLibmdb(const QString &path)
{
    MdbHandle *mdb = mdb_open(QFile::encodeName(path).constData(), MDB_NOFLAGS);
    if (!mdb)
        return -1;
    long rows = 0;
    if (mdb_read_catalog(mdb, MDB_TABLE)) {
        for (const char *name : {"Empresas", "Empleados"}) {
            MdbTableDef *table = mdb_read_table_by_name(mdb, const_cast<char *>(name), MDB_TABLE);
            if (!table || !mdb_read_columns(table)) {
                rows = -1;
                break;
            }
            std::vector<std::vector<char>> values(table->num_cols, std::vector<char>(MDB_BIND_SIZE));
            std::vector<int> lengths(table->num_cols);
            for (unsigned i = 0; i < table->num_cols; ++i)
                mdb_bind_column(table, int(i) + 1, values[i].data(), &lengths[i]);
            mdb_rewind_table(table);
            while (mdb_fetch_row(table))
                ++rows;
            mdb_free_tabledef(table);
        }
    }
    mdb_close(mdb);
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
    double libmdbSeconds = 0, convertSeconds = 0;
    long peakKb = 0;
    int round = 0;
    for (auto _ : state) {
        const auto read = Clock::now();
        if (readWithLibmdb(file.path()) != 101000) {
            state.SkipWithError("libmdb did not read the 101,000 rows");
            break;
        }
        const double libmdb = std::chrono::duration<double>(Clock::now() - read).count();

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

        libmdbSeconds += libmdb;
        convertSeconds += convert;
        peakKb = std::max(peakKb, peak);
    }
    if (round == 0)
        return;
    state.counters["libmdb_s"] = libmdbSeconds / round;
    state.counters["convert_s"] = convertSeconds / round;
    state.counters["ratio"] = convertSeconds / libmdbSeconds;
    state.counters["peak_MB"] = double(peakKb) / 1024.0;
}

BENCHMARK(BM_convertRegister)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

} // namespace
