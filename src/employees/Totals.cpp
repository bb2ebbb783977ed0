#include "employees/Totals.h"

#include "core/Conversions.h"

namespace {

bool hasNoValue(const QVariant &value)
{
    return !value.isValid() || value.isNull();
}

enum class EmployeeClass { None, Leaver, Member, NonMember };

EmployeeClass classify(const EmployeeAmounts &employee)
{
    if (hasNoValue(employee.fechabaja))
        return EmployeeClass::None;
    if (!recortar(employee.fechabaja.toString()).isEmpty())
        return EmployeeClass::Leaver;
    if (hasNoValue(employee.afiliado))
        return EmployeeClass::None;
    bool isNumber = false;
    const double afiliado = employee.afiliado.toDouble(&isNumber);
    return isNumber && afiliado == 1 ? EmployeeClass::Member : EmployeeClass::NonMember;
}

QString amountCaption(double sum)
{
    return formatearnumero(redondear(sum, 2), QStringLiteral("###0.00"));
}

QString countCaption(int count)
{
    return formatearnumero(static_cast<double>(count), QStringLiteral("###0"));
}

} // namespace

QString Totals::amountForWords() const
{
    return recortar(label32);
}

std::optional<Totals> computeTotals(const QVector<EmployeeAmounts> &employees)
{
    if (employees.isEmpty())
        return std::nullopt;

    Totals totals;
    totals.empleados = static_cast<int>(employees.size());
    for (const EmployeeAmounts &employee : employees) {
        totals.sueldos += employee.sueldo;
        totals.aportes2 += employee.aporte2;
        totals.aportes25 += employee.aporte25;
        totals.acuerdos += employee.acuerdos;
        switch (classify(employee)) {
        case EmployeeClass::Leaver: ++totals.bajas; break;
        case EmployeeClass::Member: ++totals.afiliados; break;
        case EmployeeClass::NonMember: ++totals.noAfiliados; break;
        case EmployeeClass::None: break;
        }
    }
    totals.total = (totals.aportes2 + totals.aportes25) + totals.acuerdos;

    totals.label10 = numeroatexto(static_cast<double>(totals.empleados));
    totals.label13 = amountCaption(totals.sueldos);
    totals.label14 = amountCaption(totals.aportes2);
    totals.label18 = amountCaption(totals.aportes25);
    totals.label20 = amountCaption(totals.acuerdos);
    totals.label23 = countCaption(totals.afiliados);
    totals.label24 = countCaption(totals.noAfiliados);
    totals.label42 = countCaption(totals.bajas);
    totals.label32 = formatearnumero(redondear(totals.total, 3), QStringLiteral("####0.00"));
    return totals;
}
