#include "core/DataSource.h"
#include "core/RegisterDatabase.h"
#include "support/Processes.h"
#include "support/RegisterFixture.h"

#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

struct Employee
{
    const char *cuil, *cuit, *nombre;
    double sueldo;
};

class DataSourceTest : public ::testing::Test
{
protected:
    // Adds employees through a data source of its own, as a window would.
    void addEmployees(std::initializer_list<Employee> employees)
    {
        DataSource source;
        source.bind(file);
        source.setRecordSource(QStringLiteral("Empleados"));
        source.refresh();
        for (const Employee &e : employees) {
            source.addNew();
            source.setField(QStringLiteral("cuil"), QString::fromUtf8(e.cuil));
            source.setField(QStringLiteral("cuit"), QString::fromUtf8(e.cuit));
            source.setField(QStringLiteral("apellidoynombre"), QString::fromUtf8(e.nombre));
            source.setField(QStringLiteral("sueldo"), e.sueldo);
            source.setField(QStringLiteral("fechabaja"), QString());
            source.update();
        }
    }

    // Names of the set from its first record to its end.
    static QStringList walk(DataSource &source, const QString &column = QStringLiteral("apellidoynombre"))
    {
        QStringList names;
        if (source.recordCount() < 1)
            return names;
        for (source.moveFirst(); !source.eof(); source.moveNext())
            names << source.field(column).toString();
        return names;
    }

    // Binds a data source to the file's table and reads its set.
    void openOn(DataSource &source, const QString &table) const
    {
        source.bind(file);
        source.setRecordSource(table);
        source.refresh();
    }

    // Rows of Empleados in the file, read apart from any data source.
    int countInFile() const { return int(db.employees().size()); }

    RegisterFixture db;
    const QString file = db.databaseFile();
};

TEST_F(DataSourceTest, AddedRecordJoinsTheEndUntilTheNextRefresh)
{
    addEmployees({{"1", "30", "Perez"}, {"2", "30", "Gomez"}, {"3", "31", "Alvarez"}});
    DataSource source;
    source.bind(file);
    source.setRecordSource(QStringLiteral("Empleados"), QStringLiteral("cuit = ?"), {QStringLiteral("30")},
                           QStringLiteral("apellidoynombre"));
    source.refresh();
    EXPECT_EQ(walk(source), (QStringList{"Gomez", "Perez"}));

    source.addNew();
    source.setField(QStringLiteral("cuit"), QStringLiteral("30"));
    source.setField(QStringLiteral("apellidoynombre"), QStringLiteral("Acosta"));
    source.update();
    EXPECT_EQ(source.recordCount(), 3);
    EXPECT_EQ(walk(source), (QStringList{"Gomez", "Perez", "Acosta"}));

    source.refresh();
    EXPECT_EQ(source.position(), 0) << "the first record is current after a refresh";
    EXPECT_EQ(source.field(QStringLiteral("apellidoynombre")).toString(), "Acosta");
    EXPECT_EQ(walk(source), (QStringList{"Acosta", "Gomez", "Perez"}));
}

TEST_F(DataSourceTest, DeleteSkipsTheRecordAndMoveNextGoesToTheFollowingOne)
{
    addEmployees({{"1", "30", "A"}, {"2", "30", "B"}, {"3", "30", "C"}, {"4", "30", "D"}});
    DataSource source;
    source.bind(file);
    source.setRecordSource(QStringLiteral("Empleados"));
    source.refresh();

    // Delete every other record while walking, as the company delete does.
    QStringList kept;
    source.moveFirst();
    while (!source.eof()) {
        const QString cuil = source.field(QStringLiteral("cuil")).toString();
        if (cuil == "2" || cuil == "3")
            source.deleteCurrent();
        else
            kept << cuil;
        source.moveNext();
    }
    EXPECT_EQ(kept, (QStringList{"1", "4"}));
    EXPECT_EQ(source.recordCount(), 2);
    EXPECT_EQ(walk(source, QStringLiteral("cuil")), (QStringList{"1", "4"}));
    EXPECT_EQ(source.value(1, QStringLiteral("cuil")).toString(), "4");
    EXPECT_EQ(countInFile(), 2) << "each delete is in the file at once";
}

TEST_F(DataSourceTest, FindFirstWithAndWithoutMatch)
{
    addEmployees({{"20-1", "30", "A"}, {"20-2", "30", "B"}, {"20-2", "31", "C"}});
    DataSource source;
    source.bind(file);
    source.setRecordSource(QStringLiteral("Empleados"));
    source.refresh();
    source.moveNext();

    EXPECT_FALSE(source.findFirst(QStringLiteral("cuil"), QStringLiteral("20-9")));
    EXPECT_TRUE(source.noMatch());
    EXPECT_EQ(source.position(), 1) << "no match leaves the current record";

    EXPECT_TRUE(source.findFirst(QStringLiteral("CUIL"), QStringLiteral("20-2")));
    EXPECT_FALSE(source.noMatch());
    EXPECT_EQ(source.field(QStringLiteral("apellidoynombre")).toString(), "B") << "the first match in set order";

    EXPECT_FALSE(source.findFirst(QStringLiteral("cuil"), QStringLiteral(" 20-2"))) << "compared character for character";
    EXPECT_FALSE(source.findFirst(QStringLiteral("fechaalta"), QVariant())) << "nothing equals a missing value";
}

TEST_F(DataSourceTest, ComparedValuesAreBoundParameters)
{
    const QString tricky = QStringLiteral("O'Brien 100%_x");
    addEmployees({{"1", "30", "O'Brien 100%_x"}, {"2", "30", "O'Brien 100%ax"}, {"3", "30", "O'Brien 1000_x"}});
    DataSource source;
    source.bind(file);
    source.setRecordSource(QStringLiteral("empleados"), QStringLiteral("apellidoynombre = ?"), {tricky});
    source.refresh();
    EXPECT_EQ(walk(source), QStringList{tricky});

    // The delete statement of all employees of a company.
    addEmployees({{"9", "'; DROP TABLE Empleados; --", "X"}});
    EXPECT_EQ(source.execute(QStringLiteral("DELETE FROM empleados WHERE cuit = ?"),
                             {QStringLiteral("'; DROP TABLE Empleados; --")}), 1);
    EXPECT_EQ(countInFile(), 3);
    EXPECT_EQ(source.recordCount(), 1) << "the set changes only at the next refresh";
}

TEST_F(DataSourceTest, EditWritesInPlaceAndOtherSourcesSeeItAfterRefresh)
{
    addEmployees({{"1", "30", "A", 100.5}});
    DataSource writer, reader;
    for (DataSource *s : {&writer, &reader}) {
        s->bind(file);
        s->setRecordSource(QStringLiteral("Empleados"));
        s->refresh();
    }
    writer.edit();
    writer.setField(QStringLiteral("SUELDO"), 2500.25);
    EXPECT_DOUBLE_EQ(writer.field(QStringLiteral("sueldo")).toDouble(), 2500.25) << "the value just set";
    writer.update();

    EXPECT_DOUBLE_EQ(reader.field(QStringLiteral("sueldo")).toDouble(), 100.5) << "a snapshot until refresh";
    reader.refresh();
    EXPECT_DOUBLE_EQ(reader.field(QStringLiteral("sueldo")).toDouble(), 2500.25);
    EXPECT_TRUE(reader.field(QStringLiteral("fechaalta")).isNull()) << "an unset column reads as Null";
    EXPECT_EQ(reader.field(QStringLiteral("fechabaja")).toString(), QString()) << "the empty text";
}

TEST_F(DataSourceTest, ValueTheColumnCannotHoldIsRefusedAndNothingIsWritten)
{
    DataSource source;
    source.bind(file);
    source.setRecordSource(QStringLiteral("Empleados"));
    source.refresh();
    source.addNew();
    source.setField(QStringLiteral("cuil"), QStringLiteral("1"));
    source.setField(QStringLiteral("sueldo"), QStringLiteral("doce"));
    EXPECT_THROW(source.update(), DatabaseError);
    EXPECT_FALSE(source.editing()) << "the pending add is abandoned";
    EXPECT_EQ(source.recordCount(), 0);
    EXPECT_EQ(countInFile(), 0);
    EXPECT_THROW(source.setField(QStringLiteral("nocolumna"), 1), DatabaseError);
}

TEST_F(DataSourceTest, NoCurrentRecordFailsCleanly)
{
    DataSource source;
    source.bind(file);
    source.setRecordSource(QStringLiteral("Empresas"));
    source.refresh();
    EXPECT_EQ(source.recordCount(), 0);
    EXPECT_TRUE(source.bof());
    EXPECT_TRUE(source.eof());
    EXPECT_THROW(source.field(QStringLiteral("cuit")), DatabaseError);
    EXPECT_THROW(source.edit(), DatabaseError);
    EXPECT_THROW(source.deleteCurrent(), DatabaseError);
}

TEST_F(DataSourceTest, LockedFileStopsTheWriteAndKeepsTheStoredData)
{
    addEmployees({{"1", "30", "A"}});
    DataSource::setBusyTimeout(100);
    DataSource source;
    source.bind(file);
    source.setRecordSource(QStringLiteral("Empleados"));
    source.refresh();
    {
        QSqlDatabase other = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("other"));
        other.setDatabaseName(file);
        ASSERT_TRUE(other.open());
        QSqlQuery lock(other);
        ASSERT_TRUE(lock.exec(QStringLiteral("BEGIN IMMEDIATE")));

        source.edit();
        source.setField(QStringLiteral("apellidoynombre"), QStringLiteral("B"));
        try {
            source.update();
            ADD_FAILURE() << "the write went through a locked file";
        } catch (const DatabaseError &error) {
            EXPECT_TRUE(error.message().contains(file)) << error.message().toStdString();
        }
        EXPECT_THROW(source.deleteCurrent(), DatabaseError);
        lock.exec(QStringLiteral("ROLLBACK"));
        other.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("other"));
    DataSource::setBusyTimeout(5000);
    ASSERT_EQ(countInFile(), 1);
    EXPECT_EQ(db.employees().first().apellidoynombre.toString(), "A");
    source.refresh();
    EXPECT_EQ(source.field(QStringLiteral("apellidoynombre")).toString(), "A");
}

// Writes of two data sources in one transaction reach the file together:
// none before the commit (another connection sees nothing), none when the
// transaction ends without it, all of them after it.
TEST_F(DataSourceTest, TransactionPutsTheWritesOfEveryDataSourceInTheFileTogetherOrNotAtAll)
{
    addEmployees({{"1", "30", "A"}, {"2", "30", "B"}});
    DataSource employees, companies;
    openOn(employees, QStringLiteral("Empleados"));
    openOn(companies, QStringLiteral("Empresas"));
    const auto change = [&] {
        companies.addNew();
        companies.setField(QStringLiteral("cuit"), QStringLiteral("30"));
        companies.update();
        employees.moveFirst();
        employees.deleteCurrent();
        employees.execute(QStringLiteral("UPDATE Empleados SET sueldo = 7 WHERE cuil = ?"), {QStringLiteral("2")});
    };
    {
        RegisterTransaction transaction(employees);
        change();
        EXPECT_EQ(countInFile(), 2) << "another connection sees nothing before the commit";
        EXPECT_TRUE(db.companies().isEmpty());
        EXPECT_THROW(RegisterTransaction{companies}, DatabaseError) << "one transaction at a time on a file";
    }
    EXPECT_EQ(countInFile(), 2);
    EXPECT_TRUE(db.companies().isEmpty());
    EXPECT_DOUBLE_EQ(db.employees().at(1).sueldo.toDouble(), 0);

    employees.refresh();
    companies.refresh();
    RegisterTransaction transaction(employees);
    change();
    transaction.commit();
    ASSERT_EQ(countInFile(), 1);
    EXPECT_DOUBLE_EQ(db.employees().at(0).sueldo.toDouble(), 7);
    EXPECT_EQ(db.companies().size(), 1);
    EXPECT_THROW(transaction.commit(), DatabaseError) << "a transaction commits once";
}

// Another program's write lock stops the transaction before anything is
// written; its read lock lets the writes go on but stops the commit, and
// then nothing of them is in the file.
TEST_F(DataSourceTest, TransactionStoppedByAnotherProgramsLockWritesNothing)
{
    addEmployees({{"1", "30", "A"}});
    DataSource::setBusyTimeout(100);
    DataSource source;
    openOn(source, QStringLiteral("Empleados"));
    for (const char *lock : {"BEGIN IMMEDIATE;", "BEGIN; SELECT count(*) FROM Empleados;"}) {
        SCOPED_TRACE(lock);
        LockHolder other(file, QString::fromLatin1(lock));
        ASSERT_TRUE(other.holds()) << other.output.toStdString();
        try {
            RegisterTransaction transaction(source);
            source.execute(QStringLiteral("DELETE FROM Empleados"), {});
            transaction.commit();
            ADD_FAILURE() << "committed through another program's lock";
        } catch (const DatabaseError &error) {
            EXPECT_TRUE(error.message().contains(QStringLiteral("en uso por otro programa")))
                << error.message().toStdString();
            EXPECT_TRUE(error.message().contains(file)) << error.message().toStdString();
        }
        other.release();
        EXPECT_EQ(countInFile(), 1);
    }
    DataSource::setBusyTimeout(5000);
    RegisterTransaction transaction(source);
    EXPECT_EQ(source.execute(QStringLiteral("DELETE FROM Empleados"), {}), 1) << "the file is free again";
    transaction.commit();
    EXPECT_EQ(countInFile(), 0);
}

// Every record of the set gets the value, stored with its column's type;
// rows outside the set are left alone; a record
// that another program changed meanwhile stops the whole change.
TEST_F(DataSourceTest, UpdateEveryRecordWritesAllOrNone)
{
    addEmployees({{"1", "30", "A", 10}, {"2", "30", "B", 20}, {"3", "30", "C", 30}, {"4", "31", "D", 40}});
    DataSource source;
    source.bind(file);
    source.setRecordSource(QStringLiteral("Empleados"), QStringLiteral("cuit = ?"), {QStringLiteral("30")});
    source.refresh();
    source.moveFirst();
    source.deleteCurrent();
    source.moveNext();
    ASSERT_EQ(source.field(QStringLiteral("cuil")).toString(), "2");
    EXPECT_EQ(source.updateEveryRecord(QStringLiteral("SUELDO"), qint16(0)), 2);
    EXPECT_EQ(source.field(QStringLiteral("cuil")).toString(), "2") << "the current record stays";
    EXPECT_EQ(source.field(QStringLiteral("sueldo")), QVariant(0.0)) << "as the file stores it";
    const auto stored = [this] {
        QList<double> sueldos;
        for (const EmployeeRow &row : db.employees())
            sueldos << row.sueldo.toDouble();
        return sueldos;
    };
    EXPECT_EQ(stored(), QList<double>({0, 0, 40}));

    // Another program changes the last record of the set.
    db.execute(QStringLiteral("UPDATE Empleados SET apellidoynombre = 'Otro' WHERE cuil = '3'"));
    EXPECT_THROW(source.updateEveryRecord(QStringLiteral("sueldo"), 5.5), StaleRecordError);
    EXPECT_EQ(stored(), QList<double>({0, 0, 40})) << "not even the records before it";
    EXPECT_EQ(walk(source), QStringList({"B", "Otro"})) << "the set was read again";
    EXPECT_EQ(source.updateEveryRecord(QStringLiteral("sueldo"), 5.5), 2);
    EXPECT_EQ(stored(), QList<double>({5.5, 5.5, 40}));
}

TEST(RegisterDatabase, PathJoinsFolderAndFileOnce)
{
    EXPECT_EQ(registerDatabasePath("/datos"), "/datos/boleta.mdb");
    EXPECT_EQ(registerDatabasePath("/datos/"), "/datos/boleta.mdb");
}

TEST(RegisterDatabase, CreatedFileHasARollbackJournalAndIsNeverReplaced)
{
    RegisterFixture db;
    const QString file = db.databaseFile();
    EXPECT_NO_THROW(checkRegisterDatabase(file));
    EXPECT_THROW(createRegisterDatabase(file), DatabaseError);
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("mode"));
        db.setDatabaseName(file);
        ASSERT_TRUE(db.open());
        QSqlQuery query(QStringLiteral("PRAGMA journal_mode"), db);
        ASSERT_TRUE(query.next());
        EXPECT_EQ(query.value(0).toString(), "delete");
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("mode"));
}

// Files that are not a register database: the data source refuses to open
// them with a message naming the file, and writes nothing.
TEST(RegisterDatabase, FilesThatAreNotARegisterDatabase)
{
    struct Case
    {
        const char *name;
        QByteArray contents;      // empty: no file at all
        const char *statements;   // for SQLite files: how to make them
        const char *expected;     // part of the message
    };
    QByteArray access(256, '\0');
    access.replace(0, 19, QByteArray("\x00\x01\x00\x00Standard Jet DB", 19));
    const Case cases[] = {
        {"missing", {}, nullptr, "No se encuentra"},
        {"access", access, nullptr, "Access"},
        {"text", "hola\r\n", nullptr, "no es una base de datos de Quelmarin"},
        {"notables", {}, "CREATE TABLE Otra (x)", "la tabla Empresas"},
        {"nocolumn", {},
         "CREATE TABLE Empresas (cuit, empresa, datosextras, direccion, ciudad, numero);"
         "CREATE TABLE EMPLEADOS (cuil, cuit, empresa, apellidoynombre, categoria, sueldo, acuerdos,"
         " aporte2, aporte25, total, fechaalta, afiliado)",
         "la columna fechabaja"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString file = registerDatabasePath(dir.path());
        if (!c.contents.isEmpty()) {
            QFile out(file);
            ASSERT_TRUE(out.open(QIODevice::WriteOnly));
            out.write(c.contents);
        }
        if (c.statements) {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("make"));
            db.setDatabaseName(file);
            ASSERT_TRUE(db.open());
            for (const QString &statement : QString::fromLatin1(c.statements).split(';'))
                QSqlQuery(statement, db);
            db.close();
            db = QSqlDatabase();
            QSqlDatabase::removeDatabase(QStringLiteral("make"));
        }
        const QByteArray before = QFile::exists(file) ? [&] { QFile f(file); f.open(QIODevice::ReadOnly); return f.readAll(); }() : QByteArray();

        DataSource source;
        source.bind(file);
        source.setRecordSource(QStringLiteral("Empresas"));
        try {
            source.refresh();
            ADD_FAILURE() << "opened";
        } catch (const DatabaseError &error) {
            EXPECT_TRUE(error.message().contains(c.expected)) << error.message().toStdString();
            EXPECT_TRUE(error.message().contains(file)) << error.message().toStdString();
        }
        EXPECT_THROW(source.execute(QStringLiteral("DELETE FROM Empleados"), {}), DatabaseError);
        if (before.isEmpty())
            EXPECT_FALSE(QFile::exists(file) && c.statements == nullptr) << "no file is created";
        else {
            QFile f(file);
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            EXPECT_EQ(f.readAll(), before) << "nothing is written";
        }
    }
}

} // namespace
