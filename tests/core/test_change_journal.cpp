// The change journal of a data source (mark, changesSince), its aggregates
// over the file (aggregateRecords), and a refresh that finds the file as
// the set left it: what each answers after writes through the set, through
// another data source of the process, through another connection and
// through another program, after a transaction rolled back and past the
// journal's limit.
#include "core/DataSource.h"
#include "core/RegisterDatabase.h"
#include "support/Processes.h"
#include "support/RegisterFixture.h"
#include "support/TestHelpers.h"

#include <QSqlDatabase>
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <functional>
#include <random>

namespace {

class ChangeJournalTest : public ::testing::Test
{
protected:
    void SetUp() override { fill(); }

    // Company 30: A, B, C, D (sueldos 10, 20, 30, 40, rowids 1 to 4); company
    // 31: E (rowid 5). Nothing else.
    void fill()
    {
        db.execute(QStringLiteral("DELETE FROM Empleados"));
        const struct
        {
            const char *cuil, *cuit, *nombre;
            double sueldo;
        } rows[] = {{"1", "30", "A", 10}, {"2", "30", "B", 20}, {"3", "30", "C", 30}, {"4", "30", "D", 40},
                    {"5", "31", "E", 50}};
        for (const auto &r : rows) {
            EmployeeRow row;
            row.cuil = QString::fromLatin1(r.cuil);
            row.cuit = QString::fromLatin1(r.cuit);
            row.apellidoynombre = QString::fromLatin1(r.nombre);
            row.sueldo = r.sueldo;
            db.addEmployee(row);
        }
    }

    // The employees of company 30 in name order, as the employees window
    // lists them.
    void openCompany(DataSource &list, const QString &where = QStringLiteral("cuit = ?")) const
    {
        list.bind(file);
        list.setRecordSource(QStringLiteral("Empleados"), where, {QStringLiteral("30")}, ordenEmpleados);
        list.refresh();
    }

    static void editSueldo(DataSource &list, const QString &nombre, double sueldo)
    {
        ASSERT_TRUE(list.findFirst(QStringLiteral("apellidoynombre"), nombre));
        list.edit();
        list.setField(QStringLiteral("sueldo"), sueldo);
        list.update();
    }

    static QStringList names(DataSource &list)
    {
        QStringList seen;
        for (int i = 0; i < list.recordCount(); ++i)
            seen << list.value(i, QStringLiteral("apellidoynombre")).toString();
        return seen;
    }

    static double walkedSum(DataSource &list)
    {
        double sum = 0;
        for (int i = 0; i < list.recordCount(); ++i)
            sum += list.value(i, QStringLiteral("sueldo")).toDouble();
        return sum;
    }

    RegisterFixture db;
    const QString file = db.databaseFile();
};

// What a mark taken after the set was read is answered with, after each
// kind of write: the writes through the set, and nothing for any write that
// the set did not make.
TEST_F(ChangeJournalTest, AMarkIsAnsweredWithTheSetsOwnWritesAndNothingElse)
{
    DataSource other;
    other.bind(file);
    other.setRecordSource(QStringLiteral("Empleados"));
    const struct
    {
        const char *what;
        std::function<void(DataSource &)> write;
        // The answer: nothing, or the rowid and whether a before and an
        // after are told.
        std::optional<std::tuple<qint64, bool, bool>> answer;
    } cases[] = {
        {"nothing written", [](DataSource &) {}, std::tuple{0, false, false}},
        {"an edit through the set", [](DataSource &l) { editSueldo(l, "B", 21); }, std::tuple{2, true, true}},
        {"a record added through the set",
         [](DataSource &l) {
             l.addNew();
             l.setField(QStringLiteral("cuit"), QStringLiteral("30"));
             l.setField(QStringLiteral("apellidoynombre"), QStringLiteral("F"));
             l.update();
         },
         std::tuple{6, false, true}},
        {"a record deleted through the set",
         [](DataSource &l) {
             ASSERT_TRUE(l.findFirst(QStringLiteral("cuil"), QStringLiteral("3")));
             l.deleteCurrent();
         },
         std::tuple{3, true, false}},
        {"another data source of the process",
         [&other](DataSource &) {
             other.refresh();
             editSueldo(other, "A", 11);
         },
         std::nullopt},
        {"a statement run through the set",
         [](DataSource &l) { l.execute(QStringLiteral("UPDATE Empleados SET sueldo = 1 WHERE cuil = '5'"), {}); },
         std::nullopt},
        {"another connection of the process",
         [this](DataSource &) { db.execute(QStringLiteral("UPDATE Empleados SET sueldo = 2 WHERE cuil = '5'")); },
         std::nullopt},
        {"another program", [this](DataSource &) { sqlite(file, QStringLiteral("UPDATE Empleados SET sueldo = 3 WHERE cuil = '5';")); },
         std::nullopt},
        {"every record at once", [](DataSource &l) { l.updateEveryRecord(QStringLiteral("acuerdos"), 1.5); },
         std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        DataSource list;
        openCompany(list);
        const DataSource::Mark mark = list.mark();
        c.write(list);
        const std::optional<QVector<DataSource::Change>> changes = list.changesSince(mark);
        ASSERT_EQ(changes.has_value(), c.answer.has_value());
        if (!changes)
            continue;
        const auto [rowid, before, after] = *c.answer;
        if (rowid == 0) {
            EXPECT_TRUE(changes->isEmpty());
            continue;
        }
        ASSERT_EQ(changes->size(), 1);
        EXPECT_EQ(changes->first().rowid, rowid);
        EXPECT_EQ(!changes->first().before.isEmpty(), before);
        EXPECT_EQ(!changes->first().after.isEmpty(), after);
        const std::optional<QVector<DataSource::Change>> none = list.changesSince(list.mark());
        ASSERT_TRUE(none.has_value());
        EXPECT_TRUE(none->isEmpty()) << "a mark taken now has nothing since";
    }
}

// After every record is written at once, not even a mark taken afterwards
// is answered until the set is read again.
TEST_F(ChangeJournalTest, AfterEveryRecordIsWrittenNoMarkIsAnsweredUntilTheSetIsReadAgain)
{
    DataSource list;
    openCompany(list);
    list.updateEveryRecord(QStringLiteral("acuerdos"), 1.5);
    const DataSource::Mark after = list.mark();
    editSueldo(list, "A", 12);
    EXPECT_FALSE(list.changesSince(after).has_value());
    list.refresh();
    const DataSource::Mark read = list.mark();
    editSueldo(list, "A", 13);
    ASSERT_TRUE(list.changesSince(read).has_value());
    EXPECT_EQ(list.changesSince(read)->size(), 1);
}

// A refresh starts the journal again: a mark from before it is answered when
// nothing was written in between, and not when the set wrote before it.
TEST_F(ChangeJournalTest, AMarkFromBeforeARefreshIsAnsweredOnlyWhenNothingWasWritten)
{
    DataSource list;
    openCompany(list);
    const DataSource::Mark quiet = list.mark();
    list.refresh();
    ASSERT_TRUE(list.changesSince(quiet).has_value());
    EXPECT_TRUE(list.changesSince(quiet)->isEmpty());

    editSueldo(list, "A", 12);
    const DataSource::Mark written = list.mark();
    list.refresh();
    editSueldo(list, "B", 22);
    EXPECT_FALSE(list.changesSince(written).has_value());
}

// The journal keeps its latest 1,024 writes, and lets the oldest 512 go at
// the next: a mark taken at the set's read is answered after 1,024 writes
// and not after 1,025; one taken after the 512th still is, until the
// 1,537th. The writes told are those made, in order.
TEST_F(ChangeJournalTest, TheJournalKeepsItsLatestWritesPastItsLimit)
{
    DataSource list;
    openCompany(list);
    const int sueldo = list.columnIndex(QStringLiteral("sueldo"));
    RegisterTransaction transaction(list);  // one sync for every write
    const auto write = [&](int n) {
        list.setPosition(n % 4);
        list.edit();
        list.setField(sueldo, 1000.0 + n);
        list.update();
    };
    const DataSource::Mark atRead = list.mark();
    DataSource::Mark after512;
    for (int n = 1; n <= 1024; ++n) {
        write(n);
        if (n == 512)
            after512 = list.mark();
    }
    const std::optional<QVector<DataSource::Change>> all = list.changesSince(atRead);
    ASSERT_TRUE(all.has_value()) << "1,024 writes are kept";
    ASSERT_EQ(all->size(), 1024);
    for (int n = 1; n <= 1024; ++n)
        ASSERT_EQ(all->at(n - 1).after.at(sueldo).toDouble(), 1000.0 + n) << n;

    write(1025);
    EXPECT_FALSE(list.changesSince(atRead).has_value()) << "the 1,025th lets the oldest go";
    ASSERT_TRUE(list.changesSince(after512).has_value());
    EXPECT_EQ(list.changesSince(after512)->size(), 513);
    for (int n = 1026; n <= 1536; ++n)
        write(n);
    ASSERT_TRUE(list.changesSince(after512).has_value());
    EXPECT_EQ(list.changesSince(after512)->size(), 1024);
    write(1537);
    EXPECT_FALSE(list.changesSince(after512).has_value());
    transaction.commit();
}

// A write undone with its transaction's rollback is no change: the journal
// still holds it, but the file does not, and a mark from before it is not
// answered; the list reads its keys again at the next refresh and shows the
// file. Each kind of write, and one after a write committed before.
TEST_F(ChangeJournalTest, AWriteUndoneWithItsTransactionIsNotTold)
{
    const struct
    {
        const char *what;
        std::function<void(DataSource &)> write;
        QStringList shownAfterRefresh;
    } cases[] = {
        {"an edit", [](DataSource &l) { editSueldo(l, "B", 99); }, {"A", "B", "C", "D"}},
        {"an edit of the name", [](DataSource &l) {
             ASSERT_TRUE(l.findFirst(QStringLiteral("apellidoynombre"), QStringLiteral("B")));
             l.edit();
             l.setField(QStringLiteral("apellidoynombre"), QStringLiteral("Z"));
             l.update();
         }, {"A", "B", "C", "D"}},
        {"an add",
         [](DataSource &l) {
             l.addNew();
             l.setField(QStringLiteral("cuit"), QStringLiteral("30"));
             l.setField(QStringLiteral("apellidoynombre"), QStringLiteral("AA"));
             l.update();
         },
         {"A", "B", "C", "D"}},
        {"a delete",
         [](DataSource &l) {
             ASSERT_TRUE(l.findFirst(QStringLiteral("cuil"), QStringLiteral("2")));
             l.deleteCurrent();
         },
         {"A", "B", "C", "D"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        DataSource list;
        openCompany(list);
        {
            RegisterTransaction committed(list);
            editSueldo(list, "A", 10);  // the value it had: a write all the same
            committed.commit();
        }
        const DataSource::Mark mark = list.mark();
        {
            RegisterTransaction undone(list);
            c.write(list);
            ASSERT_TRUE(list.changesSince(mark).has_value()) << "told while the transaction is open";
        }
        EXPECT_FALSE(list.changesSince(mark).has_value());
        list.refresh();
        EXPECT_EQ(names(list), c.shownAfterRefresh);
        EXPECT_EQ(walkedSum(list), 100.0);
    }
}

// The aggregates of the set's records come from one pass over the file while
// the records the query gives are the set's records, whoever changed what,
// and agree with a walk of the set; nothing otherwise.
TEST_F(ChangeJournalTest, AggregatesAreGivenWhileTheQueryGivesTheSetsRecords)
{
    const QStringList expressions = {QStringLiteral("total(sueldo)"), QStringLiteral("count(*)")};
    const auto add = [](DataSource &l, const char *cuit, const char *nombre) {
        l.addNew();
        l.setField(QStringLiteral("cuit"), QString::fromLatin1(cuit));
        l.setField(QStringLiteral("apellidoynombre"), QString::fromLatin1(nombre));
        l.setField(QStringLiteral("sueldo"), 7.0);
        l.update();
    };
    const struct
    {
        const char *what;
        std::function<void(DataSource &)> change;
        bool given;
    } cases[] = {
        {"nothing changed", [](DataSource &) {}, true},
        {"an edit through the set", [](DataSource &l) { editSueldo(l, "C", 33); }, true},
        {"a record of the set added through it", [&](DataSource &l) { add(l, "30", "F"); }, true},
        {"a record deleted through the set",
         [](DataSource &l) {
             ASSERT_TRUE(l.findFirst(QStringLiteral("cuil"), QStringLiteral("2")));
             l.deleteCurrent();
         },
         true},
        {"a record of another company added through the set", [&](DataSource &l) { add(l, "31", "G"); }, false},
        {"another program added a record of the company",
         [this](DataSource &) {
             sqlite(file, QStringLiteral("INSERT INTO Empleados (cuil, cuit, apellidoynombre) VALUES ('8', '30', 'H');"));
         },
         false},
        {"another program deleted one and added another",
         [this](DataSource &) {
             sqlite(file, QStringLiteral("DELETE FROM Empleados WHERE cuil = '1';"
                                         "INSERT INTO Empleados (cuil, cuit, apellidoynombre) VALUES ('9', '30', 'I');"));
         },
         false},
        {"another program moved a record out of the company",
         [this](DataSource &) { sqlite(file, QStringLiteral("UPDATE Empleados SET cuit = '31' WHERE cuil = '4';")); },
         false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        fill();
        DataSource list;
        openCompany(list);
        c.change(list);
        const std::optional<QVariantList> values = list.aggregateRecords(expressions);
        ASSERT_EQ(values.has_value(), c.given);
        if (values) {
            EXPECT_EQ(values->at(0).toDouble(), walkedSum(list));
            EXPECT_EQ(values->at(1).toInt(), list.recordCount());
        }
    }
}

// --- A refresh that finds the file as the set left it --------------------------

// How many records the set's condition was asked about: a counting function
// in the condition, so that a test sees whether a refresh read the keys.
int asked = 0;

void countAsked(sqlite3_context *context, int, sqlite3_value **)
{
    ++asked;
    sqlite3_result_int(context, 1);
}

// While it lives, preguntada(x) counts in `asked` on the file's shared
// connection (which it keeps open).
class AskedCounter
{
public:
    explicit AskedCounter(const QString &file) : m_connection(acquireRegisterConnection(file))
    {
        sqlite3 *handle = registerConnectionHandle(QSqlDatabase::database(m_connection, false));
        EXPECT_EQ(sqlite3_create_function_v2(handle, "preguntada", 1, SQLITE_UTF8, nullptr, countAsked, nullptr,
                                             nullptr, nullptr),
                  SQLITE_OK);
    }
    ~AskedCounter() { releaseRegisterConnection(m_connection); }

private:
    QString m_connection;
};

// A refresh reads the keys again unless the file holds just what the set
// read and its own edits, none of them to a column its query names; either
// way the set then shows the file. Writes by the set, by another data
// source and connection of the process, and by another program.
TEST_F(ChangeJournalTest, ARefreshReadsTheKeysAgainUnlessOnlyTheSetsOwnEditsChangedTheFile)
{
    const AskedCounter counter(file);
    DataSource other;
    other.bind(file);
    other.setRecordSource(QStringLiteral("Empleados"));

    const struct
    {
        const char *what;
        std::function<void(DataSource &)> change;
        bool readsAgain;
        QStringList shown;
        double sum;
    } cases[] = {
        {"nothing", [](DataSource &) {}, false, {"A", "B", "C", "D"}, 100},
        {"the set edits the sueldo", [](DataSource &l) { editSueldo(l, "B", 25); }, false, {"A", "B", "C", "D"}, 105},
        {"the set edits it twice and back",
         [](DataSource &l) {
             editSueldo(l, "B", 25);
             editSueldo(l, "B", 20);
         },
         false, {"A", "B", "C", "D"}, 100},
        {"the set edits the name, which orders the list",
         [](DataSource &l) {
             ASSERT_TRUE(l.findFirst(QStringLiteral("apellidoynombre"), QStringLiteral("A")));
             l.edit();
             l.setField(QStringLiteral("apellidoynombre"), QStringLiteral("Z"));
             l.update();
         },
         true, {"B", "C", "D", "Z"}, 100},
        {"the set adds a record",
         [](DataSource &l) {
             l.addNew();
             l.setField(QStringLiteral("cuit"), QStringLiteral("30"));
             l.setField(QStringLiteral("apellidoynombre"), QStringLiteral("Ab"));
             l.setField(QStringLiteral("sueldo"), 1.0);
             l.update();
         },
         true, {"A", "Ab", "B", "C", "D"}, 101},
        {"the set deletes a record",
         [](DataSource &l) {
             ASSERT_TRUE(l.findFirst(QStringLiteral("cuil"), QStringLiteral("3")));
             l.deleteCurrent();
         },
         false, {"A", "B", "D"}, 70},  // the keys follow the delete: no record is asked about
        {"the set edits in a transaction rolled back",
         [](DataSource &l) {
             RegisterTransaction undone(l);
             editSueldo(l, "B", 25);
         },
         true, {"A", "B", "C", "D"}, 100},
        {"another data source of the process edits",
         [&other](DataSource &) {
             other.refresh();
             editSueldo(other, "C", 35);
         },
         true, {"A", "B", "C", "D"}, 105},
        {"another connection of the process edits",
         [this](DataSource &) { db.execute(QStringLiteral("UPDATE Empleados SET sueldo = 45 WHERE cuil = '4'")); },
         true, {"A", "B", "C", "D"}, 105},
        {"another program edits",
         [this](DataSource &) { sqlite(file, QStringLiteral("UPDATE Empleados SET sueldo = 15 WHERE cuil = '1';")); },
         true, {"A", "B", "C", "D"}, 105},
        {"another program adds a record of the company",
         [this](DataSource &) {
             sqlite(file, QStringLiteral("INSERT INTO Empleados (cuil, cuit, apellidoynombre, sueldo) "
                                         "VALUES ('7', '30', 'Ba', 2);"));
         },
         true, {"A", "B", "Ba", "C", "D"}, 102},
        {"another program changes a value and puts it back",
         [this](DataSource &) {
             sqlite(file, QStringLiteral("UPDATE Empleados SET sueldo = 25 WHERE cuil = '2';"));
             sqlite(file, QStringLiteral("UPDATE Empleados SET sueldo = 20 WHERE cuil = '2';"));
         },
         true, {"A", "B", "C", "D"}, 100},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        fill();
        DataSource list;
        openCompany(list, QStringLiteral("cuit = ? AND preguntada(cuil)"));
        ASSERT_EQ(walkedSum(list), 100.0);  // every page read before the change
        c.change(list);
        asked = 0;
        list.refresh();
        EXPECT_EQ(asked > 0, c.readsAgain) << asked << " records asked about";
        EXPECT_EQ(names(list), c.shown);
        EXPECT_EQ(walkedSum(list), c.sum);
        EXPECT_EQ(list.position(), 0) << "the first record is current";
        // Whichever way the set was read, a second refresh with nothing
        // written in between reads nothing.
        asked = 0;
        list.refresh();
        EXPECT_EQ(asked, 0);
        EXPECT_EQ(names(list), c.shown);
    }
}

// Another query, or the same query with another value (or the same value
// of another type, which SQLite may compare otherwise), is read.
TEST_F(ChangeJournalTest, ARefreshOfAnotherQueryIsRead)
{
    const AskedCounter counter(file);
    DataSource list;
    openCompany(list, QStringLiteral("cuit = ? AND preguntada(cuil)"));
    const struct
    {
        const char *where;
        QVariant value;
        bool read;
    } steps[] = {
        {"cuit = ? AND preguntada(cuil)", QStringLiteral("31"), true},
        {"cuit = ? AND preguntada(cuil)", 31, true},
        {"cuit = ? AND preguntada(cuil)", QStringLiteral("30"), true},
        {"cuit = ? AND preguntada(cuil)", QStringLiteral("30"), false},
        {"preguntada(cuil) AND cuit = ?", QStringLiteral("30"), true},
    };
    for (const auto &step : steps) {
        SCOPED_TRACE(std::string(step.where) + " with " + step.value.toString().toStdString());
        list.setRecordSource(QStringLiteral("Empleados"), QString::fromLatin1(step.where), {step.value},
                             ordenEmpleados);
        asked = 0;
        list.refresh();
        EXPECT_EQ(asked > 0, step.read);
    }
    EXPECT_EQ(names(list), (QStringList{"A", "B", "C", "D"}));
}

// A set with aggregates read with it: after another program wrote, one pass
// over the records gives the aggregates and tells whether the records and
// their order still stand. The keys are read again (a second look at every
// record) only when they may not; aggregateRecords() answers from the pass
// while nothing happened since, and the figures are always the file's.
TEST_F(ChangeJournalTest, AfterAnotherProgramWroteOnePassGivesTheAggregatesAndKeepsTheKeysWhenTheyStand)
{
    const AskedCounter counter(file);
    const QStringList sums = {QStringLiteral("total(sueldo)"), QStringLiteral("count(*)")};
    const struct
    {
        const char *what;
        std::function<void(DataSource &)> change;
        bool keysRead;  // besides the pass, which asks about each record once
        QStringList shown;
        double sum;
    } cases[] = {
        {"another program edits a sueldo of the list",
         [this](DataSource &) { sqlite(file, QStringLiteral("UPDATE Empleados SET sueldo = 15 WHERE cuil = '1';")); },
         false, {"A", "B", "C", "D"}, 105},
        {"another program edits another company's employee",
         [this](DataSource &) { sqlite(file, QStringLiteral("UPDATE Empleados SET sueldo = 1 WHERE cuil = '5';")); },
         false, {"A", "B", "C", "D"}, 100},
        {"another program renames one, which orders the list",
         [this](DataSource &) {
             sqlite(file, QStringLiteral("UPDATE Empleados SET apellidoynombre = 'Ñ' WHERE cuil = '1';"));
         },
         true, {"B", "C", "D", "Ñ"}, 100},
        {"another program swaps two names: the same names, other records",
         [this](DataSource &) {
             sqlite(file, QStringLiteral("UPDATE Empleados SET apellidoynombre = CASE cuil WHEN '1' THEN 'B' ELSE 'A' END,"
                                         " sueldo = sueldo + 1 WHERE cuil IN ('1', '2');"));
         },
         true, {"A", "B", "C", "D"}, 102},
        {"another program adds an employee of the list",
         [this](DataSource &) {
             sqlite(file, QStringLiteral("INSERT INTO Empleados (cuil, cuit, apellidoynombre, sueldo) "
                                         "VALUES ('7', '30', 'Ba', 2);"));
         },
         true, {"A", "B", "Ba", "C", "D"}, 102},
        {"another program deletes one of the list",
         [this](DataSource &) { sqlite(file, QStringLiteral("DELETE FROM Empleados WHERE cuil = '3';")); },
         true, {"A", "B", "D"}, 70},
        {"the set edits, then another program edits",
         [this](DataSource &l) {
             editSueldo(l, "B", 25);
             sqlite(file, QStringLiteral("UPDATE Empleados SET sueldo = 45 WHERE cuil = '4';"));
         },
         true, {"A", "B", "C", "D"}, 110},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        fill();
        DataSource list;
        list.setReadAggregates(sums);
        openCompany(list, QStringLiteral("cuit = ? AND preguntada(cuil)"));
        ASSERT_EQ(walkedSum(list), 100.0);  // every page read before the change
        c.change(list);
        asked = 0;
        list.refresh();
        if (c.keysRead)
            EXPECT_GT(asked, c.shown.size());
        else
            EXPECT_EQ(asked, c.shown.size()) << "the pass alone";
        EXPECT_EQ(names(list), c.shown);
        EXPECT_EQ(walkedSum(list), c.sum) << "the values are read again";
        asked = 0;
        const std::optional<QVariantList> read = list.aggregateRecords(sums);
        EXPECT_EQ(asked, 0) << "answered from the refresh's pass";
        ASSERT_TRUE(read.has_value());
        EXPECT_EQ(read->at(0).toDouble(), c.sum);
        EXPECT_EQ(read->at(1).toInt(), c.shown.size());

        // A write through the set since: the pass no longer tells the set's
        // aggregates, which are read anew.
        ASSERT_TRUE(list.findFirst(QStringLiteral("apellidoynombre"), QStringLiteral("D")));
        editSueldo(list, "D", list.field(QStringLiteral("sueldo")).toDouble() + 100);
        const std::optional<QVariantList> after = list.aggregateRecords(sums);
        ASSERT_TRUE(after.has_value());
        EXPECT_EQ(after->at(0).toDouble(), c.sum + 100);
    }
}

// A list read again after each write of another data source of the process
// (the import's writes, the employees list read again after each line)
// follows those writes: it asks about the rows written alone, and shows
// exactly what reading it whole shows. Random adds, renames, moves to
// another company, deletes and amounts, on Spanish names.
TEST_F(ChangeJournalTest, AListFollowsTheProcesssOwnWritesAsIfReadWhole)
{
    const AskedCounter counter(file);
    DataSource list;
    openCompany(list, QStringLiteral("cuit = ? AND preguntada(cuil)"));
    DataSource writer;
    writer.bind(file);
    writer.setRecordSource(QStringLiteral("Empleados"));
    writer.refresh();
    const QStringList names = {"Álvarez", "alvarez", "Ñandú", "Nuñez", "Núñez", "Zapata", "a", "B", "Ba", "Ómar"};
    std::mt19937 random(7);
    const auto pick = [&random](int n) { return int(random() % unsigned(n)); };
    int followed = 0;
    for (int step = 0; step < 300; ++step) {
        SCOPED_TRACE(step);
        const int kind = pick(5);
        if (kind == 0 || writer.recordCount() == 0) {
            writer.addNew();
            writer.setField(QStringLiteral("cuil"), QString::number(100 + step));
            writer.setField(QStringLiteral("cuit"), QStringLiteral("30"));
            writer.setField(QStringLiteral("apellidoynombre"), names.at(pick(int(names.size()))));
            writer.setField(QStringLiteral("sueldo"), double(step));
            writer.update();
        } else {
            writer.setPosition(pick(writer.recordCount()));
            if (kind == 4) {
                writer.deleteCurrent();
            } else {
                writer.edit();
                if (kind == 1)
                    writer.setField(QStringLiteral("apellidoynombre"), names.at(pick(int(names.size()))));
                else if (kind == 2)
                    writer.setField(QStringLiteral("cuit"), pick(2) ? QStringLiteral("30") : QStringLiteral("31"));
                else
                    writer.setField(QStringLiteral("sueldo"), double(step));
                writer.update();
            }
        }
        asked = 0;
        list.refresh();
        followed += asked <= 1 ? 1 : 0;
        DataSource whole;
        openCompany(whole);
        ASSERT_EQ(list.recordCount(), whole.recordCount());
        for (int i = 0; i < whole.recordCount(); ++i) {
            ASSERT_EQ(list.value(i, QStringLiteral("cuil")), whole.value(i, QStringLiteral("cuil"))) << i;
            ASSERT_EQ(list.value(i, QStringLiteral("sueldo")), whole.value(i, QStringLiteral("sueldo"))) << i;
        }
    }
    EXPECT_EQ(followed, 300) << "every refresh followed its one write";
}

} // namespace
