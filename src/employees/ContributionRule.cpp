// The contribution rule of one employee: the 2 % and 2.5 % contributions from
// the salary, other concepts and member mark.
#include "employees/ContributionRule.h"

#include "core/Conversions.h"

Aportes calcularAportes(const QString &sueldo, const QString &acuerdos, bool afiliado)
{
    const double base = textoanumero(sueldo) + textoanumero(acuerdos);
    const double aporte = base * 2 / 100;
    const double cuota = afiliado ? base * 2.5 / 100 : 0;
    return {numeroatexto(redondear(aporte, 2)), numeroatexto(redondear(cuota, 2))};
}
