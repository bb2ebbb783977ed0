// quelmarin-nuevabase makes a new register and never touches a file it did
// not create, also when two copies run at once on one folder.
#include "core/DataSource.h"
#include "core/RegisterDatabase.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

QString tool()
{
    return qEnvironmentVariable("QUELMARIN_BIN_DIR") + QStringLiteral("/quelmarin-nuevabase");
}

TEST(NuevaBase, TwoCopiesAtOnceLeaveOneSoundRegister)
{
    for (int trial = 0; trial < 30; ++trial) {
        SCOPED_TRACE(trial);
        QTemporaryDir folder;
        QProcess first, second;
        first.start(tool(), {folder.path()});
        second.start(tool(), {folder.path()});
        ASSERT_TRUE(first.waitForFinished(30000) && second.waitForFinished(30000));
        const int created = (first.exitCode() == 0 ? 1 : 0) + (second.exitCode() == 0 ? 1 : 0);
        EXPECT_EQ(created, 1) << first.readAllStandardError().constData() << second.readAllStandardError().constData();
        const QString file = registerDatabasePath(folder.path());
        ASSERT_TRUE(QFile::exists(file)) << "the file one copy reported as created is gone";
        EXPECT_NO_THROW(checkRegisterDatabase(file));
    }
}

// A new register reads a company's employees in the lists' order straight
// from its index: SQLite neither reads the table nor sorts.
TEST(NuevaBase, NewRegisterListsACompanysEmployeesFromItsIndex)
{
    QTemporaryDir folder;
    QProcess run;
    run.start(tool(), {folder.path()});
    ASSERT_TRUE(run.waitForFinished(30000));
    ASSERT_EQ(run.exitCode(), 0) << run.readAllStandardError().constData();
    DataSource list;
    list.bind(registerDatabasePath(folder.path()));
    list.setRecordSource(QStringLiteral("Empleados"), QStringLiteral("cuit = ?"), {QStringLiteral("20111111112")},
                         ordenEmpleados);
    const QStringList plan = list.queryPlan();
    EXPECT_EQ(plan, QStringList{QStringLiteral("SEARCH Empleados USING COVERING INDEX EmpleadosCuitNombre (cuit=?)")});
}

TEST(NuevaBase, DanglingLinkIsNotFollowed)
{
    QTemporaryDir folder;
    const QString target = folder.filePath(QStringLiteral("elsewhere.mdb"));
    ASSERT_TRUE(QFile::link(target, registerDatabasePath(folder.path())));
    QProcess run;
    run.start(tool(), {folder.path()});
    ASSERT_TRUE(run.waitForFinished(30000));
    EXPECT_EQ(run.exitCode(), 1);
    EXPECT_FALSE(QFile::exists(target)) << "the link was followed";
    EXPECT_TRUE(QFileInfo(registerDatabasePath(folder.path())).isSymLink()) << "the link was removed";
}

} // namespace
