/*
 * Gives each test a register database in a temporary folder and reads and writes its Empresas and
 * Empleados tables through Qt SQL. Every helper goes through withDatabase, which opens a
 * connection under a fresh name, runs the work and removes the connection, so none stays open on
 * the file between calls. Inserts and selects use column lists built from empresasColumns and
 * empleadosColumns, whose order the values bound and read must follow. SQL errors record a test
 * failure without stopping the test.
 */
#include "support/RegisterFixture.h"

#include "core/RegisterDatabase.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QUuid>

#include <gtest/gtest.h>

#include <functional>
#include <ostream>

namespace {

// Opens the file on a fresh connection, runs work, and closes it again.
void withDatabase(const QString &file, const std::function<void(QSqlDatabase &)> &work)
{
    // A unique connection name per call keeps repeated or nested calls from clashing with another
    // connection to the same file.
    const QString name = QStringLiteral("fixture-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(file);
        if (!db.open()) {
            ADD_FAILURE() << "cannot open " << file.toStdString() << ": " << db.lastError().text().toStdString();
        } else {
            work(db);
            db.close();
        }
    }
    // Qt allows removing a connection only after every QSqlDatabase handle to it is gone, which is
    // why db lives in the inner block.
    QSqlDatabase::removeDatabase(name);
}

// Binds the parameters positionally in list order. On a prepare or run error it records a failure
// and still returns the query, so callers carry on with a query that yields no rows.
QSqlQuery run(QSqlDatabase &db, const QString &statement, const QVariantList &parameters)
{
    QSqlQuery query(db);
    if (!query.prepare(statement)) {
        ADD_FAILURE() << "cannot prepare " << statement.toStdString() << ": "
                      << query.lastError().text().toStdString();
        return query;
    }
    for (const QVariant &value : parameters)
        query.addBindValue(value);
    if (!query.exec())
        ADD_FAILURE() << "cannot run " << statement.toStdString() << ": " << query.lastError().text().toStdString();
    return query;
}

// The columns of each table in the order the rows list them.
QString columnList(const char *const *columns, int count)
{
    QStringList names;
    for (int i = 0; i < count; ++i)
        names << QString::fromLatin1(columns[i]);
    return names.join(QStringLiteral(", "));
}

// The counts 6 and 13 must match the placeholders of the INSERT statements and the cell indexes
// read back in companies and employees.
const QString companyColumns = columnList(empresasColumns, 6);
const QString employeeColumns = columnList(empleadosColumns, 13);

// A column without value reads as an invalid QVariant, like CompanyRow's
// and EmployeeRow's NULL.
QVariant cell(const QSqlQuery &query, int column)
{
    const QVariant value = query.value(column);
    // A NULL column comes back as a null but typed QVariant, which would not compare equal to a
    // default field. Turning it into an invalid QVariant lets == on rows match.
    return value.isNull() ? QVariant() : value;
}

void print(std::ostream *os, const QVariant &value)
{
    if (value.isNull())
        *os << "NULL";
    else
        *os << '"' << value.toString().toStdString() << '"';
}

} // namespace

RegisterFixture::RegisterFixture()
{
    if (!m_dir.isValid())
        ADD_FAILURE() << "cannot create a temporary folder";
    // A temporary folder that cannot be made only records a failure; creating the database is
    // still attempted.
    createRegisterDatabase(databaseFile());
}

RegisterFixture::~RegisterFixture() = default;

QString RegisterFixture::folder() const
{
    return m_dir.path();
}

QString RegisterFixture::databaseFile() const
{
    return registerDatabasePath(folder());
}

qint64 RegisterFixture::addCompany(const CompanyRow &row)
{
    qint64 id = -1;
    withDatabase(databaseFile(), [&](QSqlDatabase &db) {
        QSqlQuery query = run(db, QStringLiteral("INSERT INTO Empresas (%1) VALUES (?, ?, ?, ?, ?, ?)").arg(companyColumns),
                              {row.cuit, row.empresa, row.datosextras, row.direccion, row.ciudad, row.numero});
        // The new rowid comes from lastInsertId. The value -1 remains only when the file could not
        // be opened.
        id = query.lastInsertId().toLongLong();
    });
    return id;
}

qint64 RegisterFixture::addEmployee(const EmployeeRow &row)
{
    qint64 id = -1;
    withDatabase(databaseFile(), [&](QSqlDatabase &db) {
        QSqlQuery query = run(db,
                              QStringLiteral("INSERT INTO Empleados (%1) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")
                                  .arg(employeeColumns),
                              {row.cuil, row.cuit, row.empresa, row.apellidoynombre, row.categoria, row.sueldo,
                               row.acuerdos, row.aporte2, row.aporte25, row.total, row.fechaalta, row.fechabaja,
                               row.afiliado});
        id = query.lastInsertId().toLongLong();
    });
    return id;
}

qint64 RegisterFixture::addEmployee(const QString &cuil, const QString &cuit, const QString &apellidoynombre)
{
    EmployeeRow row;
    row.cuil = cuil;
    row.cuit = cuit;
    row.empresa = QString();
    // An empty name becomes "Empleado " plus the CUIL, so CUIL 20-1 gives "Empleado 20-1". The
    // null QStrings for empresa and categoria are stored as NULL.
    row.apellidoynombre = apellidoynombre.isEmpty() ? QStringLiteral("Empleado ") + cuil : apellidoynombre;
    row.categoria = QString();
    return addEmployee(row);
}

QList<CompanyRow> RegisterFixture::companies() const
{
    QList<CompanyRow> rows;
    withDatabase(databaseFile(), [&](QSqlDatabase &db) {
        QSqlQuery query = run(db, QStringLiteral("SELECT %1 FROM Empresas ORDER BY rowid").arg(companyColumns), {});
        while (query.next())
            rows.append({cell(query, 0), cell(query, 1), cell(query, 2), cell(query, 3), cell(query, 4),
                         cell(query, 5)});
    });
    return rows;
}

QList<EmployeeRow> RegisterFixture::employees() const
{
    QList<EmployeeRow> rows;
    withDatabase(databaseFile(), [&](QSqlDatabase &db) {
        QSqlQuery query = run(db, QStringLiteral("SELECT %1 FROM Empleados ORDER BY rowid").arg(employeeColumns), {});
        while (query.next()) {
            EmployeeRow row;
            row.cuil = cell(query, 0);
            row.cuit = cell(query, 1);
            row.empresa = cell(query, 2);
            row.apellidoynombre = cell(query, 3);
            row.categoria = cell(query, 4);
            row.sueldo = cell(query, 5);
            row.acuerdos = cell(query, 6);
            row.aporte2 = cell(query, 7);
            row.aporte25 = cell(query, 8);
            row.total = cell(query, 9);
            row.fechaalta = cell(query, 10);
            row.fechabaja = cell(query, 11);
            row.afiliado = cell(query, 12);
            rows.append(row);
        }
    });
    return rows;
}

int RegisterFixture::execute(const QString &statement, const QVariantList &parameters) const
{
    int changed = 0;
    withDatabase(databaseFile(), [&](QSqlDatabase &db) {
        QSqlQuery query = run(db, statement, parameters);
        // This stays 0 when the file could not be opened.
        changed = query.numRowsAffected();
    });
    return changed;
}

void PrintTo(const CompanyRow &row, std::ostream *os)
{
    *os << '{';
    // A comma follows every value but numero, found by its address, giving output such as {"1",
    // NULL, "x", ...}.
    for (const QVariant *v : {&row.cuit, &row.empresa, &row.datosextras, &row.direccion, &row.ciudad, &row.numero}) {
        print(os, *v);
        *os << (v == &row.numero ? "" : ", ");
    }
    *os << '}';
}

// Only CUIL, CUIT and name are printed, so rows that differ in other fields look alike in a
// failure message.
void PrintTo(const EmployeeRow &row, std::ostream *os)
{
    *os << "{cuil ";
    print(os, row.cuil);
    *os << ", cuit ";
    print(os, row.cuit);
    *os << ", ";
    print(os, row.apellidoynombre);
    *os << '}';
}
