#pragma once
// The checks both documents run before they are filled, and the small texts
// they print: the CUIT display of the deposit slip and the date-and-time
// stamp of the sworn statement. Plain functions; the message boxes go
// through the Dialogs given, the current date is a parameter.
#include <QDate>
#include <QDateTime>
#include <QString>

#include <optional>

class Dialogs;
class QWidget;

// Which document asks.
enum class Documento { Boleta, Declaracion };  // the deposit slip, the sworn statement

// What the checks read from the employees window Em at the click.
struct DatosBoleta
{
    Documento documento = Documento::Declaracion;
    QString periodo;         // Text8, untrimmed
    QString vencimiento;     // Text11, untrimmed
    QString bancocheque;     // Text14, untrimmed (deposit slip)
    QString numerocheque;    // Text15, untrimmed (deposit slip)
    int registros = 0;       // record count of Em's employee list (deposit slip)
};

// What the checks read, taken from what a document prints.
struct DatosDocumento;
DatosBoleta datosBoleta(const DatosDocumento &datos, Documento documento);

// The cheque strings the deposit slip takes at its sixth check, trimmed.
struct ChequeBoleta
{
    QString bancocheque;
    QString numerocheque;
};

// The refusal of a period the documents may not be made for: two lines
// joined by a carriage return alone.
extern const QString textoperiodorechazado;
// The refusal of a period that begins with blanks (%1: the period as typed),
// before every other check: such a period would be printed, but its month
// and year would not stand in their places in the payment codes.
extern const QString textoPeriodoConEspacios;

// Runs the checks in order and shows the message of the first one that
// fails (information box, or error box for the last two); true when all
// pass. The period's month is compared with the month of hoy. For the
// deposit slip, *cheque (when given) receives the trimmed cheque texts once
// the sequence reaches that step, whatever follows.
bool validardatosboleta(const DatosBoleta &datos, Dialogs &dialogs, const QDate &hoy,
                        ChequeBoleta *cheque = nullptr, QWidget *parent = nullptr);
// The same on the system's date now.
bool validardatosboleta(const DatosBoleta &datos, Dialogs &dialogs, ChequeBoleta *cheque = nullptr,
                        QWidget *parent = nullptr);

// Whether the documents' settings (quelmarin.ini) can be used: when they
// cannot, one error box names the file and the key, and the document is not
// issued.
bool ajustesValidos(Dialogs &dialogs, QWidget *parent = nullptr);

// Why a document may not carry the payment codes of the last run of the
// totals: the period box, the CUIT or the payee account (cuentaboleta, as
// configured now) differ from what those codes were made from, so the bar
// codes would carry another period, company or account than the document
// prints. The text tells the user to press "Recalcular"; empty when the
// codes belong to the document.
QString motivoCodigosDesactualizados(const DatosDocumento &datos, const QString &cuentaboleta);

// A payment code as a document prints it, and the digits it must have.
struct CodigoImpreso
{
    const char *nombre;  // codigoboleta, codigodeclaracion or codigocantidades
    QString codigo;
    qsizetype digitos;
};

// The first of the payment codes a document prints that is not all digits
// of its length: the deposit slip prints codigoboleta (40 digits, trimmed),
// the sworn statement the three (codigoboleta and codigodeclaracion, 52
// digits, trimmed; codigocantidades, 12 digits, as it stands). None when
// every one may be printed. A code of another length would have its fields
// shifted and pay or declare the wrong thing.
std::optional<CodigoImpreso> codigoNoImprimible(const DatosDocumento &datos, Documento documento);

// The month of a period text (its first two characters, the period trimmed
// of blanks) read under the regional number rules and rounded to a whole
// number, halves to even; 0 when they do not read as a number.
qint16 mesperiodo(const QString &periodo);

// Whether a period of month mesperiodo may be used in month mesactual
// (1-12): a December always, and the month just ended except in January.
bool periodohabilitado(int mesperiodo, int mesactual);

// The CUIT as the deposit slip shows it: trimmed, a dash after the second
// character and another before the last ("30712345678" -> "30-71234567-8").
// A trimmed CUIT of fewer than three characters is shown as it is.
QString formatearcuit(const QString &cuit);

// The stamp of the sworn statement: the trimmed CUIT followed by five pieces
// cut from the date text (characters 1-2, 4-5, 7 to the end) and the time
// text (characters 1-2, 4-5), each trimmed of blanks; a piece that starts
// beyond the end of its text is empty.
QString sellodeclaracion(const QString &cuit, const QString &fecha, const QString &hora);
// The same at a given moment, the date written "dd/MM/yyyy" and the time
// "HH:mm:ss": the CUIT and then DDMMYYYYHHMM.
QString sellodeclaracion(const QString &cuit, const QDateTime &momento);
