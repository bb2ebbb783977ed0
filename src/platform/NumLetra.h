#pragma once
// Number-to-words control of the employees window: it is given an amount as
// text and then holds that amount in Spanish words, the way cheques and
// deposit slips write it: "SON PESOS " + whole pesos in words + " CON " +
// cents in two digits + "/100". The words come from ICU's Spanish rule-based
// spell-out, in capitals with their accents ("VEINTIÚN MIL", "UN MILLÓN").
#include <QString>

#include <memory>

class NumLetra
{
public:
    NumLetra();
    ~NumLetra();
    NumLetra(const NumLetra &) = delete;
    NumLetra &operator=(const NumLetra &) = delete;

    // Settings of the employees window's layout, which nothing changes:
    // pesos (6), masculine currency (1), cents as a fraction over 100 (1).
    int moneda() const { return 6; }
    int sexomoneda() const { return 1; }
    int sexocentimo() const { return 1; }

    // Gives the control an amount: optional blanks, an optional "-" or "+",
    // the whole pesos and optionally "." or "," and the cents (the totals
    // give two decimals; one decimal means tens of cents, further decimals
    // are rounded half away from zero). Returns false, and holds no words,
    // when the text is no amount or its whole part has more than 18 digits.
    bool setNumero(const QString &amount);

    // The words of the last amount given; empty before the first one.
    QString letras() const;

    // The words of one amount without keeping them; empty when it is no amount.
    QString enLetras(const QString &amount) const;

private:
    struct Speller;
    std::unique_ptr<Speller> speller_;
    QString letras_;
};
