/*
 * Checks the text and number conversions: writing doubles as text and reading them back, rounding
 * on the decimal value, formatting by digit patterns, recognising numbers and dates, and trimming
 * and slicing strings. Most tests run once per region through a parameterised fixture. Its SetUp
 * makes a region's QLocale the process-wide default and its TearDown restores the previous one, so
 * every expectation must hold under both a "." and a "," decimal separator. Tables write expected
 * texts with "."; they are translated to the regional separator only where the function under test
 * writes regional text.
 */
#include "core/Conversions.h"

#include <QDate>
#include <QLocale>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <iomanip>
#include <limits>
#include <random>
#include <vector>

namespace {

// Every conversion runs under a "." and a "," regional decimal separator.
struct Region
{
    // Becomes the suffix of each instantiated test name, and RegionsReallyDiffer checks it against
    // the separator the locale really uses.
    const char *name;
    // Language and territory together build the QLocale that SetUp makes the default.
    QLocale::Language language;
    QLocale::Territory territory;
};

// Each TEST_P below runs once for every Region given to INSTANTIATE_TEST_SUITE_P.
class ConversionsUnderRegion : public ::testing::TestWithParam<Region>
{
protected:
    // The previous default is saved first because QLocale::setDefault is process-wide. Without the
    // restore in TearDown, later tests, including the plain TEST cases, would run under whichever
    // region ran last.
    void SetUp() override
    {
        saved = QLocale();
        QLocale::setDefault(QLocale(GetParam().language, GetParam().territory));
    }
    void TearDown() override { QLocale::setDefault(saved); }

    // A default-constructed QLocale reads the default set in SetUp, so this answers for the region
    // of the running instance.
    static bool commaRegion() { return QLocale().decimalPoint() == QLatin1String(","); }
    // The expected text with "." standing for the regional decimal separator.
    static QString regional(const char *text)
    {
        // Every '.' is replaced, so only texts whose points are all decimal separators may pass
        // through here. For example, "120.50" becomes "120,50" under Spanish (Argentina).
        return QString::fromLatin1(text).replace(QLatin1Char('.'), QLocale().decimalPoint());
    }

    // Holds the default locale from before SetUp, for TearDown to put back.
    QLocale saved;
};

// Two instances, named "Point" and "Comma" by the lambda.
INSTANTIATE_TEST_SUITE_P(Regions, ConversionsUnderRegion,
                         ::testing::Values(Region{"Point", QLocale::English, QLocale::UnitedStates},
                                           Region{"Comma", QLocale::Spanish, QLocale::Argentina}),
                         [](const auto &info) { return std::string(info.param.name); });

// Guards the premise of the suite: if both locales used the same separator, every other test would
// exercise only one of them.
TEST_P(ConversionsUnderRegion, RegionsReallyDiffer)
{
    EXPECT_EQ(commaRegion(), std::string(GetParam().name) == "Comma");
}

// The expected texts show a sign column (a space or "-"), no leading zero before the point, and
// "-0" written as " 0". They show at most 15 significant digits (0.1 + 0.2 gives " .3") and
// exponent form for 1e15 and 1.5e-5, with a signed exponent of at least two digits. Points here
// are never regional: the texts are compared without regional().
TEST_P(ConversionsUnderRegion, NumeroatextoWritesPlainDecimalText)
{
    struct Case { double number; const char *text; };
    const std::vector<Case> cases = {
        {0.0, " 0"},
        {-0.0, " 0"},
        {12.0, " 12"},
        {-5.0, "-5"},
        {0.5, " .5"},
        {-0.5, "-.5"},
        {1234.5, " 1234.5"},
        {6.25, " 6.25"},
        {0.1 + 0.2, " .3"},
        {2.0 / 3.0, " .666666666666667"},
        {100.0 / 3.0, " 33.3333333333333"},
        {-1234567.891, "-1234567.891"},
        {123456789012345.0, " 123456789012345"},
        {1e15, " 1E+15"},
        {-2.5e20, "-2.5E+20"},
        {0.0001, " .0001"},
        {1.5e-5, " 1.5E-05"},
        {std::numeric_limits<double>::infinity(), " Inf"},
    };
    // The streamed number names the failing case in the message.
    for (const Case &c : cases)
        EXPECT_EQ(numeroatexto(c.number), QString::fromLatin1(c.text)) << c.number;
}

// Each value has at most 15 significant digits, so the readings must give it back exactly, not
// just nearly.
TEST_P(ConversionsUnderRegion, NumeroatextoReadsBackAndIsANumber)
{
    const std::vector<double> values = {0.0, 7.0, -5.0, 0.5, -0.5, 0.125, 1234.5, -1234567.891,
                                        6.25, 0.0001, 1.5e-5, -2.5e-7, 1e15, 123456789012345.0,
                                        9.87654321012345e200};
    for (double value : values) {
        const QString text = numeroatexto(value);
        EXPECT_EQ(textoanumero(text), value) << text.toStdString();
        EXPECT_TRUE(esnumero(text)) << text.toStdString();
        bool ok = false;
        EXPECT_EQ(numeroregional(text, &ok), value) << text.toStdString();
        EXPECT_TRUE(ok);
    }
}

// textoanumero reads back what numeroatexto writes, for every finite double:
// a finite double within 15 significant digits, which numeroatexto writes as
// the same text again; esnumero and numeroregional take the text too.
TEST_P(ConversionsUnderRegion, NumeroatextoAndTextoanumeroRoundTripEveryFiniteDouble)
{
    using limits = std::numeric_limits<double>;
    // Cases at the edges of the double range: the largest and smallest normals, the denormals, and
    // zero.
    struct Case { double number; const char *text; };
    // The largest double is cut toward zero at the 15th digit. Rounding up to
    // 1.79769313486232E+308 would exceed the largest double and read back as infinity.
    const std::vector<Case> cases = {
        {limits::max(), " 1.79769313486231E+308"},
        {-limits::max(), "-1.79769313486231E+308"},
        {std::nextafter(limits::max(), 0.0), " 1.79769313486231E+308"},
        {1.797693134862315e308, " 1.79769313486231E+308"},
        {1.79769313486231e308, " 1.79769313486231E+308"},
        {1.7976931348623e308, " 1.7976931348623E+308"},
        {limits::min(), " 2.2250738585072E-308"},
        {-limits::min(), "-2.2250738585072E-308"},
        {limits::denorm_min(), " 4.94065645841247E-324"},
        {-limits::denorm_min(), "-4.94065645841247E-324"},
        {std::nextafter(limits::min(), 0.0), " 2.2250738585072E-308"},
        {1e-310, " 9.99999999999997E-311"}, // the denormal nearest to 1E-310
        {0.0, " 0"},
        {-0.0, " 0"},
        {1e308, " 1E+308"},
    };
    // Seventeen digits make neighbouring doubles distinguishable in a failure message.
    for (const Case &c : cases)
        EXPECT_EQ(numeroatexto(c.number), QString::fromLatin1(c.text)) << std::setprecision(17) << c.number;

    // A relative error of 1e-14 covers the half unit lost in the 15th significant digit, which is
    // at most 5e-15 of the value. Writing the read-back value again must reproduce the same text.
    const auto check = [](double number) {
        const QString text = numeroatexto(number);
        const double back = textoanumero(text);
        EXPECT_TRUE(std::isfinite(back)) << text.toStdString();
        EXPECT_LE(std::fabs(back - number), 1e-14 * std::fabs(number))
            << text.toStdString() << " from " << std::setprecision(17) << number;
        EXPECT_EQ(numeroatexto(back), text) << std::setprecision(17) << number;
        EXPECT_TRUE(esnumero(text)) << text.toStdString();
        bool ok = false;
        EXPECT_EQ(numeroregional(text, &ok), back) << text.toStdString();
        EXPECT_TRUE(ok) << text.toStdString();
        // Zero is skipped because -0.0 is written as " 0" and reads back as +0.0.
        if (number != 0.0)
            EXPECT_EQ(std::signbit(back), std::signbit(number)) << text.toStdString();
    };
    for (const Case &c : cases)
        check(c.number);
    // Neighbours of the range limits, deep denormals, and values with more than 15 significant
    // digits, which must all survive the 15-digit text.
    for (double number : {std::nextafter(limits::max(), 0.0), std::nextafter(limits::min(), 0.0),
                          2 * limits::denorm_min(), 1.2345678901234567e-315, 9.87654321e-320, 0.1, 1.0 / 3.0,
                          123456789012345678.0, std::nextafter(1e15, 0.0)})
        check(number);

    // Random doubles: any bit pattern of a finite value, and plain magnitudes.
    std::mt19937_64 random(1104);
    // Counts only finite values, so exactly 20000 of them are checked whatever the generator
    // yields.
    int checked = 0;
    while (checked < 20000) {
        const std::uint64_t bits = random();
        double number = 0.0;
        // memcpy reinterprets the 64 random bits as a double without undefined behaviour, which
        // reaches any exponent and payload.
        std::memcpy(&number, &bits, sizeof number);
        // Infinities and NaNs are drawn again, without counting.
        if (!std::isfinite(number))
            continue;
        check(number);
        ++checked;
    }
    for (int i = 0; i < 20000; ++i) {
        // The exponent is uniform, so magnitudes spread evenly over the decades from 1e-20 to
        // 1e20; the sign is drawn separately.
        const double magnitude = std::pow(10.0, std::uniform_real_distribution<double>(-20.0, 20.0)(random));
        check(random() % 2 == 0 ? magnitude : -magnitude);
    }
}

// The cases show that blanks, tabs and newlines are skipped anywhere inside the number ("1 2"
// reads 12), and "." is the only separator in every region ("1,5" reads 1). Reading stops at the
// first character that cannot continue the number, so an unfinished exponent is dropped ("2E+"
// reads 2). Text without a number, or with an exponent out of range either way, reads 0.
TEST_P(ConversionsUnderRegion, TextoanumeroReadsTheLeadingNumber)
{
    struct Case { const char *text; double number; };
    const std::vector<Case> cases = {
        {"", 0.0},
        {"abc", 0.0},
        {" 12", 12.0},
        {"0012", 12.0},
        {"1 2", 12.0},
        {"\t-\n3.5", -3.5},
        {"1,5", 1.0},
        {"1.2.3", 1.2},
        {"-.5", -0.5},
        {"+7", 7.0},
        {"12abc", 12.0},
        {"3\r", 3.0},
        {"1E3", 1000.0},
        {"1e-2", 0.01},
        {"1 E + 2", 100.0},
        {"2E", 2.0},
        {"2E+", 2.0},
        {"2Ex", 2.0},
        {".", 0.0},
        {"-", 0.0},
        {"--5", 0.0},
        {"E5", 0.0},
        {"1E999", 0.0},
        {"1E-999", 0.0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(textoanumero(QString::fromLatin1(c.text)), c.number) << c.text;
}

// Ties go to the even digit of the 15-digit decimal value, not of the binary value: 0.125 gives
// 0.12, 0.135 gives 0.14, and 1.005 gives 1.00. Negative decimals round to tens and hundreds: 1250
// gives 1200 and 1350 gives 1400.
TEST_P(ConversionsUnderRegion, RedondearGoesHalfToEvenOnTheDecimalValue)
{
    struct Case { double number; int decimals; double rounded; };
    const std::vector<Case> cases = {
        {0.125, 2, 0.12},
        {0.135, 2, 0.14},
        {2.675, 2, 2.68}, // the nearest double lies below 2.675
        {2.665, 2, 2.66},
        {1.005, 2, 1.0},
        {1.015, 2, 1.02},
        {-0.125, 2, -0.12},
        {-2.675, 2, -2.68},
        {0.1 + 0.2, 2, 0.3},
        {133.75 * 2.5 / 100, 2, 3.34},
        {100.5 * 2 / 100, 2, 2.01},
        {0.12500001, 2, 0.13},
        {12.3456, 3, 12.346},
        {0.0015, 3, 0.002},
        {0.0025, 3, 0.002},
        {0.0005, 3, 0.0},
        {1234.5, 0, 1234.0},
        {1235.5, 0, 1236.0},
        {1250.0, -2, 1200.0},
        {1350.0, -2, 1400.0},
        {2.5, 2, 2.5},
        {0.0, 2, 0.0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(redondear(c.number, c.decimals), c.rounded) << c.number << " to " << c.decimals;

    // A negative value that rounds to zero gives +0.0, so it is never written as "-0".
    EXPECT_FALSE(std::signbit(redondear(-0.004, 2)));
}

// The decimal value is rounded always, also when its 15 significant digits
// already have no more decimals than asked for: the result is then the
// double nearest to those digits, not the number as it came.
TEST_P(ConversionsUnderRegion, RedondearRoundsTheDecimalValueAlways)
{
    // Each expected value is written with the digits it should have; comparing with EXPECT_EQ
    // demands the exact nearest double.
    struct Case { double number; int decimals; double rounded; };
    const std::vector<Case> cases = {
        // |x| from 1E+12 to 1E+13 with 2 decimals: the 15 digits end at the
        // second decimal (.375 shows as .38, half to the even 8).
        {-1458520866283.375, 2, -1458520866283.38},
        {1458520866283.375, 2, 1458520866283.38},
        {1458520866283.125, 2, 1458520866283.12},
        {1458520866283.625, 2, 1458520866283.62},
        {9999999999999.995, 2, 9999999999999.99},
        {1000000000000.005, 2, 1000000000000.01}, // the double lies above .005
        // |x| from 1E+11 to 1E+12 with 3 decimals.
        {145852086628.4375, 3, 145852086628.438},
        {-145852086628.4375, 3, -145852086628.438},
        {145852086628.0625, 3, 145852086628.062},
        // From 1E+13 up with 2 decimals the 15 digits have fewer decimals.
        {12345678901234.56, 2, 12345678901234.6},
        {123456789012345.6, 2, 123456789012346.0},
        {1.5e300, 2, 1.5e300},
        // The top of the range: rounded toward zero at the 15th digit, as
        // numeroatexto writes it, never to infinity or zero.
        {std::numeric_limits<double>::max(), 2, 1.79769313486231e308},
        {-std::numeric_limits<double>::max(), 3, -1.79769313486231e308},
        {1e15, 2, 1e15},
    };
    // Printed with 17 digits, since the failing values differ only beyond 15.
    for (const Case &c : cases)
        EXPECT_EQ(redondear(c.number, c.decimals), c.rounded)
            << std::setprecision(17) << c.number << " to " << c.decimals;

    // Every result is the double of a decimal with at most n decimals, within
    // 15 significant digits: rounding it again changes nothing, and its text
    // reads back as the same double.
    std::mt19937_64 random(20240611);
    // Alternates 2 and 3 decimals over magnitudes from 1e-4 to 1e15, each with a random sign.
    for (int i = 0; i < 20000; ++i) {
        const int decimals = i % 2 == 0 ? 2 : 3;
        const double magnitude = std::pow(10.0, std::uniform_real_distribution<double>(-4.0, 15.0)(random));
        const double number = (random() % 2 == 0 ? -1.0 : 1.0) * magnitude;
        const double rounded = redondear(number, decimals);
        // Rounding must be idempotent: a second pass may not move the result by one unit in the
        // last place.
        EXPECT_EQ(redondear(rounded, decimals), rounded) << std::setprecision(17) << number << " to " << decimals;
        EXPECT_EQ(textoanumero(numeroatexto(rounded)), rounded) << std::setprecision(17) << number << " to " << decimals;
        const QString text = numeroatexto(rounded);
        // The text uses a plain '.' in every region, so the digits after it are the decimals that
        // were kept.
        const qsizetype point = text.indexOf(QLatin1Char('.'));
        // Exponent texts are skipped, because the digits after their point are not decimals of the
        // value.
        if (!text.contains(QLatin1Char('E')) && point >= 0)
            EXPECT_LE(text.size() - point - 1, decimals) << text.toStdString();
        // Never further from the number than half a unit of the last decimal
        // and the 15-digit reading together.
        EXPECT_LE(std::fabs(rounded - number), 0.5 * std::pow(10.0, -decimals) + 1e-14 * std::fabs(number))
            << std::setprecision(17) << number << " to " << decimals;
    }
}

// An invalid variant and text that is not a number both give 0. Numeric variants, including the
// int 7, round as doubles do.
TEST_P(ConversionsUnderRegion, RedondearOfAValueWithoutValueIsZero)
{
    EXPECT_EQ(redondear(QVariant(), 2), 0.0);
    EXPECT_EQ(redondear(QVariant(QStringLiteral("abc")), 2), 0.0);
    EXPECT_EQ(redondear(QVariant(0.125), 2), 0.12);
    EXPECT_EQ(redondear(QVariant(2.675), 2), 2.68);
    EXPECT_EQ(redondear(QVariant(7), 2), 7.0);
}

// '0' forces a digit and '#' allows one, and the integer part is never cut (123 with "00" gives
// "123"). Unlike redondear, ties go away from zero: 0.125 gives "0.13" and 2.5 with "###0" gives
// "3". Zero padding comes after the sign ("-000000500"), a value that rounds to zero loses its
// sign, and "0.##" drops trailing zeros together with the point.
TEST_P(ConversionsUnderRegion, FormatearnumeroFollowsThePattern)
{
    struct Case { double number; const char *pattern; const char *text; };
    const std::vector<Case> cases = {
        {0.125, "###0.00", "0.13"},
        {2.675, "###0.00", "2.68"},
        {-2.675, "###0.00", "-2.68"},
        {120.5, "###0.00", "120.50"},
        {0.0, "###0.00", "0.00"},
        {-20.0, "###0.00", "-20.00"},
        {12345.6, "#####0.00", "12345.60"},
        {1234567.891, "###0.00", "1234567.89"},
        {10000000.0, "####0.00", "10000000.00"},
        {0.005, "######0.00", "0.01"},
        {-0.001, "0.00", "0.00"},
        {-0.0, "0.00", "0.00"},
        {3.0, "00", "03"},
        {12.0, "00", "12"},
        {123.0, "00", "123"},
        {7.0, "0000", "0007"},
        {2017.0, "0000", "2017"},
        {12.0, "###0", "12"},
        {0.0, "###0", "0"},
        {2.5, "###0", "3"},
        {-2.5, "###0", "-3"},
        {34691.0, "000000000", "000034691"},
        {-500.0, "000000000", "-000000500"},
        {1000000000.0, "000000000", "1000000000"},
        {0.5, "#.00", ".50"},
        {1.5, "0.##", "1.5"},
        {1.0, "0.##", "1"},
        {1.2, "0.0#", "1.2"},
        {1.256, "0.0#", "1.26"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(formatearnumero(c.number, QString::fromLatin1(c.pattern)), regional(c.text))
            << c.number << " with " << c.pattern;
}

// The "#" signs before the last integer digit change nothing, so every pattern must match the
// plain "0.00".
TEST_P(ConversionsUnderRegion, FormatearnumeroIgnoresTheNumberOfHashes)
{
    const QStringList patterns = {"0.00", "###0.00", "####0.00", "#####0.00", "######0.00"};
    for (double value : {0.0, 0.125, -0.5, 346.91, -12345.675, 9876543.21}) {
        const QString expected = formatearnumero(value, patterns.first());
        for (const QString &pattern : patterns)
            EXPECT_EQ(formatearnumero(value, pattern), expected) << value << " with " << pattern.toStdString();
    }
}

TEST_P(ConversionsUnderRegion, TotalRoundedTwiceCanDifferFromItsParts)
{
    // Other concepts of 0.125: the caption of the sum and the total disagree.
    EXPECT_EQ(formatearnumero(redondear(0.125, 2), "###0.00"), regional("0.12"));
    // redondear(0.125, 3) stays 0.125, and formatting it at two decimals then rounds the tie away
    // from zero to "0.13". Rounding first to 2 gives 0.12 and "0.12".
    EXPECT_EQ(formatearnumero(redondear(0.125, 3), "####0.00"), regional("0.13"));
}

// A text of digits, with an optional sign and surrounding spaces, is padded as a whole number
// without passing through a double, so 20 digits come out unchanged. A decimal text is formatted
// as a number, and anything else, including the empty text, is returned as given.
TEST_P(ConversionsUnderRegion, FormatearnumeroReadsATextOfDigitsAsAWholeNumber)
{
    struct Case { const char *text; const char *pattern; const char *result; };
    const std::vector<Case> cases = {
        {"34691", "000000000", "000034691"},
        {"-500", "000000000", "-000000500"},
        {"000", "000000000", "000000000"},
        {" 42 ", "0000", "0042"},
        {"1234567890", "000000000", "1234567890"},
        {"12345678901234567890", "000000000", "12345678901234567890"},
        {"1.5", "0.00", "1.50"},
        {"abc", "000", "abc"},
        {"", "000", ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(formatearnumero(QString::fromLatin1(c.text), QString::fromLatin1(c.pattern)),
                  regional(c.result))
            << c.text;

    // "1,5" is a number only where "," is the decimal separator; elsewhere it is returned
    // untouched.
    EXPECT_EQ(formatearnumero(QStringLiteral("1,5"), QStringLiteral("0.00")),
              commaRegion() ? QStringLiteral("1,50") : QStringLiteral("1,5"));
}

// The whole text, besides surrounding spaces, must be a single number. A trailing point ("5.") is
// accepted, an exponent needs digits and must be in range, and grouping ("1.234,5") is refused in
// every region.
TEST_P(ConversionsUnderRegion, EsnumeroAcceptsOneNumberOnly)
{
    const std::vector<const char *> numbers = {"0", "7", " 12 ", "03", "2017", "1 ", "1.5", " .5",
                                               "-.5", "5.", "+3", "-12.25", "1E+15", "1.5e-05"};
    for (const char *text : numbers)
        EXPECT_TRUE(esnumero(QString::fromLatin1(text))) << text;

    const std::vector<const char *> others = {"", "   ", ".", "-", "+", "a", ",", "E", " ",
                                              "1 2", "1.2.3", "12a", "0a", "20a7", "1E",
                                              "1E+", "--1", "1.234,5", "1e999"};
    for (const char *text : others)
        EXPECT_FALSE(esnumero(QString::fromLatin1(text))) << text;
}

// numeroregional takes both separators where the region uses ","; on failure it gives 0 and sets
// ok to false.
TEST_P(ConversionsUnderRegion, EsnumeroTakesTheRegionalSeparatorToo)
{
    EXPECT_EQ(esnumero(QStringLiteral("1,5")), commaRegion());
    EXPECT_EQ(esnumero(QStringLiteral(",9")), commaRegion());

    bool ok = false;
    EXPECT_EQ(numeroregional(QStringLiteral("1.5"), &ok), 1.5);
    EXPECT_TRUE(ok);
    EXPECT_EQ(numeroregional(QStringLiteral(" 03 "), &ok), 3.0);
    EXPECT_TRUE(ok);
    EXPECT_EQ(numeroregional(QStringLiteral("-2"), &ok), -2.0);
    EXPECT_TRUE(ok);
    EXPECT_EQ(numeroregional(QStringLiteral("1,5"), &ok), commaRegion() ? 1.5 : 0.0);
    EXPECT_EQ(ok, commaRegion());
    EXPECT_EQ(numeroregional(QStringLiteral("0a"), &ok), 0.0);
    EXPECT_FALSE(ok);
}

// Day, month and year with one separator used twice ('-' or '/'), a one- or two-digit day and
// month, and a two- or four-digit year, or year-month-day. The date must exist in the calendar:
// 29-02 is accepted only in a leap year.
TEST_P(ConversionsUnderRegion, EsfechaAcceptsDayMonthYear)
{
    const std::vector<const char *> dates = {"15-03-2017", "15/03/2017", "1-3-2017", " 15-03-2017 ",
                                             "29-02-2016", "31-12-2016", "1-3-17", "2017-03-15"};
    for (const char *text : dates)
        EXPECT_TRUE(esfecha(QString::fromLatin1(text))) << text;

    const std::vector<const char *> others = {"", "   ", "hola", "31-02-2017", "29-02-2017",
                                              "15-13-2017", "00-03-2017", "15-03/2017", "15-03",
                                              "15-03-201", "15.03.2017", "1503-2017"};
    for (const char *text : others)
        EXPECT_FALSE(esfecha(QString::fromLatin1(text))) << text;

    // Month first only where the regional settings write the month first.
    EXPECT_EQ(esfecha(QStringLiteral("03-15-2017")), !commaRegion());
}

// Anything the region writes in its short or long date format must be accepted, today's date
// included.
TEST_P(ConversionsUnderRegion, EsfechaAcceptsDatesAsTheRegionWritesThem)
{
    const QLocale locale;
    for (const QDate &date : {QDate::currentDate(), QDate(2017, 3, 15), QDate(2000, 2, 29),
                              QDate(2024, 12, 31), QDate(2017, 1, 1)}) {
        for (const auto format : {QLocale::ShortFormat, QLocale::LongFormat}) {
            const QString text = locale.toString(date, format);
            EXPECT_TRUE(esfecha(text)) << text.toStdString();
        }
    }
}

// Only ' ' is removed, at both ends; tabs and newlines stay.
TEST(Conversions, RecortarRemovesSpacesOnly)
{
    struct Case { const char *text; const char *trimmed; };
    const std::vector<Case> cases = {
        {"  a b  ", "a b"},
        {"", ""},
        {"   ", ""},
        {"\t a\t ", "\t a\t"},
        {" x\n", "x\n"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(recortar(QString::fromLatin1(c.text)), QString::fromLatin1(c.trimmed)) << c.text;
}

// The start counts from 1, and 0 is taken as 1. A length of -1, or none, runs to the end, and a
// start past the end gives the empty text.
TEST(Conversions, SubcadenaCountsFromOne)
{
    struct Case { const char *text; int start; int length; const char *part; };
    const std::vector<Case> cases = {
        {"03-2017", 1, 2, "03"},
        {"03-2017", 4, 4, "2017"},
        {"03-2017", 3, 1, "-"},
        {"03-2017", 4, -1, "2017"},
        {"3-2017", 4, 4, "017"},
        {"abc", 3, 1, "c"},
        {"abc", 4, 1, ""},
        {"abc", 100, -1, ""},
        {"abc", 2, 0, ""},
        {"", 1, 2, ""},
        {"abc", 0, 2, "ab"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(subcadena(QString::fromLatin1(c.text), c.start, c.length), QString::fromLatin1(c.part))
            << c.text << " from " << c.start << " length " << c.length;
    // Counts characters, not UTF-8 bytes: position 2 of "año" begins at "ñ".
    EXPECT_EQ(subcadena(QStringLiteral("año"), 2), QStringLiteral("ño"));
}

} // namespace

TEST(Conversions, SonDigitosTakesAsciiDigitsOnly)
{
    const struct
    {
        QString text;
        // -1 checks the whole text; a length beyond the text gives false.
        qsizetype length;
        // Only '0' to '9' count as digits, and an empty text is never all digits, even with a
        // length of 0.
        bool digits;
    } cases[] = {
        {QStringLiteral("0320"), -1, true},
        {QStringLiteral("0320"), 4, true},
        {QStringLiteral("0320"), 5, false},
        {QString(), -1, false},
        {QString(), 0, false},
        {QStringLiteral(" 0320"), -1, false},
        {QStringLiteral("03-20"), -1, false},
        {QStringLiteral("12\u0663"), -1, false},  // an Arabic-Indic three is no ASCII digit
    };
    for (const auto &c : cases)
        EXPECT_EQ(sonDigitos(c.text, c.length), c.digits) << qPrintable(c.text) << " " << c.length;
}
