#pragma once
// Conversions between texts and numbers shared by every window and document.
// "Regional settings" are those of QLocale() (the default locale, which is the
// system's unless a test sets another with QLocale::setDefault).
#include <QString>
#include <QVariant>

// Decimal digits with "." as the point whatever the regional settings, no
// thousands separator, at most 15 significant digits; a leading blank in
// place of the sign for values >= 0, "-" for negative ones; no zero before
// the point between -1 and 1 (0.5 gives " .5"); no point for whole numbers.
QString numeroatexto(double number);

// The number that the text begins with: blanks, tabs and line feeds are
// skipped; sign, digits, one "." and an exponent are read up to the first
// other character (a comma ends the number); no leading number gives 0.
double textoanumero(const QString &text);

// Rounded to n decimals, exactly half-way to the even last digit
// (0.125 -> 0.12), decided on the decimal value that a person reads.
double redondear(double number, int decimals);
// A value without value (Null, invalid) gives 0.
double redondear(const QVariant &value, int decimals);

// "0" an always shown digit, "#" one shown only when significant; integer
// digits beyond the pattern all show; "." prints the regional decimal
// separator; rounded half away from zero (0.125 with "###0.00" -> "0.13");
// no thousands separator; negative values begin with "-".
QString formatearnumero(double number, const QString &pattern);
// A text of digits is read as a whole number first.
QString formatearnumero(const QString &text, const QString &pattern);

// True when the whole text, blanks around allowed, reads as one number under
// the regional settings.
bool esnumero(const QString &text);

// True when the text reads as a date under the regional settings.
bool esfecha(const QString &text);

// Without leading and trailing blanks (the space character only).
QString recortar(const QString &text);

// Characters from the 1-based position start, at most length of them
// (length < 0: the rest). Beyond the end: empty.
QString subcadena(const QString &text, int start, int length = -1);
