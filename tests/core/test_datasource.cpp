#include "core/DataSource.h"
#include "core/RegisterDatabase.h"
#include "support/Processes.h"
#include "support/RegisterFixture.h"
#include "support/TestHelpers.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlError>
#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>
#include <string>
#include <tuple>

namespace {

struct Employee
{
    const char *cuil, *cuit, *nombre;
    double sueldo;
};

// The tables and indexes of a register file, as SQLite keeps their text.
QString schemaOf(const QString &file)
{
    QString schema;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("schema"));
        db.setDatabaseName(file);
        if (db.open()) {
            QSqlQuery query(QStringLiteral("SELECT group_concat(sql, ';') FROM (SELECT sql FROM sqlite_master ORDER BY name)"), db);
            if (query.next())
                schema = query.value(0).toString();
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("schema"));
    return schema;
}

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

// A set in the table's own order is in rowid order however the rowids lie
// and in whatever order the index it is read from gives them: a full range,
// one with gaps, scattered far apart, negative ones, one record, none.
TEST_F(DataSourceTest, TheTablesOwnOrderIsRowidOrderHoweverTheRowidsLie)
{
    const struct
    {
        const char *what;
        QList<qint64> rowids;
    } cases[] = {
        {"a full range", {5, 1, 4, 2, 3, 6, 7, 8, 9, 10, 11, 12}},
        {"gaps", {70, 3, 64, 65, 1, 128, 63, 2, 200, 129}},
        {"scattered", {9000000000LL, 3, 77777777, 12, 4000000000000LL}},
        {"negative", {-5, 7, -64, 0, 63, -1, 64, -65}},
        {"one", {42}},
        {"none", {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        db.execute(QStringLiteral("DELETE FROM Empleados"));
        // Names and CUILs in other orders than the rowids', and long rows,
        // so that the keys are read from an index, out of rowid order.
        for (const qint64 rowid : c.rowids)
            db.execute(QStringLiteral("INSERT INTO Empleados (rowid, cuil, apellidoynombre, empresa) VALUES (?, ?, ?, ?)"),
                       {rowid, QString::number(rowid),
                        QStringLiteral("N%1").arg(quint64(rowid) * 2654435761ULL % 1000003, 7, 10, QLatin1Char('0')),
                        QString(300, QLatin1Char('x'))});
        DataSource set;
        openOn(set, QStringLiteral("Empleados"));
        QList<qint64> sorted = c.rowids;
        std::sort(sorted.begin(), sorted.end());
        QStringList expected;
        for (const qint64 rowid : sorted)
            expected << QString::number(rowid);
        EXPECT_EQ(set.recordCount(), c.rowids.size());
        EXPECT_EQ(walk(set, QStringLiteral("cuil")), expected);
    }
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

void PrintTo(const DataSource::SetChange &change, std::ostream *os)
{
    *os << (change.whole ? "whole" : "part") << " from " << change.first << ", " << change.removed << " out, "
        << change.inserted << " in";
}

// After each refresh, add and delete, the set tells which of its visible
// records gave way to others; the records before and after them are the
// same ones in the same places. Changes by another program, by the set
// itself, and records deleted through the set before the refresh.
TEST_F(DataSourceTest, EachChangeOfTheSetTellsWhichRecordsGaveWayToOthers)
{
    for (const char *name : {"A", "B", "C", "D", "E", "F", "G", "H"})
        db.addEmployee(QStringLiteral("20%1").arg(QLatin1String(name)), QStringLiteral("30"), QString::fromLatin1(name));
    DataSource source;
    source.bind(file);
    source.setRecordSource(QStringLiteral("Empleados"), QStringLiteral("cuit = ?"), {QStringLiteral("30")},
                           QStringLiteral("apellidoynombre"));
    const auto change = [&source] {
        const DataSource::SetChange c = source.lastSetChange();
        return std::make_tuple(c.whole, c.first, c.removed, c.inserted);
    };
    const auto refreshed = [&] {
        source.refresh();
        return change();
    };
    const auto elsewhere = [this](const char *sql, const QVariantList &parameters = {}) {
        db.execute(QString::fromUtf8(sql), parameters);
    };
    using Seen = std::tuple<bool, int, int, int>;

    EXPECT_EQ(refreshed(), Seen(true, 0, 0, 0)) << "the first read has nothing to compare with";
    EXPECT_EQ(refreshed(), Seen(false, 8, 0, 0)) << "read again unchanged";

    elsewhere("INSERT INTO Empleados (cuil, cuit, apellidoynombre) VALUES ('20Cc', '30', 'Cc')");
    EXPECT_EQ(refreshed(), Seen(false, 3, 0, 1)) << "one added between C and D";
    elsewhere("DELETE FROM Empleados WHERE apellidoynombre IN ('A', 'H')");
    EXPECT_EQ(refreshed(), Seen(false, 0, 9, 7)) << "the first and the last gone: nothing kept at either end";
    EXPECT_EQ(walk(source), (QStringList{"B", "C", "Cc", "D", "E", "F", "G"}));

    // Deleted through the set: the place goes at once; a refresh then
    // compares with the records still shown, from either end.
    for (const auto &[name, place] : {std::pair{"B", 0}, std::pair{"E", 3}}) {
        ASSERT_TRUE(source.findFirst(QStringLiteral("apellidoynombre"), QString::fromLatin1(name)));
        source.deleteCurrent();
        EXPECT_EQ(change(), Seen(false, place, 1, 0)) << name;
    }
    EXPECT_EQ(refreshed(), Seen(false, 5, 0, 0)) << "read again after deleting through the set";
    ASSERT_TRUE(source.findFirst(QStringLiteral("apellidoynombre"), QStringLiteral("D")));
    source.deleteCurrent();
    elsewhere("INSERT INTO Empleados (cuil, cuit, apellidoynombre) VALUES ('20Ab', '30', 'Ab')");
    EXPECT_EQ(refreshed(), Seen(false, 0, 0, 1)) << "one added before all the others";
    EXPECT_EQ(walk(source), (QStringList{"Ab", "C", "Cc", "F", "G"}));
    elsewhere("UPDATE Empleados SET apellidoynombre = 'Ca' WHERE apellidoynombre = 'F'");
    EXPECT_EQ(refreshed(), Seen(false, 2, 2, 2)) << "F renamed Ca moves between C and Cc";
    EXPECT_EQ(walk(source), (QStringList{"Ab", "C", "Ca", "Cc", "G"}));

    source.addNew();
    source.setField(QStringLiteral("cuit"), QStringLiteral("30"));
    source.setField(QStringLiteral("apellidoynombre"), QStringLiteral("Alba"));
    source.update();
    EXPECT_EQ(change(), Seen(false, 5, 0, 1)) << "added through the set: at its end until the refresh";
    EXPECT_EQ(refreshed(), Seen(false, 1, 5, 5)) << "the refresh puts it second, in name order";

    elsewhere("DELETE FROM Empleados");
    EXPECT_EQ(refreshed(), Seen(false, 0, 6, 0));
    EXPECT_EQ(refreshed(), Seen(false, 0, 0, 0));

    source.setRecordSource(QStringLiteral("Empresas"));
    EXPECT_EQ(refreshed(), Seen(true, 0, 0, 0)) << "another table";
    source.bind(file);
    EXPECT_EQ(refreshed(), Seen(true, 0, 0, 0)) << "bound again";
}

// A window that keeps its totals by the writes since its last mark is
// answered after every write, however many came before since the set was
// read (3,000 saves here, the set kept): no write falls back to a walk.
// What the writes tell, added up, is what a walk of the set gives.
TEST_F(DataSourceTest, ChangesSinceTheLastWriteAreToldAfterThousandsOfWrites)
{
    addEmployees({{"1", "30", "A", 100}, {"2", "30", "B", 200}, {"3", "30", "C", 300}});
    DataSource list;
    openOn(list, QStringLiteral("Empleados"));
    const int sueldo = list.columnIndex(QStringLiteral("sueldo"));
    double sum = 600;
    {
        RegisterTransaction transaction(list);  // one sync for the 3,000 writes
        for (int write = 0; write < 3000; ++write) {
            const DataSource::Mark before = list.mark();
            list.setPosition(write % 3);
            list.edit();
            list.setField(sueldo, 100.0 + write);
            list.update();
            const std::optional<QVector<DataSource::Change>> changes = list.changesSince(before);
            ASSERT_TRUE(changes.has_value()) << "write " << write;
            ASSERT_EQ(changes->size(), 1);
            sum += changes->first().after.at(sueldo).toDouble() - changes->first().before.at(sueldo).toDouble();
        }
        transaction.commit();
    }
    double walked = 0;
    for (list.moveFirst(); !list.eof(); list.moveNext())
        walked += list.field(sueldo).toDouble();
    EXPECT_EQ(sum, walked);
    EXPECT_EQ(walked, 3097.0 + 3098.0 + 3099.0);

    // A mark older than the writes the set keeps is not answered: the caller
    // then adds up the set afresh.
    const DataSource::Mark old = list.mark();
    for (int write = 0; write < 1100; ++write) {
        list.setPosition(0);
        list.edit();
        list.setField(sueldo, double(write));
        list.update();
    }
    EXPECT_FALSE(list.changesSince(old).has_value());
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
    ASSERT_DOUBLE_EQ(reader.field(QStringLiteral("sueldo")).toDouble(), 100.5);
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

// A second data source on the same file adds, changes and deletes records
// while a list of more than two pages of values is open: the list keeps its
// records, count and places until its next refresh; what it has read stays
// as read, a record deleted meanwhile reads as deleted (also the last one,
// whose rowid SQLite would hand to the next new record), and writes over
// records changed or deleted meanwhile are refused.
TEST_F(DataSourceTest, ListKeepsItsRecordsWhileASecondSourceChangesTheFile)
{
    db.execute(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 149)"
                              " INSERT INTO Empleados (cuil, cuit, apellidoynombre, sueldo, fechabaja)"
                              " SELECT printf('c%03d', i), '30', printf('N%03d', i), i, '' FROM n"));
    DataSource list;
    list.bind(file);
    list.setRecordSource(QStringLiteral("Empleados"), QStringLiteral("cuit = ?"), {QStringLiteral("30")},
                         QStringLiteral("apellidoynombre"));
    list.refresh();
    list.setPosition(70);
    ASSERT_EQ(list.field(QStringLiteral("apellidoynombre")).toString(), "N070");

    DataSource other;
    other.bind(file);
    other.setRecordSource(QStringLiteral("Empleados"));
    other.refresh();
    const auto change = [&other](const char *cuil, const char *column, const QVariant &value) {
        ASSERT_TRUE(other.findFirst(QStringLiteral("cuil"), QString::fromLatin1(cuil)));
        other.edit();
        other.setField(QString::fromLatin1(column), value);
        other.update();
    };
    change("c070", "apellidoynombre", QStringLiteral("N070 cambiado"));  // read by the list before
    change("c010", "apellidoynombre", QStringLiteral("N010 cambiado"));  // not read yet
    for (const char *cuil : {"c020", "c149"}) {
        ASSERT_TRUE(other.findFirst(QStringLiteral("cuil"), QString::fromLatin1(cuil)));
        other.deleteCurrent();
    }
    for (const char *nombre : {"A nuevo", "Z nuevo", "M nuevo"}) {
        other.addNew();
        other.setField(QStringLiteral("cuit"), QStringLiteral("30"));
        other.setField(QStringLiteral("apellidoynombre"), QString::fromLatin1(nombre));
        other.update();
    }

    EXPECT_EQ(list.recordCount(), 150);
    QStringList read;
    for (list.moveFirst(); !list.eof(); list.moveNext()) {
        try {
            read << list.field(QStringLiteral("apellidoynombre")).toString();
        } catch (const RecordDeletedError &) {
            read << QStringLiteral("(borrado)");
        }
    }
    QStringList expected;
    for (int i = 0; i < 150; ++i)
        expected << QStringLiteral("N%1").arg(i, 3, 10, QLatin1Char('0'));
    expected[20] = expected[149] = QStringLiteral("(borrado)");
    expected[10] = QStringLiteral("N010 cambiado");
    EXPECT_EQ(read, expected);
    EXPECT_FALSE(list.value(149, QStringLiteral("apellidoynombre")).isValid()) << "the grid shows nothing";

    // Writes over what the list no longer matches are refused, and the list
    // is read again.
    list.setPosition(20);
    EXPECT_THROW(list.deleteCurrent(), StaleRecordError);
    EXPECT_EQ(list.recordCount(), 151);
    EXPECT_EQ(walk(list).mid(0, 2), (QStringList{"A nuevo", "M nuevo"}));
    EXPECT_EQ(walk(list).last(), "Z nuevo");
    ASSERT_TRUE(list.findFirst(QStringLiteral("cuil"), QStringLiteral("c005")));
    ASSERT_EQ(list.field(QStringLiteral("sueldo")).toDouble(), 5);
    change("c005", "sueldo", 999);
    list.edit();
    list.setField(QStringLiteral("apellidoynombre"), QStringLiteral("pisado"));
    EXPECT_THROW(list.update(), StaleRecordError);
    for (const EmployeeRow &row : db.employees())
        EXPECT_NE(row.apellidoynombre.toString(), "pisado");
}

// A set of many times the records whose values a data source keeps: walked
// forward and back, jumped through, searched and deleted from, it gives
// every record's own values in the set's order.
TEST_F(DataSourceTest, SetLargerThanTheCacheWalkedEndToEnd)
{
    constexpr int size = 5000;
    db.execute(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < %1)"
                              " INSERT INTO Empleados (cuil, cuit, apellidoynombre, sueldo)"
                              " SELECT printf('c%05d', i), '30', printf('N%05d', (i * 7919) % %2), i FROM n")
                   .arg(size - 1)
                   .arg(size));
    // The employee in place k of the name order is i with i * 7919 = k.
    QVector<int> employeeAt(size);
    for (int i = 0; i < size; ++i)
        employeeAt[(i * 7919) % size] = i;
    const auto expectRecord = [&](DataSource &source, int place) {
        const int i = employeeAt.at(place);
        EXPECT_EQ(source.field(QStringLiteral("apellidoynombre")).toString(),
                  QStringLiteral("N%1").arg(place, 5, 10, QLatin1Char('0')));
        EXPECT_EQ(source.field(QStringLiteral("cuil")).toString(), QStringLiteral("c%1").arg(i, 5, 10, QLatin1Char('0')));
        EXPECT_EQ(source.field(QStringLiteral("sueldo")).toDouble(), i);
    };

    DataSource list;
    list.bind(file);
    list.setRecordSource(QStringLiteral("Empleados"), QStringLiteral("cuit = ?"), {QStringLiteral("30")},
                         QStringLiteral("apellidoynombre"));
    list.refresh();
    ASSERT_EQ(list.recordCount(), size);
    int place = 0;
    for (list.moveFirst(); !list.eof(); list.moveNext())
        expectRecord(list, place++);
    EXPECT_EQ(place, size);
    for (list.moveLast(), place = size - 1; !list.bof(); list.movePrevious())
        expectRecord(list, place--);
    EXPECT_EQ(place, -1);
    for (const int jump : {4999, 0, 2500, 64, 63, 4096, 1})
        list.setPosition(jump), expectRecord(list, jump);
    ASSERT_TRUE(list.findFirst(QStringLiteral("cuil"), QStringLiteral("c%1").arg(employeeAt.at(4990), 5, 10, QLatin1Char('0'))));
    EXPECT_EQ(list.position(), 4990);

    // Every seventh record deleted on the way: the others keep their order.
    int deleted = 0;
    for (list.moveFirst(), place = 0; !list.eof(); list.moveNext(), ++place)
        if (place % 7 == 0)
            list.deleteCurrent(), ++deleted;
    EXPECT_EQ(list.recordCount(), size - deleted);
    EXPECT_EQ(countInFile(), size - deleted);
    int position = 0;
    for (list.moveFirst(), place = 1; !list.eof(); list.moveNext(), ++place, ++position) {
        if (place % 7 == 0)
            ++place;
        EXPECT_EQ(list.position(), position);
        EXPECT_EQ(list.value(position, QStringLiteral("apellidoynombre")).toString(),
                  QStringLiteral("N%1").arg(place, 5, 10, QLatin1Char('0')));
        expectRecord(list, place);
    }
    EXPECT_EQ(position, size - deleted);
}

// A report reads the whole set in its order: in one pass while the file is
// as the set read it, a page at a time once it has changed; either way the
// set's records, without the one deleted through it, and a record deleted
// elsewhere is no silent gap.
TEST_F(DataSourceTest, ReadRecordsGivesTheSetInItsOrderWhateverChanged)
{
    db.execute(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 299)"
                              " INSERT INTO Empleados (cuil, cuit, apellidoynombre, sueldo)"
                              " SELECT printf('c%03d', i), '30', printf('N%03d', (i * 7) % 300), i FROM n"));
    DataSource list;
    list.bind(file);
    list.setRecordSource(QStringLiteral("Empleados"), QStringLiteral("cuit = ?"), {QStringLiteral("30")},
                         QStringLiteral("apellidoynombre"));
    list.refresh();
    const QList<int> columns = {list.columnIndex(QStringLiteral("apellidoynombre")), list.columnIndex(QStringLiteral("cuil"))};
    const auto read = [&] {
        QStringList rows;
        list.readRecords(columns, [&rows](const QVariantList &v) { rows << v.at(0).toString() + ' ' + v.at(1).toString(); });
        return rows;
    };
    const auto walked = [&] {
        QStringList rows;
        for (list.moveFirst(); !list.eof(); list.moveNext())
            rows << list.field(columns.at(0)).toString() + ' ' + list.field(columns.at(1)).toString();
        return rows;
    };
    const QStringList whole = read();
    ASSERT_EQ(whole.size(), 300);
    EXPECT_EQ(whole.first(), "N000 c000");
    EXPECT_EQ(whole.last(), "N299 c257");
    list.setPosition(7);
    EXPECT_EQ(read(), whole);
    EXPECT_EQ(list.position(), 7) << "the current record stays";

    list.deleteCurrent();
    DataSource other;
    other.bind(file);
    other.setRecordSource(QStringLiteral("Empleados"));
    other.refresh();
    other.addNew();
    other.setField(QStringLiteral("cuit"), QStringLiteral("30"));
    other.setField(QStringLiteral("apellidoynombre"), QStringLiteral("A nuevo"));
    other.update();
    QStringList expected = whole;
    expected.removeAt(7);
    EXPECT_EQ(read(), expected);
    EXPECT_EQ(walked(), expected);

    list.refresh();
    ASSERT_TRUE(other.findFirst(QStringLiteral("cuil"), QStringLiteral("c004")));
    other.deleteCurrent();
    EXPECT_THROW(read(), RecordDeletedError);
}

// A part of the set (what a report reads for the pages it paints) is the
// part of what the moves visit, by position: while the file is as the set
// read it (one pass for many records, pages for a few), after another data
// source wrote, and after a record was deleted through the set.
TEST_F(DataSourceTest, ReadRecordsFromAPositionGivesThatPartOfTheSet)
{
    const int size = 1300;
    db.execute(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < %1)"
                              " INSERT INTO Empleados (cuil, cuit, apellidoynombre, sueldo)"
                              " SELECT printf('c%04d', i), '30', printf('N%04d', (i * 7) % %2), i FROM n")
                   .arg(size - 1)
                   .arg(size));
    DataSource list;
    list.bind(file);
    list.setRecordSource(QStringLiteral("Empleados"), QStringLiteral("cuit = ?"), {QStringLiteral("30")},
                         QStringLiteral("apellidoynombre"));
    list.refresh();
    const QList<int> columns = {list.columnIndex(QStringLiteral("apellidoynombre")), list.columnIndex(QStringLiteral("sueldo"))};
    const auto text = [](const QVariant &name, const QVariant &sueldo) { return name.toString() + ' ' + sueldo.toString(); };
    const auto walked = [&] {
        QStringList rows;
        for (list.moveFirst(); !list.eof(); list.moveNext())
            rows << text(list.field(columns.at(0)), list.field(columns.at(1)));
        return rows;
    };
    const struct
    {
        int first, count;
    } parts[] = {{0, 1}, {0, 70}, {0, size}, {3, 600}, {640, 130}, {700, 600}, {1250, 100}, {size - 1, 1}, {size, 5}, {0, 0}};
    const auto check = [&](const char *state) {
        SCOPED_TRACE(state);
        const QStringList whole = walked();
        list.setPosition(5);
        for (const auto &part : parts) {
            SCOPED_TRACE(testing::Message() << part.first << " +" << part.count);
            QStringList rows;
            list.readRecords(columns, part.first, part.count,
                             [&](const QVariantList &v) { rows << text(v.at(0), v.at(1)); });
            EXPECT_EQ(rows, whole.mid(part.first, part.count));
        }
        EXPECT_EQ(list.position(), 5) << "the current record stays";
    };
    ASSERT_EQ(walked().value(1), "N0001 743");
    check("as read");
    DataSource other;
    other.bind(file);
    other.setRecordSource(QStringLiteral("Empleados"));
    other.refresh();
    ASSERT_TRUE(other.findFirst(QStringLiteral("cuil"), QStringLiteral("c0743")));
    other.edit();
    other.setField(QStringLiteral("sueldo"), 5);
    other.update();
    ASSERT_EQ(walked().value(1), "N0001 743") << "the values as the set first read them";
    check("after another data source wrote");
    list.setPosition(2);
    list.deleteCurrent();
    ASSERT_EQ(list.recordCount(), size - 1);
    check("after a deletion through the set");
}

// The name filter's comparison gives what Qt's case-insensitive comparison
// gives, in plain ASCII and beyond it.
TEST_F(DataSourceTest, BeginsWithFoldsLetterCaseInEveryAlphabet)
{
    const QStringList names = {QStringLiteral("Ñandú Transportes"), QStringLiteral("ñandu"), QStringLiteral("ÁLAMO SA"),
                               QStringLiteral("alamo"), QStringLiteral("Straße"), QStringLiteral("ΣΟΦΙΑ"),
                               QStringLiteral("σοφια"), QStringLiteral("\u212Aelvin"), QStringLiteral("kilo"),
                               QStringLiteral("Éxito 100%"), QStringLiteral(""), QStringLiteral("🚀 Cohete")};
    for (int i = 0; i < names.size(); ++i)
        db.addCompany({QString::number(i), names.at(i), QStringLiteral(""), QStringLiteral(""), QStringLiteral(""),
                       QStringLiteral("")});
    DataSource list;
    list.bind(file);
    for (const QString &prefix : {QStringLiteral("ñ"), QStringLiteral("ÑANDÚ T"), QStringLiteral("álamo"),
                                  QStringLiteral("alamo"), QStringLiteral("STRASSE"), QStringLiteral("strAß"),
                                  QStringLiteral("σοφ"), QStringLiteral("ΣΟΦΙΑ "), QStringLiteral("k"),
                                  QStringLiteral("éxito 100%"), QStringLiteral("éxito 1000"), QStringLiteral(""),
                                  QStringLiteral("🚀"), QStringLiteral("Ñandú Transportes y más")}) {
        SCOPED_TRACE(prefix.toStdString());
        QStringList expected;
        for (const QString &name : names)
            if (name.startsWith(prefix, Qt::CaseInsensitive))
                expected << name;
        list.setRecordSource(QStringLiteral("Empresas"), QStringLiteral("comienzacon(empresa, ?)"), {prefix});
        list.refresh();
        EXPECT_EQ(walk(list, QStringLiteral("empresa")), expected);
    }
}

// The employees' lists in the Spanish order (ordenEmpleados), equal names in
// the table's own order: on a new register read from its NOCASE index with
// no sort, on an older one (an index without NOCASE) sorted by SQLite, and
// either way exactly what the same ORDER BY gives on the program's own
// connection, for a table of names and for many made of pieces where the
// orders part (accents, Ñ written both ways, punctuation, letter case,
// control characters, no name at all). Nothing in the file changes.
TEST_F(DataSourceTest, EmployeesListOrderWithAndWithoutTheIndex)
{
    const QStringList names = {
        QStringLiteral("perez, Ana"), QStringLiteral("Pérez, Ana"), QStringLiteral("PEREZ, ANA"), QStringLiteral("gomez"),
        QStringLiteral("Gómez"),      QStringLiteral("Zapata"),     QStringLiteral("alvarez"),    QStringLiteral("Alvarez "),
        QStringLiteral(" "),          QStringLiteral("perez, Ana"), QStringLiteral("GOMEZ"),      QStringLiteral("Ñandu"),
        QStringLiteral("nandu"),      QStringLiteral("Ávila"),      QStringLiteral("avila"),      QStringLiteral("O'Brien"),
        QStringLiteral("Obregón")};
    const QStringList spanish = {"8", "6", "7", "14", "13", "3", "10", "4", "12", "11", "15", "16", "0", "2", "9", "1", "5"};

    // Many more names for another company, some repeated, one without name.
    const char *const pieces[] = {"a", "A", "á", "Á", "b", "c", "ç", "e", "é", "i", "í", "n", "N", "ñ", "Ñ",
                                  "n\u0303", "o", "O", "u", "ü", "Ü", "z", " ", ",", ".", "-", "'", "0", "9",
                                  "\t", "\x01", "ch", "ll", "ø"};
    std::mt19937 random(7);
    QStringList many;
    for (int i = 0; i < 2000; ++i) {
        std::string name;
        for (int length = 1 + int(random() % 6); length > 0; --length)
            name += pieces[random() % std::size(pieces)];
        many << (i % 50 == 49 ? many.at(int(random() % many.size())) : QString::fromStdString(name));
    }
    many << QString();

    RegisterFixture older;
    older.execute(QStringLiteral("DROP INDEX EmpleadosCuitNombre"));
    older.execute(QStringLiteral("CREATE INDEX EmpleadosCuitNombre ON Empleados (cuit, apellidoynombre)"));
    QStringList rows;
    QVariantList values;
    for (int i = 0; i < many.size(); ++i) {
        rows << QStringLiteral("(?, '31', ?)");
        values << QString::number(i) << many.at(i);
    }
    for (RegisterFixture *r : {&db, &older}) {
        for (int i = 0; i < names.size(); ++i)
            r->addEmployee(QString::number(i), QStringLiteral("30"), names.at(i));
        r->execute(QStringLiteral("INSERT INTO Empleados (cuil, cuit, apellidoynombre) VALUES ") + rows.join(u','),
                   values);
    }

    const auto cuilsOf = [](DataSource &list) {
        QStringList cuils;
        for (list.moveFirst(); !list.eof(); list.moveNext())
            cuils << list.field(QStringLiteral("cuil")).toString();
        return cuils;
    };
    const QString olderSchema = schemaOf(older.databaseFile());
    for (RegisterFixture *r : {&db, &older}) {
        SCOPED_TRACE(r == &db ? "new register" : "older register");
        DataSource list;
        list.bind(r->databaseFile());
        list.setRecordSource(QStringLiteral("Empleados"), QStringLiteral("cuit = ?"), {QStringLiteral("30")},
                             ordenEmpleados);
        list.refresh();
        EXPECT_EQ(cuilsOf(list), spanish);
        const QString plan = list.queryPlan().join(u'\n');
        EXPECT_TRUE(plan.contains(QStringLiteral("EmpleadosCuitNombre"))) << plan.toStdString();
        EXPECT_EQ(plan.contains(QStringLiteral("TEMP B-TREE")), r == &older) << plan.toStdString();

        // The same ORDER BY in one plain query on the program's connection.
        const QString connection = acquireRegisterConnection(r->databaseFile());
        for (const char *cuit : {"30", "31"}) {
            QStringList bySqlite;
            {
                QSqlQuery query(QSqlDatabase::database(connection));
                ASSERT_TRUE(query.prepare(QStringLiteral("SELECT cuil FROM Empleados WHERE cuit = ? ORDER BY ")
                                          + ordenEmpleados));
                query.addBindValue(QString::fromLatin1(cuit));
                ASSERT_TRUE(query.exec()) << query.lastError().text().toStdString();
                while (query.next())
                    bySqlite << query.value(0).toString();
            }
            list.setRecordSource(QStringLiteral("Empleados"), QStringLiteral("cuit = ?"), {QString::fromLatin1(cuit)},
                                 ordenEmpleados);
            list.refresh();
            EXPECT_EQ(cuilsOf(list), bySqlite) << cuit;
        }
        releaseRegisterConnection(connection);
    }
    EXPECT_EQ(schemaOf(older.databaseFile()), olderSchema) << "the program changed nothing in the older register";
}

} // namespace
