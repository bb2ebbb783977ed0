#pragma once
// The sworn statement "DECLARACION JURADA DE PERSONAL Y RETENCIONES
// EFECTUADAS": the report ActiveReport2 (layout ":/reports/ActiveReport2.json")
// filled from what the employees window shows at the click, with one row per
// employee of the current company, read from the register once at the
// click together with the company's address, and shown in the preview
// window "Comprobantes para el OLM". What is printed or saved from that
// window is what it shows, whatever is written to the register meanwhile.
//
// The report keeps nothing from one issue to the next: each issue loads the
// layout again, so the first page always carries the page header and the
// pages are numbered from 1.
#include "documents/DocumentData.h"

#include <QDateTime>
#include <QString>

#include <functional>
#include <memory>

class Dialogs;
class RegisterRows;
class Report;
class ReportPreview;
class QWidget;

// The layout of the sworn statement and the title of its preview window.
extern const QString layoutDeclaracion;
extern const QString tituloDeclaracion;
// The refusal of an empty employee list.
extern const QString textoSinEmpleados;
// The refusal of a statement whose employees in the register are no longer
// those the totals were made from.
extern const QString textoEmpleadosCambiaron;

// Why the payment codes cannot be printed: DatosDocumento::errorCodigos, or
// a code that is not all digits of its length (40, 52 and 12). Empty when
// the three codes may be printed.
QString motivoCodigosInvalidos(const DatosDocumento &datos);

// The report filled from datos, stamped at momento, without checks and
// without showing it: captions and bar codes set, the rows given (the
// Empleados of datos.cuit in the lists' order, read once: see
// DocumentState.h) and the page-header-format handler that leaves the
// header to the first page. Every output of it (preview, printer,
// writePdf, pageImage) prints those same rows. nullptr, and the reason in
// *error, when the layout cannot be loaded.
std::unique_ptr<Report> llenarDeclaracion(const DatosDocumento &datos, std::shared_ptr<const RegisterRows> empleados,
                                          const QDateTime &momento, QString *error = nullptr);
// The same with the rows read now from datos.archivoDatos (a database
// failure is the reason in *error).
std::unique_ptr<Report> llenarDeclaracion(const DatosDocumento &datos, const QDateTime &momento,
                                          QString *error = nullptr);

// Issues the sworn statement (the click of Image5 on Em), in this order:
//   1. the document checks (validardatosboleta, the period against
//      momento's month); a failing check shows its box and ends;
//   2. an empty employee list (datos.registros == 0): the information box
//      "No puede imprimir la boleta sin empleados ingresados", and ends;
//   3. payment codes made from another period, CUIT or payee account than
//      the statement prints (motivoCodigosDesactualizados): an information
//      box telling to press "Recalcular", and ends;
//   4. payment codes that are not valid: an error box naming the reason,
//      and ends (no shifted bar code is ever printed);
//   5. the register read once (DocumentState.h): a company no longer in it
//      is refused with an information box; employees that are no longer
//      those the totals were made from (datos.cajaDeLasFilas) are refused
//      with the information box textoEmpleadosCambiaron;
//   6. irAlPrimero(): the caller moves its employee list to its first record;
//   7. the report is filled with the stamp sellodeclaracion at momento, the
//      company as the register holds it and the rows read, and shown in the preview window ReportPreview
//      (modeless, beside parent; the first page shows at once, from where
//      the user prints or saves a PDF file); the statement of the previous
//      issue, and its window, go.
// True when the preview was shown: the caller then enables Image3. A layout,
// database, logo or bar-code failure shows an error box naming it and gives
// false.
bool generarDeclaracion(const DatosDocumento &datos, Dialogs &dialogs, QWidget *parent,
                        const std::function<void()> &irAlPrimero,
                        const QDateTime &momento = QDateTime::currentDateTime());

// The report of the last issue that reached the preview, while its preview
// window is open (nullptr otherwise). Closing the window deletes it; the
// next issue deletes it and closes its window.
Report *declaracionActual();
// Its preview window (nullptr when there is none).
ReportPreview *vistaDeclaracion();
