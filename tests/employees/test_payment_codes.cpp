// The three payment codes built together from one run of the totals: their
// exact digits, the same under a "," decimal separator, and the refusal of
// every set in which a field does not fit its place.
#include "core/SharedValues.h"
#include "employees/PaymentCodes.h"
#include "employees/Totals.h"

#include "support/TestHelpers.h"

#include <QLocale>

#include <gtest/gtest.h>

namespace {

// Fourteen digits, the only length the account block accepts; the table below refuses thirteen,
// fifteen and a letter.
const QString cuenta = QStringLiteral("12345678901234");
// Eleven digits with no dashes; the table below refuses "20-12345678-9".
const QString cuit = QStringLiteral("20123456789");

// The defaults make a member in service: an empty leaving date keeps the record out of the
// leavers, and afiliado 1 counts it among the members.
EmployeeAmounts employee(double sueldo, double aporte2, double aporte25, double acuerdos,
                         QVariant fechabaja = QStringLiteral(""), QVariant afiliado = 1)
{
    return {sueldo, aporte2, aporte25, acuerdos, fechabaja, afiliado};
}

// EXPECT_TRUE rather than ASSERT lets the caller go on after an empty result, and the default
// Totals keeps the return well defined in that case.
Totals totalsOf(const QVector<EmployeeAmounts> &list)
{
    const auto totals = computeTotals(list);
    EXPECT_TRUE(totals.has_value());
    return totals.value_or(Totals{});
}

// Keeps the misfits in the order buildPaymentCodes reported them, so comparing against a vector
// checks the order as well as which fields failed.
QVector<PaymentCodeField> fieldsOf(const PaymentCodes &codes)
{
    QVector<PaymentCodeField> fields;
    for (const PaymentCodeMisfit &misfit : codes.misfits)
        fields << misfit.field;
    return fields;
}

// Each test runs twice, with false for a "." separator and true for a "," separator; the body
// relies on QLocale() being the one chosen here.
class CodesUnderLocale : public ::testing::TestWithParam<bool>
{
protected:
    LocaleScope locale{GetParam() ? QLocale(QLocale::Spanish, QLocale::Argentina)
                                  : QLocale(QLocale::English, QLocale::UnitedStates)};
};

} // namespace

// Worked example: total 246.91 + 100 + 0 = 346.91 becomes the nine digits "000034691", and sueldos
// 12345.6 becomes the eleven digits "00001234560". The separator is dropped and the value is
// padded with zeros, so the codes are the same under both locales.
TEST_P(CodesUnderLocale, March2017Example)
{
    const Totals totals = totalsOf({employee(12345.6, 246.91, 100, 0)});
    // The caption carries the regional separator, while the codes below are compared to one fixed
    // string; this proves the codes do not depend on the separator.
    ASSERT_EQ(totals.textos.total, QStringLiteral("346") + QLocale().decimalPoint() + QStringLiteral("91"));
    // The character between month and year is dropped whatever it is, so "-" and "/" both give
    // "032017".
    for (const QString period : {QStringLiteral("03-2017"), QStringLiteral("03/2017")}) {
        SCOPED_TRACE(period.toStdString());
        // The CUIT comes with blanks around it and still appears as its eleven digits, so it is
        // trimmed before it is placed.
        const PaymentCodes codes = buildPaymentCodes(totals, QStringLiteral("  20123456789 "), period, cuenta);
        EXPECT_TRUE(codes.isValid()) << codes.errorText().toStdString();
        // Boleta layout: account (14), CUIT (11), period (6), total (9), for 40 characters.
        EXPECT_EQ(codes.codigoboleta, QStringLiteral("12345678901234" "20123456789" "032017" "000034691"));
        // Declaration layout: CUIT (11), period (6), sueldos (11), acuerdos (8), aportes 2% (8),
        // aportes 2.5% (8).
        EXPECT_EQ(codes.codigodeclaracion,
                  QStringLiteral("20123456789" "032017" "00001234560" "00000000" "00024691" "00010000"));
        // 11 + 6 + 11 + 8 + 8 + 8 = 52.
        EXPECT_EQ(codes.codigodeclaracion.size(), 52);
        // Four digits each for employees, members and non-members: 1, 1 and 0.
        EXPECT_EQ(codes.codigocantidades, QStringLiteral("000100010000"));
        EXPECT_TRUE(codes.errorText().isEmpty());
    }
}

TEST_P(CodesUnderLocale, AllSumsZero)
{
    const PaymentCodes codes = buildPaymentCodes(totalsOf({employee(0, 0, 0, 0)}), cuit,
                                                 QStringLiteral("12-2016"), cuenta);
    EXPECT_TRUE(codes.isValid());
    EXPECT_EQ(codes.codigoboleta, cuenta + cuit + QStringLiteral("122016") + QStringLiteral("000000000"));
    // Thirty-five zeros are the four amount blocks 11 + 8 + 8 + 8 after CUIT and period.
    EXPECT_EQ(codes.codigodeclaracion, cuit + QStringLiteral("122016") + QString(35, u'0'));
}

TEST_P(CodesUnderLocale, CountsOfTwelveEmployees)
{
    // Nine members in service, two non-members and one leaving member make twelve records in all.
    QVector<EmployeeAmounts> list(9, employee(100, 2, 2.5, 0, QStringLiteral(""), 1));
    list << employee(100, 2, 0, 0, QStringLiteral(""), 0) << employee(100, 2, 0, 0, QStringLiteral(""), 0);
    list << employee(100, 2, 2.5, 0, QStringLiteral("31-12-2016"), 1);
    const PaymentCodes codes = buildPaymentCodes(totalsOf(list), cuit, QStringLiteral("03-2017"), cuenta);
    EXPECT_TRUE(codes.isValid());
    // All twelve count as employees, but the leaver is neither a member nor a non-member here, so
    // the counts read 12, 9 and 2.
    EXPECT_EQ(codes.codigocantidades, QStringLiteral("001200090002"));
    // 12 x 2 + 10 x 2.5 = 49.00
    EXPECT_EQ(codes.codigoboleta.right(9), QStringLiteral("000004900"));
}

TEST_P(CodesUnderLocale, NegativeSumsKeepTheirSign)
{
    // A negative block keeps its minus sign after the leading zeros and still fits.
    const PaymentCodes fits = buildPaymentCodes(totalsOf({employee(-5, 10, 0, 0)}), cuit,
                                                QStringLiteral("03-2017"), cuenta);
    // Sueldos of -5.00 become "-500", padded on the left to eleven characters, with the zeros
    // before the sign.
    EXPECT_TRUE(fits.isValid());
    // Offset 17 is just after the CUIT (11) and the period (6).
    EXPECT_EQ(fits.codigodeclaracion.mid(17, 11), QStringLiteral("0000000-500"));
    EXPECT_EQ(fits.codigodeclaracion.size(), 52);

    // A negative total is one character longer than its field: no code.
    const PaymentCodes negative = buildPaymentCodes(totalsOf({employee(100, -5, 0, 0)}), cuit,
                                                    QStringLiteral("03-2017"), cuenta);
    // Total = -5 + 0 + 0; its block is a sign followed by nine digits, ten characters against a
    // width of nine.
    EXPECT_FALSE(negative.isValid());
    EXPECT_EQ(fieldsOf(negative), QVector<PaymentCodeField>{PaymentCodeField::Total});
    // The invalid boleta is still built, with the ten-character total at its end.
    EXPECT_TRUE(negative.codigoboleta.endsWith(QStringLiteral("-000000500")));
    // Offset 36 = 11 + 6 + 11 + 8 is the aportes 2% block. "-500" padded to eight characters fits
    // there, so Aportes2 is not a misfit.
    EXPECT_EQ(negative.codigodeclaracion.mid(36, 8), QStringLiteral("0000-500"));
    // The error text names the sign as the reason.
    EXPECT_TRUE(negative.errorText().contains(QStringLiteral("negativo")));
}

INSTANTIATE_TEST_SUITE_P(DecimalSeparator, CodesUnderLocale, ::testing::Values(false, true),
                         [](const auto &info) { return info.param ? "comma" : "point"; });

TEST(PaymentCodes, PeriodOfSixCharactersShiftsEveryLaterField)
{
    const Totals totals = totalsOf({employee(12345.6, 246.91, 100, 0)});
    // Worked example: the period is taken as its first two characters plus four characters
    // starting at index 3. "3-2017" therefore gives "3-" + "017" = "3-017", five characters with a
    // dash.
    const PaymentCodes codes = buildPaymentCodes(totals, cuit, QStringLiteral("3-2017"), cuenta);
    // The strings show where the fields went ...
    EXPECT_EQ(codes.codigoboleta, cuenta + cuit + QStringLiteral("3-017") + QStringLiteral("000034691"));
    // Every field after the period starts one position earlier than in a valid code, because the
    // period block is one character short.
    EXPECT_EQ(codes.codigodeclaracion, cuit + QStringLiteral("3-017")
                                           + QStringLiteral("00001234560" "00000000" "00024691" "00010000"));
    // ... but none of the three is a code.
    EXPECT_FALSE(codes.isValid());
    // Only the period is reported; the amounts are the same as in the March example and fit.
    ASSERT_EQ(codes.misfits.size(), 1);
    EXPECT_EQ(codes.misfits[0].field, PaymentCodeField::Periodo);
    EXPECT_EQ(codes.misfits[0].text, QStringLiteral("3-017"));
    EXPECT_TRUE(codes.errorText().contains(QStringLiteral("periodo")));
    EXPECT_TRUE(codes.errorText().contains(QStringLiteral("3-017")));
}

// Aportes 2% of 4,000,000.00 also needs nine digits against eight, so more than one misfit
// appears; the test checks only the total.
TEST(PaymentCodes, TotalOfTenMillionIsRefusedAsAWholeSet)
{
    // A total of 10,000,000.00 needs a sum beyond its 8-character block too.
    const Totals totals = totalsOf({employee(0, 4000000, 4000000, 2000000)});
    ASSERT_EQ(totals.textos.total.left(8), QStringLiteral("10000000"));
    const PaymentCodes codes = buildPaymentCodes(totals, cuit, QStringLiteral("03-2017"), cuenta);
    // The ten-digit total makes the boleta one character longer than the valid 40.
    EXPECT_EQ(codes.codigoboleta.size(), 41);
    EXPECT_TRUE(codes.codigoboleta.endsWith(QStringLiteral("1000000000")));
    EXPECT_FALSE(codes.isValid());
    EXPECT_TRUE(fieldsOf(codes).contains(PaymentCodeField::Total));

    // Proves that Total is reported once, with the text that went into the code.
    const QVector<PaymentCodeMisfit> totalMisfits = [&] {
        QVector<PaymentCodeMisfit> found;
        for (const auto &m : codes.misfits)
            if (m.field == PaymentCodeField::Total)
                found << m;
        return found;
    }();
    ASSERT_EQ(totalMisfits.size(), 1);
    EXPECT_EQ(totalMisfits[0].text, QStringLiteral("1000000000"));
}

// The table walks each block's width edge. A total of 2,999,999.97 is nine digits and fits, and
// sueldos of 999,999,999.99 or -99,999,999.99 fill exactly eleven characters. Each further digit
// is a misfit of that field alone, except where the total is pushed out as well.
TEST(PaymentCodes, FieldsAtAndBeyondTheirWidths)
{
    struct Case
    {
        const char *name;
        QVector<EmployeeAmounts> list;
        // label7 is the CUIT argument passed to buildPaymentCodes.
        QString label7, period, cuentaboleta;
        QVector<PaymentCodeField> misfits;
    };
    const QString p = QStringLiteral("03-2017");
    // In the negative 2.5% case the expected order is Total before Aportes25, and fieldsOf
    // compares in order.
    const Case cases[] = {
        {"largest total", {employee(0, 999999.99, 999999.99, 999999.99)}, cuit, p, cuenta, {}},
        {"largest salaries", {employee(999999999.99, 0, 0, 0)}, cuit, p, cuenta, {}},
        {"lowest salaries", {employee(-99999999.99, 0, 0, 0)}, cuit, p, cuenta, {}},
        {"salaries of 1,000,000,000.00", {employee(1000000000, 0, 0, 0)}, cuit, p, cuenta,
         {PaymentCodeField::Sueldos}},
        {"salaries of -100,000,000.00", {employee(-100000000, 0, 0, 0)}, cuit, p, cuenta,
         {PaymentCodeField::Sueldos}},
        {"other concepts of 1,000,000.00", {employee(0, 0, 0, 1000000)}, cuit, p, cuenta,
         {PaymentCodeField::Acuerdos}},
        {"2 % of 1,000,000.00", {employee(0, 1000000, 0, 0)}, cuit, p, cuenta,
         {PaymentCodeField::Aportes2}},
        {"2.5 % of -100,000.00 (total negative too)", {employee(0, 0, -100000, 0)}, cuit, p, cuenta,
         {PaymentCodeField::Total, PaymentCodeField::Aportes25}},
        {"cuentaboleta of 13 digits", {employee(1, 0, 0, 0)}, cuit, p, QStringLiteral("1234567890123"),
         {PaymentCodeField::CuentaBoleta}},
        {"cuentaboleta of 15 digits", {employee(1, 0, 0, 0)}, cuit, p, QStringLiteral("123456789012345"),
         {PaymentCodeField::CuentaBoleta}},
        {"cuentaboleta with a letter", {employee(1, 0, 0, 0)}, cuit, p, QStringLiteral("1234567890123A"),
         {PaymentCodeField::CuentaBoleta}},
        {"cuentaboleta not set", {employee(1, 0, 0, 0)}, cuit, p, QString(), {PaymentCodeField::CuentaBoleta}},
        {"CUIT with dashes", {employee(1, 0, 0, 0)}, QStringLiteral("20-12345678-9"), p, cuenta,
         {PaymentCodeField::Cuit}},
        {"period of letters", {employee(1, 0, 0, 0)}, cuit, QStringLiteral("ab-cdef"), cuenta,
         {PaymentCodeField::Periodo}},
        {"empty period", {employee(1, 0, 0, 0)}, cuit, QString(), cuenta, {PaymentCodeField::Periodo}},
        {"period with text after the year", {employee(1, 0, 0, 0)}, cuit, QStringLiteral("03-2017x"), cuenta, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The validity check and the misfit list must agree. Only valid sets are held to the exact
        // widths 40, 52 and 12, while an invalid set must explain itself.
        const PaymentCodes codes = buildPaymentCodes(totalsOf(c.list), c.label7, c.period, c.cuentaboleta);
        EXPECT_EQ(fieldsOf(codes), c.misfits);
        EXPECT_EQ(codes.isValid(), c.misfits.isEmpty());
        if (codes.isValid()) {
            EXPECT_EQ(codes.codigoboleta.size(), 40);
            EXPECT_EQ(codes.codigodeclaracion.size(), 52);
            EXPECT_EQ(codes.codigocantidades.size(), 12);
        } else {
            EXPECT_FALSE(codes.errorText().isEmpty());
        }
    }
}

TEST(PaymentCodes, CuentaboletaIsNeverPaddedOrCut)
{
    // Thirteen digits, one short of the account width.
    const QString shortAccount = QStringLiteral("1234567890123");
    const PaymentCodes codes = buildPaymentCodes(totalsOf({employee(1, 0, 0, 0)}), cuit,
                                                 QStringLiteral("03-2017"), shortAccount);
    // The short account is placed as given, with no zero added and nothing cut, so the CUIT
    // follows it directly.
    EXPECT_TRUE(codes.codigoboleta.startsWith(shortAccount + cuit));
    // The error names both the field and the offending value.
    EXPECT_TRUE(codes.errorText().contains(QStringLiteral("cuentaboleta")));
    EXPECT_TRUE(codes.errorText().contains(shortAccount));
}

TEST(PaymentCodes, CountsBeyondFourDigits)
{
    // 10,000 non-members: the employee count and the non-member count need five digits against
    // four, and the member count of zero still fits.
    QVector<EmployeeAmounts> list(10000, employee(0, 0, 0, 0, QStringLiteral(""), 0));
    const PaymentCodes codes = buildPaymentCodes(totalsOf(list), cuit, QStringLiteral("03-2017"), cuenta);
    EXPECT_EQ(fieldsOf(codes),
              (QVector<PaymentCodeField>{PaymentCodeField::Empleados, PaymentCodeField::NoAfiliados}));
    // Overflowing counts are still written out in full, five digits each, rather than cut to four.
    EXPECT_EQ(codes.codigocantidades, QStringLiteral("10000" "0000" "10000"));
}

TEST(PaymentCodes, TotalCaptionWithoutDecimalSeparator)
{
    Totals totals = totalsOf({employee(12345.6, 246.91, 100, 0)});
    // Replaces the caption with one that has no separator; the total block is derived from this
    // caption, so the Total field alone is then refused.
    totals.textos.total = QStringLiteral("34691");
    const PaymentCodes codes = buildPaymentCodes(totals, cuit, QStringLiteral("03-2017"), cuenta);
    EXPECT_EQ(fieldsOf(codes), QVector<PaymentCodeField>{PaymentCodeField::Total});
}

TEST(PaymentCodes, StoringAnInvalidSetLeavesNoCodeOfAnEarlierRun)
{
    // The codes are shared values, so they are reset before the test and again at its end to keep
    // other tests from seeing them.
    resetSharedValues();
    const Totals first = totalsOf({employee(12345.6, 246.91, 100, 0)});
    // A valid set fills all three shared codes and leaves the error empty.
    storePaymentCodes(buildPaymentCodes(first, cuit, QStringLiteral("03-2017"), cuenta));
    EXPECT_EQ(codigoboleta, QStringLiteral("12345678901234" "20123456789" "032017" "000034691"));
    EXPECT_EQ(codigocantidades, QStringLiteral("000100010000"));
    EXPECT_EQ(codigodeclaracion.size(), 52);
    EXPECT_TRUE(paymentCodesError().isEmpty());

    // Another company whose salaries do not fit: the earlier codes must not
    // survive beside a new one.
    const Totals second = totalsOf({employee(1000000000, 0, 0, 0), employee(0, 0, 0, 0)});
    // A different company whose salaries of 1,000,000,000.00 overflow the sueldos block.
    storePaymentCodes(buildPaymentCodes(second, QStringLiteral("30987654321"), QStringLiteral("03-2017"), cuenta));
    // Storing an invalid set empties all three codes instead of leaving the first run's values in
    // place.
    EXPECT_TRUE(codigoboleta.isEmpty());
    EXPECT_TRUE(codigocantidades.isEmpty());
    EXPECT_TRUE(codigodeclaracion.isEmpty());
    EXPECT_TRUE(paymentCodesError().contains(QStringLiteral("sueldos")));

    // The next valid run clears the error.
    storePaymentCodes(buildPaymentCodes(first, cuit, QStringLiteral("04-2017"), cuenta));
    // Offset 25 = 14 + 11 is the period block, now April.
    EXPECT_EQ(codigoboleta.mid(25, 6), QStringLiteral("042017"));
    EXPECT_TRUE(paymentCodesError().isEmpty());
    // Leaves the shared values empty for whichever test runs next.
    resetSharedValues();
}
