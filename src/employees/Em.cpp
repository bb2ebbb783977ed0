// The employees window: the list of one company's employees, the boxes of one
// employee, the totals, and the documents' inputs.
#include "employees/Em.h"
#include "ui_Em.h"

#include "core/Conversions.h"
#include "core/DataSource.h"
#include "core/DocumentSettings.h"
#include "core/EmployeeRecord.h"
#include "core/RegisterDatabase.h"
#include "core/RegisterRows.h"
#include "core/SharedValues.h"
#include "documents/BoletaDeposito.h"
#include "documents/DeclaracionJurada.h"
#include "employees/ContributionRule.h"
#include "employees/PaymentCodes.h"
#include "employees/Totals.h"
#include "import/Importar.h"
#include "platform/Dialogs.h"
#include "platform/GridModel.h"
#include "platform/NumLetra.h"
#include "platform/Resources.h"
#include "platform/WindowSupport.h"

#include <QCloseEvent>
#include <QApplication>
#include <QHeaderView>
#include <QSignalBlocker>
#include <QWindow>

namespace {

// The totals of the list in one SQL aggregate (see RegisterDatabase.h).
const QStringList agregadosDeLaLista = {
    QStringLiteral("totalesempleados(sueldo, aporte2, aporte25, acuerdos, fechabaja, afiliado)"),
};

std::function<QDate()> &fuenteDeFecha()
{
    static std::function<QDate()> fuente;
    return fuente;
}

QDate hoy()
{
    return fuenteDeFecha() ? fuenteDeFecha()() : QDate::currentDate();
}

QString dosDigitos(int numero)
{
    return QStringLiteral("%1").arg(numero, 2, 10, QLatin1Char('0'));
}

// A box's text as a value to compare or store: an empty box is the empty
// text, never a value without value.
QString textoDe(const QString &texto)
{
    return texto.isNull() ? QStringLiteral("") : texto;
}

// Reads the list again when it lacks an employee with the CUIL that the
// company's employees in the file hold.
void listaConElCuil(DataSource &lista, const QString &cuit, const QString &cuil)
{
    if (lista.recordCount() > 0 && lista.findFirst(EmployeeColumn::cuil, cuil))
        return;
    DataSource archivo;
    archivo.bind(lista.databaseFile());
    archivo.setRecordSource(employeesTable,
                            QStringLiteral("%1 = ? AND %2 = ?").arg(EmployeeColumn::cuit, EmployeeColumn::cuil),
                            {cuit, cuil});
    archivo.refresh();
    if (archivo.recordCount() > 0)
        lista.refresh();
}

// An amount box that can be stored as it shows: a number under the regional
// rules that textoanumero also reads whole, and as the same number. "200,50"
// under a comma locale is a number, but would be stored as 200; "850.000"
// there is 850000, but would be stored as 850.
bool esImporte(const QString &texto)
{
    return esnumero(texto) && textoanumeroLeeTodo(texto) && textoanumeroComoRegional(texto);
}

// How a box shows its column's value and gives the value to store.
enum class Conversion {
    Texto,    // the text as it is (an empty box stores the empty text)
    Importe,  // numeroatexto to the box, textoanumero from it
    Marca,    // the member mark Check1: checked when the value is 1; stores 1 or 0
};

// An employee's boxes and their columns, in the order cargarempleado fills
// them. The order shows: SUELDO and O. CONCEPTOS run the contribution rule
// as they change, and the stored contributions then replace what the rule
// wrote.
struct CajaDeEmpleado
{
    QLineEdit *Ui::Em::*caja;  // none for the member mark
    QVariant EmployeeRecord::*columna;
    Conversion conversion;
};

const CajaDeEmpleado cajasDeEmpleado[] = {
    {&Ui::Em::Text1, &EmployeeRecord::cuil, Conversion::Texto},
    {&Ui::Em::Text2, &EmployeeRecord::apellidoynombre, Conversion::Texto},
    {&Ui::Em::Text3, &EmployeeRecord::categoria, Conversion::Texto},
    {&Ui::Em::Text4, &EmployeeRecord::sueldo, Conversion::Importe},
    {&Ui::Em::Text6, &EmployeeRecord::acuerdos, Conversion::Importe},
    {&Ui::Em::Text5, &EmployeeRecord::aporte2, Conversion::Importe},
    {&Ui::Em::Text7, &EmployeeRecord::aporte25, Conversion::Importe},
    {&Ui::Em::Text12, &EmployeeRecord::fechaalta, Conversion::Texto},
    {&Ui::Em::Text13, &EmployeeRecord::fechabaja, Conversion::Texto},
    {nullptr, &EmployeeRecord::afiliado, Conversion::Marca},
};

} // namespace

Em::Em(const QString &cuit, const QString &empresa, std::function<void()> alCerrar, QWidget *parent)
    : QWidget(parent), ui(new Ui::Em), m_numLetra(new NumLetra), m_alCerrar(std::move(alCerrar))
{
    loadProgramResources();
    ui->setupUi(this);
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                   | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint
                   | Qt::MSWindowsFixedSizeDialogHint);
    setFixedSize(825, 583);  // 12375 x 8745 twips

    Data1 = new DataSource(this);
    // The totals come with every reading of the list after another program
    // wrote, in the same pass over the file.
    Data1->setReadAggregates(agregadosDeLaLista);
    Data1->setObjectName(QStringLiteral("Data1"));
    m_grid = new GridModel(Data1,
                           {{QStringLiteral("Cuil"), EmployeeColumn::cuil},
                            {QStringLiteral("Cuit"), EmployeeColumn::cuit},
                            {QStringLiteral("Empresa"), EmployeeColumn::empresa},
                            {QStringLiteral("Apellido y Nombre"), EmployeeColumn::apellidoynombre},
                            {QStringLiteral("categoria"), EmployeeColumn::categoria},
                            {QStringLiteral("Sueldo"), EmployeeColumn::sueldo},
                            {QStringLiteral("O. Conceptos"), EmployeeColumn::acuerdos},
                            {QStringLiteral("Aporte 2%"), EmployeeColumn::aporte2},
                            {QStringLiteral("Aporte 2.5%"), EmployeeColumn::aporte25},
                            {QStringLiteral("AFILIADO"), EmployeeColumn::afiliado}},
                           this);
    for (int columna = 5; columna <= 8; ++columna)
        m_grid->setStandardFormat(columna);
    m_grid->attach(ui->DBGrid1);
    ui->DBGrid1->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    const int anchos[] = {72, 80, 80, 122, 60, 72, 80, 66, 72, 62};
    for (int columna = 0; columna < 10; ++columna)
        ui->DBGrid1->setColumnWidth(columna, anchos[columna]);
    ui->Data1->setDataSource(Data1);

    connect(ui->Text4, &QLineEdit::textChanged, this, &Em::cambioSueldo);
    connect(ui->Text6, &QLineEdit::textChanged, this, &Em::calcularaportes);
    connect(ui->Check1, &QCheckBox::toggled, this, &Em::calcularaportes);
    connect(ui->Command2, &QPushButton::clicked, this, [this] { ui->Text4->setText(QStringLiteral("0")); });
    connect(ui->Command1, &QPushButton::clicked, this, &Em::cargarempleado);
    connect(ui->DBGrid1, &QTableView::clicked, this, &Em::cargarempleado);
    connect(ui->DBGrid1->verticalHeader(), &QHeaderView::sectionClicked, this, &Em::cargarempleado);
    connect(ui->Image1, &PictureButton::clicked, this, &Em::grabar);
    connect(ui->Image2, &PictureButton::clicked, this, &Em::borrarEmpleado);
    connect(ui->Image4, &PictureButton::clicked, this, &Em::generarmontos);
    connect(ui->Image6, &PictureButton::clicked, this, &Em::borrarTodos);
    connect(ui->Image8, &PictureButton::clicked, this, &Em::otrosConceptosEnCero);
    connect(ui->Image5, &PictureButton::clicked, this, [this] {
        if (m_generarDeclaracion)
            m_generarDeclaracion(*this);
    });
    connect(ui->Image3, &PictureButton::clicked, this, [this] {
        if (m_generarBoleta)
            m_generarBoleta(*this);
    });
    connect(ui->Image7, &PictureButton::clicked, this, &Em::importar);
    // Image5 issues the sworn statement; once it is shown the deposit slip
    // may follow.
    m_generarDeclaracion = [](Em &em) {
        const QDateTime ahora = fuenteDeFecha() ? QDateTime(hoy(), QTime::currentTime()) : QDateTime::currentDateTime();
        if (generarDeclaracion(em.datosDocumento(), dialogs(), &em, [&em] { em.Data1->moveFirst(); }, ahora))
            em.setBoletaHabilitada(true);
    };
    // Image3 issues the deposit slip; once it is shown the button waits for
    // the next sworn statement.
    m_generarBoleta = [](Em &em) {
        if (generarboleta(em.datosDocumento(), dialogs(), &em, hoy()))
            em.setBoletaHabilitada(false);
    };
    // Image7 opens the import window modally over this one; the list is read
    // again after every imported line.
    m_abrirImportacion = [](Em &em) {
        Importar ventana(em.archivoDatos(), em.cuit(), em.empresa(), [&em] { em.Data1->refresh(); }, &em);
        ventana.exec();
    };
    // Enter moves on from the employee boxes, the period and due date and the
    // member mark; the cheque boxes keep it.
    (new EnterMovesOn(this))->install({ui->Text1, ui->Text2, ui->Text3, ui->Text4, ui->Text5, ui->Text6,
                                       ui->Text7, ui->Text8, ui->Text11, ui->Text12, ui->Text13, ui->Check1});

    // Load. The current company's CUIT is kept without surrounding blanks,
    // so that the list, the employees saved here and the deletion of all
    // employees all concern the company's stored CUIT.
    ui->Label7->setText(recortar(cuit));
    ui->Label8->setText(empresa);
    ui->Image3->setEnabled(false);
    // The period proposed is the month before today's, the due date the 15th
    // of today's month.
    const QDate fecha = hoy();
    ui->Text8->setText(fecha.month() == 1
                           ? QStringLiteral("12-") + QString::number(fecha.year() - 1)
                           : dosDigitos(fecha.month() - 1) + QLatin1Char('-') + QString::number(fecha.year()));
    ui->Text11->setText(QStringLiteral("15-") + dosDigitos(fecha.month()) + QLatin1Char('-')
                        + QStringLiteral("%1").arg(fecha.year(), 4, 10, QLatin1Char('0')));
    // Each "0" into SUELDO and O. CONCEPTOS runs the contribution rule.
    for (QLineEdit *caja : {ui->Text4, ui->Text5, ui->Text6, ui->Text7})
        caja->setText(QStringLiteral("0"));
    Data1->bind(registerDatabasePath(carpetadatos));
    Data1->setRecordSource(employeesTable);

    // The window becomes active: see ventanaActivada.
    connect(qGuiApp, &QGuiApplication::focusWindowChanged, this, &Em::ventanaActivada);
}

Em::~Em()
{
    delete m_numLetra;
    delete ui;
}

void Em::setDateSource(std::function<QDate()> today)
{
    fuenteDeFecha() = std::move(today);
}

void Em::mensaje1()
{
    dialogs().error(this, QStringLiteral("Ingrese datos"));
}

void Em::limpiar()
{
    ui->Text1->setText(QString());
    ui->Text2->setText(QString());
    ui->Text3->setText(QString());
    for (QLineEdit *caja : {ui->Text4, ui->Text5, ui->Text6, ui->Text7})
        caja->setText(QStringLiteral("0"));
    ui->Text12->setText(QString());
    ui->Text13->setText(QString());
}

// --- Activation and the list ------------------------------------------------

void Em::ventanaActivada(QWindow *ventana)
{
    if (!ventana)
        return;  // no window of the program has the focus for a moment
    QWindow *const propia = windowHandle();
    if (!propia || ventana != propia) {
        // Where the focus went is decided now, while that window exists: a
        // box or dialog of this window is gone (or its pointer dangles) by
        // the time the focus comes back from it.
        m_fueraEnVentanaAjena = !esVentanaPropia(ventana);
        return;
    }
    // Coming back from another program (the focus went nowhere in the
    // program meanwhile), from a message box of this window or from a
    // dialog or document opened from it is no activation.
    if (!m_fueraEnVentanaAjena)
        return;
    m_fueraEnVentanaAjena = false;
    activar();
}

bool Em::esVentanaPropia(QWindow *ventana) const
{
    QWindow *const propia = windowHandle();
    for (QWindow *w = ventana; w; w = w->transientParent())
        if (w == propia)
            return true;
    // The documents' preview windows stand beside this window, not over it;
    // they say which window opened them.
    for (QWidget *widget : QApplication::topLevelWidgets())
        if (widget->windowHandle() == ventana)
            return wasOpenedFrom(widget, this);
    return false;
}

void Em::activar()
{
    if (recargarLista())
        generarmontos();
}

bool Em::recargarLista()
{
    Data1->setRecordSource(employeesTable, QStringLiteral("%1 = ?").arg(EmployeeColumn::cuit),
                           {textoDe(ui->Label7->text())}, ordenEmpleados);
    try {
        Data1->refresh();
    } catch (const DatabaseError &e) {
        informarError(QStringLiteral("leer la lista de empleados"), e.message());
        return false;
    }
    return true;
}

void Em::generarmontos()
{
    TotalsSums sumas;
    try {
        if (!Data1->isOpen() || Data1->recordCount() < 1)
            return;
        // The grid is told where the list ended, not of every step.
        const QSignalBlocker sinSenales(Data1);
        sumas = sumasDeLaLista();
        // The list stands after its last record, as after a walk over it.
        Data1->moveLast();
        Data1->moveNext();
    } catch (const DatabaseError &e) {
        m_sumas.reset();
        m_grid->showCurrent();
        informarError(QStringLiteral("sumar la lista de empleados"), e.message());
        return;
    }
    m_grid->showCurrent();
    const std::optional<Totals> totales = totalsOf(sumas);
    if (!totales)
        return;
    m_caja = totales->textos;
    ui->Label10->setText(m_caja.empleados);
    ui->Label13->setText(m_caja.sueldos);
    ui->Label14->setText(m_caja.aportes2);
    ui->Label18->setText(m_caja.aportes25);
    ui->Label20->setText(m_caja.otrosConceptos);
    ui->Label23->setText(m_caja.afiliados);
    ui->Label24->setText(m_caja.noAfiliados);
    ui->Label42->setText(m_caja.bajas);
    ui->Label32->setText(m_caja.total);
    m_numLetra->setNumero(totales->amountForWords());
    ui->NumLetra1->setText(m_numLetra->letras());
    storePaymentCodes(buildPaymentCodes(*totales, ui->Label7->text(), ui->Text8->text(),
                                        DocumentSettings().cuentaboleta()));
}

TotalsSums Em::sumasDeLaLista()
{
    const QList<int> &columnas = m_columnasDeTotales.in(*Data1);
    const auto importes = [](const QVariant *v) {
        return EmployeeAmounts{v[0].toDouble(), v[1].toDouble(), v[2].toDouble(), v[3].toDouble(), v[4], v[5]};
    };
    const auto deLaFila = [&](const QVector<QVariant> &fila) {
        QVariant v[6];
        for (int i = 0; i < 6; ++i)
            v[i] = fila.at(columnas.at(i));
        return importes(v);
    };

    TotalsSums sumas;
    // Since the last totals only this list's own writes changed the file:
    // the records they changed leave the sums and come back as written.
    if (m_sumas) {
        if (const auto cambios = Data1->changesSince(m_marca)) {
            sumas = *m_sumas;
            for (const DataSource::Change &cambio : *cambios) {
                if (!cambio.before.isEmpty())
                    sumas.remove(deLaFila(cambio.before));
                if (!cambio.after.isEmpty())
                    sumas.add(deLaFila(cambio.after));
            }
            m_sumas = sumas;
            m_marca = Data1->mark();
            return sumas;
        }
    }
    // Otherwise one SQL aggregate over the list's records, the classes as
    // computeTotals tells them; when the file's records are no longer the
    // list's, a walk over the list.
    const std::optional<QVariantList> valores = Data1->aggregateRecords(agregadosDeLaLista);
    if (const std::optional<EmployeeTotalsState> leido =
            valores ? EmployeeTotalsState::fromState(valores->at(0).toByteArray()) : std::nullopt) {
        sumas.sueldos = leido->sums[0];
        sumas.aportes2 = leido->sums[1];
        sumas.aportes25 = leido->sums[2];
        sumas.acuerdos = leido->sums[3];
        sumas.bajas = int(leido->leavers);
        sumas.afiliados = int(leido->members);
        sumas.noAfiliados = int(leido->nonMembers);
        sumas.empleados = int(leido->records);
    } else {
        QVariant v[6];
        for (Data1->moveFirst(); !Data1->eof(); Data1->moveNext()) {
            for (int i = 0; i < 6; ++i)
                v[i] = Data1->field(columnas.at(i));
            sumas.add(importes(v));
        }
    }
    m_sumas = sumas;
    m_marca = Data1->mark();
    return sumas;
}

// --- Choosing an employee ---------------------------------------------------

void Em::cargarempleado()
{
    limpiar();
    // A column without value leaves its box as limpiar left it (the member
    // mark is cleared); a record that cannot be read loads nothing, silently.
    try {
        if (!Data1->hasCurrent())
            return;
        const EmployeeRecord empleado = m_campos.read(*Data1);
        for (const CajaDeEmpleado &c : cajasDeEmpleado) {
            const QVariant &valor = empleado.*c.columna;
            switch (c.conversion) {
            case Conversion::Texto:
                if (!valor.isNull())
                    (ui->*c.caja)->setText(valor.toString());
                break;
            case Conversion::Importe:
                if (!valor.isNull())
                    (ui->*c.caja)->setText(numeroatexto(valor.toDouble()));
                break;
            case Conversion::Marca:
                ui->Check1->setChecked(!valor.isNull() && valor.toDouble() == 1);
                break;
            }
        }
    } catch (const DatabaseError &) {
    }
}

// --- Contribution rule ------------------------------------------------------

void Em::calcularaportes()
{
    const Aportes aportes = calcularAportes(ui->Text4->text(), ui->Text6->text(), ui->Check1->isChecked());
    ui->Text5->setText(aportes.aporte2);
    ui->Text7->setText(aportes.aporte25);
}

void Em::cambioSueldo()
{
    const QString sueldo = recortar(ui->Text4->text());
    if (sueldo.isEmpty())
        return;
    // A salary ending in a comma gets a point there; that change runs these
    // steps again before the rule runs here.
    if (sueldo.endsWith(QLatin1Char(',')))
        ui->Text4->setText(sueldo.chopped(1) + QLatin1Char('.'));
    calcularaportes();
}

// --- Saving -----------------------------------------------------------------

void Em::grabar()
{
    if (recortar(ui->Text1->text()).isEmpty() || recortar(ui->Text2->text()).isEmpty()
        || recortar(ui->Text3->text()).isEmpty()) {
        mensaje1();
        return;
    }
    const struct
    {
        bool falla;
        const char *mensaje;
    } controles[] = {
        {!esImporte(ui->Text4->text()), "Debe ingresar un numero en SUELDO"},
        {!esImporte(ui->Text6->text()), "Debe ingresar un numero en ACUERDOS"},
        {!esImporte(ui->Text5->text()), "Debe ingresar un numero en APORTE 2%"},
        {!esImporte(ui->Text7->text()), "Debe ingresar un numero en APORTE 2.5%"},
        {!esfecha(ui->Text12->text()), "Debe ingresar la fecha de alta"},
        {!recortar(ui->Text13->text()).isEmpty() && !esfecha(ui->Text13->text()),
         "Debe ingresar bien la fecha de baja"},
    };
    for (const auto &control : controles) {
        if (control.falla) {
            dialogs().error(this, QString::fromUtf8(control.mensaje));
            return;
        }
    }

    // The CUIL is a key within the company: the first employee of the list
    // with the trimmed CUIL is changed, otherwise a new one is added. The
    // search and the write are one transaction, and the search covers the
    // company's employees in the file: another copy of the program may have
    // saved this CUIL since the list was read (the list is then read again),
    // and none can save it between the search and the write.
    bool escrito = false;
    try {
        RegisterTransaction transaccion(*Data1);
        listaConElCuil(*Data1, textoDe(ui->Label7->text()), recortar(ui->Text1->text()));
        if (Data1->recordCount() > 0 && Data1->findFirst(EmployeeColumn::cuil, recortar(ui->Text1->text())))
            Data1->edit();
        else
            Data1->addNew();
        // Every column is written: the boxes' values, the company's CUIT and
        // name, and the total of the two contributions as stored.
        EmployeeRecord empleado;
        for (const CajaDeEmpleado &c : cajasDeEmpleado) {
            QVariant &valor = empleado.*c.columna;
            switch (c.conversion) {
            case Conversion::Texto:
                valor = textoDe((ui->*c.caja)->text());
                break;
            case Conversion::Importe:
                valor = textoanumero((ui->*c.caja)->text());
                break;
            case Conversion::Marca:
                valor = ui->Check1->isChecked() ? 1 : 0;
                break;
            }
        }
        empleado.cuit = textoDe(ui->Label7->text());
        empleado.empresa = textoDe(ui->Label8->text());
        empleado.total = empleado.aporte2.toDouble() + empleado.aporte25.toDouble();
        m_campos.write(*Data1, empleado);
        Data1->update();
        escrito = true;
        transaccion.commit();
    } catch (const DatabaseError &e) {
        if (Data1->editing())
            Data1->cancelUpdate();
        informarError(QStringLiteral("grabar el empleado"), e.message());
        // The list shows a write that the file did not keep: it is read again.
        if (escrito) {
            try {
                Data1->refresh();
            } catch (const DatabaseError &) {
            }
        }
        return;
    }
    generarmontos();
    limpiar();
}

// --- Deleting and zeroing ---------------------------------------------------

void Em::borrarEmpleado()
{
    if (!dialogs().confirm(this, QStringLiteral("Esta seguro de Borrar al empleado?")))
        return;
    // The CUIL exactly as the box holds it; only the first match goes.
    try {
        if (Data1->recordCount() > 0 && Data1->findFirst(EmployeeColumn::cuil, textoDe(ui->Text1->text())))
            Data1->deleteCurrent();
    } catch (const DatabaseError &e) {
        informarError(QStringLiteral("borrar el empleado"), e.message());
        return;
    }
    generarmontos();
    recargarLista();
}

void Em::borrarTodos()
{
    if (!dialogs().confirm(this, QStringLiteral("Esta seguro de Borrar todos los empleados?")))
        return;
    // One statement for every employee of the company, listed or not, in
    // one transaction: all of them or none. The totals keep their figures
    // until they next run.
    try {
        RegisterTransaction transaccion(*Data1);
        Data1->execute(QStringLiteral("DELETE FROM %1 WHERE %2 = ?").arg(employeesTable, EmployeeColumn::cuit),
                       {textoDe(recortar(ui->Label7->text()))});
        transaccion.commit();
    } catch (const DatabaseError &e) {
        informarError(QStringLiteral("borrar los empleados"),
                      e.message() + QStringLiteral("\nNo se borró ningún empleado."));
        return;
    }
    recargarLista();
}

void Em::otrosConceptosEnCero()
{
    // Every employee of the list in one transaction: all of them or none.
    try {
        Data1->updateEveryRecord(EmployeeColumn::acuerdos, qint16(0));
    } catch (const DatabaseError &e) {
        informarError(QStringLiteral("poner en cero los otros conceptos"),
                      e.message() + QStringLiteral("\nNingún empleado cambió."));
        return;
    }
    generarmontos();
}

// --- Documents and import ---------------------------------------------------

void Em::importar()
{
    if (!m_abrirImportacion)
        return;
    m_abrirImportacion(*this);
    // Back from the import window: the window is active again.
    activar();
}

void Em::setGenerarDeclaracion(Comando comando)
{
    m_generarDeclaracion = std::move(comando);
}

void Em::setGenerarBoleta(Comando comando)
{
    m_generarBoleta = std::move(comando);
}

void Em::setAbrirImportacion(Comando comando)
{
    m_abrirImportacion = std::move(comando);
}

void Em::setBoletaHabilitada(bool habilitada)
{
    ui->Image3->setEnabled(habilitada);
}

bool Em::boletaHabilitada() const
{
    return ui->Image3->isEnabled();
}

QString Em::cuit() const { return ui->Label7->text(); }
QString Em::empresa() const { return ui->Label8->text(); }
QString Em::periodo() const { return ui->Text8->text(); }
QString Em::vencimiento() const { return ui->Text11->text(); }
QString Em::chequeBanco() const { return ui->Text14->text(); }
QString Em::chequeNumero() const { return ui->Text15->text(); }
QString Em::letras() const { return m_numLetra->letras(); }
QString Em::archivoDatos() const { return Data1->databaseFile(); }

DatosDocumento Em::datosDocumento() const
{
    DatosDocumento datos;
    datos.cuit = cuit();
    datos.empresa = empresa();
    datos.periodo = periodo();
    datos.vencimiento = vencimiento();
    datos.chequeBanco = chequeBanco();
    datos.chequeNumero = chequeNumero();
    datos.registros = Data1->isOpen() ? Data1->recordCount() : 0;
    datos.caja = m_caja;
    datos.letras = letras();
    datos.codigoboleta = codigoboleta;
    datos.codigodeclaracion = codigodeclaracion;
    datos.codigocantidades = codigocantidades;
    datos.errorCodigos = paymentCodesError();
    const PaymentCodeInputs origen = paymentCodesInputs();
    datos.cuitCodigos = origen.cuit;
    datos.periodoCodigos = origen.periodo;
    datos.cuentaCodigos = origen.cuentaboleta;
    datos.archivoDatos = archivoDatos();
    // The "Caja de Control" of other rows, as the totals make it: the
    // amounts read as the totals' SQL aggregate reads them.
    datos.cajaDeLasFilas = [](const RegisterRows &filas) -> std::optional<CajaDeControl> {
        int c[columnasDeTotales.size()];
        for (std::size_t i = 0; i < columnasDeTotales.size(); ++i)
            c[i] = filas.columnIndex(columnasDeTotales[i]);
        TotalsSums sumas;
        for (int fila = 0; fila < filas.rowCount(); ++fila)
            sumas.add(EmployeeAmounts{filas.number(fila, c[0]), filas.number(fila, c[1]), filas.number(fila, c[2]),
                                      filas.number(fila, c[3]), filas.value(fila, c[4]), filas.value(fila, c[5])});
        const std::optional<Totals> totales = totalsOf(sumas);
        return totales ? std::optional<CajaDeControl>(totales->textos) : std::nullopt;
    };
    return datos;
}

// --- Window -----------------------------------------------------------------

void Em::informarError(const QString &operacion, const QString &detalle)
{
    reportDatabaseError(this, operacion, detalle, Data1->databaseFile());
}

void Em::showEvent(QShowEvent *event)
{
    if (!m_centrada) {
        m_centrada = true;
        centreOnScreen(this);
    }
    QWidget::showEvent(event);
}

void Em::closeEvent(QCloseEvent *event)
{
    event->accept();
    if (m_alCerrar)
        m_alCerrar();
}
