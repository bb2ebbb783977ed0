#pragma once
// Conversions between texts and numbers shared by every window and document.
// "Regional settings" are those of QLocale() (the default locale, which is the
// system's unless a test sets another with QLocale::setDefault).
#include <QDate>
#include <QString>
#include <QVariant>

// Decimal digits with "." as the point whatever the regional settings, no
// thousands separator, at most 15 significant digits; a leading blank in
// place of the sign for values >= 0 (-0 included), "-" for negative ones; no
// zero before the point between -1 and 1 (0.5 gives " .5", -0.5 "-.5"); no
// point for whole numbers (12 gives " 12", 0 gives " 0"). Values from 1E+15
// up and below 1E-04 in size take the exponent form " 1E+15", " 1.5E-05"
// (what printf's %.15g chooses). At the top of the range, where the nearest
// 15 digits lie beyond the largest double, they are cut toward zero
// (DBL_MAX gives " 1.79769313486231E+308", not 1.79769313486232E+308), so
// that textoanumero and esnumero read every text of a finite value back as
// a finite double within 15 significant digits, and writing what was read
// gives the same text again. Infinities and NaN give " Inf", "-Inf", " NaN".
QString numeroatexto(double number);

// The number that the text begins with: blanks, tabs and line feeds are
// skipped wherever they stand ("1 2" reads 12); a sign, digits, one "." and
// an exponent (E or e, sign, digits) are read up to the first other character
// (a comma ends the number: "1,5" reads 1); an "E" without digits after it
// ends the number; no leading number, and a number too large for a double,
// give 0. Reads back what numeroatexto writes.
double textoanumero(const QString &text);
// True when textoanumero reads the whole text as its number (the blanks, tabs
// and line feeds it skips aside): "200.50" and " 20" are read whole, while
// "200,50" (read as 200), "12abc" and a number too large for a double are not.
bool textoanumeroLeeTodo(const QString &text);
// True unless the regional settings, their thousands separator included,
// read the text as another number than textoanumero does: under a "," for
// decimals and "." for thousands "850.000" and "12.500" are not (850000 and
// 12500 there, 850 and 12.5 for textoanumero), while "200.50", which is no
// grouped number there, and "1500" are.
bool textoanumeroComoRegional(const QString &text);

// Rounded to n decimals, exactly half-way to the even last digit
// (0.125 -> 0.12, 0.135 -> 0.14), decided on the decimal value that a person
// reads, its 15 significant digits (2.675 -> 2.68 although the nearest double
// lies below 2.675). The result is always the double nearest to that
// rounded decimal value, also when the 15 digits already have no more than n
// decimals (-1458520866283.375 reads -1458520866283.38 and gives that); so
// rounding twice changes nothing. At the top of the range, where the nearest
// 15 digits lie beyond the largest double, they are cut toward zero (DBL_MAX
// gives 1.79769313486231E+308). Negative values round symmetrically; n may be
// negative (1250 with -2 gives 1200). A result of zero is +0.
double redondear(double number, int decimals);
// A value without value (Null, invalid) or one that is not a number gives 0.
double redondear(const QVariant &value, int decimals);

// Patterns of "0", "#" and at most one "." (other characters are ignored):
// "0" an always shown digit, "#" one shown only when significant; integer
// digits beyond the pattern all show; "." prints the regional decimal
// separator, which is left out when no decimal shows; rounded half away from
// zero on the 15-significant-digit decimal value (0.125 with "###0.00" ->
// "0.13", 2.675 -> "2.68"); no thousands separator; negative values begin
// with "-" before any leading zeros (-500 with "000000000" -> "-000000500"),
// but a value that rounds to zero shows no sign (-0.001 with "0.00" ->
// "0.00"). Infinities and NaN give "Inf", "-Inf", "NaN".
QString formatearnumero(double number, const QString &pattern);
// A text of digits, with an optional sign and blanks around, is read as a
// whole number first, every digit kept ("34691" with "000000000" ->
// "000034691"); another text that esnumero accepts is formatted as the value
// numeroregional reads; any other text is returned unchanged.
QString formatearnumero(const QString &text, const QString &pattern);

// True when the whole text, white space around allowed, reads as one number
// under the regional settings: an optional sign, ASCII digits with at most
// one decimal separator (at least one digit), and an optional exponent (E or
// e, optional sign, digits). The decimal separator is "." under every
// locale, and also the regional one (so under a "," locale both "1,5" and
// "1.5" are 1.5). Thousands separators are not accepted ("1,5" under a "."
// locale and "1.234,5" under a "," one are not numbers). Whatever
// numeroatexto writes for a finite value passes.
bool esnumero(const QString &text);

// The value of a text under the reading of esnumero; 0, and *ok false, for a
// text that esnumero refuses.
double numeroregional(const QString &text, bool *ok = nullptr);

// True when the text, white space around allowed, reads as a date under the
// regional settings: day, month and year joined by "-" or "/" (the same one
// twice; the year of 2 or 4 digits, two digits being 20xx), month-day-year
// as well where the regional short date puts the month first, year-month-day
// with a 4-digit year, or the regional short or long date form. The date must
// exist ("31-02-2017" is not one).
bool esfecha(const QString &text);
// The date that esfecha accepts; an invalid QDate for a text it refuses.
QDate leerfecha(const QString &text);

// True when the text is ASCII digits only, at least one; with a length, exactly
// that many ("0320" is 4 digits, " 0320" and "03-20" are no digits).
bool sonDigitos(const QString &text, qsizetype length = -1);

// Without leading and trailing blanks (the space character only; tabs stay).
QString recortar(const QString &text);

// Characters from the 1-based position start, at most length of them
// (length < 0: the rest). Beyond the end: empty. A start below 1 counts
// from the first character.
QString subcadena(const QString &text, int start, int length = -1);
