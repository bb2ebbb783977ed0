#pragma once
// A sum of amounts kept exact (to 2^-64, for amounts below 2^62 in size):
// it is the same whatever the order in which amounts are added and removed,
// and value() is that exact sum rounded once to a double. An amount beyond
// that range (or no number at all) turns it into a plain double sum.
//
// The SQL aggregate totalesempleados of the register's connections (see
// RegisterDatabase.h) gives its sums as state(): a sum made by SQLite can
// go on here, and the other way round.
#include <QByteArray>

class ExactSum
{
public:
    void add(double amount);
    void remove(double amount);
    double value() const;

    QByteArray state() const;
    // A sum from its state; an empty or unknown state gives the empty sum.
    static ExactSum fromState(const QByteArray &state);

private:
    void addUnits(double amount);

    __int128 m_units = 0;  // the sum in units of 2^-64
    double m_plain = 0;    // the same sum in plain double additions
    bool m_exact = true;
};
