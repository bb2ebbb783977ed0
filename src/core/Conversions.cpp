// Conversions between texts and numbers under the regional settings, shared by
// every window and document.
#include "core/Conversions.h"

#include <QDate>
#include <QLocale>
#include <QRegularExpression>
#include <QStringList>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>

namespace {

// A decimal value: (negative ? -1 : 1) * digits * 10^exponent, digits being a
// string of ASCII digits read as a whole number.
struct Decimal
{
    bool negative = false;
    std::string digits;
    int exponent = 0;
};

enum class Halves { ToEven, AwayFromZero };

// The 15 significant digits of a finite, non-zero |number| and the decimal
// exponent of the first: to_chars rounds to the nearest, and where that
// lies beyond the largest double (1.79769313486232E+308 and its negative)
// the digits are rounded toward zero instead, so that they always read back
// as a finite double.
void fifteenDigits(double number, std::string *digits, int *exponent)
{
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, std::fabs(number),
                                      std::chars_format::scientific, 14);
    const std::string text(buffer, result.ptr); // d.ddddddddddddddde+XX
    const auto e = text.find('e');
    *digits = text.substr(0, 1) + text.substr(2, e - 2);
    *exponent = std::stoi(text.substr(e + 1));
    double back = 0.0;
    const auto read = std::from_chars(text.data(), text.data() + text.size(), back);
    if (read.ec == std::errc::result_out_of_range || std::isinf(back)) {
        // Truncate: the digits of the value, cut after the 15th. Here the
        // 16th digit is 5 and the value at most DBL_MAX
        // (1.7976931348623157081E+308), so the 21 digits that to_chars
        // rounds to never carry into the first 15.
        const auto exact = std::to_chars(buffer, buffer + sizeof buffer, std::fabs(number),
                                         std::chars_format::scientific, 20);
        const std::string longer(buffer, exact.ptr);
        *digits = longer.substr(0, 1) + longer.substr(2, 14);
        *exponent = std::stoi(longer.substr(longer.find('e') + 1));
    }
}

// The decimal value that a person reads for a finite number: its 15
// significant digits, as numeroatexto shows them.
Decimal decimalOf(double number)
{
    Decimal value;
    value.negative = std::signbit(number);
    int exponent = 0;
    fifteenDigits(number, &value.digits, &exponent);
    value.exponent = exponent - 14;
    return value;
}

// Adds 1 to a string of digits.
void increment(std::string &digits)
{
    for (auto it = digits.rbegin(); it != digits.rend(); ++it) {
        if (*it != '9') {
            ++*it;
            return;
        }
        *it = '0';
    }
    digits.insert(digits.begin(), '1');
}

// The value rounded to the given number of decimals: afterwards its exponent
// is -decimals and its digits may be empty (zero).
Decimal roundDecimal(Decimal value, int decimals, Halves halves)
{
    const int drop = -decimals - value.exponent;
    if (drop <= 0) {
        value.digits.append(static_cast<size_t>(-drop), '0');
        value.exponent = -decimals;
        return value;
    }
    const int length = static_cast<int>(value.digits.size());
    std::string kept;
    bool up = false;
    if (drop <= length) {
        kept = value.digits.substr(0, static_cast<size_t>(length - drop));
        const std::string dropped = value.digits.substr(static_cast<size_t>(length - drop));
        const char first = dropped.front();
        if (halves == Halves::AwayFromZero) {
            up = first >= '5';
        } else if (first != '5') {
            up = first > '5';
        } else {
            const bool exactHalf = dropped.find_first_not_of('0', 1) == std::string::npos;
            const bool lastOdd = !kept.empty() && ((kept.back() - '0') % 2 == 1);
            up = !exactHalf || lastOdd;
        }
    }
    // drop > length: less than a tenth of the last kept place, never rounds up.
    if (up)
        increment(kept);
    value.digits = kept;
    value.exponent = -decimals;
    return value;
}

bool isZero(const std::string &digits)
{
    return digits.find_first_not_of('0') == std::string::npos;
}

double toDouble(const Decimal &value)
{
    if (isZero(value.digits))
        return 0.0;
    const std::string text = value.digits + "e" + std::to_string(value.exponent);
    double result = 0.0;
    const auto read = std::from_chars(text.data(), text.data() + text.size(), result);
    // A value rounded past the largest double (only with negative decimals
    // at the very top of the range) is out of range, never zero.
    if (read.ec == std::errc::result_out_of_range && value.exponent >= 0)
        result = HUGE_VAL;
    return value.negative ? -result : result;
}

// Parses sign, mantissa and exponent already reduced to ASCII; false when the
// number does not fit a double.
bool parseAscii(const std::string &mantissa, const std::string &exponent, bool negative,
                double *value)
{
    std::string text = mantissa;
    if (!exponent.empty())
        text += "e" + exponent;
    double result = 0.0;
    const auto r = std::from_chars(text.data(), text.data() + text.size(), result);
    if (r.ec == std::errc::result_out_of_range) {
        // Below the smallest double the value is zero; above the largest it
        // has no value.
        const bool tiny = !exponent.empty() && exponent.front() == '-';
        if (!tiny)
            return false;
        result = 0.0;
    } else if (r.ec != std::errc()) {
        return false;
    }
    *value = negative && result != 0.0 ? -result : result;
    return true;
}

bool isAsciiDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

// Whether text, from position i, starts with the non-empty marker (moves i
// past it when it does).
bool take(const QString &text, qsizetype &i, const QString &marker)
{
    if (marker.isEmpty() || !QStringView(text).mid(i).startsWith(marker))
        return false;
    i += marker.size();
    return true;
}

// The digits of a number from position i: digits with one decimal point (any
// of points) into mantissa, then an exponent (E, sign, digits) into exponent;
// an "E" without digits is left unread. Returns false when no digit stands
// before the exponent.
bool scanNumber(const QString &text, qsizetype &i, const QStringList &points, std::string &mantissa,
                std::string &exponent)
{
    const qsizetype n = text.size();
    bool anyDigit = false;
    bool point = false;
    while (i < n) {
        if (isAsciiDigit(text[i])) {
            mantissa += static_cast<char>(text[i].unicode());
            anyDigit = true;
            ++i;
        } else if (!point && std::any_of(points.begin(), points.end(),
                                         [&](const QString &p) { return take(text, i, p); })) {
            mantissa += '.';
            point = true;
        } else {
            break;
        }
    }
    if (!anyDigit)
        return false;
    if (i < n && (text[i] == QLatin1Char('E') || text[i] == QLatin1Char('e'))) {
        qsizetype j = i + 1;
        std::string candidate;
        if (j < n && (text[j] == QLatin1Char('+') || text[j] == QLatin1Char('-')))
            candidate += static_cast<char>(text[j++].unicode());
        bool exponentDigit = false;
        for (; j < n && isAsciiDigit(text[j]); ++j) {
            candidate += static_cast<char>(text[j].unicode());
            exponentDigit = true;
        }
        if (exponentDigit) {
            exponent = candidate;
            i = j;
        }
    }
    return true;
}

// A pattern of "0", "#" and one ".": the integer digits always shown, and
// the placeholders of the decimals ("0" or "#" each).
struct Pattern
{
    int minimumIntegerDigits = 0;
    QString decimals;
};

Pattern parsePattern(const QString &pattern)
{
    Pattern parsed;
    const qsizetype point = pattern.indexOf(QLatin1Char('.'));
    const QString integerPart = point < 0 ? pattern : pattern.left(point);
    parsed.minimumIntegerDigits = static_cast<int>(integerPart.count(QLatin1Char('0')));
    if (point >= 0) {
        for (const QChar c : pattern.mid(point + 1)) {
            if (c == QLatin1Char('0') || c == QLatin1Char('#'))
                parsed.decimals += c;
        }
    }
    return parsed;
}

QString formatDecimal(const Decimal &value, const QString &pattern)
{
    const Pattern parsed = parsePattern(pattern);
    const int decimals = static_cast<int>(parsed.decimals.size());
    const Decimal rounded = roundDecimal(value, decimals, Halves::AwayFromZero);

    std::string digits = rounded.digits;
    if (static_cast<int>(digits.size()) < decimals)
        digits.insert(0, static_cast<size_t>(decimals) - digits.size(), '0');
    std::string integer = digits.substr(0, digits.size() - static_cast<size_t>(decimals));
    std::string fraction = digits.substr(digits.size() - static_cast<size_t>(decimals));

    integer.erase(0, std::min(integer.find_first_not_of('0'), integer.size()));
    if (static_cast<int>(integer.size()) < parsed.minimumIntegerDigits)
        integer.insert(0, static_cast<size_t>(parsed.minimumIntegerDigits) - integer.size(), '0');
    // Trailing decimal zeros go only where the pattern has "#".
    while (!fraction.empty() && fraction.back() == '0'
           && parsed.decimals.at(static_cast<qsizetype>(fraction.size()) - 1) == QLatin1Char('#'))
        fraction.pop_back();

    QString text;
    if (rounded.negative && !isZero(rounded.digits))
        text += QLatin1Char('-');
    text += QString::fromLatin1(integer.data(), static_cast<qsizetype>(integer.size()));
    if (!fraction.empty()) {
        text += QLocale().decimalPoint();
        text += QString::fromLatin1(fraction.data(), static_cast<qsizetype>(fraction.size()));
    }
    return text;
}

QString nonFinite(double number)
{
    if (std::isnan(number))
        return QStringLiteral("NaN");
    return number < 0 ? QStringLiteral("-Inf") : QStringLiteral("Inf");
}

} // namespace

QString numeroatexto(double number)
{
    if (!std::isfinite(number))
        return (number < 0 ? QString() : QStringLiteral(" ")) + nonFinite(number);
    if (number == 0.0)
        return QStringLiteral(" 0");
    char buffer[64];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, std::fabs(number),
                                std::chars_format::general, 15);
    double back = 0.0;
    if (std::from_chars(buffer, result.ptr, back).ec == std::errc::result_out_of_range) {
        // The nearest 15 digits lie beyond the largest double
        // (1.79769313486232E+308): the digits cut toward zero instead, so
        // that textoanumero reads the text back as a finite double.
        const double shown = toDouble(decimalOf(std::fabs(number)));
        result = std::to_chars(buffer, buffer + sizeof buffer, shown, std::chars_format::general, 15);
    }
    QString digits = QString::fromLatin1(buffer, result.ptr - buffer);
    digits.replace(QLatin1Char('e'), QLatin1Char('E'));
    if (digits.startsWith(QLatin1String("0.")))
        digits.remove(0, 1);
    return (number < 0 ? QStringLiteral("-") : QStringLiteral(" ")) + digits;
}

namespace {

// textoanumero's reading; *whole (when given) tells whether the number took
// the whole text, the blanks, tabs and line feeds it skips aside.
double leadingNumber(const QString &text, bool *whole)
{
    if (whole)
        *whole = false;
    // Blanks, tabs and line feeds are skipped wherever they stand.
    QString compact;
    compact.reserve(text.size());
    for (const QChar c : text) {
        if (c != QLatin1Char(' ') && c != QLatin1Char('\t') && c != QLatin1Char('\n'))
            compact += c;
    }

    qsizetype i = 0;
    const qsizetype n = compact.size();
    bool negative = false;
    if (i < n && (compact[i] == QLatin1Char('+') || compact[i] == QLatin1Char('-')))
        negative = compact[i++] == QLatin1Char('-');

    std::string mantissa, exponent;
    if (!scanNumber(compact, i, {QStringLiteral(".")}, mantissa, exponent))
        return 0.0;

    double value = 0.0;
    if (!parseAscii(mantissa, exponent, negative, &value))
        return 0.0;
    if (whole)
        *whole = i == n;
    return value;
}

} // namespace

double textoanumero(const QString &text)
{
    return leadingNumber(text, nullptr);
}

bool textoanumeroLeeTodo(const QString &text)
{
    bool whole = false;
    leadingNumber(text, &whole);
    return whole;
}

bool textoanumeroComoRegional(const QString &text)
{
    bool regional = false;
    const double number = QLocale().toDouble(text.trimmed(), &regional);
    return !regional || number == textoanumero(text);
}

double redondear(double number, int decimals)
{
    if (!std::isfinite(number) || number == 0.0)
        return number == 0.0 ? 0.0 : number;
    // Always the decimal value: also when its 15 digits already have no more
    // than the decimals asked for, the result is the double nearest to them
    // (-1458520866283.375 shows as -1458520866283.38 and gives that value).
    return toDouble(roundDecimal(decimalOf(number), decimals, Halves::ToEven));
}

double redondear(const QVariant &value, int decimals)
{
    if (!value.isValid() || value.isNull())
        return 0.0;
    bool ok = false;
    const double number = value.toDouble(&ok);
    return ok ? redondear(number, decimals) : 0.0;
}

QString formatearnumero(double number, const QString &pattern)
{
    if (!std::isfinite(number))
        return nonFinite(number);
    if (number == 0.0)
        return formatDecimal(Decimal{false, "0", 0}, pattern);
    return formatDecimal(decimalOf(number), pattern);
}

QString formatearnumero(const QString &text, const QString &pattern)
{
    static const QRegularExpression wholeNumber(QStringLiteral("^\\s*([+-]?)([0-9]+)\\s*$"));
    const QRegularExpressionMatch match = wholeNumber.match(text);
    if (match.hasMatch()) {
        // Read digit by digit, so that long texts keep every digit.
        Decimal value;
        value.negative = match.captured(1) == QLatin1String("-");
        value.digits = match.captured(2).toStdString();
        return formatDecimal(value, pattern);
    }
    bool ok = false;
    const double number = numeroregional(text, &ok);
    return ok ? formatearnumero(number, pattern) : text;
}

double numeroregional(const QString &text, bool *ok)
{
    if (ok)
        *ok = false;
    const QString s = text.trimmed();
    const QLocale locale;
    const QString regionalPoint = locale.decimalPoint();

    qsizetype i = 0;
    const qsizetype n = s.size();
    bool negative = false;
    if (take(s, i, QStringLiteral("-")) || take(s, i, locale.negativeSign()))
        negative = true;
    else if (!take(s, i, QStringLiteral("+")))
        take(s, i, locale.positiveSign());

    // The whole text must be the number: a bare "E" is left unread and fails.
    std::string mantissa, exponent;
    if (!scanNumber(s, i, {QStringLiteral("."), regionalPoint}, mantissa, exponent) || i != n)
        return 0.0;

    double value = 0.0;
    if (!parseAscii(mantissa, exponent, negative, &value))
        return 0.0;
    if (ok)
        *ok = true;
    return value;
}

bool esnumero(const QString &text)
{
    bool ok = false;
    numeroregional(text, &ok);
    return ok;
}

QDate leerfecha(const QString &text)
{
    const QString s = text.trimmed();
    if (s.isEmpty())
        return {};

    // Numbers joined by "-" or "/", the same separator both times.
    static const QRegularExpression numeric(
        QStringLiteral("^([0-9]{1,4})([-/])([0-9]{1,2})\\2([0-9]{1,4})$"));
    const QRegularExpressionMatch match = numeric.match(s);
    if (match.hasMatch()) {
        const QString first = match.captured(1);
        const int a = first.toInt();
        const int b = match.captured(3).toInt();
        const QString last = match.captured(4);
        // Two-digit years are read in this century.
        const auto year = [](const QString &digits) {
            return digits.size() == 2 ? 2000 + digits.toInt() : digits.toInt();
        };
        if (first.size() == 4)
            return last.size() <= 2 ? QDate(a, b, last.toInt()) : QDate();
        if (first.size() > 2 || (last.size() != 2 && last.size() != 4))
            return {};
        if (QDate::isValid(year(last), b, a))
            return QDate(year(last), b, a);
        // Month first where the regional settings write the month first.
        const QString format = QLocale().dateFormat(QLocale::ShortFormat);
        const qsizetype month = format.indexOf(QLatin1Char('M'));
        const qsizetype day = format.indexOf(QLatin1Char('d'));
        if (month >= 0 && day >= 0 && month < day)
            return QDate(year(last), a, b);
        return {};
    }

    const QLocale locale;
    const QDate shortDate = locale.toDate(s, QLocale::ShortFormat);
    return shortDate.isValid() ? shortDate : locale.toDate(s, QLocale::LongFormat);
}

bool esfecha(const QString &text)
{
    return leerfecha(text).isValid();
}

bool sonDigitos(const QString &text, qsizetype length)
{
    if (text.isEmpty() || (length >= 0 && text.size() != length))
        return false;
    return std::all_of(text.cbegin(), text.cend(), isAsciiDigit);
}

QString recortar(const QString &text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && text[begin] == QLatin1Char(' '))
        ++begin;
    while (end > begin && text[end - 1] == QLatin1Char(' '))
        --end;
    return text.mid(begin, end - begin);
}

QString subcadena(const QString &text, int start, int length)
{
    const qsizetype from = std::max(start, 1) - 1;
    if (from >= text.size() || length == 0)
        return QString();
    return length < 0 ? text.mid(from) : text.mid(from, length);
}
