#include "BenchRegister.h"

#include <QSqlDatabase>
#include <QSqlQuery>

void addBenchEmployees(const QString &file, int count, const std::function<BenchCompany(int)> &companyOf,
                       int nameSpread)
{
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("bench-fill"));
        db.setDatabaseName(file);
        db.open();
        db.transaction();
        QSqlQuery query(db);
        query.prepare(QStringLiteral("INSERT INTO Empleados (cuil, cuit, empresa, apellidoynombre, categoria, sueldo,"
                                     " acuerdos, aporte2, aporte25, total, fechaalta, fechabaja, afiliado)"
                                     " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
        for (int i = 0; i < count; ++i) {
            const BenchCompany company = companyOf(i);
            const double sueldo = 1000 + (i % 997) * 1.37;
            const bool member = i % 3 != 0;
            query.addBindValue(QStringLiteral("27%1").arg(i, 9, 10, QLatin1Char('0')));
            query.addBindValue(company.cuit);
            query.addBindValue(company.empresa);
            query.addBindValue(QStringLiteral("APELLIDO %1, NOMBRE").arg((i * 7919) % nameSpread));
            query.addBindValue(QStringLiteral("ADM"));
            query.addBindValue(sueldo);
            query.addBindValue((i % 7) * 0.5);
            query.addBindValue(sueldo * 0.02);
            query.addBindValue(member ? sueldo * 0.025 : 0.0);
            query.addBindValue(sueldo * (member ? 0.045 : 0.02));
            query.addBindValue(QStringLiteral("01-02-2015"));
            query.addBindValue(i % 13 == 0 ? QStringLiteral("31-12-2016") : QStringLiteral(""));
            query.addBindValue(member ? 1 : 0);
            query.exec();
        }
        db.commit();
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("bench-fill"));
}
