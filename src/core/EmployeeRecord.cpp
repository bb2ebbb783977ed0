// Reads and writes one employee's values through a data source on Empleados.
#include "core/EmployeeRecord.h"

// The record's members follow the table's columns one to one.
static_assert(EmployeeColumn::all.size() == 13);

EmployeeFields::EmployeeFields() : m_places(EmployeeColumn::all) {}

EmployeeRecord EmployeeFields::read(const DataSource &source)
{
    const QVariantList v = m_places.read(source);
    return {v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8], v[9], v[10], v[11], v[12]};
}

void EmployeeFields::write(DataSource &source, const EmployeeRecord &r)
{
    m_places.write(source, {r.cuil, r.cuit, r.empresa, r.apellidoynombre, r.categoria, r.sueldo, r.acuerdos,
                            r.aporte2, r.aporte25, r.total, r.fechaalta, r.fechabaja, r.afiliado});
}
