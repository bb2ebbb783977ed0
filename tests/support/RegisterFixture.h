#pragma once
// A temporary data folder holding an empty register database "boleta.mdb",
// with helpers that insert and read companies and employees straight through
// SQL (each call on a connection of its own, closed before it returns), so
// that tests check what is stored in the file, not what a window shows.
#include <QList>
#include <QString>
#include <QTemporaryDir>
#include <QVariant>
#include <QVariantList>

// A row of Empresas. A column without value (NULL) is an invalid QVariant
// both ways; note that Qt SQL also stores a null QString as NULL, so write
// the empty text as QStringLiteral("").
struct CompanyRow
{
    QVariant cuit, empresa, datosextras, direccion, ciudad, numero;
    bool operator==(const CompanyRow &) const = default;
};

// A row of Empleados.
struct EmployeeRow
{
    QVariant cuil, cuit, empresa, apellidoynombre, categoria;
    QVariant sueldo = 0.0, acuerdos = 0.0, aporte2 = 0.0, aporte25 = 0.0, total = 0.0;
    QVariant fechaalta = QString(), fechabaja = QString(), afiliado = 0;
    bool operator==(const EmployeeRow &) const = default;
};

class RegisterFixture
{
public:
    RegisterFixture();  // creates the folder and the empty database
    ~RegisterFixture();

    QString folder() const;        // the data folder (for carpetadatos)
    QString databaseFile() const;  // its "boleta.mdb"

    // Inserts one row; returns its rowid.
    qint64 addCompany(const CompanyRow &row);
    qint64 addEmployee(const EmployeeRow &row);
    // Shorthand: an employee with the given CUIL, company CUIT and name.
    qint64 addEmployee(const QString &cuil, const QString &cuit, const QString &apellidoynombre = QString());

    // Every row, in the table's own (rowid) order.
    QList<CompanyRow> companies() const;
    QList<EmployeeRow> employees() const;

    // Runs one statement with bound parameters (for odd set-ups); returns
    // the number of rows it changed. Fails the test on an SQL error.
    int execute(const QString &statement, const QVariantList &parameters = {}) const;

private:
    QTemporaryDir m_dir;
};

// Readable output of rows in test failures.
void PrintTo(const CompanyRow &row, std::ostream *os);
void PrintTo(const EmployeeRow &row, std::ostream *os);
