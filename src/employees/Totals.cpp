// The totals of the employees window's "Caja de Control": sums, counts and
// captions, without any widget.
#include "employees/Totals.h"

#include "core/Conversions.h"

namespace {

bool hasNoValue(const QVariant &value)
{
    // A missing column (invalid) and a database null both count as no value.
    return !value.isValid() || value.isNull();
}

enum class EmployeeClass { None, Leaver, Member, NonMember };

EmployeeClass classify(const EmployeeAmounts &employee)
{
    // The order matters: without a fechabaja value the record is unclassified even when afiliado
    // holds 1.
    if (hasNoValue(employee.fechabaja))
        return EmployeeClass::None;
    // Any non-blank fechabaja makes a leaver whatever afiliado holds.
    if (!recortar(employee.fechabaja.toString()).isEmpty())
        return EmployeeClass::Leaver;
    if (hasNoValue(employee.afiliado))
        return EmployeeClass::None;
    bool isNumber = false;
    const double afiliado = employee.afiliado.toDouble(&isNumber);
    // Only a value that reads as the number 1 is a member; a text such as "si" fails the number
    // reading and counts as a non-member.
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
    return recortar(textos.total);
}

void TotalsSums::add(const EmployeeAmounts &employee)
{
    // add and remove must receive the same amounts a record had, or the counts and sums drift from
    // the list.
    ++empleados;
    sueldos.add(employee.sueldo);
    aportes2.add(employee.aporte2);
    aportes25.add(employee.aporte25);
    acuerdos.add(employee.acuerdos);
    switch (classify(employee)) {
    case EmployeeClass::Leaver: ++bajas; break;
    case EmployeeClass::Member: ++afiliados; break;
    case EmployeeClass::NonMember: ++noAfiliados; break;
    case EmployeeClass::None: break;
    }
}

void TotalsSums::remove(const EmployeeAmounts &employee)
{
    --empleados;
    sueldos.remove(employee.sueldo);
    aportes2.remove(employee.aporte2);
    aportes25.remove(employee.aporte25);
    acuerdos.remove(employee.acuerdos);
    switch (classify(employee)) {
    case EmployeeClass::Leaver: --bajas; break;
    case EmployeeClass::Member: --afiliados; break;
    case EmployeeClass::NonMember: --noAfiliados; break;
    case EmployeeClass::None: break;
    }
}

std::optional<Totals> computeTotals(const QVector<EmployeeAmounts> &employees)
{
    TotalsSums sums;
    for (const EmployeeAmounts &employee : employees)
        sums.add(employee);
    return totalsOf(sums);
}

std::optional<Totals> totalsOf(const TotalsSums &sums)
{
    // An empty list, or sums whose record count has dropped below one, yields no totals.
    if (sums.empleados < 1)
        return std::nullopt;

    Totals totals;
    totals.empleados = sums.empleados;
    totals.afiliados = sums.afiliados;
    totals.noAfiliados = sums.noAfiliados;
    totals.bajas = sums.bajas;
    totals.sueldos = sums.sueldos.value();
    totals.aportes2 = sums.aportes2.value();
    totals.aportes25 = sums.aportes25.value();
    totals.acuerdos = sums.acuerdos.value();
    // The salaries are summed but are not part of the total.
    totals.total = (totals.aportes2 + totals.aportes25) + totals.acuerdos;

    // The record count is formatted through numeroatexto, unlike the three other counts.
    totals.textos.empleados = numeroatexto(static_cast<double>(totals.empleados));
    totals.textos.sueldos = amountCaption(totals.sueldos);
    totals.textos.aportes2 = amountCaption(totals.aportes2);
    totals.textos.aportes25 = amountCaption(totals.aportes25);
    totals.textos.otrosConceptos = amountCaption(totals.acuerdos);
    totals.textos.afiliados = countCaption(totals.afiliados);
    totals.textos.noAfiliados = countCaption(totals.noAfiliados);
    totals.textos.bajas = countCaption(totals.bajas);
    // The total is rounded to three decimals before the two-decimal pattern, while the other
    // amounts are rounded to two.
    totals.textos.total = formatearnumero(redondear(totals.total, 3), QStringLiteral("####0.00"));
    return totals;
}
