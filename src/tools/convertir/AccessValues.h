#pragma once
// The values of an Access (Jet) table as the register keeps them: each
// stored field becomes a text, a number or no value (NULL) for a register
// column that keeps texts or numbers, and each value that does not come over
// as it was stored is tagged with how it was changed.
//
// Nothing here reads a file: the fields arrive as the bytes the file holds
// (AccessReader gives them), so every rule can be tried on bytes alone.
#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <stdexcept>

namespace jet {

// Jet's column types, with the codes the file stores.
enum JetType : int {
    JetBoolean = 0x01,
    JetByte = 0x02,
    JetInteger = 0x03,
    JetLong = 0x04,
    JetCurrency = 0x05,
    JetSingle = 0x06,
    JetDouble = 0x07,
    JetDateTime = 0x08,
    JetBinary = 0x09,
    JetText = 0x0a,
    JetOle = 0x0b,
    JetMemo = 0x0c,
    JetGuid = 0x0f,
    JetNumeric = 0x10,
    JetComplex = 0x12,
    JetBigInt = 0x13,  // "Número grande" (Large Number), of Access 2016 on
};

// The type's name as Access in Spanish shows it ("Entero largo",
// "Fecha/Hora").
QString jetTypeName(int type);

// A number of rows in words: "1 fila", "3 filas".
QString rowsText(qint64 rows);

// One field of a row as the file holds it.
struct RawField
{
    int type = JetText;
    // No value. A Yes/No field is never null: its value is held here,
    // null meaning No.
    bool null = true;
    // The stored bytes: a number's little-endian bytes; the whole text of a
    // Text or Memo field (Jet 4: UTF-16, compressed or not; Jet 3: the
    // file's code page); the whole data of an OLE object; a Decimal's
    // digits as decimal text.
    QByteArrayView bytes;
};

// What a register column keeps.
enum class Target { Text, Number };

// A value as the register stores it.
struct Value
{
    enum Kind { Null, Text, Number };
    Kind kind = Null;
    QByteArray text;  // UTF-8
    double number = 0;
    bool operator==(const Value &) const = default;
};

// How a value was changed on its way over; None: it came as it was.
enum class Change {
    None,
    NumberAsText,      // a number in a text column: its decimal text
    DateAsText,        // a date in a text column: "DD-MM-YYYY" (and the time)
    YesNoAsText,       // a Yes/No in a text column: "1" or "0"
    GuidAsText,        // a replication ID in a text column: "{...}"
    YesNoAsNumber,     // a Yes/No in a number column: 1 or 0
    SingleAsDouble,    // a Single: the double of its shortest decimal digits
    CurrencyAsDouble,  // a Currency: the double nearest its four decimals
    DecimalAsDouble,   // a Decimal: the double nearest its digits
    TextAsNumber,      // a text that spells a number, in a number column
    BlankAsNull,       // an empty or blank text in a number column
    NegativeZero,      // -0 written as 0 (SQLite keeps no sign on zero)
    NotANumber,        // NaN written as no value
};

// How a change reads in the summary, for count values ("3 números ...").
QString changeDescription(Change change, qint64 count);

struct Converted
{
    Value value;
    Change change = Change::None;
};

// A value that cannot come over: a text that is no number in a number
// column, a date outside Access's years. The message names the value.
class ValueError : public std::runtime_error
{
public:
    explicit ValueError(const QString &message);
    QString message() const;
};

// Whether a column of this type can come into a register column of that
// kind at all; a type that cannot (binary data, OLE objects, a date as a
// number) refuses the conversion before anything is written.
bool typeFits(int type, Target target);

// Converts one field. jet3: texts are in Windows-1252, not UTF-16.
// Throws ValueError.
Converted convertField(const RawField &field, Target target, bool jet3);

// The text of a Text or Memo field as the file holds it, in UTF-8.
QByteArray jetTextUtf8(QByteArrayView bytes, bool jet3);

// An Access date (days since 30 December 1899, the fraction the time of
// day, before that date counted back with the time still forward) as
// "DD-MM-YYYY", with " HH:MM:SS" when it is not midnight. Throws ValueError
// outside the years 100 to 9999.
QString accessDateText(double date);

} // namespace jet
