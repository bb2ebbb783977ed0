// The companies window: its list and name filter, the boxes of one company,
// and saving, deleting and activating companies.
#include "companies/EP.h"
#include "ui_EP.h"

#include "core/CompanyRecord.h"
#include "core/Conversions.h"
#include "core/DataSource.h"
#include "core/EmployeeRecord.h"
#include "core/RegisterDatabase.h"
#include "core/SharedValues.h"
#include "core/TextFiles.h"
#include "employees/Em.h"
#include "platform/Dialogs.h"
#include "platform/GridModel.h"
#include "platform/Resources.h"
#include "platform/WindowSupport.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QHeaderView>

namespace {

const char *const tituloPrograma = "Quelmarin - Version 2.2 Noviembre 2017";

// The text of a box as a column value: an empty box is the empty text,
// never a column without value.
QVariant textoDeColumna(const QString &texto)
{
    return texto.isNull() ? QVariant(QStringLiteral("")) : QVariant(texto);
}

bool esDigito(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

} // namespace

EP::EP(QWidget *parent)
    : QWidget(parent), ui(new Ui::EP)
{
    loadProgramResources();
    ui->setupUi(this);
    // A fixed-size window with minimize and close buttons and no maximize
    // button. CustomizeWindowHint: these flags are the whole set, so the
    // platform adds none of its default buttons (the maximize button among
    // them) to them.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                   | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint
                   | Qt::MSWindowsFixedSizeDialogHint);

    // Load: title, both data sources on the register database, width.
    setWindowTitle(QString::fromUtf8(tituloPrograma));
    const QString archivo = registerDatabasePath(carpetadatos);
    Data1 = new DataSource(this);
    Data1->setObjectName(QStringLiteral("Data1"));
    Data1->bind(archivo);
    Data1->setRecordSource(companiesTable);
    Data2 = new DataSource(this);
    Data2->setObjectName(QStringLiteral("Data2"));
    Data2->bind(archivo);
    Data2->setRecordSource(employeesTable);
    setFixedSize(649, 450);  // 9735 x 6750 twips

    m_grid = new GridModel(Data1,
                           {{QStringLiteral("Cuit"), CompanyColumn::cuit},
                            {QStringLiteral("Empresa"), CompanyColumn::empresa},
                            {QStringLiteral("Datos Extras"), CompanyColumn::datosextras}},
                           this);
    m_grid->attach(ui->DBGrid1);
    ui->DBGrid1->setColumnWidth(0, 96);
    ui->DBGrid1->setColumnWidth(1, 190);
    ui->Data1->setDataSource(Data1);

    connect(ui->Text4, &QLineEdit::textChanged, this, &EP::filtrar);
    connect(ui->Command1, &QPushButton::clicked, this, &EP::activar);
    connect(ui->DBGrid1, &QTableView::clicked, this, &EP::activar);
    connect(ui->DBGrid1->verticalHeader(), &QHeaderView::sectionClicked, this, &EP::activar);
    connect(ui->Image1, &PictureButton::clicked, this, &EP::grabar);
    connect(ui->Image2, &PictureButton::clicked, this, &EP::borrar);
    connect(ui->Image5, &PictureButton::clicked, this, &EP::abrirEmpleados);
    (new EnterMovesOn(this))->install({ui->Text1, ui->Text2, ui->Text5, ui->Text6, ui->Text7});

    // The list opens once the window has loaded; Data2 opens its set only
    // when a company is deleted, so the start reads no employee.
    try {
        Data1->refresh();
    } catch (const DatabaseError &e) {
        informarError(QStringLiteral("abrir la base de datos"), e.message());
    }
    ui->Text1->setFocus();
}

EP::~EP()
{
    delete m_empleados;
    delete ui;
}

void EP::limpiar()
{
    // Emptying the filter box runs the name filter before the last boxes
    // are emptied.
    for (QLineEdit *caja : {ui->Text1, ui->Text2, ui->Text3, ui->Text4, ui->Text5, ui->Text6,
                            ui->Text7, ui->Text8})
        caja->setText(QString());
    ui->Text1->setFocus();
}

void EP::mensaje1()
{
    dialogs().error(this, QStringLiteral("Ingrese bien los datos, revise el manual"));
}

void EP::filtrar(const QString &texto)
{
    // Names that begin with the trimmed text, letter case aside; every
    // typed character matches only itself. A company without a name is
    // never listed by the filter.
    Data1->setRecordSource(companiesTable, QStringLiteral("comienzacon(%1, ?)").arg(CompanyColumn::empresa),
                           {recortar(texto)});
    try {
        Data1->refresh();
    } catch (const DatabaseError &e) {
        informarError(QStringLiteral("filtrar la lista de empresas"), e.message());
    }
}

void EP::activar()
{
    // A field without value skips its steps; a record that cannot be read
    // ends the activation silently before its first step.
    try {
        if (!Data1->hasCurrent())
            return;
        const CompanyRecord empresa = m_campos.read(*Data1);
        if (!empresa.cuit.isNull())
            ui->Text1->setText(empresa.cuit.toString());
        if (!empresa.empresa.isNull())
            ui->Text2->setText(empresa.empresa.toString());
        if (!empresa.datosextras.isNull())
            ui->Text3->setText(empresa.datosextras.toString());
        if (!empresa.direccion.isNull())
            ui->Text5->setText(empresa.direccion.toString());
        // ciudad holds the phone, "*" and the city: the phone is the text
        // before the first "*", the city the text after it (all of it when
        // there is no "*", and then there is no phone).
        const QVariant &ciudad = empresa.ciudad;
        const QString compuesto = ciudad.toString();
        const qsizetype asterisco = compuesto.indexOf(QLatin1Char('*'));
        const QString telefonoParte = recortar(compuesto.left(qMax(asterisco, qsizetype(0))));
        const QString ciudadParte = recortar(compuesto.mid(asterisco + 1));
        if (!ciudad.isNull())
            ui->Text6->setText(ciudadParte);
        if (!empresa.numero.isNull())
            ui->Text7->setText(empresa.numero.toString());
        if (!ciudad.isNull()) {
            if (asterisco < 0)
                return;  // no phone part: the activation ends here
            ui->Text8->setText(telefonoParte);
        }
        if (!empresa.direccion.isNull())
            direccionactiva = empresa.direccion.toString();
        if (!ciudad.isNull()) {
            telefonoactivo = telefonoParte;
            ciudadactiva = ciudadParte;
        }
        if (!empresa.numero.isNull())
            numeroactivo = empresa.numero.toString();
    } catch (const DatabaseError &) {
    }
}

void EP::grabar()
{
    const QString cuit = recortar(ui->Text1->text());
    if (cuit.isEmpty() || recortar(ui->Text2->text()).isEmpty()) {
        mensaje1();
        return;
    }
    if (cuit.size() != 11) {
        mensaje1();
        return;
    }
    if (recortar(ui->Text7->text()).isEmpty()) {
        dialogs().information(this, QStringLiteral("Debe Obtener el numero de empresa"));
        return;
    }
    if (recortar(ui->Text8->text()).isEmpty()) {
        dialogs().information(this, QStringLiteral("Debe colocar numero telefonico de empresa o contador"));
        return;
    }
    for (const QChar c : cuit) {
        if (!esDigito(c)) {
            dialogs().error(this, QStringLiteral("Error, el cuit debe ser de la forma 20132334559"));
            return;
        }
    }

    // The company is looked for in the whole table, not only in the list
    // that the filter shows, so that one CUIT never makes two companies;
    // the search and the write are one transaction, so that no other copy
    // of the program saves the same CUIT in between.
    // A company of the list is changed through the list, which then shows
    // the change; a company that the filter hides is changed through a
    // search of its own; a new company joins the end of the list.
    DataSource busqueda;
    DataSource *destino = nullptr;
    bool nueva = false;
    // With no company marked (an empty list), the added company becomes the
    // marked one, so that the grid marks it like any current row.
    const bool habiaMarcada = Data1->hasCurrent();
    bool escrito = false;
    try {
        RegisterTransaction transaccion(*Data1);
        if (Data1->recordCount() > 0 && Data1->findFirst(CompanyColumn::cuit, cuit)) {
            destino = Data1;
        } else {
            busqueda.bind(Data1->databaseFile());
            busqueda.setRecordSource(companiesTable, QStringLiteral("%1 = ?").arg(CompanyColumn::cuit), {cuit});
            busqueda.refresh();
            destino = busqueda.recordCount() > 0 ? &busqueda : Data1;
            nueva = destino == Data1;
        }
        if (nueva)
            destino->addNew();
        else
            destino->edit();
        // A new company is stored trimmed; a changed one keeps the blanks
        // typed around its name and detail. The CUIT is always trimmed.
        const auto texto = [nueva](const QLineEdit *caja) {
            return nueva ? recortar(caja->text()) : caja->text();
        };
        CompanyRecord empresa;
        empresa.cuit = cuit;
        empresa.empresa = textoDeColumna(texto(ui->Text2));
        empresa.datosextras = textoDeColumna(texto(ui->Text3));
        empresa.direccion = textoDeColumna(recortar(ui->Text5->text()));
        empresa.ciudad = recortar(ui->Text8->text()) + QStringLiteral(" * ") + recortar(ui->Text6->text());
        empresa.numero = textoDeColumna(recortar(ui->Text7->text()));
        m_campos.write(*destino, empresa);
        destino->update();
        escrito = true;
        transaccion.commit();
        if (nueva && !habiaMarcada)
            Data1->setPosition(Data1->recordCount() - 1);
    } catch (const DatabaseError &e) {
        if (destino && destino->editing()) {
            try {
                destino->cancelUpdate();
            } catch (const DatabaseError &) {
            }
        }
        informarError(QStringLiteral("grabar la empresa"), e.message());
        // The list shows a write that the file did not keep: it is read again.
        if (escrito && destino == Data1) {
            try {
                Data1->refresh();
            } catch (const DatabaseError &) {
            }
        }
        return;
    }
    limpiar();
}

void EP::borrar()
{
    // The company and every employee whose cuit is its CUIT, character for
    // character, go in one transaction: all of them or, on any failure, none
    // (a company without CUIT takes no employee with it).
    const int marcada = Data1->position();
    try {
        if (Data1->hasCurrent()) {
            const QVariant cuit = Data1->field(CompanyColumn::cuit);
            RegisterTransaction transaccion(*Data1);
            Data1->deleteCurrent();
            if (!cuit.isNull())
                Data2->execute(QStringLiteral("DELETE FROM %1 WHERE %2 = ?").arg(employeesTable, EmployeeColumn::cuit),
                               {cuit.toString()});
            transaccion.commit();
        }
    } catch (const DatabaseError &e) {
        informarError(QStringLiteral("borrar la empresa"),
                      e.message() + QStringLiteral("\nLa empresa y sus empleados quedan como estaban."));
        // The list may show the company as deleted: it is read again, with
        // the same row marked.
        try {
            Data1->refresh();
            Data1->setPosition(marcada);
        } catch (const DatabaseError &) {
        }
        return;
    }
    limpiar();
    try {
        Data1->refresh();
    } catch (const DatabaseError &e) {
        informarError(QStringLiteral("leer la lista de empresas"), e.message());
    }
}

void EP::abrirEmpleados()
{
    if (recortar(ui->Text1->text()).isEmpty())
        return;
    // One employees window at a time: while it is open it keeps its company
    // and is only brought to the front. Closing it empties the CUIT, name,
    // detail, filter, address and city boxes, in this order.
    if (!m_empleados) {
        m_empleados = new Em(ui->Text1->text(), ui->Text2->text(), [this] {
            for (QLineEdit *caja : {ui->Text1, ui->Text2, ui->Text3, ui->Text4, ui->Text5, ui->Text6})
                caja->setText(QString());
        });
        m_empleados->setAttribute(Qt::WA_DeleteOnClose);
    }
    m_empleados->show();
    m_empleados->raise();
    m_empleados->activateWindow();
}

void EP::informarError(const QString &operacion, const QString &detalle)
{
    reportDatabaseError(this, operacion, detalle, Data1->databaseFile());
}

void EP::showEvent(QShowEvent *event)
{
    if (!m_centred) {
        m_centred = true;
        centreOnScreen(this);
    }
    QWidget::showEvent(event);
}

void EP::closeEvent(QCloseEvent *event)
{
    // Closing the companies window ends the program at once, whatever else
    // is open; the other windows go with it without running their own
    // closing steps.
    event->accept();
    QCoreApplication::exit(0);
}
