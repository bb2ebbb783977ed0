// quelmarin-convertir on real Access 2000 files written by another Jet 4
// writer: both fixtures value by value against their listing, the folder
// left byte for byte as it was after each kind of failure and after a stop,
// the check that refuses a register which does not hold what the Access
// file holds, and the program working on the converted register (its error
// box on an Access file names the command that converts it).
#include "tools/convertir/AccessReader.h"
#include "tools/convertir/RegisterConversion.h"

#include "companies/EP.h"
#include "core/CompanyRecord.h"
#include "core/DataSource.h"
#include "core/RegisterDatabase.h"
#include "core/SharedValues.h"
#include "documents/DeclaracionJurada.h"
#include "employees/Em.h"
#include "support/ScriptedDialogs.h"
#include "support/TestHelpers.h"
#include "tools/JetPatches.h"

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QProcess>
#include <QRandomGenerator>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cmath>
#include <csignal>
#include <cstring>
#include <functional>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString fixture(const char *name)
{
    return QStringLiteral(QUELMARIN_ACCESS_FIXTURES "/") + QLatin1String(name);
}

QString tool()
{
    return qEnvironmentVariable("QUELMARIN_BIN_DIR") + QStringLiteral("/quelmarin-convertir");
}

const char *const fixtures[] = {"register-jet4.mdb", "register-jet4-nocompress.mdb"};

struct ToolRun
{
    int exitCode = -1;
    QString out;
    QString err;
};

// Runs the tool; asUser: without root's rights.
ToolRun convertir(const QStringList &arguments, bool asUser = false)
{
    QProcess process;
    const auto [program, words] = asUser ? withoutRootRights(tool(), arguments) : std::pair{tool(), arguments};
    process.start(program, words);
    ToolRun run;
    if (!process.waitForFinished(120000)) {
        ADD_FAILURE() << "the tool did not finish";
        return run;
    }
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = QString::fromUtf8(process.readAllStandardOutput());
    run.err = QString::fromUtf8(process.readAllStandardError());
    return run;
}

// Every entry below a folder with its bytes (folders and links by name).
QMap<QString, QByteArray> snapshot(const QString &folder)
{
    QMap<QString, QByteArray> entries;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info = it.fileInfo();
        const QString name = QDir(folder).relativeFilePath(path);
        if (info.isSymLink())
            entries[name] = "link to " + info.symLinkTarget().toUtf8();
        else if (info.isDir())
            entries[name] = "folder";
        else
            entries[name] = fileBytes(path);
    }
    return entries;
}

void copyFile(const QString &from, const QString &to)
{
    writeFile(to, fileBytes(from));
    ::chmod(QFile::encodeName(to).constData(), 0644);
}

// A copy of the fixture with the bytes at offset, which must be from,
// replaced by to.
QByteArray patched(const QByteArray &original, qsizetype offset, const QByteArray &from, const QByteArray &to)
{
    EXPECT_EQ(original.mid(offset, from.size()), from) << "the fixture is not the one these offsets were read from";
    QByteArray bytes = original;
    bytes.replace(offset, from.size(), to);
    return bytes;
}

QByteArray utf16(const char *text)
{
    QByteArray bytes;
    for (const QChar c : QString::fromUtf8(text))
        bytes += QByteArray(reinterpret_cast<const char *>(&c), 2);
    return bytes;
}

// A value of the register read straight with SQLite.
struct Stored
{
    int type = SQLITE_NULL;
    QByteArray text;
    double number = 0;
};

QList<QList<Stored>> storedRows(const QString &file, const QString &table, const QStringList &columns)
{
    QList<QList<Stored>> rows;
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(file).constData(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        ADD_FAILURE() << "cannot open " << file.toStdString();
        sqlite3_close(db);
        return rows;
    }
    sqlite3_stmt *statement = nullptr;
    const QByteArray sql = QStringLiteral("SELECT %1 FROM %2 ORDER BY rowid").arg(columns.join(QLatin1Char(',')), table).toUtf8();
    EXPECT_EQ(sqlite3_prepare_v2(db, sql.constData(), -1, &statement, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    while (statement && sqlite3_step(statement) == SQLITE_ROW) {
        QList<Stored> row;
        for (int c = 0; c < columns.size(); ++c) {
            Stored value;
            value.type = sqlite3_column_type(statement, c);
            if (value.type == SQLITE_TEXT)
                value.text = QByteArray(static_cast<const char *>(sqlite3_column_blob(statement, c)),
                                        sqlite3_column_bytes(statement, c));
            else
                value.number = sqlite3_column_double(statement, c);
            row << value;
        }
        rows << row;
    }
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return rows;
}

void sqlite(const QString &file, const char *statement)
{
    sqlite3 *db = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(file).constData(), &db), SQLITE_OK);
    char *error = nullptr;
    EXPECT_EQ(sqlite3_exec(db, statement, nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "");
    sqlite3_free(error);
    sqlite3_close(db);
}

// The register's rows against the listing of the fixture, value by value:
// no value as NULL, texts byte for byte, numbers bit for bit, a number
// listed for a text column as its decimal text.
void expectListedRows(const QString &registerFile)
{
    QFile listing(fixture("expected.json"));
    ASSERT_TRUE(listing.open(QIODevice::ReadOnly));
    const QJsonObject expected = QJsonDocument::fromJson(listing.readAll()).object();
    for (const char *table : {"Empresas", "Empleados"}) {
        const QJsonObject listed = expected.value(QLatin1String(table)).toObject();
        const QStringList columns = listed.value(QStringLiteral("types")).toObject().keys();
        const QJsonArray rows = listed.value(QStringLiteral("rows")).toArray();
        const QList<QList<Stored>> stored = storedRows(registerFile, QLatin1String(table), columns);
        ASSERT_EQ(stored.size(), rows.size()) << table;
        for (int r = 0; r < rows.size(); ++r) {
            const QJsonObject row = rows.at(r).toObject();
            for (int c = 0; c < columns.size(); ++c) {
                SCOPED_TRACE(std::string(table) + " row " + std::to_string(r + 1) + " " + columns.at(c).toStdString());
                const QJsonValue want = row.value(columns.at(c));
                const Stored &got = stored.at(r).at(c);
                if (want.isNull()) {
                    EXPECT_EQ(got.type, SQLITE_NULL);
                } else if (want.isString()) {
                    EXPECT_EQ(got.type, SQLITE_TEXT);
                    EXPECT_EQ(got.text, want.toString().toUtf8());
                } else if (!isNumberColumn(columns.at(c))) {
                    EXPECT_EQ(got.type, SQLITE_TEXT);
                    EXPECT_EQ(got.text, QByteArray::number(want.toDouble(), 'g', QLocale::FloatingPointShortest));
                } else {
                    EXPECT_TRUE(got.type == SQLITE_FLOAT || got.type == SQLITE_INTEGER) << got.type;
                    const double number = want.toDouble();
                    EXPECT_EQ(std::memcmp(&got.number, &number, sizeof number), 0)
                        << QByteArray::number(got.number, 'g', 17).constData() << " instead of "
                        << QByteArray::number(number, 'g', 17).constData();
                }
            }
        }
    }
}

} // namespace

// --- Both fixtures ------------------------------------------------------------

TEST(Convertir, BothFixturesComeOverValueByValueAndTheAccessFileIsOnlyRead)
{
    for (const char *name : fixtures) {
        SCOPED_TRACE(name);
        QTemporaryDir work;
        const QString access = work.filePath(QStringLiteral("oficina.mdb"));
        copyFile(fixture(name), access);
        const QByteArray before = fileBytes(access);
        const QString folder = work.filePath(QStringLiteral("nueva/datos"));
        const ToolRun run = convertir({access, folder});
        ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
        EXPECT_EQ(run.err, QString()) << "no progress for a small file";
        EXPECT_EQ(run.out, QStringList({
                               QStringLiteral("Se convirtió \"%1\" (Access 2000 (Jet 4)).").arg(access),
                               QStringLiteral("Empresas: 3 (tabla Empresas)"),
                               QStringLiteral("Empleados: 3 (tabla Empleados)"),
                               QStringLiteral("Tablas del archivo de Access que no se convirtieron: Tipos"),
                               QStringLiteral("Columnas del archivo de Access que no se convirtieron: ninguna"),
                               QStringLiteral("Valores modificados:"),
                               QStringLiteral("  Empresas.numero (Entero largo): 2 números escritos como su texto decimal"),
                               QStringLiteral("La nueva base de datos de registro es \"%1/boleta.mdb\".").arg(folder),
                               QStringLiteral("El archivo de Access solo se leyó; quedó como estaba."),
                               QString(),
                           }).join(QLatin1Char('\n')));
        EXPECT_EQ(fileBytes(access), before);
        EXPECT_EQ(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                  QStringList({QStringLiteral("boleta.mdb")}));
        const QString registerFile = registerDatabasePath(folder);
        EXPECT_NO_THROW(checkRegisterDatabase(registerFile));
        expectListedRows(registerFile);
    }
}

TEST(Convertir, InTheDataFolderTheRegisterTakesTheNameAndTheAccessFileIsKept)
{
    QTemporaryDir folder;
    const QString file = registerDatabasePath(folder.path());
    copyFile(fixture("register-jet4.mdb"), file);
    const QByteArray access = fileBytes(file);
    const ToolRun run = convertir({folder.path()});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_TRUE(run.out.endsWith(QStringLiteral("La nueva base de datos de registro es \"%1\".\n"
                                                "El archivo de Access se conserva como \"%2\".\n")
                                     .arg(file, keptAccessDatabasePath(folder.path()))))
        << run.out.toStdString();
    EXPECT_EQ(snapshot(folder.path()).keys(),
              QStringList({QStringLiteral("boleta-access2000.mdb"), QStringLiteral("boleta.mdb")}));
    EXPECT_EQ(fileBytes(keptAccessDatabasePath(folder.path())), access);
    EXPECT_NO_THROW(checkRegisterDatabase(file));
    expectListedRows(file);
}

// The summary of a conversion that changed no value, of an Access file
// whose every table and column came over, and that kept the Access file.
TEST(Convertir, TheSummaryOfAConversionThatChangedNothingSaysSo)
{
    jet::ConversionSummary summary;
    summary.accessFile = QStringLiteral("/datos/boleta.mdb");
    summary.format = QStringLiteral("Access 97 (Jet 3)");
    summary.registerFile = QStringLiteral("/datos/boleta.mdb");
    summary.keptAccessFile = QStringLiteral("/datos/boleta-access2000.mdb");
    summary.companies = 1;
    summary.employees = 0;
    EXPECT_EQ(jet::summaryLines(summary),
              QStringList({
                  QStringLiteral("Se convirtió \"/datos/boleta.mdb\" (Access 97 (Jet 3))."),
                  QStringLiteral("Empresas: 1 (tabla Empresas)"),
                  QStringLiteral("Empleados: 0 (tabla Empleados)"),
                  QStringLiteral("Tablas del archivo de Access que no se convirtieron: ninguna"),
                  QStringLiteral("Columnas del archivo de Access que no se convirtieron: ninguna"),
                  QStringLiteral("Valores modificados: ninguno; cada valor pasó tal como estaba guardado."),
                  QStringLiteral("La nueva base de datos de registro es \"/datos/boleta.mdb\"."),
                  QStringLiteral("El archivo de Access se conserva como \"/datos/boleta-access2000.mdb\"."),
              }));
    summary.otherTables = QStringList({QStringLiteral("Tipos"), QStringLiteral("Notas")});
    summary.otherColumns = QStringList({QStringLiteral("Empleados.extra")});
    summary.changes = {jet::ChangeCount{QStringLiteral("Empleados"), QStringLiteral("sueldo"), QStringLiteral("Moneda"),
                                        jet::Change::CurrencyAsDouble, 1}};
    const QStringList lines = jet::summaryLines(summary);
    ASSERT_EQ(lines.size(), 9);
    EXPECT_EQ(lines.at(3), QStringLiteral("Tablas del archivo de Access que no se convirtieron: Tipos, Notas"));
    EXPECT_EQ(lines.at(4), QStringLiteral("Columnas del archivo de Access que no se convirtieron: Empleados.extra"));
    EXPECT_EQ(lines.at(5), QStringLiteral("Valores modificados:"));
    EXPECT_EQ(lines.at(6), QStringLiteral("  Empleados.sueldo (Moneda): 1 importe Moneda escrito como el número de doble "
                                          "precisión más cercano a sus cuatro decimales"));
}

// Without its arguments the tool says how it is used, and does nothing.
TEST(Convertir, WithoutItsArgumentsTheToolSaysHowItIsUsed)
{
    for (const QStringList &arguments : {QStringList(), QStringList({"a", "b", "c"}), QStringList({QString()})}) {
        SCOPED_TRACE(arguments.join(QLatin1Char(' ')).toStdString());
        const ToolRun run = convertir(arguments);
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_EQ(run.out, QString());
        EXPECT_TRUE(run.err.startsWith(QStringLiteral("uso: quelmarin-convertir <carpeta de datos>\n"
                                                      "     quelmarin-convertir <archivo de Access> <nueva carpeta de datos>\n"
                                                      "Convierte un registro de Access 2000 (tablas Empresas y Empleados)")))
            << run.err.toStdString();
    }
}

// The memos, dates, Currency, Yes/No, Integer and Single values of the
// fixtures' third table, through the same reader: a memo over several pages
// comes whole and in order, and the file that stores its texts compressed
// gives what the other gives.
TEST(Convertir, TheReaderGivesEveryTypeWholeFromBothFixtures)
{
    QList<QList<QByteArray>> tables[2];
    for (int f = 0; f < 2; ++f) {
        jet::AccessFile file(fixture(fixtures[f]));
        jet::AccessTable table(file, QStringLiteral("tipos"));
        ASSERT_EQ(table.name(), "Tipos");
        ASSERT_EQ(table.rowCount(), 5);
        while (table.next()) {
            QList<QByteArray> row;
            for (int c = 0; c < table.columns().size(); ++c) {
                const jet::Value value = jet::convertField(table.field(c), jet::Target::Text, false).value;
                row << (value.kind == jet::Value::Null ? QByteArray("<null>") : value.text);
            }
            tables[f] << row;
        }
    }
    EXPECT_EQ(tables[0], tables[1]);
    const QList<QList<QByteArray>> &rows = tables[0];
    ASSERT_EQ(rows.size(), 5);
    // id, fecha, nota (a long memo stands as its length), activo, importe, chico, simple
    const auto shown = [&](int r) {
        QList<QByteArray> row = rows.at(r);
        if (row.at(2).size() > 100)
            row[2] = "<" + QByteArray::number(row.at(2).size()) + " bytes>";
        return row;
    };
    EXPECT_EQ(shown(0), QList<QByteArray>({"1", "21-09-1974 13:45:30", "memo corto ñ", "1", "1234.5678", "-7", "1.5"}));
    EXPECT_EQ(shown(1), QList<QByteArray>({"2", "30-12-1899", "<8390 bytes>", "0", "-0.01", "32767", "-2.25"}));
    EXPECT_EQ(shown(2), QList<QByteArray>({"3", "<null>", "<null>", "0", "<null>", "<null>", "<null>"}));
    EXPECT_EQ(shown(3), QList<QByteArray>({"4", "02-01-1850 06:00:00", "", "1", "0", "0", "0"}));
    EXPECT_EQ(shown(4), QList<QByteArray>({"5", "29-02-2024 23:59:59", "<40890 bytes>", "0", "99999.9999", "-32768",
                                           "340000000000000000000000000000000000000"}));
    // The memos line by line: every line in its place, none lost between pages.
    for (const auto &[r, line] : {std::pair{1, "línea %1 ñ€"}, std::pair{4, "renglón %1"}}) {
        QStringList lines = QString::fromUtf8(rows.at(r).at(2)).split(QLatin1Char('\n'));
        if (lines.last().isEmpty())
            lines.removeLast();
        ASSERT_GT(lines.size(), 100);
        for (int i = 0; i < lines.size(); ++i)
            ASSERT_EQ(lines.at(i), QString::fromUtf8(line).arg(i)) << "row " << r + 1 << " line " << i;
    }
}

// --- Failures -------------------------------------------------------------------

// Each failure: one message on the error stream saying what is wrong, exit
// status 1, and the folder (with the Access file) byte for byte as before.
TEST(Convertir, EachFailureLeavesTheFolderAsItWas)
{
    const QByteArray original = fileBytes(fixture("register-jet4.mdb"));
    const auto inPlace = [](const QByteArray &access) {
        return [access](const QString &folder) {
            writeFile(registerDatabasePath(folder), access);
            return QStringList{folder};
        };
    };
    struct Case
    {
        const char *name;
        std::function<QStringList(const QString &folder)> prepare;  // returns the arguments
        const char *message;
        bool asUser = false;
    };
    const Case cases[] = {
        {"not an Access file", inPlace("Empresas;Empleados\r\n"), "no es un archivo de Access"},
        {"already a register", [](const QString &folder) {
             createRegisterDatabase(registerDatabasePath(folder));
             return QStringList{folder};
         }, "ya es una base de datos de registro; no hay nada que convertir"},
        {"a register beside a file of the Access file's second name that is no Access file", [](const QString &folder) {
             createRegisterDatabase(registerDatabasePath(folder));
             writeFile(keptAccessDatabasePath(folder), "notas de la oficina");
             return QStringList{folder};
         }, "ya es una base de datos de registro; no hay nada que convertir"},
        {"no table Empleados", inPlace(patched(original, 59708, utf16("Empleados"), utf16("Empleadoz"))),
         "no es un registro de empresas y empleados: no tiene la tabla Empleados"},
        {"no column fechabaja", inPlace(patched(original, 115264, utf16("fechabaja"), utf16("fechabajo"))),
         "su tabla Empleados no tiene la columna fechabaja"},
        {"a date where the register keeps numbers", inPlace(patched(original, 28 * 4096 + 188, "\x07", "\x08")),
         "la columna sueldo de su tabla Empleados es de tipo Fecha/Hora, donde Quelmarin guarda números"},
        {"cut inside a page", inPlace(original.left(100000)), "no es un número entero de páginas de 4096 bytes"},
        {"cut before the tables' definitions", inPlace(original.left(24 * 4096)),
         "la definición de la tabla Empresas queda más allá del final del archivo"},
        {"cut in a memo of another table", inPlace(original.left(40 * 4096)), "un campo Memo u Objeto OLE de la tabla Tipos"},
        {"cut before its last page", inPlace(original.left(original.size() - 4096)), "está dañado"},
        {"the Access file's new name is taken", [&](const QString &folder) {
             writeFile(registerDatabasePath(folder), original);
             writeFile(keptAccessDatabasePath(folder), "older copy");
             return QStringList{folder};
         }, "boleta-access2000.mdb\" ya existe, y el archivo de Access se conservaría con ese nombre"},
        {"an Access file this user cannot read", [&](const QString &folder) {
             writeFile(registerDatabasePath(folder), original);
             ::chmod(QFile::encodeName(registerDatabasePath(folder)).constData(), 0600);
             return QStringList{folder};
         }, "no se puede leer el archivo", true},
        {"read-only data folder", [&](const QString &folder) {
             writeFile(registerDatabasePath(folder), original);
             ::chmod(QFile::encodeName(registerDatabasePath(folder)).constData(), 0644);
             ::chmod(QFile::encodeName(folder).constData(), 0555);
             return QStringList{folder};
         }, "no se puede escribir en la carpeta", true},
        {"new folder that holds a register", [&](const QString &folder) {
             writeFile(folder + QStringLiteral("/oficina.mdb"), original);
             writeFile(registerDatabasePath(folder), "a register");
             return QStringList{folder + QStringLiteral("/oficina.mdb"), folder};
         }, "ya contiene un archivo \"boleta.mdb\"; queda como estaba"},
        {"new folder in a read-only folder", [&](const QString &folder) {
             writeFile(folder + QStringLiteral("/oficina.mdb"), original);
             ::chmod(QFile::encodeName(folder + QStringLiteral("/oficina.mdb")).constData(), 0644);
             ::chmod(QFile::encodeName(folder).constData(), 0555);
             return QStringList{folder + QStringLiteral("/oficina.mdb"), folder + QStringLiteral("/nueva/datos")};
         }, "no se puede crear la carpeta", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir parent;
        const QString folder = openDataFolder(parent);
        const QStringList arguments = c.prepare(folder);
        const QMap<QString, QByteArray> before = snapshot(parent.path());
        const ToolRun run = convertir(arguments, c.asUser);
        EXPECT_EQ(run.exitCode, 1) << run.out.toStdString();
        EXPECT_EQ(run.out, QString());
        EXPECT_TRUE(run.err.startsWith(QStringLiteral("quelmarin-convertir: "))) << run.err.toStdString();
        EXPECT_TRUE(run.err.contains(QString::fromUtf8(c.message))) << run.err.toStdString();
        EXPECT_TRUE(run.err.endsWith(QStringLiteral(" No se cambió nada.\n"))) << run.err.toStdString();
        EXPECT_EQ(run.err.count(QLatin1Char('\n')), 1) << "one message: " << run.err.toStdString();
        ::chmod(QFile::encodeName(folder).constData(), 0755);
        EXPECT_EQ(snapshot(parent.path()), before);
    }
}

// A disk that fills up, when the new register is made and while its rows
// are written (a disk of its own, mounted for the tool alone): the message
// says the disk is full and names the folder, not the file the conversion
// was writing nor the statement it ran, and the folder is as it was.
TEST(Convertir, AFullDiskIsNamedAsSuch)
{
    QTemporaryDir work;
    const QString bench = work.filePath(QStringLiteral("register-bench.mdb"));
    QProcess unpack;
    unpack.setStandardOutputFile(bench);
    unpack.start(QStringLiteral("xz"), {QStringLiteral("-dc"), fixture("register-bench.mdb.xz")});
    ASSERT_TRUE(unpack.waitForFinished(120000) && unpack.exitCode() == 0);
    const QString disk = work.filePath(QStringLiteral("disco"));
    ASSERT_TRUE(QDir().mkdir(disk));
    struct Case
    {
        const char *name;
        const char *size;      // of the disk
        QStringList arguments; // with the folder
        const char *prepare;   // shell commands, before the tool runs
    };
    const QString folder = disk + QStringLiteral("/datos");
    const Case cases[] = {
        {"no room for the new register", "248k", {folder},
         "mkdir \"$D/datos\" && cp \"$A\" \"$D/datos/boleta.mdb\""},
        {"no room for its rows", "1m", {bench, folder}, "mkdir \"$D/datos\""},
        {"no room for its rows in a new folder", "1m", {bench, folder}, ":"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QProcess shell;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("D"), disk);
        environment.insert(QStringLiteral("A"), fixture("register-jet4.mdb"));
        shell.setProcessEnvironment(environment);
        // The tool's messages on the error stream; the disk's entries after
        // it on the output.
        const QString script = QStringLiteral("mount -t tmpfs -o size=%1 none \"$D\" || exit 77; %2 || exit 78; "
                                              "ls -A \"$D\" \"$D\"/* 2>/dev/null; \"$0\" \"$@\" >/dev/null; echo \"exit $?\"; "
                                              "ls -A \"$D\" \"$D\"/* 2>/dev/null")
                                   .arg(QLatin1String(c.size), QLatin1String(c.prepare));
        shell.start(QStringLiteral("unshare"), QStringList{QStringLiteral("-r"), QStringLiteral("-m"), QStringLiteral("sh"),
                                                           QStringLiteral("-c"), script, tool()} +
                                                   c.arguments);
        ASSERT_TRUE(shell.waitForFinished(120000));
        const QString out = QString::fromUtf8(shell.readAllStandardOutput());
        const QString err = QString::fromUtf8(shell.readAllStandardError());
        if (shell.exitCode() == 77 || (shell.exitStatus() == QProcess::NormalExit && shell.exitCode() != 0 && out.isEmpty()))
            GTEST_SKIP() << "no disk of its own can be mounted here: " << err.toStdString();
        const QStringList parts = out.split(QStringLiteral("exit "));
        ASSERT_EQ(parts.size(), 2) << out.toStdString();
        EXPECT_TRUE(parts.at(1).startsWith(QStringLiteral("1\n"))) << out.toStdString();
        EXPECT_EQ(parts.at(1).mid(2), parts.at(0)) << "the disk as it was";
        // After the progress lines of a large file, one message.
        EXPECT_EQ(err.count(QStringLiteral("quelmarin-convertir: ")), 1) << err.toStdString();
        EXPECT_TRUE(err.endsWith(QStringLiteral("quelmarin-convertir: el disco está lleno: la nueva base de datos no cabe en la "
                                      "carpeta \"%1\"; libere espacio en el disco y vuelva a hacer la conversión. "
                                      "No se cambió nada.\n")
                                         .arg(folder)))
            << err.toStdString();
    }
}

// Ctrl+C while the rows are written, or once they are all written (while
// the indexes are made, the file is committed or read back): the
// conversion stops and undoes itself. The large register gives the time.
TEST(Convertir, AStopBeforeTheRegisterIsInPlaceLeavesTheFolderAsItWas)
{
    QTemporaryDir work;
    const QString access = work.filePath(QStringLiteral("register-bench.mdb"));
    QProcess unpack;
    unpack.setStandardOutputFile(access);
    unpack.start(QStringLiteral("xz"), {QStringLiteral("-dc"), fixture("register-bench.mdb.xz")});
    ASSERT_TRUE(unpack.waitForFinished(120000) && unpack.exitCode() == 0);
    for (const char *when : {"Escribiendo Empleados: 10000 de", "Escribiendo Empleados: 100000 de 100000"}) {
        SCOPED_TRACE(when);
        const QString folder = work.filePath(QStringLiteral("datos"));
        ASSERT_TRUE(QDir().mkpath(folder));
        ASSERT_TRUE(QFile::copy(access, registerDatabasePath(folder)));
        const QMap<QString, QByteArray> before = snapshot(work.path());
        QProcess run;
        run.setProcessChannelMode(QProcess::MergedChannels);
        run.start(tool(), {folder});
        QByteArray progress;
        while (!progress.contains(when) && run.waitForReadyRead(60000))
            progress += run.readAll();
        ASSERT_TRUE(progress.contains(when)) << progress.constData();
        ::kill(pid_t(run.processId()), SIGINT);
        ASSERT_TRUE(run.waitForFinished(60000));
        progress += run.readAll();
        EXPECT_EQ(run.exitCode(), 1) << progress.constData();
        EXPECT_TRUE(progress.contains("quelmarin-convertir: la conversión se detuvo antes de que la nueva base de datos "
                                      "ocupara su lugar. No se cambió nada."))
            << progress.constData();
        EXPECT_EQ(snapshot(work.path()), before);
        QDir(folder).removeRecursively();
    }
}

// --- Files edited in Access ----------------------------------------------------------

// A register table that is a link to a table of another database (a copy
// of the fixture whose catalog entry of the table is made a link): the file
// is refused naming the link with the other file and the table there, and
// saying to convert the file that holds the data; where the file does not
// keep the other file's name, the message says so. The reader names the
// link too. The folder stays as it was.
TEST(Convertir, ALinkedTableIsNamedAsALinkToTheFileThatHoldsTheData)
{
    using jetpatch::Link;
    struct Case
    {
        const char *name;
        QList<Link> links;
        QStringList clauses;  // the message's, one a table
        const char *closing;
    };
    const char *const onServer = ";DATABASE=\\\\servidor\\oficina\\boleta_be.mdb";
    const Case cases[] = {
        {"Empresas linked to a table of another name in another Access file",
         {Link{"Empresas", 6, "C:\\Oficina\\datos\\boleta_be.mdb", ";DATABASE=C:\\Oficina\\datos\\boleta_be.mdb", "EmpresasOficina"}},
         {"su tabla Empresas es un vínculo a la tabla EmpresasOficina del archivo \"C:\\Oficina\\datos\\boleta_be.mdb\""},
         "Convierta ese archivo, que es el que guarda los datos."},
        {"both tables linked, the other file named in the connection only",
         {Link{"Empresas", 6, nullptr, onServer, "Empresas"}, Link{"Empleados", 6, nullptr, onServer, "Empleados"}},
         {"su tabla Empresas es un vínculo a la tabla Empresas del archivo \"\\\\servidor\\oficina\\boleta_be.mdb\"",
          "su tabla Empleados es un vínculo a la tabla Empleados del archivo \"\\\\servidor\\oficina\\boleta_be.mdb\""},
         "Convierta ese archivo, que es el que guarda los datos."},
        {"Empleados linked, the other file not kept",
         {Link{"Empleados", 6}},
         {"su tabla Empleados es un vínculo a una tabla de otro archivo de Access, cuyo nombre no está guardado en este "
          "archivo"},
         "Convierta el archivo de Access que guarda los datos."},
        {"Empresas linked through ODBC",
         {Link{"Empresas", 4, nullptr, "ODBC;DSN=Oficina;DATABASE=boleta", "dbo.Empresas"}},
         {"su tabla Empresas es un vínculo ODBC a la tabla dbo.Empresas de la conexión \"ODBC;DSN=Oficina;DATABASE=boleta\""},
         "Los datos están en la base de datos de esa conexión, no en un archivo de Access: páselos a un archivo de Access "
         "y convierta ese archivo."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir parent;
        const QString folder = openDataFolder(parent);
        const QString file = registerDatabasePath(folder);
        copyFile(fixture("register-jet4.mdb"), file);
        for (const Link &link : c.links) {
            const QByteArray linked = jetpatch::withLink(file, link);
            ASSERT_FALSE(linked.isEmpty());
            writeFile(file, linked);
        }
        // libmdb reads each entry back as the link it was made.
        const QList<QStringList> catalog =
            jetpatch::libmdbRows(file, "MSysObjects", {"Name", "Type", "Database", "Connect", "ForeignName"});
        EXPECT_EQ(catalog.size(), 21);
        for (const Link &link : c.links) {
            const QStringList entry{QLatin1String(link.table), QString::number(link.type),
                                    QString::fromUtf8(link.database ? link.database : ""),
                                    QString::fromUtf8(link.connect ? link.connect : ""),
                                    QString::fromUtf8(link.foreignName ? link.foreignName : "")};
            EXPECT_TRUE(catalog.contains(entry)) << entry.join(QLatin1Char('|')).toStdString();
        }

        const QMap<QString, QByteArray> before = snapshot(parent.path());
        const ToolRun run = convertir({folder});
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.out, QString());
        EXPECT_EQ(run.err, QStringLiteral("quelmarin-convertir: el archivo de Access \"%1\" no se puede convertir: %2. %3 "
                                          "No se cambió nada.\n")
                               .arg(file, c.clauses.join(QStringLiteral("; ")), QString::fromUtf8(c.closing)));
        EXPECT_EQ(snapshot(parent.path()), before);

        jet::AccessFile access(file);
        const QString table = QLatin1String(c.links.first().table);
        try {
            jet::AccessTable opened(access, table);
            ADD_FAILURE() << "the link was opened as a table";
        } catch (const jet::AccessError &error) {
            const QString clause = c.clauses.first();
            const QString subject = QStringLiteral("su tabla %1 es ").arg(table);
            ASSERT_TRUE(clause.startsWith(subject));
            EXPECT_EQ(error.message(), QStringLiteral("la tabla %1 del archivo de Access \"%2\" es %3.")
                                           .arg(table, file, clause.mid(subject.size())));
        }
    }
}

// An edited row that no longer fitted its page, whose data Access moved to a
// new page of the table, leaving in the row's entry a pointer to them (a
// copy of the fixture so edited; libmdb reads the row at its data's page,
// after the rows that follow it): the row comes over at its own entry's
// place, once, with every value, so that the register is the one the
// unedited file gives. A pointer to data that are not marked as a moved
// row's (a row that would be read twice) is refused as damage.
TEST(Convertir, ARowMovedToAnotherPageComesOverAtItsOwnPlace)
{
    struct Case
    {
        const char *table;
        int entry;  // on the table's first page
        const char *key;
    };
    const Case cases[] = {{"Empresas", 0, "cuit"}, {"Empleados", 1, "cuil"}};
    const QList<jet::TableDigest> unedited = jet::accessDigests(fixture("register-jet4.mdb"));
    ASSERT_EQ(unedited.size(), 2);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.table);
        QTemporaryDir work;
        const QString access = work.filePath(QStringLiteral("oficina.mdb"));
        copyFile(fixture("register-jet4.mdb"), access);
        QList<QStringList> readByLibmdb = jetpatch::libmdbRows(access, c.table, {c.key});
        ASSERT_EQ(readByLibmdb.size(), 3);
        const QByteArray moved = jetpatch::withRowMoved(access, c.table, c.entry);
        ASSERT_FALSE(moved.isEmpty());
        writeFile(access, moved);
        readByLibmdb.append(readByLibmdb.takeAt(c.entry));
        EXPECT_EQ(jetpatch::libmdbRows(access, c.table, {c.key}), readByLibmdb) << "the row is moved";

        const QString folder = work.filePath(QStringLiteral("datos"));
        const ToolRun run = convertir({access, folder});
        ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
        EXPECT_TRUE(run.out.contains(QStringLiteral("Empresas: 3 (tabla Empresas)\nEmpleados: 3 (tabla Empleados)\n")))
            << run.out.toStdString();
        EXPECT_EQ(jet::registerDigests(registerDatabasePath(folder)), unedited);
        expectListedRows(registerDatabasePath(folder));
    }

    QTemporaryDir work;
    const QString folder = openDataFolder(work);
    const QString file = registerDatabasePath(folder);
    copyFile(fixture("register-jet4.mdb"), file);
    const qsizetype pages = fileBytes(file).size() / jetpatch::pageSize;
    const QByteArray unmarked = jetpatch::withRowMoved(file, "Empresas", 0, 0);
    ASSERT_FALSE(unmarked.isEmpty());
    writeFile(file, unmarked);
    const QMap<QString, QByteArray> before = snapshot(work.path());
    const ToolRun run = convertir({folder});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err, QStringLiteral("quelmarin-convertir: el archivo de Access \"%1\" está dañado: la fila 1 de la tabla "
                                      "Empresas se movió a la fila 0 de la página %2, donde no están sus datos. No se cambió "
                                      "nada.\n")
                           .arg(file)
                           .arg(pages));
    EXPECT_EQ(snapshot(work.path()), before);
}

// --- A conversion killed on the way ------------------------------------------------

// Starts the tool with the environment's extra variables; waits for it.
struct KilledRun
{
    bool killed = false;
    QString err;
};

KilledRun convertirKilledAt(const QStringList &arguments, const QString &step, bool withoutLinks)
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QUELMARIN_CONVERTIR_KILL_AT"), step);
    if (withoutLinks)
        environment.insert(QStringLiteral("QUELMARIN_CONVERTIR_WITHOUT_LINKS"), QStringLiteral("1"));
    process.setProcessEnvironment(environment);
    process.start(tool(), arguments);
    KilledRun run;
    if (!process.waitForFinished(120000)) {
        ADD_FAILURE() << "the tool did not finish";
        return run;
    }
    run.killed = process.exitStatus() == QProcess::CrashExit;
    run.err = QString::fromUtf8(process.readAllStandardError());
    return run;
}

// The lines a conversion of the data folder run again after it was done
// writes.
QString finishedBeforeLines(const QString &folder)
{
    return QStringList({
               QStringLiteral("La conversión de la carpeta \"%1\" ya estaba terminada; no quedaba nada por hacer.").arg(folder),
               QStringLiteral("La base de datos de registro es \"%1\".").arg(registerDatabasePath(folder)),
               QStringLiteral("El archivo de Access se conserva como \"%1\".").arg(keptAccessDatabasePath(folder)),
               QString(),
           })
        .join(QLatin1Char('\n'));
}

// The end of a conversion killed and run again. When the kill came after
// the register took its name: in the data folder, the conversion was
// finished (and ends well); in a new folder, the folder holds its register.
// Else a conversion that ends well.
void expectFinishedByTheRerun(const ToolRun &rerun, const QString &folder, bool inPlace, bool killedAfterTheRename)
{
    if (killedAfterTheRename && inPlace) {
        EXPECT_EQ(rerun.exitCode, 0) << rerun.err.toStdString();
        EXPECT_EQ(rerun.out, finishedBeforeLines(folder));
        EXPECT_EQ(rerun.err, QString());
    } else if (killedAfterTheRename) {
        EXPECT_EQ(rerun.exitCode, 1);
        EXPECT_TRUE(rerun.err.contains(QStringLiteral("ya contiene un archivo \"boleta.mdb\""))) << rerun.err.toStdString();
    } else {
        EXPECT_EQ(rerun.exitCode, 0) << rerun.err.toStdString();
        EXPECT_TRUE(rerun.out.startsWith(QStringLiteral("Se convirtió "))) << rerun.out.toStdString();
    }
}

// Killed (SIGKILL, as by a power cut) at each step: once the new register
// is made, once it is written, once the Access file has its second name (a
// link, or a copy where no links can be made), once the register has its
// name; in a new folder once the folders are made and once the register is
// in them. The same command run again finishes the conversion and leaves
// nothing of its own behind; until the register is in place, a new folder
// does not exist under the name asked for.
TEST(Convertir, AConversionKilledAtAnyStepIsFinishedByTheSameCommand)
{
    const QByteArray original = fileBytes(fixture("register-jet4.mdb"));
    struct Case
    {
        const char *step;
        bool inPlace;
        bool withoutLinks;
        bool afterTheRename;
    };
    const Case cases[] = {
        {"made", true, false, false},      {"written", true, false, false}, {"linked", true, false, false},
        {"copied", true, true, false},     {"renamed", true, false, true},  {"renamed", true, true, true},
        {"folders", false, false, false},  {"made", false, false, false},   {"written", false, false, false},
        {"staged", false, false, false},   {"renamed", false, false, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.step) + (c.inPlace ? " in place" : " into a new folder") +
                     (c.withoutLinks ? " without links" : ""));
        QTemporaryDir work;
        const QString access = work.filePath(QStringLiteral("oficina.mdb"));
        const QString folder = c.inPlace ? work.filePath(QStringLiteral("datos")) : work.filePath(QStringLiteral("nueva/datos"));
        QStringList arguments{folder};
        if (c.inPlace) {
            ASSERT_TRUE(QDir().mkpath(folder));
            writeFile(registerDatabasePath(folder), original);
        } else {
            writeFile(access, original);
            arguments.prepend(access);
        }
        const KilledRun killed = convertirKilledAt(arguments, QLatin1String(c.step), c.withoutLinks);
        ASSERT_TRUE(killed.killed) << killed.err.toStdString();
        if (!c.inPlace && !c.afterTheRename)
            EXPECT_FALSE(QFileInfo::exists(work.filePath(QStringLiteral("nueva"))));

        expectFinishedByTheRerun(convertir(arguments), folder, c.inPlace, c.afterTheRename);
        if (c.inPlace) {
            EXPECT_EQ(snapshot(work.path()).keys(),
                      QStringList({QStringLiteral("datos"), QStringLiteral("datos/boleta-access2000.mdb"),
                                   QStringLiteral("datos/boleta.mdb")}));
            EXPECT_EQ(fileBytes(keptAccessDatabasePath(folder)), original);
        } else {
            EXPECT_EQ(snapshot(work.path()).keys(),
                      QStringList({QStringLiteral("nueva"), QStringLiteral("nueva/datos"),
                                   QStringLiteral("nueva/datos/boleta.mdb"), QStringLiteral("oficina.mdb")}));
            EXPECT_EQ(fileBytes(access), original);
        }
        EXPECT_NO_THROW(checkRegisterDatabase(registerDatabasePath(folder)));
        expectListedRows(registerDatabasePath(folder));
    }
}

// Killed at random moments of a long conversion (after a progress line
// picked at random, and a pause of up to 50 ms), in place and
// into a new folder: the same command run again leaves the register of
// every value of the Access file, and nothing else of the conversion's.
TEST(Convertir, AConversionKilledAtRandomMomentsIsFinishedByTheSameCommand)
{
    QTemporaryDir work;
    const QString bench = work.filePath(QStringLiteral("register-bench.mdb"));
    QProcess unpack;
    unpack.setStandardOutputFile(bench);
    unpack.start(QStringLiteral("xz"), {QStringLiteral("-dc"), fixture("register-bench.mdb.xz")});
    ASSERT_TRUE(unpack.waitForFinished(120000) && unpack.exitCode() == 0);
    const QList<jet::TableDigest> expected = jet::accessDigests(bench);
    ASSERT_EQ(expected.size(), 2);
    EXPECT_EQ(expected.at(1).rows, 100000);
    QRandomGenerator random(20240310);
    int killedOnTheWay = 0;
    for (int trial = 0; trial < 8; ++trial) {
        const bool inPlace = trial % 2 == 0;
        const int line = random.bounded(22);
        const int pause = random.bounded(50);
        SCOPED_TRACE("trial " + std::to_string(trial) + (inPlace ? " in place" : " into a new folder") +
                     ", killed " + std::to_string(pause) + " ms after progress line " + std::to_string(line));
        QTemporaryDir trialDir;
        const QString folder = inPlace ? trialDir.filePath(QStringLiteral("datos"))
                                       : trialDir.filePath(QStringLiteral("nueva/datos"));
        const QStringList arguments = inPlace ? QStringList{folder} : QStringList{bench, folder};
        if (inPlace) {
            ASSERT_TRUE(QDir().mkpath(folder));
            ASSERT_TRUE(QFile::copy(bench, registerDatabasePath(folder)));
        }
        QProcess run;
        run.setProcessChannelMode(QProcess::MergedChannels);
        run.start(tool(), arguments);
        QByteArray progress;
        while (progress.count('\n') <= line && run.waitForReadyRead(60000))
            progress += run.readAll();
        QThread::msleep(ulong(pause));
        ::kill(pid_t(run.processId()), SIGKILL);
        ASSERT_TRUE(run.waitForFinished(60000));
        const bool finished = run.exitStatus() == QProcess::NormalExit;
        EXPECT_TRUE(!finished || run.exitCode() == 0) << progress.constData();
        if (!finished && QFileInfo(registerDatabasePath(folder)).exists() == inPlace &&
            !QFileInfo::exists(keptAccessDatabasePath(folder)))
            ++killedOnTheWay;

        // Killed once the register had its name (or not killed at all),
        // there is nothing left to do.
        const bool registerInPlace = inPlace ? fileBytes(registerDatabasePath(folder)).startsWith("SQLite format 3")
                                             : QFileInfo::exists(registerDatabasePath(folder));
        EXPECT_TRUE(registerInPlace || !finished);
        expectFinishedByTheRerun(convertir(arguments), folder, inPlace, registerInPlace);
        const QStringList entries = inPlace ? QStringList{QStringLiteral("datos"), QStringLiteral("datos/boleta-access2000.mdb"),
                                                    QStringLiteral("datos/boleta.mdb")}
                                      : QStringList{QStringLiteral("nueva"), QStringLiteral("nueva/datos"),
                                                    QStringLiteral("nueva/datos/boleta.mdb")};
        EXPECT_EQ(snapshot(trialDir.path()).keys(), entries);
        if (inPlace)
            EXPECT_EQ(fileBytes(keptAccessDatabasePath(folder)), fileBytes(bench));
        EXPECT_NO_THROW(checkRegisterDatabase(registerDatabasePath(folder)));
        EXPECT_EQ(jet::registerDigests(registerDatabasePath(folder)), expected);
    }
    EXPECT_GE(killedOnTheWay, 2) << "too few kills came before the register was in place";
}

// The data folder's conversion run again once the register has its name,
// killed at that step (with the Access file linked or copied to its second
// name) or after it ended, with leftovers of the conversion's own names
// beside them: the conversion is named as finished, only what is provably
// its own goes, and the tool ends well; the register and the Access file
// stay as they were.
TEST(Convertir, RunAgainOnceTheRegisterHasItsNameTheConversionIsFinished)
{
    const QByteArray original = fileBytes(fixture("register-jet4.mdb"));
    const QByteArray sqliteStart("SQLite format 3\0 and the rest of a page", 39);
    struct Case
    {
        const char *name;
        const char *killedAt;  // empty: the conversion ended
        bool withoutLinks;
    };
    const Case cases[] = {
        {"killed once the register had its name", "renamed", false},
        {"killed once the register had its name, the Access file copied", "renamed", true},
        {"after the conversion ended", "", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir work;
        const QString folder = work.filePath(QStringLiteral("datos"));
        ASSERT_TRUE(QDir().mkpath(folder));
        writeFile(registerDatabasePath(folder), original);
        if (*c.killedAt)
            ASSERT_TRUE(convertirKilledAt({folder}, QLatin1String(c.killedAt), c.withoutLinks).killed);
        else
            ASSERT_EQ(convertir({folder}).exitCode, 0);
        ASSERT_EQ(fileBytes(keptAccessDatabasePath(folder)), original);
        const QByteArray registerBytes = fileBytes(registerDatabasePath(folder));
        ASSERT_TRUE(registerBytes.startsWith(sqliteStart.left(16)));
        writeFile(QDir(folder).filePath(QStringLiteral("boleta-convirtiendo-0badcafe.mdb")), sqliteStart);
        writeFile(QDir(folder).filePath(QStringLiteral("boleta-convirtiendo-0badcafe.mdb-journal")), "journal");
        writeFile(QDir(folder).filePath(QStringLiteral("boleta-convirtiendo-12345678.mdb")), "notas de la oficina");

        for (int run = 0; run < 2; ++run) {
            SCOPED_TRACE(run == 0 ? "run again" : "and once more");
            const ToolRun rerun = convertir({folder});
            expectFinishedByTheRerun(rerun, folder, true, true);
            QMap<QString, QByteArray> after = snapshot(folder);
            EXPECT_EQ(after.take(QStringLiteral("boleta.mdb")), registerBytes);
            EXPECT_EQ(after.take(QStringLiteral("boleta-access2000.mdb")), original);
            EXPECT_EQ(after, (QMap<QString, QByteArray>{{QStringLiteral("boleta-convirtiendo-12345678.mdb"),
                                                         "notas de la oficina"}}));
        }
        expectListedRows(registerDatabasePath(folder));
    }
}

// What a conversion run again removes: only entries of the conversion's own
// names that are provably its own (a register begun, its journal, the
// Access file's copy, an empty file); anything a user could have put there
// under a name like them stays. While another conversion runs in the folder
// (it holds the folder's lock), nothing is touched and the conversion is
// refused.
TEST(Convertir, OnlyTheConversionsOwnLeftoversAreRemoved)
{
    const QByteArray original = fileBytes(fixture("register-jet4.mdb"));
    const QByteArray sqliteStart("SQLite format 3\0 and the rest of a page", 39);
    const QMap<QString, QByteArray> removed{
        {QStringLiteral("boleta-convirtiendo-0123abcd.mdb"), sqliteStart},
        {QStringLiteral("boleta-convirtiendo-0123abcd.mdb-journal"), "journal"},
        {QStringLiteral("boleta-convirtiendo-89abcdef.mdb"), QByteArray()},
        {QStringLiteral("boleta-convirtiendo-00000001.mdb"), original.left(8192)},
    };
    const QMap<QString, QByteArray> kept{
        {QStringLiteral("boleta-convirtiendo-12345678.mdb"), "notas de la oficina"},
        {QStringLiteral("boleta-convirtiendo-0123ABCD.mdb"), sqliteStart},
        {QStringLiteral("boleta-convirtiendo-0123abc.mdb"), sqliteStart},
        {QStringLiteral("boleta-convirtiendo-0123abcd.txt"), QByteArray()},
        {QStringLiteral("boleta-convirtiendo-cccccccc/notas.txt"), "notas"},
        {QStringLiteral("boleta-convirtiendo-dddddddd/datos/boleta.mdb"), original.left(8192)},
    };
    QTemporaryDir work;
    const QString folder = work.filePath(QStringLiteral("datos"));
    ASSERT_TRUE(QDir().mkpath(folder));
    writeFile(registerDatabasePath(folder), original);
    for (const QMap<QString, QByteArray> *entries : {&removed, &kept})
        for (auto it = entries->cbegin(); it != entries->cend(); ++it) {
            ASSERT_TRUE(QDir().mkpath(QFileInfo(QDir(folder).filePath(it.key())).path()));
            writeFile(QDir(folder).filePath(it.key()), it.value());
        }
    ASSERT_TRUE(QFile::link(registerDatabasePath(folder), QDir(folder).filePath(QStringLiteral("boleta-convirtiendo-aaaaaaaa.mdb"))));

    {
        const int lock = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY);
        ASSERT_EQ(::flock(lock, LOCK_EX), 0);
        const QMap<QString, QByteArray> before = snapshot(work.path());
        const ToolRun run = convertir({folder});
        ::close(lock);
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_TRUE(run.err.contains(QStringLiteral("otra conversión está en marcha en la carpeta"))) << run.err.toStdString();
        EXPECT_EQ(snapshot(work.path()), before);
    }

    const ToolRun run = convertir({folder});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    QMap<QString, QByteArray> after = snapshot(folder);
    EXPECT_EQ(after.take(QStringLiteral("boleta-access2000.mdb")), original);
    EXPECT_TRUE(after.take(QStringLiteral("boleta.mdb")).startsWith(sqliteStart.left(16)));
    EXPECT_TRUE(after.take(QStringLiteral("boleta-convirtiendo-aaaaaaaa.mdb")).startsWith("link to "));
    for (const QString &name : {QStringLiteral("boleta-convirtiendo-cccccccc"), QStringLiteral("boleta-convirtiendo-dddddddd"),
                                QStringLiteral("boleta-convirtiendo-dddddddd/datos")})
        EXPECT_EQ(after.take(name), "folder") << name.toStdString();
    EXPECT_EQ(after, kept);
}

// The check before the new register takes its place sees any value that
// differs, by a bit of a number or by no value against the empty text, and
// any row too many or too few: in the digests it compares, and in the
// comparison value by value that then names the difference.
TEST(Convertir, TheCheckRefusesARegisterThatDoesNotHoldWhatTheAccessFileHolds)
{
    struct Case
    {
        const char *name;
        const char *statement;
        const char *message;
    };
    // The double right above 2469.1356, in the shortest digits that give it.
    const QByteArray nextUp = QByteArray::number(std::nextafter(2469.1356, 1e300), 'g', QLocale::FloatingPointShortest);
    const QByteArray offByABit = "UPDATE Empleados SET aporte2 = " + nextUp + " WHERE rowid = 1";
    const QByteArray offByABitMessage = "tabla Empleados, fila 1 (cuil \"20-11111111-1\"), columna aporte2: en el archivo de "
                                        "Access, el número 2469.1356; en la nueva base de datos, el número " + nextUp + ".";
    const Case cases[] = {
        {"a number off by its last bit", offByABit.constData(), offByABitMessage.constData()},
        {"the empty text for no value", "UPDATE Empleados SET categoria = '' WHERE rowid = 3",
         "fila 3 (cuil \"20-33333333-3\"), columna categoria: en el archivo de Access, sin valor; en la nueva base de "
         "datos, \"\"."},
        {"no value for the empty text", "UPDATE Empresas SET datosextras = NULL WHERE rowid = 2",
         "columna datosextras: en el archivo de Access, \"\"; en la nueva base de datos, sin valor."},
        {"another letter", "UPDATE Empresas SET empresa = 'Nandú S.A.' WHERE rowid = 1",
         "columna empresa: en el archivo de Access, \"Ñandú S.A.\"; en la nueva base de datos, \"Nandú S.A.\"."},
        {"a row too many", "INSERT INTO Empresas (cuit) VALUES ('x')",
         "la tabla Empresas tiene 3 filas en el archivo de Access y más en la nueva base de datos."},
        {"a row too few", "DELETE FROM Empleados WHERE rowid = 3",
         "la tabla Empleados tiene más filas en el archivo de Access y 2 en la nueva base de datos."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir work;
        const QString folder = work.filePath(QStringLiteral("datos"));
        jet::convertIntoFolder(fixture("register-jet4.mdb"), folder);
        const QString file = registerDatabasePath(folder);
        const QList<jet::TableDigest> written = jet::accessDigests(fixture("register-jet4.mdb"));
        ASSERT_EQ(written.size(), 2);
        EXPECT_EQ(jet::registerDigests(file), written);
        EXPECT_NO_THROW(jet::compareWithAccess(fixture("register-jet4.mdb"), file));
        sqlite(file, c.statement);
        EXPECT_NE(jet::registerDigests(file), written);
        try {
            jet::compareWithAccess(fixture("register-jet4.mdb"), file);
            ADD_FAILURE() << "the check passed";
        } catch (const jet::ConversionError &error) {
            EXPECT_TRUE(error.message().startsWith(
                QStringLiteral("la nueva base de datos no contiene lo mismo que el archivo de Access: ")))
                << error.message().toStdString();
            EXPECT_TRUE(error.message().contains(QString::fromUtf8(c.message))) << error.message().toStdString();
        }
    }
}

// A register file SQLite cannot read is named with the reason in the
// program's own words.
TEST(Convertir, ARegisterThatCannotBeReadIsNamedWithWhy)
{
    QTemporaryDir work;
    const QString file = work.filePath(QStringLiteral("boleta.mdb"));
    writeFile(file, QByteArray(4096, 'x'));
    try {
        jet::registerDigests(file);
        ADD_FAILURE() << "read";
    } catch (const jet::ConversionError &error) {
        EXPECT_EQ(error.message(), QStringLiteral("la nueva base de datos \"%1\" no acepta la orden "
                                                  "\"SELECT count(*) FROM Empresas\": %2.")
                                       .arg(file, damagedRegisterReason()));
    }
}

// --- The program on the converted register --------------------------------------

class ConvertirProgram : public ::testing::Test
{
protected:
    void SetUp() override
    {
        resetSharedValues();
        carpetaprograma = qEnvironmentVariable("QUELMARIN_BIN_DIR");
        Em::setDateSource([] { return QDate(2024, 3, 10); });
    }
    void TearDown() override
    {
        Em::setDateSource({});
        resetSharedValues();
    }

    static QStringList listedCompanies(EP &ep)
    {
        QStringList cuits;
        const QAbstractItemModel *model = ep.findChild<QTableView *>(QStringLiteral("DBGrid1"))->model();
        for (int row = 0; row < model->rowCount(); ++row)
            cuits << model->index(row, 0).data().toString();
        return cuits;
    }

    LocaleScope locale{QLocale(QLocale::English, QLocale::UnitedStates)};
    ScriptedDialogs boxes;
};

// The companies window on a folder whose "boleta.mdb" is an Access file,
// as an office has it or as a conversion killed on the way left it: the box
// says so and names a command; that very command, run in a shell, converts
// the folder, and the window then lists the office's companies.
TEST_F(ConvertirProgram, TheErrorBoxNamesTheCommandThatConvertsTheFolder)
{
    struct Case
    {
        const char *name;
        const char *killedAt;  // empty: not run before
        bool withoutLinks;
    };
    const Case cases[] = {
        {"an office's Access file", "", false},
        {"killed with the register written", "written", false},
        {"killed with the Access file under both names", "linked", false},
        {"killed with the Access file copied to its second name", "copied", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir work;
        const QString folder = work.filePath(QStringLiteral("datos de l'oficina"));
        ASSERT_TRUE(QDir().mkdir(folder));
        copyFile(fixture("register-jet4.mdb"), registerDatabasePath(folder));
        if (*c.killedAt)
            ASSERT_TRUE(convertirKilledAt({folder}, QLatin1String(c.killedAt), c.withoutLinks).killed);
        carpetadatos = folder;
        boxes.shown.clear();
        {
            EP ep;
            ep.show();
            ASSERT_EQ(boxes.shown.size(), 1);
            EXPECT_EQ(boxes.shown.at(0).kind, ShownBox::Error);
            const QString text = boxes.shown.at(0).text;
            EXPECT_TRUE(text.contains(QStringLiteral("es una base de datos de Access"))) << text.toStdString();
            const QString command = registerConversionCommand(folder);
            EXPECT_TRUE(text.contains(QStringLiteral("ejecute esta orden:\n\n") + command + QStringLiteral("\n\n")))
                << text.toStdString();
            EXPECT_TRUE(command.contains(QStringLiteral("/quelmarin-convertir '"))) << command.toStdString();

            QProcess shell;
            shell.start(QStringLiteral("sh"), {QStringLiteral("-c"), command});
            ASSERT_TRUE(shell.waitForFinished(60000));
            ASSERT_EQ(shell.exitCode(), 0) << shell.readAllStandardError().constData();
        }
        boxes.shown.clear();
        EP ep;
        ep.show();
        EXPECT_TRUE(boxes.shown.isEmpty()) << boxes.shown.first().text.toStdString();
        EXPECT_EQ(listedCompanies(ep), QStringList({"30-12345678-9", "30-87654321-0", "33-00000000-1"}));
        EXPECT_EQ(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                  QStringList({QStringLiteral("boleta-access2000.mdb"), QStringLiteral("boleta.mdb")}));
    }
}

// On the converted register the employees window lists an office's
// company's employees and saves a new one; a company entered afterwards gets
// its employee saved and both documents issued. (The fixtures' CUITs carry
// dashes, as the office typed them: the payment codes, which want 11 digits,
// refuse those companies until their CUIT is corrected.)
TEST_F(ConvertirProgram, TheEmployeesWindowWorksOnTheConvertedRegister)
{
    QTemporaryDir work;
    const QString folder = work.filePath(QStringLiteral("datos"));
    jet::convertIntoFolder(fixture("register-jet4.mdb"), folder);
    carpetadatos = folder;

    const auto openWindow = [](Em &em) {
        em.show();
        em.activateWindow();
        return QTest::qWaitForWindowActive(&em);
    };
    const auto saveEmployee = [](Em &em, const QString &cuil, const QString &name) {
        const auto box = [&](const char *boxName) { return em.findChild<QLineEdit *>(QLatin1String(boxName)); };
        box("Text1")->setText(cuil);
        box("Text2")->setText(name);
        box("Text3")->setText(QStringLiteral("Cajera"));
        box("Text4")->setText(QStringLiteral("1000"));
        box("Text6")->setText(QStringLiteral("0"));
        box("Text12")->setText(QStringLiteral("01-02-2024"));
        QTest::mouseClick(em.findChild<QWidget *>(QStringLiteral("Image1")), Qt::LeftButton);
    };
    const auto storedNames = [&] {
        QStringList names;
        for (const QList<Stored> &row :
             storedRows(registerDatabasePath(folder), QStringLiteral("Empleados"), {QStringLiteral("apellidoynombre")}))
            names << QString::fromUtf8(row.first().text);
        return names;
    };
    {
        Em em(QStringLiteral("30-12345678-9"), QStringLiteral("Ñandú S.A."));
        ASSERT_TRUE(openWindow(em));
        const QAbstractItemModel *grid = em.findChild<QTableView *>(QStringLiteral("DBGrid1"))->model();
        ASSERT_EQ(grid->rowCount(), 2);
        EXPECT_EQ(grid->index(0, 0).data().toString(), "27-22222222-2");  // Müller before Peña
        EXPECT_EQ(grid->index(1, 0).data().toString(), "20-11111111-1");
        saveEmployee(em, QStringLiteral("20-44444444-4"), QStringLiteral("Ñúñez, Ana"));
        EXPECT_TRUE(boxes.shown.isEmpty()) << boxes.shown.first().text.toStdString();
        EXPECT_EQ(storedNames().last(), "Ñúñez, Ana");
    }
    {
        // The company entered, as the companies window saves it.
        DataSource empresas;
        empresas.bind(registerDatabasePath(folder));
        empresas.setRecordSource(companiesTable);
        empresas.refresh();
        empresas.addNew();
        empresas.setField(CompanyColumn::cuit, QStringLiteral("20111111112"));
        empresas.setField(CompanyColumn::empresa, QStringLiteral("Alfa SA"));
        empresas.setField(CompanyColumn::ciudad, QStringLiteral("555 * Valdoria"));
        empresas.update();
    }
    Em em(QStringLiteral("20111111112"), QStringLiteral("Alfa SA"));
    ASSERT_TRUE(openWindow(em));
    saveEmployee(em, QStringLiteral("27555555556"), QStringLiteral("Zárate, Eva"));
    EXPECT_TRUE(boxes.shown.isEmpty()) << boxes.shown.first().text.toStdString();
    EXPECT_EQ(storedNames().size(), 5);
    QTest::mouseClick(em.findChild<QWidget *>(QStringLiteral("Image5")), Qt::LeftButton);
    EXPECT_TRUE(boxes.shown.isEmpty()) << boxes.shown.first().text.toStdString();
    ASSERT_NE(declaracionActual(), nullptr);
    EXPECT_TRUE(em.boletaHabilitada());
    QTest::mouseClick(em.findChild<QWidget *>(QStringLiteral("Image3")), Qt::LeftButton);
    EXPECT_TRUE(boxes.shown.isEmpty()) << boxes.shown.first().text.toStdString();
    EXPECT_FALSE(em.boletaHabilitada()) << "the slip was issued";
    for (QWidget *window : QApplication::topLevelWidgets())
        if (window != &em && window->isVisible())
            window->close();
}
