#include "documents/DocumentState.h"

#include "core/CompanyRecord.h"
#include "core/Conversions.h"
#include "core/EmployeeRecord.h"
#include "core/RegisterDatabase.h"
#include "core/RegisterRows.h"

namespace {

// The employees' columns a document reads: those the statement prints and
// those the totals count.
const QLatin1StringView columnasDeEmpleados[] = {
    EmployeeColumn::apellidoynombre, EmployeeColumn::cuil,     EmployeeColumn::categoria,
    EmployeeColumn::sueldo,          EmployeeColumn::acuerdos, EmployeeColumn::aporte2,
    EmployeeColumn::aporte25,        EmployeeColumn::total,    EmployeeColumn::fechaalta,
    EmployeeColumn::fechabaja,       EmployeeColumn::afiliado,
};

QString columnas(const auto &nombres)
{
    QStringList lista;
    for (const QLatin1StringView nombre : nombres)
        lista << QString(nombre);
    return lista.join(QStringLiteral(", "));
}

QString texto(const RegisterRows &filas, int columna)
{
    const QVariant valor = filas.value(0, columna);
    return valor.isNull() ? QString() : valor.toString();
}

} // namespace

EstadoDelDocumento leerEstadoDelDocumento(const QString &archivo, const QString &cuit, bool conEmpleados)
{
    QVector<RegisterQuery> consultas{
        {QStringLiteral("SELECT %1 FROM %2 WHERE %3 = ? ORDER BY rowid LIMIT 1")
             .arg(columnas(CompanyColumn::all), companiesTable, CompanyColumn::cuit),
         {cuit}},
    };
    if (conEmpleados)
        consultas.append({QStringLiteral("SELECT %1 FROM %2 WHERE %3 = ? ORDER BY %4")
                              .arg(columnas(columnasDeEmpleados), employeesTable, EmployeeColumn::cuit, ordenEmpleados),
                          {cuit}});
    const auto filas = readRegisterRows(archivo, consultas);

    EstadoDelDocumento estado;
    const RegisterRows &empresa = *filas.at(0);
    if (empresa.rowCount() > 0) {
        const auto columna = [&empresa](QLatin1StringView nombre) { return empresa.columnIndex(nombre); };
        const QString compuesto = texto(empresa, columna(CompanyColumn::ciudad));
        const qsizetype asterisco = compuesto.indexOf(QLatin1Char('*'));
        estado.empresa = EmpresaDelDocumento{
            texto(empresa, columna(CompanyColumn::numero)),
            texto(empresa, columna(CompanyColumn::direccion)),
            recortar(compuesto.mid(asterisco + 1)),
            asterisco < 0 ? QString() : recortar(compuesto.left(asterisco)),
            texto(empresa, columna(CompanyColumn::datosextras)),
        };
    }
    if (conEmpleados)
        estado.empleados = filas.at(1);
    return estado;
}

DatosDocumento conEmpresaDelRegistro(DatosDocumento datos, const EmpresaDelDocumento &empresa)
{
    datos.numeroactivo = empresa.numero;
    datos.direccionactiva = empresa.direccion;
    datos.ciudadactiva = empresa.ciudad;
    datos.telefonoactivo = empresa.telefono;
    datos.detalle = empresa.detalle;
    return datos;
}

QString textoEmpresaAusente(const QString &cuit, const QString &documento)
{
    return QStringLiteral("La empresa de CUIT %1 ya no está en el registro: no se puede emitir %2.")
        .arg(recortar(cuit), documento);
}
