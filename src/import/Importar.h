#pragma once
// The import window "Importacion de datos": shows the lines of
// "importar.txt" and, on each click of its picture button, adds or updates
// one employee per line by CUIL. It is opened modally from the employees
// window, which hands over what the import needs of it:
//
//   Importar ventana(registerDatabasePath(carpetadatos),
//                    ui->Label7->text(), ui->Label8->text(),
//                    [this] { Data1->refresh(); }, this);
//   ventana.exec();
//
// The window reads the file once, when it is made. Each line is written on
// its own (no transaction over the lines) and the caller's list is refreshed
// after every written line.
#include "core/SharedValues.h"
#include "core/TextFiles.h"

#include <QDialog>
#include <QString>
#include <QStringList>

#include <functional>

class DataSource;

namespace Ui { class Importar; }

class Importar : public QDialog
{
    Q_OBJECT
public:
    // archivoBase: the register database file. cuit, empresa: the company
    // of the employees window (its Label7 and Label8), given to every added
    // employee. refrescarLista: queries the employees window's list again;
    // it may throw DatabaseError. carpetaArchivo: the folder that holds
    // "importar.txt", the program's folder unless a test says otherwise.
    Importar(const QString &archivoBase, const QString &cuit, const QString &empresa,
             std::function<void()> refrescarLista, QWidget *parent = nullptr,
             const QString &carpetaArchivo = carpetaprograma);
    ~Importar() override;

    // The lines of the file as read, each without its line end.
    const QStringList &lineas() const { return m_lineas; }
    // Index of the last line read; -1 when the file holds none (or could
    // not be read).
    int ultimalinea() const { return int(m_lineas.size()) - 1; }
    // The path of "importar.txt" that this window read.
    QString archivoImportacion() const { return m_archivo; }
    // Whether the file was read: a window whose file could not be read has
    // told so when it was made, and does not open.
    bool archivoLeido() const { return m_mensajeArchivo.isEmpty(); }

    // Shows the window modally, unless its file could not be read: then it
    // returns Rejected at once, without showing.
    int exec() override;

    // The window's access to table Empleados.
    DataSource *Data1;

public slots:
    // Image1: imports every line, in file order.
    void importar();

protected:
    void showEvent(QShowEvent *event) override;

private:
    Ui::Importar *ui;
    QString m_cuit;
    QString m_empresa;
    std::function<void()> m_refrescarLista;
    QString m_archivo;
    QStringList m_lineas;
    QString m_mensajeArchivo;  // why the file cannot be imported; empty when it was read
    bool m_centrada = false;
};
