// The import window: shows the lines of "importar.txt" and adds or updates one
// employee per line by CUIL.
#include "import/Importar.h"
#include "ui_Importar.h"

#include "core/DataSource.h"
#include "core/EmployeeRecord.h"
#include "import/ImportLines.h"
#include "platform/Dialogs.h"
#include "platform/Resources.h"
#include "platform/WindowSupport.h"

#include <QDir>

namespace {

// Adds the employee of one line, or updates the first employee of the whole
// table (any company, in the table's own order) that has its CUIL, and
// writes the row. An employee found under another company stays there. The
// search and the write are one transaction, so that no other copy of the
// program adds the same CUIL in between.
void grabarEmpleado(DataSource &tabla, const EmpleadoImportado &e, const QString &cuit, const QString &empresa)
{
    RegisterTransaction transaccion(tabla);
    tabla.setRecordSource(employeesTable, QStringLiteral("%1 = ?").arg(EmployeeColumn::cuil), {e.cuil},
                          QStringLiteral("rowid"));
    tabla.refresh();
    const bool existe = tabla.recordCount() > 0;
    if (existe) {
        tabla.moveFirst();
        tabla.edit();
    } else {
        tabla.addNew();
        tabla.setField(EmployeeColumn::cuil, e.cuil);
        tabla.setField(EmployeeColumn::empresa, empresa);
        tabla.setField(EmployeeColumn::cuit, cuit);
        tabla.setField(EmployeeColumn::apellidoynombre, e.apellidoynombre);
    }
    tabla.setField(EmployeeColumn::categoria, e.categoria);
    tabla.setField(EmployeeColumn::sueldo, e.sueldo);
    tabla.setField(EmployeeColumn::aporte2, e.aporte2);
    tabla.setField(EmployeeColumn::aporte25, e.aporte25);
    tabla.setField(EmployeeColumn::acuerdos, e.acuerdos);
    tabla.setField(EmployeeColumn::fechaalta, e.fechaalta);
    tabla.setField(EmployeeColumn::total, e.total);
    tabla.setField(EmployeeColumn::fechabaja, e.fechabaja);
    tabla.setField(EmployeeColumn::afiliado, e.afiliado);
    tabla.update();
    transaccion.commit();
}

// What stays written when the import stops after `grabadas` lines.
QString loQueQuedo(int grabadas)
{
    if (grabadas == 0)
        return QStringLiteral("No quedó grabada ninguna línea del archivo.");
    if (grabadas == 1)
        return QStringLiteral("La línea anterior quedó grabada (1 empleado agregado o actualizado).");
    return QStringLiteral("Las líneas anteriores quedaron grabadas (%1 empleados agregados o actualizados).")
        .arg(grabadas);
}

} // namespace

Importar::Importar(const QString &archivoBase, const QString &cuit, const QString &empresa,
                   std::function<void()> refrescarLista, QWidget *parent, const QString &carpetaArchivo)
    : QDialog(parent), ui(new Ui::Importar), m_cuit(cuit), m_empresa(empresa),
      m_refrescarLista(std::move(refrescarLista))
{
    loadProgramResources();
    ui->setupUi(this);
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint
                   | Qt::MSWindowsFixedSizeDialogHint);
    setModal(true);
    setFixedSize(771, 430);  // 11565 x 6450 twips

    // Load: the data source on the register database, then the file into
    // the line table and the view.
    Data1 = new DataSource(this);
    Data1->setObjectName(QStringLiteral("Data1"));
    Data1->bind(archivoBase);
    Data1->setRecordSource(employeesTable);
    ui->Data1->setDataSource(Data1);
    ui->Text1->clear();

    QString carpeta = carpetaArchivo;
    if (!carpeta.isEmpty() && !carpeta.endsWith(QLatin1Char('/')) && !carpeta.endsWith(QDir::separator()))
        carpeta += QDir::separator();
    m_archivo = carpeta + QStringLiteral("importar.txt");
    const ArchivoImportacion archivo = leerArchivoImportacion(m_archivo);
    m_mensajeArchivo = mensajeDeArchivo(archivo, m_archivo);
    m_lineas = archivo.lineas;
    ui->Text1->setPlainText(textoDeVista(m_lineas));

    connect(ui->Image1, &PictureButton::clicked, this, &Importar::importar);
    // A file that cannot be read stops the loading: one box, and the window
    // does not open.
    if (!archivoLeido())
        dialogs().error(this, m_mensajeArchivo);
}

int Importar::exec()
{
    if (!archivoLeido())
        return QDialog::Rejected;
    return QDialog::exec();
}

Importar::~Importar()
{
    delete ui;
}

void Importar::importar()
{
    if (!archivoLeido()) {
        dialogs().error(this, m_mensajeArchivo);
        return;
    }
    // Every line is checked before the first one is written: a file with a
    // line that cannot be cut into its fields is not imported at all.
    const PlanImportacion plan = planificarImportacion(m_lineas);
    if (plan.rechazado()) {
        dialogs().error(this, mensajeDeRechazo(plan, m_archivo));
        return;
    }

    int grabadas = 0;
    for (const PlanImportacion::Linea &linea : plan.lineas) {
        try {
            grabarEmpleado(*Data1, linea.empleado, m_cuit, m_empresa);
        } catch (const DatabaseError &e) {
            if (Data1->editing())
                Data1->cancelUpdate();
            dialogs().error(this, QStringLiteral("La importación se detuvo en la línea %1 del archivo %2, que "
                                                 "no se grabó.\n%3\n%4 La línea %1 y las siguientes no se "
                                                 "importaron.")
                                      .arg(QString::number(linea.numero), quotedPath(m_archivo), e.message(),
                                           loQueQuedo(grabadas)));
            return;
        }
        ++grabadas;
        try {
            if (m_refrescarLista)
                m_refrescarLista();
        } catch (const DatabaseError &e) {
            dialogs().error(this, QStringLiteral("La línea %1 del archivo %2 se grabó, pero no se pudo volver a "
                                                 "leer la lista de empleados.\n%3\nLa importación se detuvo: "
                                                 "quedaron grabadas %4 líneas, hasta la línea %1 inclusive; "
                                                 "las siguientes no se importaron.")
                                      .arg(QString::number(linea.numero), quotedPath(m_archivo), e.message(),
                                           QString::number(grabadas)));
            return;
        }
    }
}

void Importar::showEvent(QShowEvent *event)
{
    if (!m_centrada) {
        m_centrada = true;
        centreOnScreen(this);
    }
    QDialog::showEvent(event);
}
