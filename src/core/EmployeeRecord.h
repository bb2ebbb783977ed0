#pragma once
// The Empleados table of the register: its name, the names of its columns,
// and one record's values read from and written to a data source on it.
#include "core/ColumnPlaces.h"

#include <QLatin1StringView>
#include <QVariant>

#include <array>

class DataSource;

inline constexpr QLatin1StringView employeesTable{"Empleados"};

namespace EmployeeColumn {
inline constexpr QLatin1StringView cuil{"cuil"};
inline constexpr QLatin1StringView cuit{"cuit"};
inline constexpr QLatin1StringView empresa{"empresa"};
inline constexpr QLatin1StringView apellidoynombre{"apellidoynombre"};
inline constexpr QLatin1StringView categoria{"categoria"};
inline constexpr QLatin1StringView sueldo{"sueldo"};
inline constexpr QLatin1StringView acuerdos{"acuerdos"};
inline constexpr QLatin1StringView aporte2{"aporte2"};
inline constexpr QLatin1StringView aporte25{"aporte25"};
inline constexpr QLatin1StringView total{"total"};
inline constexpr QLatin1StringView fechaalta{"fechaalta"};
inline constexpr QLatin1StringView fechabaja{"fechabaja"};
inline constexpr QLatin1StringView afiliado{"afiliado"};

// Every column, in the order a new register's table has them.
inline constexpr std::array all{cuil,     cuit,     empresa, apellidoynombre, categoria, sueldo,   acuerdos,
                                aporte2,  aporte25, total,   fechaalta,       fechabaja, afiliado};
} // namespace EmployeeColumn

// The values of one employee, each as the data source gives it (a column
// without value is a null QVariant).
struct EmployeeRecord
{
    QVariant cuil, cuit, empresa, apellidoynombre, categoria, sueldo, acuerdos, aporte2, aporte25, total,
        fechaalta, fechabaja, afiliado;
    bool operator==(const EmployeeRecord &) const = default;
};

// Reads and writes whole employee records through data sources on the
// Empleados table, by the columns' places (see ColumnPlaces).
class EmployeeFields
{
public:
    EmployeeFields();

    // The current record of source, or the record being added or edited.
    // Throws DatabaseError as DataSource::field does.
    EmployeeRecord read(const DataSource &source);
    // Sets every column of the record being added or edited to the
    // record's value; DataSource::update then writes the record whole, so
    // the order of the columns is of no account.
    void write(DataSource &source, const EmployeeRecord &record);

private:
    ColumnPlaces m_places;
};
