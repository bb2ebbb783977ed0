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
    // What the order looks at of each row, taken once.
    struct Clave
    {
        Kind tipo;
        QByteArrayView texto;
        double numero;
        double rowid;
    };
    std::vector<Clave> claves;
    claves.reserve(std::size_t(filas.rowCount()));
    std::vector<int> llanos, otros;
    for (int fila = 0; fila < filas.rowCount(); ++fila) {
        const Kind tipo = filas.kind(fila, nombre);
        const QByteArrayView texto = filas.bytes(fila, nombre);
        claves.push_back({tipo, texto, tipo == Kind::Number ? filas.number(fila, nombre) : 0,
                          filas.number(fila, rowid)});
        const bool llano = tipo != Kind::Text || sortsAsNocase(texto.data(), int(texto.size()));
        (llano ? llanos : otros).push_back(fila);
    }
    if (otros.empty())
        return llanos;
    const auto antes = [&claves](int a, int b) {
        const Clave &ca = claves[std::size_t(a)], &cb = claves[std::size_t(b)];
        int orden = 0;
        if (ca.tipo != cb.tipo)
            orden = ca.tipo < cb.tipo ? -1 : 1;
        else if (ca.tipo == Kind::Text)
            orden = compareSpanish(ca.texto.data(), int(ca.texto.size()), cb.texto.data(), int(cb.texto.size()));
        else if (ca.tipo == Kind::Number)
            orden = ca.numero < cb.numero ? -1 : (cb.numero < ca.numero ? 1 : 0);
        else if (ca.tipo == Kind::Blob)
            orden = ca.texto.compare(cb.texto);
        return orden != 0 ? orden < 0 : ca.rowid < cb.rowid;
    };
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
    std::shared_ptr<RegisterRows> empresa, empleados;
    readRegister(archivo, [&](RegisterRead &lectura) {
        empresa = lectura.rows(QStringLiteral("SELECT %1 FROM %2 WHERE %3 = ? ORDER BY rowid LIMIT 1")
                                   .arg(columnas(CompanyColumn::all), companiesTable, CompanyColumn::cuit),
                               {cuit});
        if (!conEmpleados)
            return;
        // The keys in the order of the index on (cuit, apellidoynombre
        // COLLATE NOCASE), which holds all they need; the rows in the
        // table's own order, one pass over the table when the company is a
        // good part of it (rather than a look-up a row in name order, all
        // over the file); both of one state, so the same records.
        const auto claves = lectura.rows(QStringLiteral("SELECT rowid FROM %1 WHERE %2 = ? ORDER BY %3 COLLATE NOCASE, rowid")
                                             .arg(employeesTable, EmployeeColumn::cuit, EmployeeColumn::apellidoynombre),
                                         {cuit});
        const auto mayor = lectura.rows(QStringLiteral("SELECT max(rowid) FROM %1").arg(employeesTable));
        const bool unaPasada = claves->rowCount() * 4.0 >= mayor->number(0, 0);
        empleados = lectura.rows(QStringLiteral("SELECT %1, rowid FROM %2%3 WHERE %4 = ?")
                                     .arg(columnas(columnasDeEmpleados), employeesTable,
                                          unaPasada ? QStringLiteral(" NOT INDEXED") : QString(), EmployeeColumn::cuit),
                                 {cuit}, claves->rowCount());
        const int rowid = int(empleados->columns().size()) - 1;
        std::vector<std::pair<qint64, int>> lugares;
        lugares.reserve(std::size_t(empleados->rowCount()));
        for (int fila = 0; fila < empleados->rowCount(); ++fila)
            lugares.emplace_back(qint64(empleados->number(fila, rowid)), fila);
        if (!std::is_sorted(lugares.begin(), lugares.end()))
            std::sort(lugares.begin(), lugares.end());
        std::vector<int> orden;
        orden.reserve(lugares.size());
        for (int k = 0; k < claves->rowCount(); ++k) {
            const qint64 clave = qint64(claves->number(k, 0));
            const auto lugar = std::lower_bound(lugares.begin(), lugares.end(), std::pair{clave, 0});
            if (lugar != lugares.end() && lugar->first == clave)
                orden.push_back(lugar->second);
        }
        if (orden.size() != lugares.size())
            throw DatabaseError(QStringLiteral("No se pudieron leer los empleados de la base de datos %1: la lista y "
                                               "sus registros no coinciden.")
                                    .arg(archivo));
        empleados->reorder(std::move(orden));
        empleados->reorder(enOrdenEspanol(*empleados, empleados->columnIndex(EmployeeColumn::apellidoynombre), rowid));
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
