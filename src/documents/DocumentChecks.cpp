// The checks both documents run before they are filled, the slip's CUIT
// display and the statement's stamp.
#include "documents/DocumentChecks.h"

#include "core/Conversions.h"
#include "core/DocumentSettings.h"
#include "documents/DocumentData.h"
#include "platform/Dialogs.h"

const QString textoperiodorechazado = QStringLiteral("No se pueder realizar la boleta de pago")
    + QChar(13) + QStringLiteral("Comuniquese con el sector de fiscalizacion del Sindicato");

const QString textoPeriodoConEspacios = QStringLiteral(
    "El periodo \"%1\" empieza con espacios en blanco. Escriba el periodo sin espacios, de la forma 00-0000 Ejem. 02-2017");

// The settings are read again at each call, so a change to the file between two issues is seen; an
// empty problem text means they can be used.
bool ajustesValidos(Dialogs &dialogs, QWidget *parent)
{
    const QString problema = DocumentSettings().problem();
    if (problema.isEmpty())
        return true;
    dialogs.error(parent, QStringLiteral("No se emite el documento.\n") + problema);
    return false;
}

// The month comes from the first two characters of the trimmed period: "03-2017" gives 3, and
// "ab-2017", which does not read as a number, gives 0.
qint16 mesperiodo(const QString &periodo)
{
    bool ok = false;
    const double month = numeroregional(subcadena(recortar(periodo), 1, 2), &ok);
    return ok ? qint16(redondear(month, 0)) : qint16(0);
}

// With mesactual 3 only 2 and 12 pass; in January only 12 passes. A month of 0 or 13 never passes,
// so such a period is refused here with textoperiodorechazado.
bool periodohabilitado(int mesperiodo, int mesactual)
{
    if (mesperiodo == 12)
        return true;
    return mesactual != 1 && mesperiodo == mesactual - 1;
}

bool validardatosboleta(const DatosBoleta &datos, Dialogs &dialogs, const QDate &hoy, ChequeBoleta *cheque,
                        QWidget *parent)
{
    // A blank before the period moves the month and year out of their places
    // in the payment codes; it is invisible on the box, so it is shown.
    if (datos.periodo.startsWith(QLatin1Char(' ')) && !recortar(datos.periodo).isEmpty()) {
        dialogs.information(parent, textoPeriodoConEspacios.arg(datos.periodo));
        return false;
    }
    // The positions are 1-based on the trimmed text: "02-2017" gives the separator "-", the month
    // "02" and the year "2017"; "02/2017" is accepted too.
    const QString periodo = recortar(datos.periodo);
    const QString separador = subcadena(periodo, 3, 1);
    const QString mes = subcadena(periodo, 1, 2);
    const QString anio = subcadena(periodo, 4, 4);

    // The separator is tested before the length, so a short period such as "2-2017" is refused
    // with the separator message, since its third character is "2".
    if (separador != QLatin1String("-") && separador != QLatin1String("/")) {
        dialogs.information(parent, QStringLiteral("Mal introducido el parametro de division, es - o /"));
        return false;
    }
    if (periodo.size() != 7) {
        dialogs.information(parent, QStringLiteral("Se debe introducir periodo de la forma 00-0000 Ejem. 02-2017"));
        return false;
    }
    if (!esnumero(mes)) {
        dialogs.information(parent, QStringLiteral("Mes mal introducido, debe ser de la forma 00 Ejem. 03 para maezo"));
        return false;
    }
    if (!esnumero(anio)) {
        dialogs.information(parent, QStringLiteral("Año mal introducido, debe ser de la forma 0000 Ejem. 2017"));
        return false;
    }
    // This runs before the month-range check below, so an out-of-range month usually gets this
    // refusal instead of the PERIODO error.
    if (!periodohabilitado(mesperiodo(periodo), hoy.month())) {
        dialogs.information(parent, textoperiodorechazado);
        return false;
    }
    if (datos.documento == Documento::Boleta) {
        // The cheque texts are copied before the employee count is tested, so the caller has them
        // even when the slip is then refused.
        if (cheque) {
            cheque->bancocheque = recortar(datos.bancocheque);
            cheque->numerocheque = recortar(datos.numerocheque);
        }
        // Only the slip is refused here; generarDeclaracion tests the statement's empty list
        // itself, after these checks.
        if (datos.registros == 0) {
            dialogs.information(parent, QStringLiteral("No puede imprimir la boleta sin empleados ingresados"));
            return false;
        }
    }
    const double leido = textoanumero(mes);
    if (leido > 12 || leido < 1) {
        dialogs.error(parent, QStringLiteral("Mal ingresado el PERIODO mm-aaaa"));
        return false;
    }
    if (!esfecha(datos.vencimiento)) {
        dialogs.error(parent, QStringLiteral("Mal ingresada la fecha de Vencimiento dd-mm-aaaa"));
        return false;
    }
    return true;
}

bool validardatosboleta(const DatosBoleta &datos, Dialogs &dialogs, ChequeBoleta *cheque, QWidget *parent)
{
    // QDate::currentDate is the local date, and it decides which periods pass.
    return validardatosboleta(datos, dialogs, QDate::currentDate(), cheque, parent);
}

QString formatearcuit(const QString &cuit)
{
    const QString t = recortar(cuit);
    if (t.size() < 3)
        return t;
    // The middle part takes everything between the second and the last character, so "123" becomes
    // "12--3".
    return t.left(2) + QLatin1Char('-') + t.mid(2, t.size() - 3) + QLatin1Char('-') + t.right(1);
}

QString sellodeclaracion(const QString &cuit, const QString &fecha, const QString &hora)
{
    // Only the hour and the minutes of the time are taken, never the seconds.
    return recortar(cuit) + recortar(subcadena(fecha, 1, 2)) + recortar(subcadena(fecha, 4, 2))
        + recortar(subcadena(fecha, 7)) + recortar(subcadena(hora, 1, 2)) + recortar(subcadena(hora, 4, 2));
}

QString sellodeclaracion(const QString &cuit, const QDateTime &momento)
{
    // The fixed formats keep the date pieces at characters 1, 4 and 7 and the time pieces at 1 and
    // 4, where the cuts above expect them.
    return sellodeclaracion(cuit, momento.date().toString(QStringLiteral("dd/MM/yyyy")),
                            momento.time().toString(QStringLiteral("HH:mm:ss")));
}

QString motivoCodigosDesactualizados(const DatosDocumento &datos, const QString &cuentaboleta)
{
    // Each pair is compared exactly: the period keeps its blanks on both sides, so a blank typed
    // after the run counts as another period. The CUIT is compared trimmed.
    const struct
    {
        const char *nombre;
        QString codigos;
        QString documento;
    } datosDeLosCodigos[] = {
        {"el periodo", datos.periodoCodigos, datos.periodo},
        {"el CUIT", datos.cuitCodigos, recortar(datos.cuit)},
        {"la cuenta de la boleta", datos.cuentaCodigos, cuentaboleta},
    };
    QStringList distintos;
    // Every differing value adds its own line, so the box names all the mismatches, not only the
    // first.
    for (const auto &dato : datosDeLosCodigos)
        if (dato.codigos != dato.documento)
            distintos << QStringLiteral("%1: los códigos se calcularon con \"%2\" y el documento lleva \"%3\".")
                             .arg(QLatin1String(dato.nombre), dato.codigos, dato.documento);
    if (distintos.isEmpty())
        return QString();
    return QStringLiteral("Los códigos de barras no corresponden a los datos del documento:") + u'\r'
           + distintos.join(u'\r') + u'\r'
           + QStringLiteral("Presione \"Recalcular\" y vuelva a emitir el documento.");
}

std::optional<CodigoImpreso> codigoNoImprimible(const DatosDocumento &datos, Documento documento)
{
    // codigocantidades is checked as it stands, not trimmed, so a blank around it makes it fail.
    const CodigoImpreso codigos[] = {
        {"codigoboleta", recortar(datos.codigoboleta), 40},
        {"codigodeclaracion", recortar(datos.codigodeclaracion), 52},
        {"codigocantidades", datos.codigocantidades, 12},
    };
    // The slip checks only the first entry, so its order matters; for both documents the first
    // failing code in this order is the one reported.
    const int impresos = documento == Documento::Boleta ? 1 : 3;
    for (int i = 0; i < impresos; ++i)
        if (!sonDigitos(codigos[i].codigo, codigos[i].digitos))
            return codigos[i];
    return std::nullopt;
}

DatosBoleta datosBoleta(const DatosDocumento &datos, Documento documento)
{
    // The texts are copied untrimmed; validardatosboleta does the trimming it needs.
    DatosBoleta boleta;
    boleta.documento = documento;
    boleta.periodo = datos.periodo;
    boleta.vencimiento = datos.vencimiento;
    boleta.bancocheque = datos.chequeBanco;
    boleta.numerocheque = datos.chequeNumero;
    boleta.registros = datos.registros;
    return boleta;
}
