// The register's column names and the whole-record reads and writes of the
// windows, checked against what SQLite holds in the file.
#include "core/CompanyRecord.h"
#include "core/DataSource.h"
#include "core/EmployeeRecord.h"
#include "core/RegisterDatabase.h"
#include "support/RegisterFixture.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QUuid>

#include <gtest/gtest.h>

#include <optional>
#include <span>

namespace {

// Runs statements on a file through a connection of its own; the rows of
// the last one, or nothing when one fails.
std::optional<QList<QVariantList>> sql(const QString &file, const QStringList &statements)
{
    std::optional<QList<QVariantList>> rows;
    const QString name = QUuid::createUuid().toString();
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(file);
        if (db.open()) {
            QSqlQuery query(db);
            rows.emplace();
            for (const QString &statement : statements) {
                if (!query.exec(statement)) {
                    rows.reset();
                    break;
                }
                rows->clear();
                while (query.next()) {
                    QVariantList row;
                    for (int i = 0; i < query.record().count(); ++i)
                        row << query.value(i);
                    rows->append(row);
                }
            }
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return rows;
}

QStringList names(std::span<const QLatin1StringView> columns)
{
    QStringList list;
    for (const QLatin1StringView column : columns)
        list << QString(column);
    return list;
}

// The values of the records by the columns' names, as SQL selects them.
const QString employeeSelect = QStringLiteral(
    "SELECT cuil, cuit, empresa, apellidoynombre, categoria, sueldo, acuerdos, aporte2, aporte25, total, "
    "fechaalta, fechabaja, afiliado FROM Empleados WHERE cuil = '%1'");
const QString companySelect =
    QStringLiteral("SELECT cuit, empresa, datosextras, direccion, ciudad, numero FROM Empresas WHERE cuit = '%1'");

// A value without value as one kind of nothing, whoever read it.
QVariantList plain(QVariantList values)
{
    for (QVariant &value : values)
        if (value.isNull())
            value = QVariant();
    return values;
}

QVariantList row(const QString &file, const QString &select)
{
    const auto rows = sql(file, {select});
    return rows && rows->size() == 1 ? plain(rows->first()) : QVariantList();
}

QVariantList byName(const EmployeeRecord &r)
{
    return plain({r.cuil,    r.cuit,     r.empresa, r.apellidoynombre, r.categoria, r.sueldo,  r.acuerdos,
            r.aporte2, r.aporte25, r.total,   r.fechaalta,       r.fechabaja, r.afiliado});
}

QVariantList byName(const CompanyRecord &r)
{
    return plain({r.cuit, r.empresa, r.datosextras, r.direccion, r.ciudad, r.numero});
}

// A register made elsewhere: both tables with every column, in another order
// and letter case and without declared types.
QString reorderedRegister(const QTemporaryDir &dir)
{
    const QString file = registerDatabasePath(dir.path());
    sql(file, {QStringLiteral("CREATE TABLE Empresas (NUMERO, ciudad, Direccion, datosextras, empresa, cuit)"),
               QStringLiteral("CREATE TABLE Empleados (afiliado, FECHABAJA, fechaalta, total, aporte25, aporte2, "
                              "acuerdos, sueldo, categoria, ApellidoYNombre, empresa, cuit, CUIL)")});
    return file;
}

} // namespace

// The names the program uses are those of the tables that a new register
// has, in their order, each declared as the program stores it: amounts and
// afiliado as numbers that refuse a text, every other column as a text.
TEST(RegisterColumns, AreTheColumnsOfANewRegister)
{
    RegisterFixture db;
    const QString file = db.databaseFile();
    EXPECT_EQ(QString(companiesTable), "Empresas");
    EXPECT_EQ(QString(employeesTable), "Empleados");
    const struct
    {
        const char *table;
        QStringList columns;
    } tables[] = {{"Empresas", names(CompanyColumn::all)}, {"Empleados", names(EmployeeColumn::all)}};
    for (const auto &t : tables) {
        SCOPED_TRACE(t.table);
        const auto info = sql(file, {QStringLiteral("PRAGMA table_info(%1)").arg(t.table)});
        ASSERT_TRUE(info);
        QStringList stored;
        for (const QVariantList &column : *info) {
            const QString name = column.at(1).toString(), type = column.at(2).toString();
            stored << name;
            EXPECT_EQ(type, !isNumberColumn(name) ? "TEXT" : name == "afiliado" ? "INTEGER" : "REAL")
                << name.toStdString();
        }
        EXPECT_EQ(stored, t.columns);
    }

    QStringList numbers;
    for (const QString &column : names(EmployeeColumn::all) + names(CompanyColumn::all))
        if (isNumberColumn(column))
            numbers << column;
    EXPECT_EQ(numbers, QStringList({"sueldo", "acuerdos", "aporte2", "aporte25", "total", "afiliado"}));
    const QString insert = QStringLiteral("INSERT INTO Empleados (%1) VALUES (%2)");
    for (const QString &column : numbers) {
        SCOPED_TRACE(column.toStdString());
        EXPECT_FALSE(sql(file, {insert.arg(column, QStringLiteral("'12,5'"))}));
        EXPECT_TRUE(sql(file, {insert.arg(column, QStringLiteral("12.5"))}));
    }

    // The tables and indexes in the very text that registers have been made
    // with: a register made now is the one made before.
    const auto schema = sql(file, {QStringLiteral("SELECT sql FROM sqlite_master ORDER BY rowid")});
    ASSERT_TRUE(schema);
    QStringList statements;
    for (const QVariantList &row : *schema)
        statements << row.at(0).toString();
    const QString amount = QStringLiteral("%1 %2 CHECK (typeof(%1) IN ('real','integer','null'))");
    const QString real = QStringLiteral("REAL");
    EXPECT_EQ(statements,
              QStringList({"CREATE TABLE Empresas ( cuit TEXT, empresa TEXT, datosextras TEXT, direccion TEXT, "
                           "ciudad TEXT, numero TEXT)",
                           "CREATE TABLE Empleados ( cuil TEXT, cuit TEXT, empresa TEXT, apellidoynombre TEXT, "
                           "categoria TEXT, "
                               + QStringList({amount.arg("sueldo", real), amount.arg("acuerdos", real),
                                              amount.arg("aporte2", real), amount.arg("aporte25", real),
                                              amount.arg("total", real)})
                                     .join(", ")
                               + ", fechaalta TEXT, fechabaja TEXT, " + amount.arg("afiliado", "INTEGER") + ")",
                           "CREATE INDEX EmpresasCuit ON Empresas (cuit)",
                           "CREATE INDEX EmpresasEmpresa ON Empresas (empresa)",
                           "CREATE INDEX EmpleadosCuitNombre ON Empleados (cuit, apellidoynombre COLLATE NOCASE)",
                           "CREATE INDEX EmpleadosCuil ON Empleados (cuil)"}));
}

// One reader and writer serves registers whose tables order their columns
// differently: each value goes to and comes from the column of its name,
// also when the sets alternate between the files.
TEST(RegisterRecords, ReadAndWriteEachValueByItsColumn)
{
    RegisterFixture made;
    QTemporaryDir dir;
    const QString reordered = reorderedRegister(dir);
    const QString files[] = {made.databaseFile(), reordered, made.databaseFile()};
    for (const QString &file : {made.databaseFile(), reordered})
        ASSERT_TRUE(sql(file, {QStringLiteral(
                                   "INSERT INTO Empleados (cuil, cuit, empresa, apellidoynombre, categoria, sueldo, "
                                   "acuerdos, aporte2, aporte25, total, fechaalta, fechabaja, afiliado) VALUES "
                                   "('20111111112', '30222222223', 'Acme', 'Perez, Ana', 'B', 1000.5, 20.25, 20.01, "
                                   "25.02, 45.03, '01-02-2015', NULL, 1)"),
                               QStringLiteral("INSERT INTO Empresas (cuit, empresa, datosextras, direccion, ciudad, "
                                              "numero) VALUES ('30222222223', 'Acme', 'extra', 'Calle 1', "
                                              "'4444 * Rosario', NULL)")}));

    EmployeeFields employees;
    CompanyFields companies;
    int written = 0;
    for (const QString &file : files) {
        SCOPED_TRACE(file.toStdString());
        DataSource employeeSource, companySource;
        employeeSource.bind(file);
        employeeSource.setRecordSource(employeesTable);
        employeeSource.refresh();
        companySource.bind(file);
        companySource.setRecordSource(companiesTable);
        companySource.refresh();

        const EmployeeRecord readEmployee = employees.read(employeeSource);
        EXPECT_EQ(byName(readEmployee), row(file, employeeSelect.arg("20111111112")));
        EXPECT_TRUE(readEmployee.fechabaja.isNull());
        const CompanyRecord readCompany = companies.read(companySource);
        EXPECT_EQ(byName(readCompany), row(file, companySelect.arg("30222222223")));
        EXPECT_TRUE(readCompany.numero.isNull());

        ++written;
        const QString cuil = QStringLiteral("2733333333%1").arg(written);
        const EmployeeRecord newEmployee{cuil, "30999999993", "Otra", "Gomez, Luis", "C", 2000.75, 0.0, 40.02,
                                         50.02, 90.04, "03-04-2016", "05-06-2017", 0};
        employeeSource.addNew();
        employees.write(employeeSource, newEmployee);
        employeeSource.update();
        EXPECT_EQ(row(file, employeeSelect.arg(cuil)), byName(newEmployee));

        const QString cuit = QStringLiteral("3099999999%1").arg(written);
        const CompanyRecord newCompany{cuit, "Otra", "", "Calle 2", "5555 * Cordoba", "17"};
        companySource.addNew();
        companies.write(companySource, newCompany);
        companySource.update();
        EXPECT_EQ(row(file, companySelect.arg(cuit)), byName(newCompany));
        // Read back through the set, the record is the one written.
        employeeSource.moveLast();
        EXPECT_EQ(byName(employees.read(employeeSource)), byName(newEmployee));
        companySource.moveLast();
        EXPECT_EQ(byName(companies.read(companySource)), byName(newCompany));
    }
}

namespace {

// Why an operation failed, in the user's words: SQLite's English texts put
// in Spanish, and a damaged file marked as such, which refuses every write
// from then on.
TEST(RegisterFailures, SqliteTextsAreToldInSpanishAndDamageMarksTheFile)
{
    const QString file = QStringLiteral("/tmp/no-existe-%1/boleta.mdb").arg(QUuid::createUuid().toString(QUuid::Id128));
    const auto reason = [&](int code, const char *text) {
        return registerFailureReason(
            QSqlError(QString(), QString::fromLatin1(text), QSqlError::StatementError, QString::number(code)), file);
    };
    EXPECT_EQ(reason(1, "no such table: Empleados"), QStringLiteral("a la base de datos le falta la tabla Empleados"));
    EXPECT_EQ(reason(1, "no such column: sueldo"), QStringLiteral("a la base de datos le falta la columna sueldo"));
    EXPECT_EQ(reason(1, "near \"x\": syntax error"),
              QStringLiteral("la base de datos no aceptó la operación (near \"x\": syntax error)"));
    EXPECT_FALSE(registerIsDamaged(file));
    EXPECT_EQ(reason(1, "unsupported file format"), damagedRegisterReason());
    EXPECT_TRUE(registerIsDamaged(file));
    EXPECT_TRUE(takeDamagedRegisterNotice(file));
    EXPECT_FALSE(takeDamagedRegisterNotice(file)) << "told once";

    const QString other = file + QStringLiteral("2");
    EXPECT_EQ(reason(11, "database disk image is malformed"), damagedRegisterReason());
    EXPECT_EQ(registerFailureReason(QSqlError(QString(), QStringLiteral("file is not a database"),
                                              QSqlError::StatementError, QStringLiteral("26")),
                                    other),
              damagedRegisterReason());
    EXPECT_TRUE(registerIsDamaged(other));
}

} // namespace

namespace {

// claseempleado(fechabaja, afiliado) tells the class of every kind of value
// exactly as the totals' SQL conditions on trim() do.
TEST(RegisterFunctions, EmployeeClassAgreesWithTheConditionsOnTheTrimmedDate)
{
    RegisterFixture fixture;
    const QString connection = acquireRegisterConnection(fixture.databaseFile());
    {
        QSqlQuery query(QSqlDatabase::database(connection));
        ASSERT_TRUE(query.exec(QStringLiteral(
            "WITH fechas(f) AS (VALUES (NULL), (''), ('  '), (' x '), ('31-12-2016'), (123), (0.5), (x'20')),"
            " marcas(a) AS (VALUES (NULL), (1), (1.0), (0), (2), ('1'), ('x'), (x'01'), (-1))"
            " SELECT quote(f), quote(a), claseempleado(f, a),"
            " CASE WHEN trim(f, ' ') <> '' THEN 1"
            "      WHEN trim(f, ' ') = '' AND a = 1 THEN 2"
            "      WHEN trim(f, ' ') = '' AND a IS NOT NULL AND a IS NOT 1 THEN 3 ELSE 0 END"
            " FROM fechas, marcas")))
            << query.lastError().text().toStdString();
        int rows = 0;
        while (query.next()) {
            ++rows;
            EXPECT_EQ(query.value(2).toInt(), query.value(3).toInt())
                << query.value(0).toString().toStdString() << ", " << query.value(1).toString().toStdString();
        }
        EXPECT_EQ(rows, 8 * 9);
    }
    releaseRegisterConnection(connection);
}

// totalesempleados gives, in one pass, the four sums of the amounts and the
// records of each class as the SQL conditions on the trimmed date tell them.
TEST(RegisterFunctions, EmployeeTotalsGiveTheSumsAndTheClassesOfTheRows)
{
    RegisterFixture fixture;
    const QString connection = acquireRegisterConnection(fixture.databaseFile());
    {
        QSqlQuery query(QSqlDatabase::database(connection));
        const QString rows = QStringLiteral(
            "WITH fechas(f) AS (VALUES (NULL), (''), ('  '), ('31-12-2016'), (0.5)),"
            " marcas(a) AS (VALUES (NULL), (1), (1.0), (0), ('1')),"
            " filas(f, a, n) AS (SELECT f, a, row_number() OVER () FROM fechas, marcas)");
        ASSERT_TRUE(query.exec(rows + QStringLiteral(
            " SELECT totalesempleados(n * 100.25, n * 2.5, CASE WHEN n % 2 THEN NULL ELSE n END, 'x' || n, f, a),"
            " total(n * 100.25), total(n * 2.5), total(CASE WHEN n % 2 THEN 0 ELSE n END),"
            " total(trim(f, ' ') <> ''), total(trim(f, ' ') = '' AND a = 1),"
            " total(trim(f, ' ') = '' AND a IS NOT NULL AND a IS NOT 1), count(*) FROM filas")))
            << query.lastError().text().toStdString();
        ASSERT_TRUE(query.next());
        const std::optional<EmployeeTotalsState> totals = EmployeeTotalsState::fromState(query.value(0).toByteArray());
        ASSERT_TRUE(totals);
        // Every amount here is exact in binary, so plain sums are exact too;
        // a text that is no number counts as 0, as SQLite reads it.
        EXPECT_EQ(totals->sums[0].value(), query.value(1).toDouble());
        EXPECT_EQ(totals->sums[1].value(), query.value(2).toDouble());
        EXPECT_EQ(totals->sums[2].value(), query.value(3).toDouble());
        EXPECT_EQ(totals->sums[3].value(), 0.0);
        EXPECT_EQ(totals->leavers, query.value(4).toLongLong());
        EXPECT_EQ(totals->members, query.value(5).toLongLong());
        EXPECT_EQ(totals->nonMembers, query.value(6).toLongLong());
        EXPECT_EQ(totals->records, 25);
        EXPECT_EQ(totals->leavers, 10) << "the date 0.5 is a leaver's too";
        EXPECT_EQ(totals->members, 4) << "1 and 1.0 with the two blank dates; the text '1' is no member";

        ASSERT_TRUE(query.exec(QStringLiteral("SELECT totalesempleados(1, 1, 1, 1, '', 1) FROM Empleados")));
        ASSERT_TRUE(query.next());
        const auto none = EmployeeTotalsState::fromState(query.value(0).toByteArray());
        ASSERT_TRUE(none) << "no rows still give a state";
        EXPECT_EQ(none->records, 0);
        EXPECT_EQ(none->sums[0].value(), 0.0);
        EXPECT_FALSE(EmployeeTotalsState::fromState(QByteArray("short")));
    }
    releaseRegisterConnection(connection);
}

// huellaclaves(rowid, x) is the same for the same rows in any order, and
// changes when a row's x, its rowid or the rows themselves change.
TEST(RegisterFunctions, TheKeyPrintTellsTheSameRowsApart)
{
    RegisterFixture fixture;
    const QString connection = acquireRegisterConnection(fixture.databaseFile());
    {
        QSqlQuery query(QSqlDatabase::database(connection));
        const auto print = [&query](const char *rows) {
            const bool ran = query.exec(QStringLiteral("WITH t(k, x) AS (VALUES %1) SELECT huellaclaves(k, x) FROM t")
                                            .arg(QLatin1String(rows)));
            EXPECT_TRUE(ran && query.next()) << query.lastError().text().toStdString();
            return query.value(0).toLongLong();
        };
        const qint64 base = print("(1, 'Pérez'), (2, 'Ñandú'), (3, NULL), (4, 12)");
        EXPECT_EQ(print("(4, 12), (3, NULL), (1, 'Pérez'), (2, 'Ñandú')"), base) << "order does not count";
        for (const char *other : {"(1, 'Perez'), (2, 'Ñandú'), (3, NULL), (4, 12)",   // a name changed
                                  "(1, 'Ñandú'), (2, 'Pérez'), (3, NULL), (4, 12)",   // names swapped
                                  "(1, 'Pérez'), (2, 'Ñandú'), (3, ''), (4, 12)",     // NULL against ''
                                  "(1, 'Pérez'), (2, 'Ñandú'), (3, NULL), (4, '12')", // a number against a text
                                  "(1, 'Pérez'), (2, 'Ñandú'), (3, NULL)",            // a row fewer
                                  "(1, 'Pérez'), (2, 'Ñandú'), (5, NULL), (4, 12)"})  // another rowid
            EXPECT_NE(print(other), base) << other;
    }
    releaseRegisterConnection(connection);
}

} // namespace
