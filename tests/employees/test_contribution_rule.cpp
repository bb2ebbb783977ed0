// The contribution rule alone: the two APORTE texts from the salary, the
// other concepts and the member mark.
#include "employees/ContributionRule.h"

#include "support/TestHelpers.h"

#include <QLocale>

#include <gtest/gtest.h>

TEST(ContributionRule, TwoAndTwoAndAHalfPercentOfSalaryPlusOtherConcepts)
{
    const struct
    {
        const char *sueldo;
        const char *acuerdos;
        bool afiliado;
        const char *aporte2;
        const char *aporte25;
    } cases[] = {
        {"800", "200", true, " 20", " 25"},
        {"800", "200", false, " 20", " 0"},
        {"250.", "0", true, " 5", " 6.25"},
        {"0", "200", true, " 4", " 5"},
        {"1,5", "0", true, " .02", " .02"},         // the comma ends the number: base 1, 0.025 to even
        {"abc", "", true, " 0", " 0"},              // no number counts as 0
        {"1000.50", "0.25", true, " 20.02", " 25.02"},  // 20.015 and 25.01875: rounded on the decimal value
        {"0.3", "0", true, " .01", " .01"},         // 0.006 and 0.0075
        {"-100", "0", true, "-2", "-2.5"},
        {"9999999.99", "0", true, " 200000", " 250000"},
    };
    for (const QLocale &locale : {QLocale(QLocale::English, QLocale::UnitedStates),
                                  QLocale(QLocale::Spanish, QLocale::Argentina)}) {
        LocaleScope scope{locale};
        for (const auto &c : cases) {
            SCOPED_TRACE(std::string(c.sueldo) + " + " + c.acuerdos + (c.afiliado ? " member" : ""));
            const Aportes aportes = calcularAportes(QString::fromLatin1(c.sueldo), QString::fromLatin1(c.acuerdos),
                                                    c.afiliado);
            EXPECT_EQ(aportes.aporte2, QString::fromLatin1(c.aporte2));
            EXPECT_EQ(aportes.aporte25, QString::fromLatin1(c.aporte25));
        }
    }
}
