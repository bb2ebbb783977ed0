// How each stored Access value comes into the register: the bytes a Jet
// file holds for a field, converted for a register column of texts or of
// numbers, with the change the summary counts.
#include "tools/convertir/AccessValues.h"

#include "support/TestHelpers.h"

#include <QtEndian>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

using namespace jet;

namespace {

// Writes a value as exactly sizeof(T) bytes in little-endian order, whatever the host's order, as
// a Jet field stores it; for example, le<qint16>(-32768) gives the two bytes 00 80.
template <typename T>
QByteArray le(T value)
{
    // The bytes are left unfilled because qToLittleEndian writes every one of them on the next
    // line.
    QByteArray bytes(sizeof(T), Qt::Uninitialized);
    qToLittleEndian(value, bytes.data());
    return bytes;
}

// Copies the double's bit pattern into an integer of the same size rather than converting it. This
// keeps the sign of -0.0 and the NaN payload intact, and the test cases rely on both.
QByteArray leDouble(double value)
{
    quint64 bits;
    std::memcpy(&bits, &value, sizeof bits);
    return le(bits);
}

// Does for a float what leDouble does for a double, giving the four stored bytes of its bit
// pattern.
QByteArray leSingle(float value)
{
    quint32 bits;
    std::memcpy(&bits, &value, sizeof bits);
    return le(bits);
}

// Gives each UTF-16 code unit as two little-endian bytes, with no marker in front, which is the
// uncompressed text form. A character outside the BMP therefore comes out as its two surrogates.
QByteArray utf16(const QString &text)
{
    QByteArray bytes;
    for (const QChar c : text)
        bytes += le(c.unicode());
    return bytes;
}

// Builds bytes from hex digit pairs, so stored bytes that are not text can be written out in the
// table.
QByteArray hex(const char *digits)
{
    return QByteArray::fromHex(digits);
}

// Turns a value into readable text for a failure message only; the comparison itself is done by
// sameBits.
QString describe(const Value &value)
{
    switch (value.kind) {
    case Value::Null: return QStringLiteral("Null");
    case Value::Text: return QStringLiteral("Text \"%1\"").arg(QString::fromUtf8(value.text));
    // Uses 17 significant digits so that two doubles that differ only in their last bit still
    // print differently.
    case Value::Number: return QStringLiteral("Number %1").arg(value.number, 0, 'g', 17);
    }
    // This is reached only when kind holds something other than the three enumerators handled
    // above.
    return QString();
}

// Builds the expected Text value from UTF-8 bytes, with its number left at 0.
Value text(const char *utf8)
{
    return Value{Value::Text, QByteArray(utf8), 0};
}

// Builds the expected Number value, with its text left empty.
Value number(double n)
{
    return Value{Value::Number, {}, n};
}

// Compares the way the converter is expected to be exact: kind first, then numbers bit by bit,
// then texts byte by byte.
bool sameBits(const Value &a, const Value &b)
{
    // Checking kind first is what keeps a null apart from the empty text. QByteArray treats its
    // null and empty forms as equal, so the texts alone could not tell them apart.
    if (a.kind != b.kind)
        return false;
    // memcmp is used instead of == on purpose. With ==, -0.0 would equal 0.0 and a NaN would never
    // equal itself; compared by bits, the NegativeZero case fails unless the sign really was
    // dropped.
    if (a.kind == Value::Number)
        return std::memcmp(&a.number, &b.number, sizeof a.number) == 0;
    return a.text == b.text;
}

// One row of the conversion table: the stored field as it was read, the column kind it goes into,
// the value expected and the change the summary is expected to count.
struct Case
{
    const char *name;
    // The Jet type code of the field, one of the Jet… constants.
    int type;
    // The field's null flag. For JetBoolean this flag carries the value itself, so true means No,
    // not "no value".
    bool null;
    QByteArray bytes;
    Target target;
    Value expected;
    Change change;
};

} // namespace

// Every type the register can take, into both kinds of column: values
// exact to the bit, texts exact to the character, nulls kept apart from the
// empty text.
TEST(AccessValues, EachStoredTypeComesOverAsTheRulesSay)
{
    // Short aliases for the column kinds, so that each row of the table fits on a line.
    const Target T = Target::Text;
    const Target N = Target::Number;
    const Case cases[] = {
        // Texts: Jet 4 compression (one byte a character, a zero byte
        // switching to two bytes and back), plain UTF-16, no value, empty.
        {"compressed text", JetText, false, hex("fffe") + QByteArray("\xd1" "and\xfa S.A."), T, text("Ñandú S.A."), Change::None},
        {"compressed text with a switch to two bytes", JetText, false,
         hex("fffe") + QByteArray("Rubro ") + hex("00ac2000") + QByteArray(" 2%"), T, text("Rubro € 2%"), Change::None},
        {"uncompressed text", JetText, false, utf16(QStringLiteral("Müller; \"Zoë\" €")), T,
         text("Müller; \"Zoë\" €"), Change::None},
        {"a character outside the BMP", JetText, false, hex("3dd800de"), T, text("\xf0\x9f\x98\x80"), Change::None},
        {"half a surrogate pair", JetText, false, hex("3dd84100"), T, text("\xef\xbf\xbd" "A"), Change::None},
        {"text without value", JetText, true, {}, T, Value{}, Change::None},
        {"empty text", JetText, false, {}, T, text(""), Change::None},
        {"memo", JetMemo, false, hex("fffe") + QByteArray("l\xednea"), T, text("línea"), Change::None},
        // Numbers into number columns.
        {"double, bit for bit", JetDouble, false, leDouble(2469.1356), N, number(2469.1356), Change::None},
        {"tiny double", JetDouble, false, leDouble(1e-9), N, number(1e-9), Change::None},
        {"double without value", JetDouble, true, leDouble(5), N, Value{}, Change::None},
        {"negative zero", JetDouble, false, leDouble(-0.0), N, number(0.0), Change::NegativeZero},
        {"NaN", JetDouble, false, leDouble(std::nan("")), N, Value{}, Change::NotANumber},
        {"byte", JetByte, false, le<quint8>(255), N, number(255), Change::None},
        {"integer", JetInteger, false, le<qint16>(-32768), N, number(-32768), Change::None},
        {"long", JetLong, false, le<qint32>(-2147483647 - 1), N, number(-2147483648.0), Change::None},
        {"single, as its decimal digits", JetSingle, false, leSingle(0.1f), N, number(0.1), Change::SingleAsDouble},
        {"currency, to its four decimals", JetCurrency, false, le<qint64>(12345678), N, number(1234.5678),
         Change::CurrencyAsDouble},
        {"decimal", JetNumeric, false, QByteArray("-12.50"), N, number(-12.5), Change::DecimalAsDouble},
        {"yes", JetBoolean, false, {}, N, number(1), Change::YesNoAsNumber},
        {"no (a Yes/No is never null)", JetBoolean, true, {}, N, number(0), Change::YesNoAsNumber},
        {"text of a number", JetText, false, utf16(QStringLiteral(" 12,5 ")), N, number(12.5), Change::TextAsNumber},
        {"text with an exponent", JetText, false, utf16(QStringLiteral("-1.5e3")), N, number(-1500), Change::TextAsNumber},
        {"blank text", JetText, false, utf16(QStringLiteral("   ")), N, Value{}, Change::BlankAsNull},
        // Numbers, dates and marks into text columns.
        {"long as text", JetLong, false, le<qint32>(42), T, text("42"), Change::NumberAsText},
        {"double as text, never with an exponent", JetDouble, false, leDouble(1e15), T, text("1000000000000000"),
         Change::NumberAsText},
        {"small double as text", JetDouble, false, leDouble(1e-9), T, text("0.000000001"), Change::NumberAsText},
        {"whole double as text, without .0", JetDouble, false, leDouble(3.0), T, text("3"), Change::NumberAsText},
        {"single as text", JetSingle, false, leSingle(0.1f), T, text("0.1"), Change::NumberAsText},
        {"large single as text, its digits then zeros", JetSingle, false, leSingle(3.4e38f), T,
         text("340000000000000000000000000000000000000"), Change::NumberAsText},
        {"large double as text", JetDouble, false, leDouble(1.5e25), T,
         text("15000000000000000000000000"), Change::NumberAsText},
        {"negative small double as text", JetDouble, false, leDouble(-0.00125), T, text("-0.00125"),
         Change::NumberAsText},
        {"currency as text", JetCurrency, false, le<qint64>(-100), T, text("-0.01"), Change::NumberAsText},
        {"lowest currency as text", JetCurrency, false, le<qint64>(std::numeric_limits<qint64>::min()), T,
         text("-922337203685477.5808"), Change::NumberAsText},
        {"whole currency as text", JetCurrency, false, le<qint64>(30000), T, text("3"), Change::NumberAsText},
        {"yes as text", JetBoolean, false, {}, T, text("1"), Change::YesNoAsText},
        {"date at midnight", JetDateTime, false, leDouble(45351.0), T, text("29-02-2024"), Change::DateAsText},
        {"date with a time", JetDateTime, false, leDouble(27293.573263888888), T, text("21-09-1974 13:45:30"),
         Change::DateAsText},
        {"the day Access counts from", JetDateTime, false, leDouble(0.0), T, text("30-12-1899"), Change::DateAsText},
        {"before 1899, the time still forward", JetDateTime, false, leDouble(-18259.25), T,
         text("02-01-1850 06:00:00"), Change::DateAsText},
        {"a second before midnight", JetDateTime, false, leDouble(45351.999988425923), T,
         text("29-02-2024 23:59:59"), Change::DateAsText},
        {"a time that rounds to the next day", JetDateTime, false, leDouble(1.9999999999), T, text("01-01-1900"),
         Change::DateAsText},
        {"the first day Access takes", JetDateTime, false, leDouble(-657434.0), T, text("01-01-0100"), Change::DateAsText},
        {"the first day with a time", JetDateTime, false, leDouble(-657434.5), T, text("01-01-0100 12:00:00"),
         Change::DateAsText},
        {"the first day's last second", JetDateTime, false, leDouble(-657434.0 - 86399.0 / 86400), T,
         text("01-01-0100 23:59:59"), Change::DateAsText},
        {"the last second Access takes", JetDateTime, false, leDouble(2958465.0 + 86399.0 / 86400), T,
         text("31-12-9999 23:59:59"), Change::DateAsText},
        {"date without value", JetDateTime, true, leDouble(0), T, Value{}, Change::None},
        {"replication ID", JetGuid, false, hex("78563412341278560102030405060708"), T,
         text("{12345678-1234-5678-0102-030405060708}"), Change::GuidAsText},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The last argument is false here and true in the Jet 3 test, so texts are read as Jet 4
        // stores them.
        const Converted converted = convertField(RawField{c.type, c.null, c.bytes}, c.target, false);
        // A failure prints both values through describe, since the Value type has no printer that
        // gtest could use.
        EXPECT_TRUE(sameBits(converted.value, c.expected))
            << describe(converted.value).toStdString() << " instead of " << describe(c.expected).toStdString();
        // Both changes are compared as int so that gtest can print them when they differ.
        EXPECT_EQ(int(converted.change), int(c.change));
    }
}

// How the summary words each change, for one value and for several, and
// the type names, as Access in Spanish shows them.
TEST(AccessValues, TheSummaryWordsEachChangeForOneValueAndForSeveral)
{
    // For each change, the wording expected for a count of one and for a count of two, so both the
    // singular and the plural forms are checked.
    const struct
    {
        Change change;
        const char *one;
        const char *several;
    } words[] = {
        {Change::NumberAsText, "1 número escrito como su texto decimal", "2 números escritos como su texto decimal"},
        {Change::DateAsText, "1 fecha escrita como texto DD-MM-AAAA (con la hora cuando no es medianoche)",
         "2 fechas escritas como texto DD-MM-AAAA (con la hora cuando no es medianoche)"},
        {Change::YesNoAsText, "1 valor Sí/No escrito como el texto 1 o 0", "2 valores Sí/No escritos como el texto 1 o 0"},
        {Change::GuidAsText, "1 Id. de réplica escrito como texto", "2 Id. de réplica escritos como texto"},
        {Change::YesNoAsNumber, "1 valor Sí/No escrito como 1 o 0", "2 valores Sí/No escritos como 1 o 0"},
        {Change::SingleAsDouble, "1 número Simple escrito como el número de doble precisión de sus cifras decimales",
         "2 números Simple escritos como el número de doble precisión de sus cifras decimales"},
        {Change::CurrencyAsDouble,
         "1 importe Moneda escrito como el número de doble precisión más cercano a sus cuatro decimales",
         "2 importes Moneda escritos como el número de doble precisión más cercano a sus cuatro decimales"},
        {Change::DecimalAsDouble, "1 número Decimal escrito como el número de doble precisión más cercano a sus cifras",
         "2 números Decimal escritos como el número de doble precisión más cercano a sus cifras"},
        {Change::TextAsNumber, "1 texto escrito como el número que expresa",
         "2 textos escritos como el número que expresan"},
        {Change::BlankAsNull, "1 texto vacío o en blanco dejado sin valor",
         "2 textos vacíos o en blanco dejados sin valor"},
        {Change::NegativeZero, "1 cero negativo escrito como 0", "2 ceros negativos escritos como 0"},
        {Change::NotANumber, "1 valor NaN (no es un número) dejado sin valor",
         "2 valores NaN (no es un número) dejados sin valor"},
    };
    for (const auto &w : words) {
        SCOPED_TRACE(int(w.change));
        EXPECT_EQ(changeDescription(w.change, 1), QString::fromUtf8(w.one));
        EXPECT_EQ(changeDescription(w.change, 2), QString::fromUtf8(w.several));
    }
    // Change::None has no wording at all, so nothing is written to the summary for an unchanged
    // value.
    EXPECT_EQ(changeDescription(Change::None, 1), QString());
    EXPECT_EQ(jetTypeName(JetLong), QStringLiteral("Entero largo"));
    EXPECT_EQ(jetTypeName(JetInteger), QStringLiteral("Entero"));
    EXPECT_EQ(jetTypeName(JetBoolean), QStringLiteral("Sí/No"));
    EXPECT_EQ(jetTypeName(JetDateTime), QStringLiteral("Fecha/Hora"));
    EXPECT_EQ(jetTypeName(JetCurrency), QStringLiteral("Moneda"));
    EXPECT_EQ(jetTypeName(JetGuid), QStringLiteral("Id. de réplica"));
    EXPECT_EQ(jetTypeName(JetBigInt), QStringLiteral("Número grande"));
    // A type code with no name falls back to the word "tipo" and the code in decimal: 0x11 gives
    // "tipo 17".
    EXPECT_EQ(jetTypeName(0x11), QStringLiteral("tipo 17"));
    // Only a count of 1 takes the singular; 0 takes the plural, as 2 does.
    EXPECT_EQ(rowsText(0), QStringLiteral("0 filas"));
    EXPECT_EQ(rowsText(1), QStringLiteral("1 fila"));
    EXPECT_EQ(rowsText(2), QStringLiteral("2 filas"));
}

TEST(AccessValues, Jet3TextsAreWindows1252)
{
    // The last argument true selects Jet 3 reading. The length 6 is passed explicitly, and each of
    // the six bytes is one character that must become the UTF-8 text compared on the next line.
    const Converted converted = convertField(RawField{JetText, false, QByteArray("Pe\xf1" "a \x80", 6)}, Target::Text, true);
    EXPECT_EQ(converted.value.text, QByteArray("Peña €"));
}

// What cannot come over stops the conversion with a message naming it.
TEST(AccessValues, ValuesThatCannotComeOverAreRefused)
{
    // A field the converter must refuse, and the part of the message that the error is expected to
    // contain.
    struct Refused
    {
        const char *name;
        RawField field;
        Target target;
        const char *message;
    };
    const QByteArray notANumber = utf16(QStringLiteral("doce"));
    const QByteArray twoSeparators = utf16(QStringLiteral("1.234,56"));
    // One day past 2958465, which the conversion table maps to 31-12-9999, so the refusal names
    // 01-01-10000.
    const QByteArray farFuture = leDouble(2958466.0);
    // One day before -657434, which maps to 01-01-0100, so the refusal names 31-12-0099.
    const QByteArray longAgo = leDouble(-657435.0);
    // Before 1899 the fraction still counts forward in time, so -0.25 of a day gives 06:00:00 on
    // that same day.
    const QByteArray longAgoWithATime = leDouble(-657435.25);
    // This value lies beyond any day that could be written, so the message shows the raw number
    // instead of a date.
    const QByteArray beyondEveryCalendar = leDouble(1e300);
    // Two bytes where a double needs eight.
    const QByteArray shortDouble = hex("0000");
    const Refused cases[] = {
        {"a word in a number column", RawField{JetText, false, notANumber}, Target::Number, "el texto \"doce\" no es un número"},
        {"thousands and decimals", RawField{JetText, false, twoSeparators}, Target::Number, "el texto \"1.234,56\" no es un número"},
        {"after 9999", RawField{JetDateTime, false, farFuture}, Target::Text,
         "la fecha 01-01-10000 está fuera de los años 100 a 9999"},
        {"before the year 100", RawField{JetDateTime, false, longAgo}, Target::Text,
         "la fecha 31-12-0099 está fuera de los años 100 a 9999"},
        {"before the year 100 with a time", RawField{JetDateTime, false, longAgoWithATime}, Target::Text,
         "la fecha 31-12-0099 06:00:00 está fuera de los años 100 a 9999"},
        {"beyond every calendar", RawField{JetDateTime, false, beyondEveryCalendar}, Target::Text,
         "el valor de fecha 1e+300 está fuera de los años 100 a 9999"},
        {"a date in a number column", RawField{JetDateTime, false, farFuture}, Target::Number,
         "un valor Fecha/Hora no se puede guardar en una columna de números"},
        {"a field shorter than its type", RawField{JetDouble, false, shortDouble}, Target::Number,
         "un campo tiene 2 bytes donde su tipo ocupa 8"},
    };
    for (const Refused &c : cases) {
        SCOPED_TRACE(c.name);
        // Every case must throw ValueError. Returning normally is reported as a failure, and any
        // other exception type leaves the loop and fails the test.
        try {
            convertField(c.field, c.target, false);
            ADD_FAILURE() << "converted";
        } catch (const ValueError &error) {
            // Only containment is checked, so the wording around the quoted part can change
            // without breaking this test.
            EXPECT_TRUE(error.message().contains(QString::fromUtf8(c.message))) << error.message().toStdString();
        }
    }
    // The plan refuses such columns before any value is read.
    EXPECT_FALSE(typeFits(JetDateTime, Target::Number));
    EXPECT_FALSE(typeFits(JetBinary, Target::Text));
    EXPECT_FALSE(typeFits(JetOle, Target::Text));
    EXPECT_TRUE(typeFits(JetDateTime, Target::Text));
    // A text column may go into a number column, because each value is then converted on its own
    // and a value like "doce" is refused there.
    EXPECT_TRUE(typeFits(JetText, Target::Number));
}
