#pragma once
// The employees window: the employees of one company (the current company,
// whose CUIT and name it is given when it opens), the edit boxes of one
// employee with its two contributions, the document inputs of a period, the
// "Caja de Control" totals with the amount in words, and the commands that
// save, delete and zero employees and start the documents and the import.
//
// The window becomes active (shown from the companies window, or back from
// another window of the program) -> the list is read again in name order and
// the totals run. Message boxes and dialogs of its own do not count: the
// window comes back from them as it was.
#include "core/DataSource.h"
#include "core/EmployeeRecord.h"
#include "documents/DocumentData.h"
#include "employees/Totals.h"

#include <QDate>
#include <QString>
#include <QWidget>

#include <array>
#include <functional>
#include <optional>

class GridModel;
class NumLetra;
class QWindow;

namespace Ui { class Em; }

class Em : public QWidget
{
    Q_OBJECT
public:
    // cuit and empresa: the texts of the companies window's CUIT and name
    // boxes. alCerrar runs when the user closes the window (the companies
    // window empties its boxes there).
    Em(const QString &cuit, const QString &empresa, std::function<void()> alCerrar = {},
       QWidget *parent = nullptr);
    ~Em() override;

    // Where the window takes today's date from (the period and due-date
    // proposals); an empty function goes back to the system date.
    static void setDateSource(std::function<QDate()> today);

    // The window's generic input error.
    void mensaje1();
    // Empties the employee boxes; the amounts become "0".
    void limpiar();

    // Data1: the current company's employees in name order.
    DataSource *Data1;

    // What the documents print, as the window shows it now.
    QString cuit() const;          // Label7
    QString empresa() const;       // Label8
    QString periodo() const;       // Text8
    QString vencimiento() const;   // Text11
    QString chequeBanco() const;   // Text14
    QString chequeNumero() const;  // Text15
    // The words of NumLetra1: the last total given to it.
    QString letras() const;
    // The register database that Data1 reads.
    QString archivoDatos() const;
    // Everything a document prints, as the windows and the shared values
    // show it now.
    DatosDocumento datosDocumento() const;

    // The deposit-slip button Image3: disabled when the window opens; the
    // documents switch it. A disabled picture button ignores clicks.
    void setBoletaHabilitada(bool habilitada);
    bool boletaHabilitada() const;

    // The commands that other windows carry out. Image5 runs the sworn
    // statement, Image3 the deposit slip, Image7 the import; the import shows
    // its window modally as a child of this one and returns when it closes,
    // after which the list is read again and the totals run.
    using Comando = std::function<void(Em &)>;
    void setGenerarDeclaracion(Comando comando);
    void setGenerarBoleta(Comando comando);
    void setAbrirImportacion(Comando comando);

public slots:
    // Reads the current company's list again (the import calls it after each
    // line); the list then has its first record current. False, after the
    // error box, when the list could not be read.
    bool recargarLista();
    // Image4 and after each change of the list: the totals, the words and
    // the payment codes of the list.
    void generarmontos();
    // Command1 and the grid's row event: the list's current employee into
    // the boxes.
    void cargarempleado();
    // The contribution rule: APORTE 2 % and APORTE 2.5% from SUELDO,
    // O. CONCEPTOS and AFILIADO.
    void calcularaportes();
    // Image1: adds or changes the employee of the boxes.
    void grabar();
    // Image2: deletes the employee whose CUIL is in the CUIL box.
    void borrarEmpleado();
    // Image6: deletes every employee of the current company.
    void borrarTodos();
    // Image8: the other concepts of every employee of the list become 0.
    void otrosConceptosEnCero();

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void activar();
    void ventanaActivada(QWindow *ventana);
    bool esVentanaPropia(QWindow *ventana) const;
    void cambioSueldo();
    // The sums and counts of the list for the totals.
    TotalsSums sumasDeLaLista();
    void importar();
    void informarError(const QString &operacion, const QString &detalle);

    Ui::Em *ui;
    GridModel *m_grid;
    NumLetra *m_numLetra;
    std::function<void()> m_alCerrar;
    Comando m_generarDeclaracion;
    Comando m_generarBoleta;
    Comando m_abrirImportacion;
    // The focus last went to a window that is neither this one nor one of
    // its own (true until the window is first active).
    bool m_fueraEnVentanaAjena = true;
    bool m_centrada = false;
    // The places of an employee's columns in Data1's set.
    EmployeeFields m_campos;
    // The columns the totals read, in the order of EmployeeAmounts, and
    // their places in Data1's set.
    static constexpr std::array columnasDeTotales{EmployeeColumn::sueldo,   EmployeeColumn::aporte2,
                                                  EmployeeColumn::aporte25, EmployeeColumn::acuerdos,
                                                  EmployeeColumn::fechabaja, EmployeeColumn::afiliado};
    ColumnPlaces m_columnasDeTotales{columnasDeTotales};
    // The sums of the last totals, and the list and file they were made
    // from: the totals after a save or a delete through the list take the
    // changed record out and put it back in, and totals over the same
    // records of an unchanged file keep them, without reading the list
    // again.
    std::optional<TotalsSums> m_sumas;
    // The "Caja de Control" as the last run of the totals wrote it (empty
    // captions until the first run over a list with records).
    CajaDeControl m_caja;
    DataSource::Mark m_marca;
};
