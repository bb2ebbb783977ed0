#pragma once
// The Empresas table of the register: its name, the names of its columns,
// and one record's values read from and written to a data source on it.
#include "core/ColumnPlaces.h"

#include <QLatin1StringView>
#include <QVariant>

#include <array>

class DataSource;

inline constexpr QLatin1StringView companiesTable{"Empresas"};

namespace CompanyColumn {
inline constexpr QLatin1StringView cuit{"cuit"};
inline constexpr QLatin1StringView empresa{"empresa"};
inline constexpr QLatin1StringView datosextras{"datosextras"};
inline constexpr QLatin1StringView direccion{"direccion"};
// The phone, " * " and the city.
inline constexpr QLatin1StringView ciudad{"ciudad"};
inline constexpr QLatin1StringView numero{"numero"};

// Every column, in the order a new register's table has them.
inline constexpr std::array all{cuit, empresa, datosextras, direccion, ciudad, numero};
} // namespace CompanyColumn

// The values of one company, each as the data source gives it (a column
// without value is a null QVariant).
struct CompanyRecord
{
    QVariant cuit, empresa, datosextras, direccion, ciudad, numero;
    bool operator==(const CompanyRecord &) const = default;
};

// Reads and writes whole company records through data sources on the
// Empresas table, by the columns' places (see ColumnPlaces).
class CompanyFields
{
public:
    CompanyFields();

    // The current record of source, or the record being added or edited.
    // Throws DatabaseError as DataSource::field does.
    CompanyRecord read(const DataSource &source);
    // Sets every column of the record being added or edited to the
    // record's value; DataSource::update then writes the record whole, so
    // the order of the columns is of no account.
    void write(DataSource &source, const CompanyRecord &record);

private:
    ColumnPlaces m_places;
};
