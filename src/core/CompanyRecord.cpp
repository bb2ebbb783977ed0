// Reads and writes one company's values through a data source on Empresas.
#include "core/CompanyRecord.h"

// The record's members follow the table's columns one to one.
static_assert(CompanyColumn::all.size() == 6);

CompanyFields::CompanyFields() : m_places(CompanyColumn::all) {}

CompanyRecord CompanyFields::read(const DataSource &source)
{
    const QVariantList v = m_places.read(source);
    return {v[0], v[1], v[2], v[3], v[4], v[5]};
}

void CompanyFields::write(DataSource &source, const CompanyRecord &r)
{
    m_places.write(source, {r.cuit, r.empresa, r.datosextras, r.direccion, r.ciudad, r.numero});
}
