// The sworn statement: filled from the employees window and the register as
// read at its issue, one row per employee.
#include "documents/DeclaracionJurada.h"

#include "core/Conversions.h"
#include "core/DataSource.h"
#include "core/DocumentSettings.h"
#include "core/EmployeeRecord.h"
#include "core/RegisterDatabase.h"
#include "documents/DocumentChecks.h"
#include "documents/DocumentState.h"
#include "core/RegisterRows.h"
#include "documents/DocumentWindows.h"
#include "platform/ReportPreview.h"
#include "platform/Dialogs.h"
#include "platform/Report.h"


const QString layoutDeclaracion = QStringLiteral(":/reports/ActiveReport2.json");
const QString tituloDeclaracion = QStringLiteral("Comprobantes para el OLM");
const QString textoSinEmpleados = QStringLiteral("No puede imprimir la boleta sin empleados ingresados");
const QString textoEmpleadosCambiaron = QStringLiteral(
    "Los empleados de la empresa cambiaron en la base de datos desde el último cálculo de los montos." "\r"
    "Presione \"Recalcular\" y vuelva a emitir el documento.");

namespace {

// The statement of the last issue, on the screen while its window is open.
DocumentoEnPantalla &declaracionEnPantalla()
{
    static DocumentoEnPantalla documento;
    return documento;
}

void informarFalla(Dialogs &dialogs, QWidget *parent, const QStringList &problemas)
{
    dialogs.error(parent, QStringLiteral("No se pudo generar la declaracion jurada:") + u'\r'
                              + problemas.join(u'\r'));
}

} // namespace

QString motivoCodigosInvalidos(const DatosDocumento &datos)
{
    if (!datos.errorCodigos.isEmpty())
        return datos.errorCodigos;
    if (const std::optional<CodigoImpreso> malo = codigoNoImprimible(datos, Documento::Declaracion))
        return QStringLiteral("El codigo %1 \"%2\" no tiene %3 digitos.")
            .arg(QLatin1String(malo->nombre), malo->codigo)
            .arg(malo->digitos);
    return QString();
}

std::unique_ptr<Report> llenarDeclaracion(const DatosDocumento &datos, const QDateTime &momento,
                                          QString *error)
{
    std::shared_ptr<const RegisterRows> empleados;
    try {
        empleados = leerEstadoDelDocumento(datos.archivoDatos, datos.cuit, true).empleados;
    } catch (const DatabaseError &e) {
        if (error)
            *error = e.message();
        return nullptr;
    }
    return llenarDeclaracion(datos, std::move(empleados), momento, error);
}

std::unique_ptr<Report> llenarDeclaracion(const DatosDocumento &datos, std::shared_ptr<const RegisterRows> empleados,
                                          const QDateTime &momento, QString *error)
{
    const QString logo = logoDocumentos(DocumentSettings(), error);
    if (logo.isEmpty())
        return nullptr;
    std::unique_ptr<Report> report = Report::load(layoutDeclaracion, error);
    if (!report)
        return nullptr;
    Report *r = report.get();

    r->setCaption(QStringLiteral("Label3"), datos.empresa);
    r->setCaption(QStringLiteral("Label7"), recortar(datos.cuit));
    r->setCaption(QStringLiteral("Label5"), datos.periodo);
    r->setCaption(QStringLiteral("Label113"), datos.numeroactivo);
    r->setCaption(QStringLiteral("Label24"), datos.direccionactiva);
    r->setCaption(QStringLiteral("Label25"), datos.ciudadactiva);
    r->setCaption(QStringLiteral("Label207"), datos.vencimiento);
    r->setCaption(QStringLiteral("Label199"), datos.chequeBanco);
    r->setCaption(QStringLiteral("Label200"), datos.chequeNumero);
    r->setCaption(QStringLiteral("Label107"), datos.caja.sueldos);
    r->setCaption(QStringLiteral("Label211"), datos.caja.aportes2);
    r->setCaption(QStringLiteral("Label212"), datos.caja.aportes25);
    r->setCaption(QStringLiteral("Label215"), datos.caja.otrosConceptos);
    r->setCaption(QStringLiteral("Label213"), datos.caja.total);
    r->setCaption(QStringLiteral("Label217"), datos.caja.empleados);
    r->setCaption(QStringLiteral("Label219"), datos.caja.afiliados);
    r->setCaption(QStringLiteral("Label221"), datos.caja.noAfiliados);
    r->setCaption(QStringLiteral("Label229"), datos.caja.bajas);
    r->setCaption(QStringLiteral("Label225"), datos.letras);
    r->setCaption(QStringLiteral("Label231"), sellodeclaracion(datos.cuit, momento));
    r->setBarCodeData(QStringLiteral("StrokeScribe1"), recortar(datos.codigoboleta));
    r->setBarCodeData(QStringLiteral("StrokeScribe2"), recortar(datos.codigodeclaracion));
    r->setCaption(QStringLiteral("Barcode4"), datos.codigocantidades);
    // The phone first, then the Detalle text, which is what prints.
    r->setCaption(QStringLiteral("Label227"), datos.telefonoactivo);
    r->setCaption(QStringLiteral("Label227"), datos.detalle);
    r->setCaption(QStringLiteral("Label158"),
                  r->caption(QStringLiteral("Label158")) + DocumentSettings().cuentacorriente());
    r->setPictureSource(QStringLiteral("Image1"), logo);

    // The rows read at the issue: every page shown, printed or saved is
    // made of them.
    r->setRows(std::move(empleados));

    // The page header on the first page only.
    r->setPageHeaderFormatHandler([r] {
        if (textoanumero(r->fieldText(QStringLiteral("Field16"))) > 0)
            r->setSectionVisible(Report::Section::PageHeader, false);
    });
    return report;
}

bool generarDeclaracion(const DatosDocumento &datos, Dialogs &dialogs, QWidget *parent,
                        const std::function<void()> &irAlPrimero, const QDateTime &momento)
{
    if (!validardatosboleta(datosBoleta(datos, Documento::Declaracion), dialogs, momento.date(), nullptr, parent))
        return false;
    if (datos.registros == 0) {
        dialogs.information(parent, textoSinEmpleados);
        return false;
    }
    if (!ajustesValidos(dialogs, parent))
        return false;
    // Bar codes made from another period, CUIT or account than the one
    // printed would pay or declare the wrong thing.
    if (const QString desactualizados = motivoCodigosDesactualizados(datos, DocumentSettings().cuentaboleta());
        !desactualizados.isEmpty()) {
        dialogs.information(parent, desactualizados);
        return false;
    }
    const QString motivo = motivoCodigosInvalidos(datos);
    if (!motivo.isEmpty()) {
        dialogs.error(parent, QStringLiteral("No se puede imprimir la declaracion jurada: los codigos de pago no son validos.")
                                  + u'\r' + motivo);
        return false;
    }

    // The register as it is now, in one read: the company the statement
    // names and the rows it lists.
    EstadoDelDocumento estado;
    try {
        estado = leerEstadoDelDocumento(datos.archivoDatos, datos.cuit, true);
    } catch (const DatabaseError &e) {
        informarFalla(dialogs, parent, {e.message()});
        return false;
    }
    if (!estado.empresa) {
        dialogs.information(parent, textoEmpresaAusente(datos.cuit, QStringLiteral("la declaracion jurada")));
        return false;
    }
    // The captions and codes were made from other rows than those the
    // statement would list: another program (or another window) wrote
    // since the totals last ran.
    if (datos.cajaDeLasFilas) {
        const std::optional<CajaDeControl> caja = datos.cajaDeLasFilas(*estado.empleados);
        if (!caja || !(*caja == datos.caja)) {
            dialogs.information(parent, textoEmpleadosCambiaron);
            return false;
        }
    }

    if (irAlPrimero)
        irAlPrimero();

    QString error;
    std::unique_ptr<Report> report = llenarDeclaracion(conEmpresaDelRegistro(datos, *estado.empresa),
                                                       std::move(estado.empleados), momento, &error);
    if (!report) {
        informarFalla(dialogs, parent, {error});
        return false;
    }
    // Our own preview, in place of the previous statement's: the first page
    // shows at once, the others are painted as they come into view.
    ReportPreview *ventana = declaracionEnPantalla().mostrar(std::move(report), tituloDeclaracion, parent);
    // The window lays the statement out before anything is painted; a
    // database or bar-code failure closes it again before it is ever drawn,
    // and is told instead of an empty or wrong document.
    const ReportRun vista = declaracionEnPantalla().reporte()->lastRun();
    if (!vista.ok()) {
        declaracionEnPantalla().cerrar();
        informarFalla(dialogs, parent, vista.problems);
        return false;
    }
    return ventana != nullptr;
}

Report *declaracionActual()
{
    return declaracionEnPantalla().reporte();
}

ReportPreview *vistaDeclaracion()
{
    return declaracionEnPantalla().ventana();
}
