#pragma once
// What a document prints of the register, read at its issue in one read of
// the file (see core/RegisterRows.h): the company whose CUIT the document
// carries, as the register holds it then, and for the sworn statement the
// rows of that company's employees in the lists' order. A document is one
// state of the register: its preview, its printout and its PDF file show
// what was read here, whatever is written to the file afterwards.
#include "documents/DocumentData.h"

#include <QString>

#include <memory>
#include <optional>

class RegisterRows;

// The company of a document, as the companies window's activation reads a
// company: ciudad split at its first "*" into the phone (before it) and the
// city (after it, or the whole text when there is none), both trimmed; a
// column without value is the empty text.
struct EmpresaDelDocumento
{
    QString numero;
    QString direccion;
    QString ciudad;
    QString telefono;
    QString detalle;  // datosextras
};

struct EstadoDelDocumento
{
    // Nothing when the register holds no company with the document's CUIT.
    std::optional<EmpresaDelDocumento> empresa;
    // The employees of that CUIT in the lists' order (ordenEmpleados), with
    // every column the statement prints and the totals read; null when they
    // were not asked for.
    std::shared_ptr<const RegisterRows> empleados;
};

// Reads the company of CUIT cuit (the first in the table's own order when
// there are several) and, when conEmpleados, its employees, in one read of
// the register file archivo. Throws DatabaseError.
EstadoDelDocumento leerEstadoDelDocumento(const QString &archivo, const QString &cuit, bool conEmpleados);

// datos with the company's number, address, city, phone and detail taken
// from the register.
DatosDocumento conEmpresaDelRegistro(DatosDocumento datos, const EmpresaDelDocumento &empresa);

// The refusal of a document whose company is no longer in the register.
QString textoEmpresaAusente(const QString &cuit, const QString &documento);
