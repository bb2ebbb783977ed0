#pragma once
// The three payment codes that end each run of the totals: codigoboleta
// (payee account, CUIT, period, total in cents; 40 characters),
// codigodeclaracion (CUIT, period and four amount blocks in cents; 52) and
// codigocantidades (three counts of four digits; 12).
//
// The three are built together. When any field does not fit its place (an
// account that is not 14 digits, a CUIT that is not 11 digits, a period that
// does not give six digits, a total of 10,000,000.00 or more or below zero,
// a sum or a count too long for its block) none of the three is a valid code:
// a field that has shifted would pay or declare the wrong thing.
#include <QString>
#include <QVector>

struct Totals;

enum class PaymentCodeField {
    CuentaBoleta, // payee account, 14 digits
    Cuit,         // company CUIT, 11 digits
    Periodo,      // month and year, 6 digits
    Total,        // total in cents, 9 digits
    Sueldos,      // sum of salaries in cents, 11 characters
    Acuerdos,     // sum of other concepts in cents, 8 characters
    Aportes2,     // sum of the 2 % contributions in cents, 8 characters
    Aportes25,    // sum of the 2.5 % dues in cents, 8 characters
    Empleados,    // number of records, 4 digits
    Afiliados,    // members in service, 4 digits
    NoAfiliados,  // non-members in service, 4 digits
};

// A field that has no place in the codes, with the text it would have held.
struct PaymentCodeMisfit
{
    PaymentCodeField field;
    QString text;
};

// What one run's codes were made from: the CUIT (trimmed), the period box's
// text as it stood and the payee account. A document whose CUIT, period or
// account differ from these would print one thing and carry another in its
// bar codes.
struct PaymentCodeInputs
{
    QString cuit;
    QString periodo;
    QString cuentaboleta;
};

struct PaymentCodes
{
    PaymentCodeInputs inputs;
    // The strings as the fields give them, each field after the other. When
    // a field does not fit, they show where it went wrong but are no codes.
    QString codigoboleta;
    QString codigodeclaracion;
    QString codigocantidades;
    QVector<PaymentCodeMisfit> misfits;

    bool isValid() const { return misfits.isEmpty(); }
    // Empty for valid codes; otherwise an error text in Spanish naming every
    // field that does not fit, for the documents to show when they refuse
    // to print.
    QString errorText() const;
};

// Builds the codes of one run from its totals (captions and sums), the
// caption of Label7 (the CUIT, trimmed here), the text of the period box as
// it stands and the configured payee account. Under a regional decimal
// separator other than "." or "," the total has no separator to find and the
// total field does not fit.
PaymentCodes buildPaymentCodes(const Totals &totals, const QString &label7Cuit,
                               const QString &periodText, const QString &cuentaboleta);

// Writes codigoboleta, codigocantidades and codigodeclaracion, in this order.
// Codes that are not valid leave all three empty, so that no document can
// print a shifted code or one kept from an earlier run, and keep their error
// text for paymentCodesError().
void storePaymentCodes(const PaymentCodes &codes);

// What the codes last stored were made from (empty before the first run).
PaymentCodeInputs paymentCodesInputs();

// Why the codes last stored are not valid; empty when they are, or when none
// were stored in this run of the program. The documents refuse to print and
// show this text when it is not empty.
QString paymentCodesError();
