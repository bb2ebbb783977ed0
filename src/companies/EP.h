#pragma once
// The companies window: the program's main window. It lists the companies of
// the register with a name filter, holds the edit boxes of one company, and
// saves, deletes and activates companies. Closing it ends the program.
#include "core/CompanyRecord.h"

#include <QWidget>

#include <QPointer>

class DataSource;
class Em;
class GridModel;

namespace Ui { class EP; }

class EP : public QWidget
{
    Q_OBJECT
public:
    explicit EP(QWidget *parent = nullptr);
    ~EP() override;

    // Empties the eight boxes (the filter box among them, so the list shows
    // every company again) and puts the focus in the CUIT box.
    void limpiar();
    // The window's generic input error.
    void mensaje1();

    // Data1: the list of companies (table Empresas, narrowed by the filter).
    DataSource *Data1;
    // Data2: every company's employees; bound when the window loads, read
    // only when a company is deleted.
    DataSource *Data2;

public slots:
    // Command1 and the grid's row event: loads the marked company into the
    // boxes and into the active company values.
    void activar();
    // Image1: adds or changes the company of the boxes.
    void grabar();
    // Image2: deletes the marked company and its employees.
    void borrar();
    // Image5: opens the employees window for the CUIT in the boxes.
    void abrirEmpleados();

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void filtrar(const QString &texto);
    void informarError(const QString &operacion, const QString &detalle);

    Ui::EP *ui;
    GridModel *m_grid;
    bool m_centred = false;
    QPointer<Em> m_empleados;
    // The places of a company's columns in the data sources' sets.
    CompanyFields m_campos;
};
