// What a document prints of the register, read once at its issue.
#include "documents/DocumentState.h"

#include "core/CompanyRecord.h"
#include "core/Conversions.h"
#include "core/EmployeeRecord.h"
#include "core/RegisterDatabase.h"
#include "core/RegisterRows.h"

#include <algorithm>
#include <iterator>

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
    std::shared_ptr<RegisterRows> empresa, empleados;
    readRegister(archivo, [&](RegisterRead &lectura) {
        empresa = lectura.rows(QStringLiteral("SELECT %1 FROM %2 WHERE %3 = ? ORDER BY rowid LIMIT 1")
                                   .arg(columnas(CompanyColumn::all), companiesTable, CompanyColumn::cuit),
                               {cuit});
        if (!conEmpleados)
            return;
        // The keys in the lists' order, read off the index on (cuit,
        // apellidoynombre COLLATE NOCASE), which holds all they need, as a
        // list of employees reads them; the rows in the table's own order,
        // one pass over the table when the company is a good part of it
        // (rather than a look-up a row in name order, all over the file);
        // both of one state, so the same records.
        const KeyList claves = lectura.keysInSpanishOrder(
            QStringLiteral("SELECT rowid, %3 FROM %1 WHERE %2 = ? ORDER BY %3 COLLATE NOCASE, rowid")
                .arg(employeesTable, EmployeeColumn::cuit, EmployeeColumn::apellidoynombre),
            {cuit});
        const auto mayor = lectura.rows(QStringLiteral("SELECT max(rowid) FROM %1").arg(employeesTable));
        const bool unaPasada = double(claves.size()) * 4 >= mayor->number(0, 0);
        empleados = lectura.rows(QStringLiteral("SELECT %1, rowid FROM %2%3 WHERE %4 = ?")
                                     .arg(columnas(columnasDeEmpleados), employeesTable,
                                          unaPasada ? QStringLiteral(" NOT INDEXED") : QString(), EmployeeColumn::cuit),
                                 {cuit}, int(claves.size()));
        const int rowid = int(empleados->columns().size()) - 1;
        std::vector<std::pair<qint64, int>> lugares;
        lugares.reserve(std::size_t(empleados->rowCount()));
        for (int fila = 0; fila < empleados->rowCount(); ++fila)
            lugares.emplace_back(qint64(empleados->number(fila, rowid)), fila);
        if (!std::is_sorted(lugares.begin(), lugares.end()))
            std::sort(lugares.begin(), lugares.end());
        std::vector<int> orden;
        orden.reserve(lugares.size());
        for (const qint64 clave : claves) {
            const auto lugar = std::lower_bound(lugares.begin(), lugares.end(), std::pair{clave, 0});
            if (lugar != lugares.end() && lugar->first == clave)
                orden.push_back(lugar->second);
        }
        if (orden.size() != lugares.size())
            throw DatabaseError(QStringLiteral("No se pudieron leer los empleados de la base de datos %1: la lista y "
                                               "sus registros no coinciden.")
                                    .arg(archivo));
        empleados->reorder(std::move(orden));
    });

    EstadoDelDocumento estado;
    if (empresa->rowCount() > 0) {
        const auto columna = [&empresa](QLatin1StringView nombre) { return empresa->columnIndex(nombre); };
        const QString compuesto = texto(*empresa, columna(CompanyColumn::ciudad));
        const qsizetype asterisco = compuesto.indexOf(QLatin1Char('*'));
        estado.empresa = EmpresaDelDocumento{
            texto(*empresa, columna(CompanyColumn::numero)),
            texto(*empresa, columna(CompanyColumn::direccion)),
            recortar(compuesto.mid(asterisco + 1)),
            asterisco < 0 ? QString() : recortar(compuesto.left(asterisco)),
            texto(*empresa, columna(CompanyColumn::datosextras)),
        };
    }
    estado.empleados = std::move(empleados);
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
