// The three payment codes made from the totals: codigoboleta,
// codigodeclaracion and codigocantidades, all valid or none.
#include "employees/PaymentCodes.h"

#include "core/Conversions.h"
#include "core/SharedValues.h"
#include "employees/Totals.h"

namespace {

// Error text of the codes last stored; see paymentCodesError().
QString storedError;
// What they were made from; see paymentCodesInputs().
PaymentCodeInputs storedInputs;

// Digits with at most a minus sign after leading zeros, as a negative block
// or count shows.
bool isBlockText(const QString &text)
{
    // Looks for the first minus only. A text with none must pass sonDigitos whole. Otherwise it
    // must have exactly one minus, pass sonDigitos once that minus is removed, and have its text
    // before the minus pass too; for "000-1234" these are "0001234" and "000".
    const qsizetype minus = text.indexOf(u'-');
    if (minus < 0)
        return sonDigitos(text);
    QString digits = text;
    digits.remove(minus, 1);
    // The "0" added to the prefix means a minus in the first place is checked on "0" instead of on
    // an empty prefix.
    return text.count(u'-') == 1 && sonDigitos(digits) && sonDigitos(text.left(minus) + QStringLiteral("0"));
}

QString zerosInFront(const QString &text, int width)
{
    // Only pads and never cuts: "12" at width 4 becomes "0012", but a text already longer than the
    // width keeps its length, so the later size checks catch it as a misfit.
    return text.size() >= width ? text : QString(width - text.size(), u'0') + text;
}

// The total's caption in cents: the text before its last "." or "," joined
// with the text after it, read as a number, in at least nine digits.
QString totalInCents(const QString &total, bool *hasSeparator)
{
    // qMax picks whichever of "." or "," comes later; when neither is present both searches give
    // -1 and the total is treated as having no separator.
    const qsizetype separator = qMax(total.lastIndexOf(u'.'), total.lastIndexOf(u','));
    *hasSeparator = separator >= 0;
    // For a caption "1234.50" the parts join to "123450" before the nine-digit pattern is applied.
    const QString joined = *hasSeparator ? total.left(separator) + total.mid(separator + 1) : total;
    return formatearnumero(joined, QStringLiteral("000000000"));
}

// A sum in cents: its two-decimal text without any "." or ",", zeros in front.
QString amountBlock(double sum, const QString &pattern, int width)
{
    QString text = formatearnumero(redondear(sum, 2), pattern);
    // Both separators are stripped, so the cents block does not depend on which one
    // formatearnumero wrote.
    text.remove(u'.');
    text.remove(u',');
    return zerosInFront(text, width);
}

QString misfitLine(const PaymentCodeMisfit &misfit)
{
    const QString &t = misfit.text;
    switch (misfit.field) {
    case PaymentCodeField::CuentaBoleta:
        return QStringLiteral("La cuenta de la boleta (cuentaboleta) debe tener exactamente 14 dígitos y es \"%1\".").arg(t);
    case PaymentCodeField::Cuit:
        return QStringLiteral("El CUIT \"%1\" no tiene 11 dígitos.").arg(t);
    case PaymentCodeField::Periodo:
        return QStringLiteral("El periodo no da mes y año en 6 dígitos (da \"%1\"); debe tener la forma MM-AAAA.").arg(t);
    case PaymentCodeField::Total:
        // A negative total reaches here with its minus still at the front after totalInCents,
        // which gives it its own message instead of the length message.
        if (t.startsWith(u'-'))
            return QStringLiteral("El total es negativo (\"%1\" centavos).").arg(t);
        return QStringLiteral("El total en centavos \"%1\" no cabe en 9 dígitos.").arg(t);
    case PaymentCodeField::Sueldos:
        return QStringLiteral("La suma de sueldos en centavos \"%1\" no cabe en 11 caracteres.").arg(t);
    case PaymentCodeField::Acuerdos:
        return QStringLiteral("La suma de otros conceptos en centavos \"%1\" no cabe en 8 caracteres.").arg(t);
    case PaymentCodeField::Aportes2:
        return QStringLiteral("La suma de aportes del 2% en centavos \"%1\" no cabe en 8 caracteres.").arg(t);
    case PaymentCodeField::Aportes25:
        return QStringLiteral("La suma de cuotas del 2.5% en centavos \"%1\" no cabe en 8 caracteres.").arg(t);
    case PaymentCodeField::Empleados:
        return QStringLiteral("La cantidad de empleados \"%1\" no cabe en 4 dígitos.").arg(t);
    case PaymentCodeField::Afiliados:
        return QStringLiteral("La cantidad de afiliados en actividad \"%1\" no cabe en 4 dígitos.").arg(t);
    case PaymentCodeField::NoAfiliados:
        return QStringLiteral("La cantidad de no afiliados en actividad \"%1\" no cabe en 4 dígitos.").arg(t);
    }
    // Reached only for a field value outside the enumerators handled above.
    return {};
}

} // namespace

QString PaymentCodes::errorText() const
{
    // Valid codes give an empty text, which paymentCodesError passes on as meaning the documents
    // may print.
    if (isValid())
        return {};
    QStringList lines{QStringLiteral("No se pueden generar los códigos de pago:")};
    // One line per misfit, in the order the checks in buildPaymentCodes appended them.
    for (const PaymentCodeMisfit &misfit : misfits)
        lines << misfitLine(misfit);
    lines << QStringLiteral("Corrija el dato y recalcule los montos antes de imprimir.");
    return lines.join(u'\n');
}

PaymentCodes buildPaymentCodes(const Totals &totals, const QString &label7Cuit,
                               const QString &periodText, const QString &cuentaboleta)
{
    PaymentCodes codes;
    // A failed check only records the field and its text; the strings below are still assembled,
    // so an invalid result still shows where each field landed.
    auto check = [&codes](bool fits, PaymentCodeField field, const QString &text) {
        if (!fits)
            codes.misfits.append({field, text});
    };

    const QString cuit = recortar(label7Cuit);
    // Only the CUIT is stored trimmed; the period and account are kept exactly as passed, for
    // comparison with what a document prints.
    codes.inputs = {cuit, periodText, cuentaboleta};
    // Takes two characters from position 1 and four from position 4 of the period text; for a
    // period in the form MM-AAAA such as "03-2024" this gives "032024".
    const QString period = recortar(subcadena(periodText, 1, 2) + subcadena(periodText, 4, 4));
    bool hasSeparator = false;
    const QString total = totalInCents(totals.textos.total, &hasSeparator);

    check(cuentaboleta.size() == 14 && sonDigitos(cuentaboleta), PaymentCodeField::CuentaBoleta, cuentaboleta);
    check(cuit.size() == 11 && sonDigitos(cuit), PaymentCodeField::Cuit, cuit);
    check(period.size() == 6 && sonDigitos(period), PaymentCodeField::Periodo, period);
    // The total also needs a separator: a caption with none fails even when its digits fit, and a
    // minus fails sonDigitos.
    check(hasSeparator && total.size() == 9 && sonDigitos(total), PaymentCodeField::Total, total);
    // 14 + 11 + 6 + 9 characters make the 40 of codigoboleta.
    codes.codigoboleta = cuentaboleta + cuit + period + total;

    struct Block { double sum; const char *pattern; int width; PaymentCodeField field; };
    // The order of this table is the order of the blocks in codigodeclaracion: 11 + 8 + 8 + 8 = 35
    // characters, which with the CUIT and period makes 52.
    const Block blocks[] = {
        {totals.sueldos, "#####0.00", 11, PaymentCodeField::Sueldos},
        {totals.acuerdos, "######0.00", 8, PaymentCodeField::Acuerdos},
        {totals.aportes2, "######0.00", 8, PaymentCodeField::Aportes2},
        {totals.aportes25, "######0.00", 8, PaymentCodeField::Aportes25},
    };
    QString amounts;
    for (const Block &block : blocks) {
        const QString text = amountBlock(block.sum, QString::fromLatin1(block.pattern), block.width);
        // Unlike the total, a block may hold one minus sign, so a negative sum still fits when its
        // text has exactly the block's width.
        check(text.size() == block.width && isBlockText(text), block.field, text);
        amounts += text;
    }

    // Binds references to the captions in totals, so no caption is copied; the three four-digit
    // counts make the 12 characters of codigocantidades.
    const std::pair<const QString &, PaymentCodeField> counts[] = {
        {totals.textos.empleados, PaymentCodeField::Empleados},
        {totals.textos.afiliados, PaymentCodeField::Afiliados},
        {totals.textos.noAfiliados, PaymentCodeField::NoAfiliados},
    };
    for (const auto &[caption, field] : counts) {
        // A count of 12345 stays five characters after padding and becomes a misfit instead of
        // being cut.
        const QString text = zerosInFront(recortar(caption), 4);
        check(text.size() == 4 && sonDigitos(text), field, text);
        codes.codigocantidades += text;
    }

    codes.codigodeclaracion = cuit + period + amounts;
    return codes;
}

void storePaymentCodes(const PaymentCodes &codes)
{
    // All three globals are set together from the one validity check, so they never mix codes from
    // different runs.
    const bool valid = codes.isValid();
    codigoboleta = valid ? codes.codigoboleta : QString();
    codigocantidades = valid ? codes.codigocantidades : QString();
    codigodeclaracion = valid ? codes.codigodeclaracion : QString();
    // The error text and inputs are kept even for invalid codes.
    storedError = codes.errorText();
    storedInputs = codes.inputs;
}

PaymentCodeInputs paymentCodesInputs()
{
    return storedInputs;
}

QString paymentCodesError()
{
    return storedError;
}
