#pragma once
// The sworn statement "DECLARACION JURADA DE PERSONAL Y RETENCIONES
// EFECTUADAS": the report ActiveReport2 (layout ":/reports/ActiveReport2.json")
// filled from what the employees window shows at the click, with one row per
// employee of the current company read by the report's own query, and shown
// in the preview window "Comprobantes para el OLM".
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
class Report;
class ReportPreview;
class QWidget;

// The layout of the sworn statement and the title of its preview window.
extern const QString layoutDeclaracion;
extern const QString tituloDeclaracion;
// The refusal of an empty employee list.
extern const QString textoSinEmpleados;

// Why the payment codes cannot be printed: DatosDocumento::errorCodigos, or
// a code that is not all digits of its length (40, 52 and 12). Empty when
// the three codes may be printed.
QString motivoCodigosInvalidos(const DatosDocumento &datos);

// The report filled from datos, stamped at momento, without checks and
// without showing it: captions and bar codes set, the activate handler that
// binds the rows (the Empleados of datos.cuit in datos.archivoDatos, by
// apellidoynombre) and the page-header-format handler that leaves the header
// to the first page. The report owns the data source of its rows. Every
// output of it (preview, printer, writePdf, pageImage) is one run that reads
// the rows again. nullptr, and the reason in *error, when the layout cannot
// be loaded.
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
//   5. the stamp sellodeclaracion at momento;
//   6. irAlPrimero(): the caller moves its employee list to its first record;
//   7. the report is filled and shown in the preview window ReportPreview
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
