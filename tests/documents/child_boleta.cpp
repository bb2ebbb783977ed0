// The deposit slip in a program of its own, for the way a program ends:
//   child_boleta salir      shows a slip and returns from main with its
//                           preview window still open, no event loop run
//   child_boleta cerrar     shows a slip and ends its event loop as closing
//                           the program does
// Prints "mostrada" once the preview shows; exits with 1 when it does not.
#include "core/DocumentSettings.h"
#include "documents/BoletaDeposito.h"
#include "documents/DocumentData.h"
#include "platform/Dialogs.h"
#include "core/CompanyRecord.h"
#include "core/DataSource.h"
#include "core/RegisterDatabase.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>

namespace {

class Silent final : public Dialogs
{
public:
    void information(QWidget *, const QString &text) override { std::fprintf(stderr, "%s\n", qUtf8Printable(text)); }
    void error(QWidget *, const QString &text) override { std::fprintf(stderr, "%s\n", qUtf8Printable(text)); }
    bool confirm(QWidget *, const QString &) override { return false; }
};

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    const QString mode = application.arguments().value(1);

    // The slip reads its company from the register.
    QTemporaryDir carpeta;
    const QString registro = registerDatabasePath(carpeta.path());
    createRegisterDatabase(registro);
    {
        DataSource empresas;
        empresas.bind(registro);
        empresas.setRecordSource(companiesTable);
        empresas.refresh();
        empresas.addNew();
        empresas.setField(CompanyColumn::cuit, QStringLiteral("30712345678"));
        empresas.setField(CompanyColumn::ciudad, QStringLiteral("555 * Rio Claro"));
        empresas.update();
    }
    DatosDocumento datos;
    datos.archivoDatos = registro;
    datos.cuit = QStringLiteral("30712345678");
    datos.periodo = QStringLiteral("12-2024");
    datos.vencimiento = QStringLiteral("15-01-2025");
    datos.registros = 1;
    datos.codigoboleta = QStringLiteral("0000320001234530712345678122024000543210");
    datos.cuitCodigos = datos.cuit;
    datos.periodoCodigos = datos.periodo;
    datos.cuentaCodigos = DocumentSettings().cuentaboleta();
    Silent boxes;
    if (!generarboleta(datos, boxes, nullptr, QDate(2025, 1, 10)))
        return 1;
    std::puts("mostrada");
    std::fflush(stdout);
    if (mode == QLatin1String("cerrar")) {
        QTimer::singleShot(0, &application, &QCoreApplication::quit);
        return application.exec();
    }
    return 0;
}
