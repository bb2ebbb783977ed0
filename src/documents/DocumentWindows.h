#pragma once
// What the two documents share once they are filled: the logo they print
// and the preview window they are shown in.
//
// Each document has at most one preview on the screen: issuing it again
// closes the window of the previous issue, and the report lives exactly as
// long as its window. The window stands on its own beside the employees
// window that issued it, not above it.
#include <QPointer>
#include <QRect>
#include <QString>

#include <memory>

class DocumentSettings;
class QObject;
class Report;
class ReportPreview;

// The logo both documents print: the file the settings name, or our own
// logo when they name none. A named file that cannot be read as a picture
// gives an empty text and, in *error, a message naming the file; the
// document is then not issued.
QString logoDocumentos(const DocumentSettings &settings, QString *error);

class DocumentoEnPantalla
{
public:
    // Shows the report in a new preview window (see ReportPreview::show);
    // the window of the previous issue, and its report, go first. The report
    // belongs to the window from then on.
    ReportPreview *mostrar(std::unique_ptr<Report> report, const QString &titulo, QObject *abiertoDesde,
                           const QRect &lugar = QRect());
    // Closes the window, which deletes its report.
    void cerrar();

    // The report and the window on the screen (nullptr when none is).
    Report *reporte() const;
    ReportPreview *ventana() const;

private:
    QPointer<Report> m_reporte;
    QPointer<ReportPreview> m_ventana;
};
