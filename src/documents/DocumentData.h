#pragma once
// Everything the two documents print, copied as text at the click from the
// employees window, the companies window and the shared values. The
// documents read nothing else of the windows.
#include <QString>

#include <functional>
#include <optional>

class RegisterRows;

// The captions of the employees window's "Caja de Control" as the last run
// of the totals wrote them (the label that shows each in brackets); the
// documents print them as they stand.
struct CajaDeControl
{
    QString empleados;      // Label10 "Empleados": a leading blank, then the count
    QString sueldos;        // Label13 "Sueldos"
    QString aportes2;       // Label14 "Aportes 2%"
    QString aportes25;      // Label18 "Aporte 2.5%"
    QString otrosConceptos; // Label20 "O Conceptos"
    QString afiliados;      // Label23 "AF."
    QString noAfiliados;    // Label24 "No Af."
    QString bajas;          // Label42 "Actualmente dados de baja con fecha"
    QString total;          // Label32 "Total"

    bool operator==(const CajaDeControl &) const = default;
};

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

    // The "Caja de Control" and the amount in words, as the last run of the
    // totals left them.
    CajaDeControl caja;
    QString letras;              // NumLetra1

    // The company the documents name (of the CUIT above): its number,
    // address, city, phone and detail (datosextras). The documents fill
    // these from the register at the click (DocumentState.h), never from
    // whichever company the companies window activated last.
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

    // The "Caja de Control" that the totals give for the given rows of
    // employees (nothing when they give none): the sworn statement checks
    // with it that the rows it read are those the captions and codes were
    // made from. Without it nothing is checked.
    std::function<std::optional<CajaDeControl>(const RegisterRows &empleados)> cajaDeLasFilas;
};
