// Totals of the "Caja de Control": sums, the three classes of employees and
// the caption texts, under a "." and a "," decimal separator.
#include "employees/Totals.h"
#include "platform/NumLetra.h"

#include "support/TestHelpers.h"

#include <QLocale>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace {

// The "." separator locale used by the parameter false.
QLocale pointLocale() { return QLocale(QLocale::English, QLocale::UnitedStates); }
// The "," separator locale used by the parameter true.
QLocale commaLocale() { return QLocale(QLocale::Spanish, QLocale::Argentina); }

// "0.00" written with the regional separator of the running test.
QString regional(QString text)
{
    // The argument is a copy, so replacing every "." changes only the returned text.
    return text.replace(u'.', QLocale().decimalPoint());
}

// The defaults are an empty leaving date and afiliado 1, which ClassOfEachRecord shows to be a
// member in service.
EmployeeAmounts employee(double sueldo, double aporte2, double aporte25, double acuerdos,
                         QVariant fechabaja = QStringLiteral(""), QVariant afiliado = 1)
{
    return {sueldo, aporte2, aporte25, acuerdos, fechabaja, afiliado};
}

class TotalsUnderLocale : public ::testing::TestWithParam<bool>
{
protected:
    // The locale is chosen from the test parameter before the body runs, and regional() reads it.
    LocaleScope locale{GetParam() ? commaLocale() : pointLocale()};
};

} // namespace

TEST(Totals, EmptyListGivesNothing)
{
    // No records give no Totals at all rather than zero sums, so every caller must check
    // has_value.
    EXPECT_FALSE(computeTotals({}).has_value());
}

TEST_P(TotalsUnderLocale, ThreeEmployeesWithALeaverInsideEverySum)
{
    // Worked sums: sueldos 1000 + 2000 + 500 = 3500. The total is 70 + 37.5 + 100.5 = 208 and
    // leaves out the salaries. The leaver's amounts enter every sum even though it is counted only
    // among the leavers.
    const auto totals = computeTotals({
        employee(1000, 20, 25, 0, QStringLiteral(""), 1),            // member in service
        employee(2000, 40, 0, 100, QStringLiteral(""), 0),           // non-member in service
        employee(500, 10, 12.5, 0.5, QStringLiteral("31-12-2016"), 1), // leaver
    });
    ASSERT_TRUE(totals.has_value());
    // The employee caption alone has a leading blank; the class captions do not.
    EXPECT_EQ(totals->textos.empleados, QStringLiteral(" 3"));
    EXPECT_EQ(totals->textos.afiliados, QStringLiteral("1"));
    EXPECT_EQ(totals->textos.noAfiliados, QStringLiteral("1"));
    EXPECT_EQ(totals->textos.bajas, QStringLiteral("1"));
    EXPECT_EQ(totals->textos.sueldos, regional(QStringLiteral("3500.00")));
    EXPECT_EQ(totals->textos.aportes2, regional(QStringLiteral("70.00")));
    EXPECT_EQ(totals->textos.aportes25, regional(QStringLiteral("37.50")));
    EXPECT_EQ(totals->textos.otrosConceptos, regional(QStringLiteral("100.50")));
    EXPECT_EQ(totals->textos.total, regional(QStringLiteral("208.00")));
    EXPECT_DOUBLE_EQ(totals->total, 208.0);
    EXPECT_EQ(totals->empleados, 3);
}

TEST_P(TotalsUnderLocale, CaptionTexts)
{
    struct Case
    {
        const char *name;
        QVector<EmployeeAmounts> list;
        // Written with "." and turned into the running locale's separator by regional().
        const char *sueldos, *aportes2, *aportes25, *otrosConceptos, *total; // with "." here
    };
    const Case cases[] = {
        {"salaries 100.5 and 20", {employee(100.5, 0, 0, 0), employee(20, 0, 0, 0)},
         "120.50", "0.00", "0.00", "0.00", "0.00"},
        {"all zero", {employee(0, 0, 0, 0)}, "0.00", "0.00", "0.00", "0.00", "0.00"},
        // redondear takes the half to even, the pattern away from zero.
        {"other concepts 0.125", {employee(0, 0, 0, 0.125)}, "0.00", "0.00", "0.00", "0.12", "0.13"},
        {"negative sums", {employee(-20, -20, 0, 0), employee(0, 0, 0, 0)},
         "-20.00", "-20.00", "0.00", "0.00", "-20.00"},
        // The total is rounded to 3 decimals before its pattern: 1.0049 ->
        // 1.005 -> 1.01, while Aportes 2% shows 1.00.
        {"total rounded twice", {employee(0, 1.0049, 0, 0)}, "0.00", "1.00", "0.00", "0.00", "1.01"},
        {"no thousands grouping", {employee(12345678.9, 246913.58, 308641.97, 1234.5)},
         "12345678.90", "246913.58", "308641.97", "1234.50", "556790.05"},
        {"a leaver's amounts are in every sum",
         {employee(0.1, 0.1, 0.1, 0.1), employee(0.2, 0.2, 0.2, 0.2, QStringLiteral("01-01-2017"))},
         "0.30", "0.30", "0.30", "0.30", "0.90"},
    };
    // SCOPED_TRACE names the failing case, since one test runs the whole table.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const auto totals = computeTotals(c.list);
        ASSERT_TRUE(totals.has_value());
        EXPECT_EQ(totals->textos.sueldos, regional(QString::fromLatin1( c.sueldos)));
        EXPECT_EQ(totals->textos.aportes2, regional(QString::fromLatin1( c.aportes2)));
        EXPECT_EQ(totals->textos.aportes25, regional(QString::fromLatin1( c.aportes25)));
        EXPECT_EQ(totals->textos.otrosConceptos, regional(QString::fromLatin1( c.otrosConceptos)));
        EXPECT_EQ(totals->textos.total, regional(QString::fromLatin1( c.total)));
    }
}

TEST_P(TotalsUnderLocale, CountsWithoutSeparatorAndEmptyClassesShowZero)
{
    // Twelve members in service: the class captions with nobody in them show "0", not an empty
    // text.
    QVector<EmployeeAmounts> list(12, employee(1, 0, 0, 0, QStringLiteral(""), 1));
    const auto totals = computeTotals(list);
    ASSERT_TRUE(totals.has_value());
    EXPECT_EQ(totals->textos.empleados, QStringLiteral(" 12"));
    EXPECT_EQ(totals->textos.afiliados, QStringLiteral("12"));
    EXPECT_EQ(totals->textos.noAfiliados, QStringLiteral("0"));
    EXPECT_EQ(totals->textos.bajas, QStringLiteral("0"));
}

TEST_P(TotalsUnderLocale, TotalInWordsFromTheTotalCaption)
{
    const auto totals = computeTotals({employee(12345.6, 246.91, 100, 0)});
    ASSERT_TRUE(totals.has_value());
    // The text for words is the total caption with the regional separator.
    EXPECT_EQ(totals->amountForWords(), regional(QStringLiteral("346.91")));
    NumLetra words;
    // NumLetra must accept that text under both separators; the whole part and the cents come out
    // as 346 and 91/100.
    ASSERT_TRUE(words.setNumero(totals->amountForWords()));
    EXPECT_EQ(words.letras(), QStringLiteral("SON PESOS TRESCIENTOS CUARENTA Y SEIS CON 91/100"));
}

INSTANTIATE_TEST_SUITE_P(DecimalSeparator, TotalsUnderLocale, ::testing::Values(false, true),
                         [](const auto &info) { return info.param ? "comma" : "point"; });

TEST(Totals, ClassOfEachRecord)
{
    // An invalid QVariant with no type at all.
    const QVariant none;                      // no value at all
    // A typed QString QVariant that is null, as a database Null column reads.
    const QVariant null(QMetaType::fromType<QString>()); // a database Null
    struct Case
    {
        const char *name;
        QVariant fechabaja, afiliado;
        int afiliados, noAfiliados, bajas;
    };
    // The cases show these rules. A leaving date of blanks only still counts as in service. Any
    // afiliado that is not 1, such as 2, counts as a non-member, while 1.0 and "1" both count as
    // members. A Null or missing leaving date puts the record in no class. A Null or missing
    // afiliado also leaves it out, unless the record is a leaver.
    const Case cases[] = {
        {"member in service", QStringLiteral(""), 1, 1, 0, 0},
        {"leaving date of blanks only", QStringLiteral("   "), 1, 1, 0, 0},
        {"afiliado 0", QStringLiteral(""), 0, 0, 1, 0},
        {"afiliado 2", QStringLiteral(""), 2, 0, 1, 0},
        {"afiliado 1 as a real number", QStringLiteral(""), 1.0, 1, 0, 0},
        {"afiliado 1 as text", QStringLiteral(""), QStringLiteral("1"), 1, 0, 0},
        {"leaver, member", QStringLiteral("31-12-2016"), 1, 0, 0, 1},
        {"leaver, non-member, blanks around", QStringLiteral(" 31-12-2016 "), 0, 0, 0, 1},
        {"fechabaja Null", null, 1, 0, 0, 0},
        {"fechabaja without value", none, 0, 0, 0, 0},
        {"afiliado Null, in service", QStringLiteral(""), null, 0, 0, 0},
        {"afiliado without value, in service", QStringLiteral(""), none, 0, 0, 0},
        {"afiliado Null, leaver", QStringLiteral("31-12-2016"), null, 0, 0, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const auto totals = computeTotals({employee(10, 0.2, 0.25, 1, c.fechabaja, c.afiliado)});
        ASSERT_TRUE(totals.has_value());
        EXPECT_EQ(totals->afiliados, c.afiliados);
        EXPECT_EQ(totals->noAfiliados, c.noAfiliados);
        EXPECT_EQ(totals->bajas, c.bajas);
        // Every record counts and enters the sums, whatever its class.
        EXPECT_EQ(totals->empleados, 1);
        EXPECT_DOUBLE_EQ(totals->sueldos, 10);
        // 0.2 + 0.25 + 1 = 1.45: the total adds the two contributions and the other concepts but
        // not the salary.
        EXPECT_DOUBLE_EQ(totals->total, 1.45);
    }
}

// The sums do not depend on the order in which records come and go: the
// list read in any order, records taken out and put back, give the same
// figures to the last bit, and one addition gives what double precision
// gives.
TEST(Totals, SumsAreTheSameInAnyOrderOfAddingAndRemoving)
{
    // A fixed seed makes the 3,000 records the same on every run.
    std::mt19937 random(11);
    QVector<EmployeeAmounts> list;
    for (int i = 0; i < 3000; ++i) {
        // Scales from 1e-3 to 1e9 mix very small and very large amounts, where plain double
        // addition would depend on order.
        const double scale = std::pow(10.0, std::uniform_int_distribution<int>(-3, 9)(random));
        const double amount = std::uniform_real_distribution<double>(-0.2, 1)(random) * scale;
        // Every fifth record leaves, afiliado cycles through 0, 1 and 2, and the other concepts
        // are negative, so every class and sign is exercised.
        list.append(employee(amount, amount / 7, amount / 3, -amount / 11, i % 5 ? QStringLiteral("") : QStringLiteral("31-12-2016"),
                             i % 3));
    }
    TotalsSums forward, backward, shuffled;
    for (const EmployeeAmounts &e : list)
        forward.add(e);
    for (auto e = list.crbegin(); e != list.crend(); ++e)
        backward.add(*e);
    QVector<EmployeeAmounts> mixed = list;
    std::shuffle(mixed.begin(), mixed.end(), random);
    // The shuffled run interleaves 200 extra records between two halves of the list, then removes
    // them in reverse order.
    for (int i = 0; i < 500; ++i)
        shuffled.add(mixed.at(i));
    for (int i = 0; i < 200; ++i)
        shuffled.add(employee(i * 12.34, i, i, i, QStringLiteral(""), 1));
    for (int i = 500; i < mixed.size(); ++i)
        shuffled.add(mixed.at(i));
    for (int i = 199; i >= 0; --i)
        shuffled.remove(employee(i * 12.34, i, i, i, QStringLiteral(""), 1));

    const auto figures = [](const TotalsSums &sums) {
        // Dereferenced without a check because every run has added records.
        const Totals t = *totalsOf(sums);
        return std::vector<double>{t.sueldos, t.aportes2, t.aportes25, t.acuerdos, t.total,
                                   double(t.empleados), double(t.afiliados), double(t.noAfiliados), double(t.bajas)};
    };
    // Exact equality of doubles: the figures must match to the last bit, not within a tolerance.
    EXPECT_EQ(figures(backward), figures(forward));
    EXPECT_EQ(figures(shuffled), figures(forward));

    // Worked case: 1e15 + 0.3 rounds to 1000000000000000.25 in double, and plain subtraction of
    // 1e15 would leave 0.25. ExactSum must give back exactly 0.3.
    for (const auto &[a, b] : {std::pair{0.1, 0.2}, std::pair{1e15, 0.3}, std::pair{-2.5, 1e-3}}) {
        ExactSum sum;
        sum.add(a);
        sum.add(b);
        EXPECT_EQ(sum.value(), a + b);
        sum.remove(a);
        EXPECT_EQ(sum.value(), b);
    }
}
