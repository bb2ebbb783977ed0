#pragma once
// The deposit slip "Boleta de deposito" (report ActiveReport1): one A4 page
// with two framed copies of the same slip, the company's above and the
// collecting entity's below, each with the company, the period and due date,
// the totals, the total in words, the cheque and the bar code of
// codigoboleta. The page itself is the layout file
// ":/reports/ActiveReport1.json"; the code here checks the data, writes the
// values into the controls by name and shows the report.
//
// At the Click of Image3 the employees window copies what the slip prints
// into a DatosDocumento, runs generarboleta and, when it returns true,
// disables Image3:
//
//   if (generarboleta(datos, &em))
//       em.setBoletaHabilitada(false);
#include "documents/DocumentChecks.h"

#include <QDate>
#include <QRect>
#include <QString>

#include <memory>

struct DatosDocumento;
class Dialogs;
class DocumentSettings;
class Report;
class ReportPreview;
class QWidget;

// The slip's layout file and the title of its preview window.
extern const QString boletaLayout;
extern const QString boletaTitulo;

// Where the preview window opens, in pixels: left 225, top 555, 13005 wide
// and 8430 high in twips.
QRect boletaVentana();

// Writes into a report of the slip's layout everything that changes from one
// slip to the next, in both copies: the company's name and CUIT (as
// formatearcuit shows it), the period and due date as typed, the active
// company's number, address and city, the totals and the words as the
// employees window shows them, the cheque texts given, and codigoboleta,
// trimmed, as the data of both bar codes; then the account number and the
// logo of the settings. generarboleta gives it the company's number,
// address and city as the register holds the company of the slip's CUIT at
// the click (DocumentState.h); a company no longer there is refused. Every value is written as it is (no check). False
// when the report lacks one of the controls.
bool llenarboleta(Report &report, const DatosDocumento &datos, const ChequeBoleta &cheque,
                  const DocumentSettings &settings);

// The slip's layout loaded and filled as above, with the logo of the
// settings (logoDocumentos): the page the preview shows, for a PDF file, a
// printer or a page image. nullptr and the reason in *error when the layout
// cannot be loaded or the configured logo cannot be read.
std::unique_ptr<Report> boletaLlena(const DatosDocumento &datos, const ChequeBoleta &cheque,
                                    const DocumentSettings &settings, QString *error = nullptr);

// The slip of the last issue and its preview window, while that window is
// open (nullptr otherwise). Closing the window deletes the report; the next
// issue closes the window and deletes the report first.
Report *boletaActual();
ReportPreview *vistaBoleta();

// The Click of Image3 on the employees window, in this order: the checks of
// the deposit slip (validardatosboleta, whose cheque step sets bancocheque
// and numerocheque, trimmed, and refuses an empty employee list); payment
// codes that are not valid are refused with an error box naming the reason;
// codes made from another period, CUIT or payee account than the slip
// prints are refused with an information box telling to press
// "Recalcular"; then the CUIT display, every value written into a new
// report of the slip's layout, the bar-code data, and the preview window
// "Boleta de deposito" at its place (the slip of the previous issue and its
// window go). A report that cannot be drawn (its layout, a logo file that
// cannot be read) is refused with an error box naming the reason. True when the preview was
// shown. A refused check or code ends before anything is written into the
// report; no refusal shows anything.
// The period rule compares with the month of hoy.
bool generarboleta(const DatosDocumento &datos, Dialogs &dialogs, QWidget *parent, const QDate &hoy);
// The same with the program's message boxes and the system date now.
bool generarboleta(const DatosDocumento &datos, QWidget *parent = nullptr);
