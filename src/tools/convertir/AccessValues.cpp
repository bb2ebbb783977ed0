// The values of an Access table as the register keeps them: texts, numbers or
// no value, and what does not come over.
#include "tools/convertir/AccessValues.h"

#include "core/TextFiles.h"

#include <QDate>
#include <QLocale>
#include <QRegularExpression>
#include <QtEndian>

#include <charconv>
#include <cmath>
#include <cstring>

namespace jet {

namespace {

// Reads a T from the first sizeof(T) bytes, least significant byte first; bytes beyond those are
// ignored, and a field shorter than the type is a ValueError instead of a read past its end.
template <typename T>
T little(QByteArrayView bytes)
{
    if (bytes.size() < qsizetype(sizeof(T)))
        throw ValueError(QStringLiteral("un campo tiene %1 bytes donde su tipo ocupa %2")
                             .arg(bytes.size())
                             .arg(sizeof(T)));
    return qFromLittleEndian<T>(bytes.data());
}

// The eight bytes taken as an integer and their bits copied into a double, which reads the IEEE
// value the file stores without casting one pointer type to another.
double littleDouble(QByteArrayView bytes)
{
    const quint64 bits = little<quint64>(bytes);
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// The same for a Single: four bytes, their bits copied into a float.
float littleSingle(QByteArrayView bytes)
{
    const quint32 bits = little<quint32>(bytes);
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// The shortest decimal digits that read back as the same number, written
// out without an exponent: 1e15 is "1000000000000000", 1e-9 "0.000000001",
// 3 "3", and a Single of 3.4e38 "34" followed by 37 zeros.
template <typename T>
QByteArray shortestText(T number)
{
    // Scientific notation with no precision given yields the shortest digits that read back
    // exactly; a double needs at most 17 digits plus sign, point and exponent, well within 64
    // characters.
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, number, std::chars_format::scientific);
    const QByteArray scientific(buffer, result.ptr - buffer);
    const qsizetype e = scientific.indexOf('e');
    if (e < 0)
        return scientific;  // inf, nan
    const bool negative = scientific.startsWith('-');
    // The mantissa's digits alone: "-1.25e-03" gives digits "125", exponent -3, point -2, so the
    // text is "0." plus two zeros plus "125", "0.00125", and then "-0.00125". For 12.5, "1.25e+01"
    // gives point 2 and "12.5".
    QByteArray digits = scientific.left(e).remove(0, negative ? 1 : 0).replace(".", "");
    const int exponent = scientific.mid(e + 1).toInt();
    // The point goes after the first digit, moved by the exponent.
    const int point = 1 + exponent;
    QByteArray text;
    if (point <= 0)
        text = "0." + QByteArray(-point, '0') + digits;
    else if (point >= digits.size())
        text = digits + QByteArray(point - digits.size(), '0');
    else
        text = digits.left(point) + '.' + digits.mid(point);
    return negative ? '-' + text : text;
}

// The double nearest a decimal text (correctly rounded).
double nearestDouble(const QByteArray &text)
{
    // std::from_chars rounds correctly and, unlike strtod, ignores the locale, so a comma never
    // counts as a decimal point here.
    double value = 0;
    const auto result = std::from_chars(text.constData(), text.constData() + text.size(), value);
    // The whole text must be consumed: "12x" stops at the x and is refused. A number too large for
    // a double also ends up here, since from_chars reports it as out of range.
    if (result.ec != std::errc() || result.ptr != text.constData() + text.size())
        throw ValueError(QStringLiteral("\"%1\" no es un número").arg(QString::fromLatin1(text)));
    return value;
}

// A decimal text without the zeros that end its fraction, nor a point left
// with no fraction: "12.5000" is "12.5", "3.0000" is "3".
QByteArray withoutTrailingZeros(QByteArray text)
{
    // Only a fraction loses its zeros: "1200" has no point and keeps them.
    if (!text.contains('.'))
        return text;
    while (text.endsWith('0'))
        text.chop(1);
    if (text.endsWith('.'))
        text.chop(1);
    // A negative number whose fraction was all zeros, "-0.000", ends as "-0"; zero is written
    // without a sign.
    if (text == "-0")
        text = "0";
    return text;
}

// A Currency value: a 64-bit count of ten-thousandths, as exact decimal text.
QByteArray currencyText(qint64 tenThousandths)
{
    // Example: -12345 ten-thousandths has magnitude 12345, giving "1" and "2345", so "-1.2345";
    // 50000 gives "5.0000", which becomes "5".
    const bool negative = tenThousandths < 0;
    // The magnitude as unsigned, so that the most negative value has one.
    const quint64 magnitude = negative ? 0 - quint64(tenThousandths) : quint64(tenThousandths);
    QByteArray text = QByteArray::number(magnitude / 10000) + '.' +
                      QByteArray::number(magnitude % 10000).rightJustified(4, '0');
    return withoutTrailingZeros((negative ? "-" : "") + text);
}

QByteArray guidText(QByteArrayView bytes)
{
    // The first three groups are stored little-endian, so their bytes are reversed, while the last
    // two are written byte by byte in stored order; every hex digit is then upper-cased.
    if (bytes.size() < 16)
        throw ValueError(QStringLiteral("un Id. de réplica tiene %1 bytes").arg(bytes.size()));
    const auto *b = reinterpret_cast<const uchar *>(bytes.data());
    return QStringLiteral("{%1-%2-%3-%4-%5}")
        .arg(qFromLittleEndian<quint32>(b), 8, 16, QLatin1Char('0'))
        .arg(qFromLittleEndian<quint16>(b + 4), 4, 16, QLatin1Char('0'))
        .arg(qFromLittleEndian<quint16>(b + 6), 4, 16, QLatin1Char('0'))
        .arg(QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(b + 8), 2).toHex()))
        .arg(QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(b + 10), 6).toHex()))
        .toUpper()
        .toLatin1();
}

// A text value, with the change it records for the report.
Converted text(QByteArray text, Change change = Change::None)
{
    return {Value{Value::Text, std::move(text), 0}, change};
}

// NaN and negative zero take their own change over the one passed in: NaN becomes no value, and
// -0.0 is written as 0.
Converted number(double value, Change change = Change::None)
{
    if (std::isnan(value))
        return {Value{}, Change::NotANumber};
    if (value == 0 && std::signbit(value))
        return {Value{Value::Number, {}, 0.0}, Change::NegativeZero};
    return {Value{Value::Number, {}, value}, change};
}

// A text in a number column: blanks are no value; digits with one decimal
// point or comma, and maybe a sign and an exponent, are the number they
// spell; anything else cannot come over.
Converted numberFromText(const QString &stored)
{
    // Surrounding blanks are ignored, and a text of blanks alone is no value. The pattern takes
    // "12", "12.", ",5" and "1,5e3" but refuses "1.2.3", "1 000" or "0x10".
    const QString trimmed = stored.trimmed();
    if (trimmed.isEmpty())
        return {Value{}, Change::BlankAsNull};
    static const QRegularExpression numeral(QStringLiteral("^[+-]?(\\d+([.,]\\d*)?|[.,]\\d+)([eE][+-]?\\d+)?$"));
    if (!numeral.match(trimmed).hasMatch())
        throw ValueError(QStringLiteral("el texto \"%1\" no es un número").arg(shortenedForMessage(stored, 60)));
    QByteArray digits = trimmed.toLatin1().replace(',', '.');
    // from_chars takes a minus sign but not a plus, so the plus is dropped; "1,5" has already
    // become "1.5".
    if (digits.startsWith('+'))
        digits.remove(0, 1);
    return number(nearestDouble(digits), Change::TextAsNumber);
}

} // namespace

ValueError::ValueError(const QString &message) : std::runtime_error(message.toStdString()) {}

QString ValueError::message() const
{
    return QString::fromStdString(what());
}

// Spanish names for messages; a type not listed is shown by its number.
QString jetTypeName(int type)
{
    switch (type) {
    case JetBoolean: return QStringLiteral("Sí/No");
    case JetByte: return QStringLiteral("Byte");
    case JetInteger: return QStringLiteral("Entero");
    case JetLong: return QStringLiteral("Entero largo");
    case JetCurrency: return QStringLiteral("Moneda");
    case JetSingle: return QStringLiteral("Simple");
    case JetDouble: return QStringLiteral("Doble");
    case JetDateTime: return QStringLiteral("Fecha/Hora");
    case JetBinary: return QStringLiteral("Binario");
    case JetText: return QStringLiteral("Texto");
    case JetOle: return QStringLiteral("Objeto OLE");
    case JetMemo: return QStringLiteral("Memo");
    case JetGuid: return QStringLiteral("Id. de réplica");
    case JetNumeric: return QStringLiteral("Decimal");
    case JetComplex: return QStringLiteral("Autonumérico (complejo)");
    case JetBigInt: return QStringLiteral("Número grande");
    default: return QStringLiteral("tipo %1").arg(type);
    }
}

QString rowsText(qint64 rows)
{
    return rows == 1 ? QStringLiteral("1 fila") : QStringLiteral("%1 filas").arg(rows);
}

// Example: NegativeZero with a count of 3 gives "3 ceros negativos escritos como 0". A change not
// in the table, such as None, gives an empty text.
QString changeDescription(Change change, qint64 count)
{
    // What one value became, and what several did.
    struct Words
    {
        Change change;
        const char *one;
        const char *many;
    };
    // (UTF-8.) The register's numbers are doubles: "número de doble
    // precisión".
    static const Words words[] = {
        {Change::NumberAsText, "número escrito como su texto decimal", "números escritos como su texto decimal"},
        {Change::DateAsText, "fecha escrita como texto DD-MM-AAAA (con la hora cuando no es medianoche)",
         "fechas escritas como texto DD-MM-AAAA (con la hora cuando no es medianoche)"},
        {Change::YesNoAsText, "valor Sí/No escrito como el texto 1 o 0", "valores Sí/No escritos como el texto 1 o 0"},
        {Change::GuidAsText, "Id. de réplica escrito como texto", "Id. de réplica escritos como texto"},
        {Change::YesNoAsNumber, "valor Sí/No escrito como 1 o 0", "valores Sí/No escritos como 1 o 0"},
        {Change::SingleAsDouble, "número Simple escrito como el número de doble precisión de sus cifras decimales",
         "números Simple escritos como el número de doble precisión de sus cifras decimales"},
        {Change::CurrencyAsDouble, "importe Moneda escrito como el número de doble precisión más cercano a sus cuatro "
                                   "decimales",
         "importes Moneda escritos como el número de doble precisión más cercano a sus cuatro decimales"},
        {Change::DecimalAsDouble, "número Decimal escrito como el número de doble precisión más cercano a sus cifras",
         "números Decimal escritos como el número de doble precisión más cercano a sus cifras"},
        {Change::TextAsNumber, "texto escrito como el número que expresa", "textos escritos como el número que expresan"},
        {Change::BlankAsNull, "texto vacío o en blanco dejado sin valor", "textos vacíos o en blanco dejados sin valor"},
        {Change::NegativeZero, "cero negativo escrito como 0", "ceros negativos escritos como 0"},
        {Change::NotANumber, "valor NaN (no es un número) dejado sin valor",
         "valores NaN (no es un número) dejados sin valor"},
    };
    // A linear search; the table holds one entry for each change the report can name.
    for (const Words &w : words)
        if (w.change == change)
            return QStringLiteral("%1 %2").arg(count).arg(QString::fromUtf8(count == 1 ? w.one : w.many));
    return QString();
}

// Whether convertField can take a column of this type to the target at all. Texts and memos fit
// numbers too, though a single value may still be refused; dates and replica IDs go only to text;
// every other type, binary and OLE included, fits neither.
bool typeFits(int type, Target target)
{
    switch (type) {
    case JetBoolean:
    case JetByte:
    case JetInteger:
    case JetLong:
    case JetComplex:
    case JetCurrency:
    case JetSingle:
    case JetDouble:
    case JetNumeric:
    case JetText:
    case JetMemo:
        return true;
    case JetDateTime:
    case JetGuid:
        return target == Target::Text;
    default:
        return false;
    }
}

QByteArray jetTextUtf8(QByteArrayView bytes, bool jet3)
{
    // Jet 3 stores texts as single bytes in Windows-1252; Jet 4 stores UTF-16LE, maybe compressed.
    if (jet3)
        return decodeWindows1252(bytes.toByteArray()).toUtf8();
    const auto *b = reinterpret_cast<const uchar *>(bytes.data());
    const qsizetype size = bytes.size();
    const bool compression = size >= 2 && b[0] == 0xff && b[1] == 0xfe;
    // At most two bytes of UTF-8 a stored byte: one byte (compressed) gives
    // at most two, two bytes at most three, a pair of four bytes four.
    QByteArray text(size * 2, Qt::Uninitialized);
    char *out = text.data();
    // Writes one code point as UTF-8: one byte below U+0080, two below U+0800, three below
    // U+10000, four above.
    const auto put = [&out](char32_t c) {
        if (c < 0x80) {
            *out++ = char(c);
        } else if (c < 0x800) {
            *out++ = char(0xc0 | (c >> 6));
            *out++ = char(0x80 | (c & 0x3f));
        } else if (c < 0x10000) {
            *out++ = char(0xe0 | (c >> 12));
            *out++ = char(0x80 | ((c >> 6) & 0x3f));
            *out++ = char(0x80 | (c & 0x3f));
        } else {
            *out++ = char(0xf0 | (c >> 18));
            *out++ = char(0x80 | ((c >> 12) & 0x3f));
            *out++ = char(0x80 | ((c >> 6) & 0x3f));
            *out++ = char(0x80 | (c & 0x3f));
        }
    };
    // A half of a surrogate pair without its other half stands as U+FFFD,
    // as UTF-8 has no way to hold it.
    char16_t pendingHigh = 0;
    // Example: the units D83D then DE00 join into U+1F600, four bytes. A high half followed by
    // anything but a low half puts U+FFFD, then handles that unit on its own.
    const auto unit = [&](char16_t u) {
        if (pendingHigh && QChar::isLowSurrogate(u)) {
            put(QChar::surrogateToUcs4(pendingHigh, u));
            pendingHigh = 0;
            return;
        }
        if (pendingHigh) {
            put(0xfffd);
            pendingHigh = 0;
        }
        if (QChar::isHighSurrogate(u))
            pendingHigh = u;
        else
            put(QChar::isLowSurrogate(u) ? char32_t(0xfffd) : char32_t(u));
    };
    // The FF FE mark opens in one-byte mode; each zero byte flips the mode and is itself dropped.
    if (compression) {
        // Unicode compression: one byte a character (U+0001 to U+00FF)
        // until a zero byte, which switches to two bytes a character until
        // the next zero byte.
        bool compressed = true;
        for (qsizetype i = 2; i < size;) {
            if (b[i] == 0) {
                compressed = !compressed;
                ++i;
            } else if (compressed) {
                unit(b[i]);
                ++i;
            } else if (i + 1 < size) {
                unit(char16_t(b[i] | (b[i + 1] << 8)));
                i += 2;
            } else {
                // A lone last byte in two-byte mode has no partner and is dropped.
                break;
            }
        }
    } else {
        // Plain UTF-16LE: an odd last byte is likewise ignored.
        for (qsizetype i = 0; i + 1 < size; i += 2)
            unit(char16_t(b[i] | (b[i + 1] << 8)));
    }
    // A high half at the very end never met its low half.
    if (pendingHigh)
        put(0xfffd);
    // Cuts the buffer, sized for the worst case, to the bytes actually written.
    text.truncate(out - text.constData());
    return text;
}

QString accessDateText(double date)
{
    // Days from 30 December 1899, the time of day counted forward from the
    // day's start (before 1899 too); Access takes the years 100 to 9999,
    // every second of them. A value out of those years is named as a date
    // while a calendar reaches it.
    const auto refused = [](const QString &shown) {
        return ValueError(QStringLiteral("%1 está fuera de los años 100 a 9999").arg(shown));
    };
    const auto refusedValue = [&] {
        return refused(QStringLiteral("el valor de fecha ") + QString::number(date, 'g', QLocale::FloatingPointShortest));
    };
    // The negated comparison also refuses NaN and infinities, and the bound keeps the day count
    // small enough for the integer cast and the date arithmetic.
    if (!(std::fabs(date) < 1e9))
        throw refusedValue();
    qint64 days = qint64(std::trunc(date));
    // Example: -1.25 gives days -1 and a fraction of 0.25, counted forward, so 21600 seconds:
    // "29-12-1899 06:00:00". And 2.5 gives "01-01-1900 12:00:00".
    qint64 seconds = std::llround(std::fabs(date - double(days)) * 86400.0);
    // A fraction that rounds up to a whole day, such as 0.9999999999, becomes midnight of the next
    // day rather than 24:00:00.
    if (seconds == 86400) {
        seconds = 0;
        ++days;
    }
    const QDate day = QDate(1899, 12, 30).addDays(days);
    // A day before year 1 cannot be written as DD-MM-AAAA, so the message names the raw value
    // instead.
    if (day.year() < 1)
        throw refusedValue();
    QString text = QStringLiteral("%1-%2-%3")
                       .arg(day.day(), 2, 10, QLatin1Char('0'))
                       .arg(day.month(), 2, 10, QLatin1Char('0'))
                       .arg(day.year(), 4, 10, QLatin1Char('0'));
    if (seconds != 0)
        text += QStringLiteral(" %1:%2:%3")
                    .arg(seconds / 3600, 2, 10, QLatin1Char('0'))
                    .arg(seconds / 60 % 60, 2, 10, QLatin1Char('0'))
                    .arg(seconds % 60, 2, 10, QLatin1Char('0'));
    // Years 1 to 99 and beyond 9999 can still be written, so the message names the date itself.
    if (day.year() < 100 || day.year() > 9999)
        throw refused(QStringLiteral("la fecha ") + text);
    return text;
}

// A null field gives a default Converted; every other value comes back as a text or a number, or
// else a ValueError names what cannot be kept.
Converted convertField(const RawField &field, Target target, bool jet3)
{
    const bool toText = target == Target::Text;
    // A Yes/No field keeps its value in the null bit itself (AccessTable::field returns only that
    // bit), so it is tested before the null check: not null means yes, and it is never without
    // value.
    if (field.type == JetBoolean) {
        const bool yes = !field.null;
        return toText ? text(yes ? "1" : "0", Change::YesNoAsText) : number(yes ? 1 : 0, Change::YesNoAsNumber);
    }
    if (field.null)
        return {};
    switch (field.type) {
    case JetText:
    case JetMemo: {
        QByteArray stored = jetTextUtf8(field.bytes, jet3);
        // Into a number column, a text goes through numberFromText: blanks give no value, a
        // numeral gives its number, and anything else is refused.
        return toText ? text(std::move(stored)) : numberFromText(QString::fromUtf8(stored));
    }
    case JetByte: {
        const quint8 value = little<quint8>(field.bytes);
        return toText ? text(QByteArray::number(value), Change::NumberAsText) : number(value);
    }
    case JetInteger: {
        const qint16 value = little<qint16>(field.bytes);
        return toText ? text(QByteArray::number(value), Change::NumberAsText) : number(value);
    }
    case JetLong:
    case JetComplex: {
        const qint32 value = little<qint32>(field.bytes);
        return toText ? text(QByteArray::number(value), Change::NumberAsText) : number(value);
    }
    case JetDouble: {
        const double value = littleDouble(field.bytes);
        // A Double into a number column is kept as it is, apart from NaN and -0 in number().
        return toText ? text(shortestText(value), Change::NumberAsText) : number(value);
    }
    case JetSingle: {
        const float value = littleSingle(field.bytes);
        // A Single becomes the double of its shortest decimal digits, so a stored 0.1f becomes 0.1
        // rather than 0.100000001490116.
        const QByteArray digits = shortestText(value);
        if (toText)
            return text(digits, Change::NumberAsText);
        // Infinities and NaN skip the digits: number() keeps an infinity and turns NaN into no
        // value.
        if (!std::isfinite(value))
            return number(double(value));
        return number(nearestDouble(digits), Change::SingleAsDouble);
    }
    case JetCurrency: {
        // Exact four-place digits first, then the nearest double: 12345 ten-thousandths becomes
        // "1.2345" and then 1.2345.
        const QByteArray digits = currencyText(little<qint64>(field.bytes));
        return toText ? text(digits, Change::NumberAsText) : number(nearestDouble(digits), Change::CurrencyAsDouble);
    }
    case JetNumeric: {
        // The bytes here are the digit text that AccessTable::field stores for a Decimal, so they
        // are trimmed as text.
        const QByteArray digits = withoutTrailingZeros(field.bytes.toByteArray());
        return toText ? text(digits, Change::NumberAsText) : number(nearestDouble(digits), Change::DecimalAsDouble);
    }
    case JetDateTime:
        // A date has no number form in the register; into a number column it falls through to the
        // refusal below.
        if (toText)
            return text(accessDateText(littleDouble(field.bytes)).toUtf8(), Change::DateAsText);
        break;
    case JetGuid:
        if (toText)
            return text(guidText(field.bytes), Change::GuidAsText);
        break;
    default:
        break;
    }
    // Reached by dates and replica IDs headed for number columns, and by every type not listed
    // above.
    throw ValueError(QStringLiteral("un valor %1 no se puede guardar en una columna de %2")
                         .arg(jetTypeName(field.type), toText ? QStringLiteral("textos") : QStringLiteral("números")));
}

} // namespace jet
