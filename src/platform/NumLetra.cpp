// An amount in Spanish words, as cheques and deposit slips write it.
#include "platform/NumLetra.h"

#include <QRegularExpression>

#include <unicode/locid.h>
#include <unicode/rbnf.h>
#include <unicode/unistr.h>

#include <cstdint>

namespace {

const icu::Locale &spanish()
{
    static const icu::Locale locale("es");
    return locale;
}

QString toQString(const icu::UnicodeString &text)
{
    return QString(reinterpret_cast<const QChar *>(text.getBuffer()), text.length());
}

// Adds one to a text of decimal digits ("999" -> "1000").
QString incremented(QString digits)
{
    for (qsizetype i = digits.size() - 1; i >= 0; --i) {
        if (digits[i] != u'9') {
            digits[i] = QChar(digits[i].unicode() + 1);
            return digits;
        }
        digits[i] = u'0';
    }
    return QStringLiteral("1") + digits;
}

} // namespace

// ICU's Spanish spell-out with the plain counting rule set, which writes the
// masculine forms that go before "pesos" ("veintiún mil", "un millón").
struct NumLetra::Speller
{
    std::unique_ptr<icu::RuleBasedNumberFormat> format;
    icu::UnicodeString minus; // what the rules put before a negative number

    Speller()
    {
        UErrorCode status = U_ZERO_ERROR;
        format = std::make_unique<icu::RuleBasedNumberFormat>(icu::URBNF_SPELLOUT, spanish(), status);
        if (U_FAILURE(status)) {
            format.reset();
            return;
        }
        format->setDefaultRuleSet(icu::UnicodeString(u"%spellout-numbering"), status);
        if (U_FAILURE(status)) {
            format.reset();
            return;
        }
        // The rules' own word for the sign, so that -0.50 can carry it too.
        icu::UnicodeString minusOne, one;
        format->format(static_cast<int64_t>(-1), minusOne);
        format->format(static_cast<int64_t>(1), one);
        if (minusOne.endsWith(one))
            minus = icu::UnicodeString(minusOne, 0, minusOne.length() - one.length());
    }

    // The whole number in capitals, soft hyphens taken out.
    QString spell(int64_t number, bool negative) const
    {
        icu::UnicodeString words;
        format->format(number, words);
        if (negative)
            words.insert(0, minus);
        words.findAndReplace(icu::UnicodeString(static_cast<UChar>(0x00AD)), icu::UnicodeString());
        words.toUpper(spanish());
        return toQString(words);
    }
};

NumLetra::NumLetra() : speller_(std::make_unique<Speller>()) {}

NumLetra::~NumLetra() = default;

bool NumLetra::setNumero(const QString &amount)
{
    letras_ = enLetras(amount);
    return !letras_.isEmpty();
}

QString NumLetra::letras() const
{
    return letras_;
}

QString NumLetra::enLetras(const QString &amount) const
{
    if (!speller_->format)
        return {};
    static const QRegularExpression pattern(
        QStringLiteral("^\\s*([+-]?)\\s*([0-9]*)(?:[.,]([0-9]*))?\\s*$"));
    const QRegularExpressionMatch match = pattern.match(amount);
    if (!match.hasMatch())
        return {};
    const bool negative = match.captured(1) == u'-';
    QString whole = match.captured(2);
    const QString decimals = match.captured(3);
    if (whole.isEmpty() && decimals.isEmpty())
        return {};

    QString cents = (decimals + QStringLiteral("00")).left(2);
    if (decimals.size() > 2 && decimals[2] >= u'5') {
        cents = incremented(cents);
        if (cents.size() > 2) { // 99 cents and a half make one peso more
            cents = QStringLiteral("00");
            whole = incremented(whole.isEmpty() ? QStringLiteral("0") : whole);
        }
    }

    while (whole.size() > 1 && whole.startsWith(u'0'))
        whole.remove(0, 1);
    if (whole.isEmpty())
        whole = QStringLiteral("0");
    if (whole.size() > 18)
        return {};
    const int64_t pesos = whole.toLongLong();
    const bool showMinus = negative && (pesos != 0 || cents != QStringLiteral("00"));

    return QStringLiteral("SON PESOS ") + speller_->spell(pesos, showMinus)
        + QStringLiteral(" CON ") + cents + QStringLiteral("/100");
}
