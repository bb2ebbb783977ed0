// What the two documents share once filled: the logo they print and the
// preview window that shows them.
#include "documents/DocumentWindows.h"

#include "core/DocumentSettings.h"
#include "platform/Report.h"
#include "platform/ReportPreview.h"

namespace {

const QString logoPropio = QStringLiteral(":/pictures/logo.svg");

} // namespace

QString logoDocumentos(const DocumentSettings &settings, QString *error)
{
    const QString archivo = settings.logoFile();
    if (archivo.isEmpty())
        return logoPropio;
    // Report::pictureProblem gives the empty text for a usable picture; any other text is the
    // reason the file cannot be used.
    if (const QString problema = Report::pictureProblem(archivo); !problema.isEmpty()) {
        if (error)
            *error = QStringLiteral("El logo configurado en %1 (clave logo) no se puede usar: %2.")
                         .arg(settings.file(), problema);
        // The empty text alone tells the caller to refuse the document, even when no error text
        // was asked for.
        return QString();
    }
    return archivo;
}

ReportPreview *DocumentoEnPantalla::mostrar(std::unique_ptr<Report> report, const QString &titulo,
                                           QObject *abiertoDesde, const QRect &lugar)
{
    // Closing first keeps at most one preview per document on the screen.
    cerrar();
    Report *r = report.release();
    m_reporte = r;
    ReportPreview *ventana = ReportPreview::show(r, titulo, abiertoDesde, lugar);
    m_ventana = ventana;
    // Deleting the window schedules its report's deletion, so the report lives as long as its
    // window.
    QObject::connect(ventana, &QObject::destroyed, r, &QObject::deleteLater);
    return ventana;
}

void DocumentoEnPantalla::cerrar()
{
    delete m_ventana.data();
    delete m_reporte.data();
}

Report *DocumentoEnPantalla::reporte() const
{
    // Each getter needs both pointers alive, so a report whose window has gone reads as none.
    return m_ventana ? m_reporte.data() : nullptr;
}

ReportPreview *DocumentoEnPantalla::ventana() const
{
    return m_reporte ? m_ventana.data() : nullptr;
}
