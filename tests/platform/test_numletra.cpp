// The amount in words of the number-to-words control, as ICU's Spanish
// spell-out gives it, in the form of a deposit slip.
#include "platform/NumLetra.h"

#include <gtest/gtest.h>

// Readable QString values in failure messages.
[[maybe_unused]] static void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}

TEST(NumLetra, AmountsInWords)
{
    struct Case
    {
        const char *amount;
        // UTF-8 because the words carry accented letters such as Ú and Ó.
        const char *words; // UTF-8
    };
    // A point or a comma is the decimal separator; cents round to two places and may carry into
    // the whole part, as 0.995 gives UNO and 999.999 gives MIL; a negative reads MENOS, but -0.00
    // does not.
    const Case cases[] = {
        {"0", "SON PESOS CERO CON 00/100"},
        {"0.00", "SON PESOS CERO CON 00/100"},
        {"1", "SON PESOS UNO CON 00/100"},
        {"21", "SON PESOS VEINTIUNO CON 00/100"},
        {"346.91", "SON PESOS TRESCIENTOS CUARENTA Y SEIS CON 91/100"},
        {"346,91", "SON PESOS TRESCIENTOS CUARENTA Y SEIS CON 91/100"},
        {"600", "SON PESOS SEISCIENTOS CON 00/100"},
        {"21000", "SON PESOS VEINTIÚN MIL CON 00/100"},
        {"101000", "SON PESOS CIENTO UN MIL CON 00/100"},
        {"1000000", "SON PESOS UN MILLÓN CON 00/100"},
        {"2500000.50", "SON PESOS DOS MILLONES QUINIENTOS MIL CON 50/100"},
        {"2500000,50", "SON PESOS DOS MILLONES QUINIENTOS MIL CON 50/100"},
        {"-20", "SON PESOS MENOS VEINTE CON 00/100"},
        {"-20.00", "SON PESOS MENOS VEINTE CON 00/100"},
        // The rules write some hundreds with a soft hyphen inside.
        {"900000", "SON PESOS NOVECIENTOS MIL CON 00/100"},
        {"999999999.99", "SON PESOS NOVECIENTOS NOVENTA Y NUEVE MILLONES NOVECIENTOS NOVENTA Y NUEVE MIL "
                         "NOVECIENTOS NOVENTA Y NUEVE CON 99/100"},
        {"-0.50", "SON PESOS MENOS CERO CON 50/100"},
        {"-0.00", "SON PESOS CERO CON 00/100"},
        {" 12.5 ", "SON PESOS DOCE CON 50/100"},
        {".5", "SON PESOS CERO CON 50/100"},
        {"0.125", "SON PESOS CERO CON 13/100"},
        {"0.995", "SON PESOS UNO CON 00/100"},
        {"999.999", "SON PESOS MIL CON 00/100"},
        {"007", "SON PESOS SIETE CON 00/100"},
    };
    NumLetra control;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.amount);
        const QString expected = QString::fromUtf8(c.words);
        // enLetras converts directly; setNumero followed by letras must give the very same text.
        EXPECT_EQ(control.enLetras(QString::fromUtf8(c.amount)), expected);
        EXPECT_TRUE(control.setNumero(QString::fromUtf8(c.amount)));
        EXPECT_EQ(control.letras(), expected);
        // No soft hyphen U+00AD is left in the result for any case.
        EXPECT_FALSE(control.letras().contains(QChar(0x00AD)));
    }
}

TEST(NumLetra, TextThatIsNoAmountLeavesNoWords)
{
    NumLetra control;
    EXPECT_TRUE(control.letras().isEmpty());
    // A valid amount is set first, so each failed setNumero below is seen to clear the words
    // rather than find them already empty.
    ASSERT_TRUE(control.setNumero(QStringLiteral("21")));
    // Refused: empty or blank text, letters, two separators, an inner space, a sign or separator
    // alone, an exponent, and nineteen digits.
    for (const char *text : {"", "   ", "abc", "1.2.3", "12,5,0", "1 2", "-", ".", "1e3", "1234567890123456789"}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(control.setNumero(QString::fromLatin1(text)));
        EXPECT_TRUE(control.letras().isEmpty());
    }
    // Eighteen digits are still spelt out.
    ASSERT_TRUE(control.setNumero(QStringLiteral("999999999999999999")));
    // Eighteen nines start with the hundreds of thousands group, and an amount without cents still
    // ends in 00/100.
    EXPECT_TRUE(control.letras().startsWith(QStringLiteral("SON PESOS NOVECIENTOS NOVENTA Y NUEVE MIL")));
    EXPECT_TRUE(control.letras().endsWith(QStringLiteral(" CON 00/100")));
}
