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

// The rows, read in the order of SQLite's NOCASE on the name and then the
// rowid, in the lists' order (ordenEmpleados: the Spanish order, then the
// rowid). Names made only of plain characters (sortsAsNocase) already stand
// in that order among themselves; the others are sorted apart and merged in.
std::vector<int> enOrdenEspanol(const RegisterRows &filas, int nombre, int rowid)
{
    using Kind = RegisterRows::Kind;
    const auto antes = [&](int a, int b) {
        const Kind ka = filas.kind(a, nombre), kb = filas.kind(b, nombre);
        int orden = 0;
        if (ka != kb)
            orden = ka < kb ? -1 : 1;
        else if (ka == Kind::Text) {
            const QByteArrayView ta = filas.bytes(a, nombre), tb = filas.bytes(b, nombre);
            orden = compareSpanish(ta.data(), int(ta.size()), tb.data(), int(tb.size()));
        } else if (ka == Kind::Number) {
            const double na = filas.number(a, nombre), nb = filas.number(b, nombre);
            orden = na < nb ? -1 : (nb < na ? 1 : 0);
        } else if (ka == Kind::Blob) {
            orden = filas.bytes(a, nombre).compare(filas.bytes(b, nombre));
        }
        if (orden != 0)
            return orden < 0;
        return filas.number(a, rowid) < filas.number(b, rowid);
    };
    std::vector<int> llanos, otros;
    for (int fila = 0; fila < filas.rowCount(); ++fila) {
        const QByteArrayView texto = filas.bytes(fila, nombre);
        const bool llano = filas.kind(fila, nombre) != Kind::Text || sortsAsNocase(texto.data(), int(texto.size()));
        (llano ? llanos : otros).push_back(fila);
    }
    if (otros.empty())
        return llanos;
    std::sort(otros.begin(), otros.end(), antes);
    std::vector<int> orden;
    orden.reserve(std::size_t(filas.rowCount()));
    std::merge(llanos.begin(), llanos.end(), otros.begin(), otros.end(), std::back_inserter(orden), antes);
    return orden;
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
    // The employees as the index on (cuit, apellidoynombre COLLATE NOCASE)
    // gives them, without a sort; put in the lists' order once read.
    if (conEmpleados)
        consultas.append({QStringLiteral("SELECT %1, rowid FROM %2 WHERE %3 = ? ORDER BY %4 COLLATE NOCASE, rowid")
                              .arg(columnas(columnasDeEmpleados), employeesTable, EmployeeColumn::cuit,
                                   EmployeeColumn::apellidoynombre),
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
    if (conEmpleados) {
        auto empleados = std::const_pointer_cast<RegisterRows>(filas.at(1));
        empleados->reorder(enOrdenEspanol(*empleados, empleados->columnIndex(EmployeeColumn::apellidoynombre),
                                          int(empleados->columns().size()) - 1));
        estado.empleados = std::move(empleados);
    }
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
