#pragma once
// Everything the two documents print, copied as text at the click from the
// employees window, the companies window and the shared values. The
// documents read nothing else of the windows.
#include <QString>

struct DatosDocumento
{
    // The employees window Em.
    QString cuit;                // Label7, the current company's CUIT
    QString empresa;             // Label8, its name
    QString periodo;             // Text8, untrimmed
    QString vencimiento;         // Text11, the due date, untrimmed
    QString chequeBanco;         // Text14, untrimmed
    QString chequeNumero;        // Text15, untrimmed
    int registros = 0;           // record count of Em's employee list

    // The "Caja de Control" captions and the amount in words, as the last
    // run of the totals left them.
    QString empleados;           // Label10
    QString sueldos;             // Label13
    QString aportes2;            // Label14
    QString aportes25;           // Label18
    QString otrosConceptos;      // Label20
    QString afiliados;           // Label23
    QString noAfiliados;         // Label24
    QString total;               // Label32
    QString bajas;               // Label42
    QString letras;              // NumLetra1

    // The active company (companies window) and its detail box Text3.
    QString numeroactivo;
    QString direccionactiva;
    QString ciudadactiva;
    QString telefonoactivo;
    QString detalle;

    // The payment codes of the last run of the totals, and why they are not
    // valid (empty when they are): a document with invalid codes is refused.
    QString codigoboleta;
    QString codigodeclaracion;
    QString codigocantidades;
    QString errorCodigos;
    // What those codes were made from: the CUIT (trimmed), the period box's
    // text and the payee account (cuentaboleta) of that run.
    QString cuitCodigos;
    QString periodoCodigos;
    QString cuentaCodigos;

    // The register database, for the sworn statement's own query.
    QString archivoDatos;
};
