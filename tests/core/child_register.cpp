// A second program on a register file, for tests that need real processes:
//   child_register open <file>                  reads the companies, prints their number
//   child_register add <file> <cuit> <name>     saves one company
//   child_register add-loop <file> <prefix>     saves companies until killed,
//                                               printing "saved <cuit>" after each save returns
//   child_register replace-last <file> <cuit>   deletes the last company and saves a new one with
//                                               a plain INSERT, as a program other than Quelmarin
//                                               would (SQLite gives it the deleted one's rowid)
// Prints "error: <message>" and exits with 1 when an operation fails.
#include "core/DataSource.h"

#include <QCoreApplication>
#include <QStringList>

#include <cstdio>

namespace {

void say(const QString &text)
{
    std::fputs(qUtf8Printable(text + QLatin1Char('\n')), stdout);
    std::fflush(stdout);
}

void addCompany(DataSource &source, const QString &cuit, const QString &name)
{
    source.addNew();
    source.setField(QStringLiteral("cuit"), cuit);
    source.setField(QStringLiteral("empresa"), name);
    source.setField(QStringLiteral("datosextras"), QStringLiteral(""));
    source.setField(QStringLiteral("direccion"), QStringLiteral(""));
    source.setField(QStringLiteral("ciudad"), QStringLiteral("555 * "));
    source.setField(QStringLiteral("numero"), QStringLiteral("1"));
    source.update();
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments().mid(1);
    if (args.size() < 2)
        return 2;
    const QString command = args.at(0);
    try {
        DataSource source;
        source.bind(args.at(1));
        source.setRecordSource(QStringLiteral("Empresas"));
        source.refresh();
        if (command == QLatin1String("open")) {
            say(QString::number(source.recordCount()));
        } else if (command == QLatin1String("add") && args.size() == 4) {
            addCompany(source, args.at(2), args.at(3));
            say(QStringLiteral("saved ") + args.at(2));
        } else if (command == QLatin1String("add-loop") && args.size() == 3) {
            for (qint64 i = 0;; ++i) {
                const QString cuit = args.at(2) + QString::number(i);
                addCompany(source, cuit, QStringLiteral("Empresa ") + cuit);
                say(QStringLiteral("saved ") + cuit);
            }
        } else if (command == QLatin1String("replace-last") && args.size() == 3) {
            source.moveLast();
            source.deleteCurrent();
            source.execute(QStringLiteral("INSERT INTO Empresas (cuit, empresa, datosextras, direccion, ciudad, numero)"
                                          " VALUES (?, 'Nueva', '', '', '555 * ', '1')"),
                           {args.at(2)});
            say(QStringLiteral("saved ") + args.at(2));
        } else {
            return 2;
        }
    } catch (const DatabaseError &error) {
        say(QStringLiteral("error: ") + error.message());
        return 1;
    }
    return 0;
}
