// The deposit slip: checks the data, writes the values of its two copies into
// the report's controls by name, and shows it.
#include "documents/BoletaDeposito.h"

#include "core/Conversions.h"
#include "core/DocumentSettings.h"
#include "core/SharedValues.h"
#include "documents/DocumentData.h"
#include "documents/DocumentState.h"
#include "core/DatabaseError.h"
#include "documents/DocumentWindows.h"
#include "platform/ReportPreview.h"
#include "platform/Dialogs.h"
#include "platform/Report.h"


const QString boletaLayout = QStringLiteral(":/reports/ActiveReport1.json");
const QString boletaTitulo = QStringLiteral("Boleta de deposito");

namespace {

// A value of the slip and its control in each copy: the company's and the
// collecting entity's.
struct Control
{
    const char *empresa;
    const char *ente;
};

// The values copied as they are from what the employees window shows.
struct Copiado
{
    QString DatosDocumento::*valor;
    Control control;
};

const Copiado copiados[] = {
    {&DatosDocumento::empresa, {"Label74", "Label86"}},
    {&DatosDocumento::periodo, {"Label76", "Label88"}},
    {&DatosDocumento::vencimiento, {"Label77", "Label89"}},
    {&DatosDocumento::numeroactivo, {"Label156", "Label158"}},
    {&DatosDocumento::direccionactiva, {"Label157", "Label159"}},
    {&DatosDocumento::ciudadactiva, {"Label191", "Label193"}},
    {&DatosDocumento::letras, {"Label209", "Label212"}},
};

// The totals copied as the "Caja de Control" shows them.
struct CopiadoDeLaCaja
{
    QString CajaDeControl::*valor;
    Control control;
};

const CopiadoDeLaCaja copiadosDeLaCaja[] = {
    {&CajaDeControl::sueldos, {"Label109", "Label111"}},
    {&CajaDeControl::aportes2, {"Label81", "Label93"}},
    {&CajaDeControl::aportes25, {"Label82", "Label94"}},
    {&CajaDeControl::otrosConceptos, {"Label83", "Label95"}},
    {&CajaDeControl::total, {"Label85", "Label97"}},
};

constexpr Control controlCuit{"Label75", "Label87"};
constexpr Control controlBanco{"Label203", "Label207"};
constexpr Control controlCheque{"Label204", "Label208"};
constexpr Control controlCuenta{"CuentaCorriente1", "CuentaCorriente2"};
constexpr Control controlCodigo{"StrokeScribe1", "StrokeScribe2"};
constexpr Control controlLogo{"Image6", "Image7"};



QString faltanControles()
{
    return QStringLiteral("el diseño %1 no tiene todos los controles de la boleta").arg(boletaLayout);
}

// The slip of the last issue, on the screen while its window is open.
DocumentoEnPantalla &boletaEnPantalla()
{
    static DocumentoEnPantalla documento;
    return documento;
}

} // namespace

QRect boletaVentana()
{
    constexpr int twipsPorPixel = 15;
    return QRect(225 / twipsPorPixel, 555 / twipsPorPixel, 13005 / twipsPorPixel, 8430 / twipsPorPixel);
}

bool llenarboleta(Report &report, const DatosDocumento &datos, const ChequeBoleta &cheque,
                  const DocumentSettings &settings, const QString &logo)
{
    const QString cuit = formatearcuit(datos.cuit);
    const QString codigo = recortar(datos.codigoboleta);
    const QString cuenta = settings.cuentacorriente();

    bool ok = true;
    // Writes one value into its control in both copies.
    using Setter = bool (Report::*)(const QString &, const QString &);
    auto ambas = [&](const Control &control, const QString &value, Setter set = &Report::setCaption) {
        for (const char *name : {control.empresa, control.ente})
            ok = (report.*set)(QLatin1String(name), value) && ok;
    };
    for (const Copiado &copiado : copiados)
        ambas(copiado.control, datos.*copiado.valor);
    for (const CopiadoDeLaCaja &copiado : copiadosDeLaCaja)
        ambas(copiado.control, datos.caja.*copiado.valor);
    ambas(controlCuit, cuit);
    ambas(controlBanco, cheque.bancocheque);
    ambas(controlCheque, cheque.numerocheque);
    ambas(controlCuenta, cuenta);
    ambas(controlCodigo, codigo, &Report::setBarCodeData);
    ambas(controlLogo, logo, &Report::setPictureSource);
    return ok;
}

std::unique_ptr<Report> boletaLlena(const DatosDocumento &datos, const ChequeBoleta &cheque,
                                    const DocumentSettings &settings, QString *error)
{
    const QString logo = logoDocumentos(settings, error);
    if (logo.isEmpty())
        return nullptr;
    std::unique_ptr<Report> report = Report::load(boletaLayout, error);
    if (report && !llenarboleta(*report, datos, cheque, settings, logo)) {
        if (error)
            *error = faltanControles();
        return nullptr;
    }
    return report;
}

Report *boletaActual()
{
    return boletaEnPantalla().reporte();
}

ReportPreview *vistaBoleta()
{
    return boletaEnPantalla().ventana();
}

bool generarboleta(const DatosDocumento &datos, Dialogs &dialogs, QWidget *parent, const QDate &hoy)
{
    const DatosBoleta boleta = datosBoleta(datos, Documento::Boleta);

    // The checks replace the cheque strings only once they reach their
    // cheque step; before it they stay as the last slip left them.
    ChequeBoleta cheque{bancocheque, numerocheque};
    const bool valida = validardatosboleta(boleta, dialogs, hoy, &cheque, parent);
    bancocheque = cheque.bancocheque;
    numerocheque = cheque.numerocheque;
    if (!valida || !ajustesValidos(dialogs, parent))
        return false;

    // Bar codes made from another period, CUIT or account than the one
    // printed would pay the wrong thing.
    if (const QString desactualizados = motivoCodigosDesactualizados(datos, DocumentSettings().cuentaboleta());
        !desactualizados.isEmpty()) {
        dialogs.information(parent, desactualizados);
        return false;
    }

    // Codes whose fields have shifted would pay into the wrong account or
    // for the wrong amount: such a slip is never printed.
    if (!datos.errorCodigos.isEmpty()) {
        dialogs.error(parent, datos.errorCodigos);
        return false;
    }
    if (const std::optional<CodigoImpreso> malo = codigoNoImprimible(datos, Documento::Boleta)) {
        dialogs.error(parent, QStringLiteral("No se puede imprimir la boleta: el código de pago \"%1\" no tiene "
                                             "%2 dígitos. Recalcule los montos antes de imprimir.")
                                  .arg(malo->codigo)
                                  .arg(malo->digitos));
        return false;
    }

    // The company whose CUIT the slip carries, as the register holds it now.
    std::optional<EmpresaDelDocumento> empresa;
    try {
        empresa = leerEstadoDelDocumento(datos.archivoDatos, datos.cuit, false).empresa;
    } catch (const DatabaseError &e) {
        dialogs.error(parent, QStringLiteral("No se puede abrir la boleta de deposito: %1").arg(e.message()));
        return false;
    }
    if (!empresa) {
        dialogs.information(parent, textoEmpresaAusente(datos.cuit, QStringLiteral("la boleta de deposito")));
        return false;
    }

    QString error;
    std::unique_ptr<Report> report = boletaLlena(conEmpresaDelRegistro(datos, *empresa), {bancocheque, numerocheque},
                                                 DocumentSettings(), &error);
    if (!report) {
        dialogs.error(parent, QStringLiteral("No se puede abrir la boleta de deposito: %1").arg(error));
        return false;
    }

    // A page drawn small first finds what cannot be drawn (a bar code that
    // does not fit) before the user sees a slip with a piece missing.
    ReportRun prueba;
    report->pageImage(1, 12, &prueba);
    if (!prueba.ok()) {
        dialogs.error(parent, QStringLiteral("No se puede mostrar la boleta de deposito:\n%1")
                                  .arg(prueba.problems.join(QLatin1Char('\n'))));
        return false;
    }

    return boletaEnPantalla().mostrar(std::move(report), boletaTitulo, parent, boletaVentana()) != nullptr;
}

bool generarboleta(const DatosDocumento &datos, QWidget *parent)
{
    return generarboleta(datos, dialogs(), parent, QDate::currentDate());
}
