// The grid's model under Qt's own model checker (QAbstractItemModelTester)
// while its rows change: records added, edited and deleted through the list,
// and another program's writes shown when the list is read again.
#include "core/DataSource.h"
#include "core/RegisterDatabase.h"
#include "platform/GridModel.h"
#include "support/Processes.h"
#include "support/RegisterFixture.h"
#include "support/TestHelpers.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTableView>
#include <gtest/gtest.h>

#include <functional>
#include <utility>

namespace {

// The checker's complaints while it lives.
class CheckerComplaints
{
public:
    CheckerComplaints() { s_complaints = &m_complaints, m_previous = qInstallMessageHandler(record); }
    ~CheckerComplaints()
    {
        qInstallMessageHandler(m_previous);
        s_complaints = nullptr;
    }
    // The complaints since the last call.
    QStringList taken() { return std::exchange(m_complaints, {}); }

private:
    static void record(QtMsgType type, const QMessageLogContext &context, const QString &message)
    {
        if (s_complaints && context.category && QByteArray(context.category) == "qt.modeltest"
            && type != QtDebugMsg)
            s_complaints->append(message);
    }
    static inline QStringList *s_complaints = nullptr;
    QStringList m_complaints;
    QtMessageHandler m_previous = nullptr;
};

class GridModelTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // 30 employees of one company, N00 to N58 by twos (room between
        // them for names added later), and one of another.
        for (int i = 0; i < 30; ++i)
            db.addEmployee(QStringLiteral("c%1").arg(i, 2, 10, QLatin1Char('0')), QStringLiteral("30"),
                           QStringLiteral("N%1").arg(2 * i, 2, 10, QLatin1Char('0')));
        db.addEmployee(QStringLiteral("x"), QStringLiteral("31"), QStringLiteral("Otra"));
        list.bind(db.databaseFile());
        list.setRecordSource(QStringLiteral("Empleados"), QStringLiteral("cuit = ?"), {QStringLiteral("30")},
                             ordenEmpleados);
        list.refresh();
    }

    // The names the model shows, row by row.
    QStringList shown(const GridModel &model) const
    {
        QStringList names;
        for (int row = 0; row < model.rowCount(); ++row)
            names << model.index(row, 0).data().toString();
        return names;
    }

    // The names of the list, in its places.
    QStringList listed()
    {
        QStringList names;
        for (int i = 0; i < list.recordCount(); ++i)
            names << list.value(i, QStringLiteral("apellidoynombre")).toString();
        return names;
    }

    // The names of the list, as the file holds them now.
    QStringList inFile() const
    {
        DataSource fresh;
        fresh.bind(db.databaseFile());
        fresh.setRecordSource(QStringLiteral("Empleados"), QStringLiteral("cuit = ?"), {QStringLiteral("30")},
                              ordenEmpleados);
        fresh.refresh();
        QStringList names;
        for (int i = 0; i < fresh.recordCount(); ++i)
            names << fresh.value(i, QStringLiteral("apellidoynombre")).toString();
        return names;
    }

    void add(const QString &nombre)
    {
        list.addNew();
        list.setField(QStringLiteral("cuit"), QStringLiteral("30"));
        list.setField(QStringLiteral("apellidoynombre"), nombre);
        list.update();
    }

    void removeNamed(const QString &nombre)
    {
        ASSERT_TRUE(list.findFirst(QStringLiteral("apellidoynombre"), nombre));
        list.deleteCurrent();
    }

    RegisterFixture db;
    DataSource list;
};

// Each change keeps the model consistent for the checker, reaches the view
// as rows inserted and removed where it is a few rows (a reset where it is
// many), and leaves the model showing the list as it now is.
TEST_F(GridModelTest, RowsInsertedAndRemovedKeepTheModelConsistent)
{
    GridModel model(&list, {{QStringLiteral("Nombre"), QStringLiteral("apellidoynombre")},
                            {QStringLiteral("Sueldo"), QStringLiteral("sueldo")}});
    QTableView view;
    model.attach(&view);
    view.resize(400, 300);
    view.show();
    CheckerComplaints complaints;
    QAbstractItemModelTester checker(&model, QAbstractItemModelTester::FailureReportingMode::Warning);

    const QString file = db.databaseFile();
    const struct
    {
        const char *what;
        std::function<void()> change;
        bool reset;  // too many rows changed to tell them apart
    } cases[] = {
        {"a record saved (added at the end)", [&] { add(QStringLiteral("A nuevo")); }, false},
        {"the list read again puts it first, moving every row", [&] { list.refresh(); }, true},
        {"a record deleted in the middle", [&] { removeNamed(QStringLiteral("N20")); }, false},
        {"the first record deleted", [&] { removeNamed(QStringLiteral("A nuevo")); }, false},
        {"a record edited in place",
         [&] {
             ASSERT_TRUE(list.findFirst(QStringLiteral("apellidoynombre"), QStringLiteral("N10")));
             list.edit();
             list.setField(QStringLiteral("sueldo"), 1234.5);
             list.update();
         },
         false},
        {"another program adds two in the middle, read again",
         [&] {
             sqlite(file, QStringLiteral("INSERT INTO Empleados (cuil, cuit, apellidoynombre) VALUES "
                                         "('n1', '30', 'N31'), ('n2', '30', 'N33');"));
             list.refresh();
         },
         false},
        {"another program deletes one, read again",
         [&] {
             sqlite(file, QStringLiteral("DELETE FROM Empleados WHERE apellidoynombre = 'N40';"));
             list.refresh();
         },
         false},
        {"another program renames one so that it moves, read again",
         [&] {
             sqlite(file, QStringLiteral("UPDATE Empleados SET apellidoynombre = 'N57' WHERE apellidoynombre = 'N54';"));
             list.refresh();
         },
         false},
        {"another program deletes the last one, read again",
         [&] {
             sqlite(file, QStringLiteral("DELETE FROM Empleados WHERE apellidoynombre = 'N58';"));
             list.refresh();
         },
         false},
        {"another program adds many, read again",
         [&] {
             sqlite(file, QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 39) "
                                         "INSERT INTO Empleados (cuil, cuit, apellidoynombre) "
                                         "SELECT 'm' || i, '30', printf('M%02d', i) FROM n;"));
             list.refresh();
         },
         true},
        {"another program deletes them all, read again",
         [&] {
             sqlite(file, QStringLiteral("DELETE FROM Empleados WHERE cuit = '30';"));
             list.refresh();
         },
         true},
        {"a record saved in the empty list", [&] { add(QStringLiteral("Solo")); }, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
        c.change();
        EXPECT_EQ(complaints.taken(), QStringList());
        EXPECT_EQ(shown(model), listed());
        EXPECT_EQ(resets.count() > 0, c.reset);
    }
    // The list read again is the file's.
    list.refresh();
    EXPECT_EQ(shown(model), inFile());
    EXPECT_EQ(shown(model), QStringList{"Solo"});
    EXPECT_EQ(complaints.taken(), QStringList());
}

} // namespace
