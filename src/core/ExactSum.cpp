// An exact sum of amounts, the same whatever the order amounts are added and
// removed in, rounded once.
#include "core/ExactSum.h"

#include <cmath>
#include <cstring>

namespace {

// Beyond this many units of 2^-64 a sum no longer fits (2^126).
constexpr __int128 unitsLimit = __int128(1) << 126;

} // namespace

void ExactSum::addUnits(double amount)
{
    // amount * 2^64 is exact; below 2^-12 in size an amount's last bits
    // (under 2^-64) are dropped.
    if (!m_exact || !std::isfinite(amount) || std::fabs(amount) >= 0x1p62) {
        m_exact = false;
        return;
    }
    m_units += static_cast<__int128>(amount * 0x1p64);
    if (m_units >= unitsLimit || m_units <= -unitsLimit)
        m_exact = false;
}

void ExactSum::add(double amount)
{
    m_plain += amount;
    addUnits(amount);
}

void ExactSum::remove(double amount)
{
    m_plain -= amount;
    addUnits(-amount);
}

double ExactSum::value() const
{
    return m_exact ? static_cast<double>(m_units) * 0x1p-64 : m_plain;
}

QByteArray ExactSum::state() const
{
    QByteArray bytes(sizeof m_units + sizeof m_plain + 1, Qt::Uninitialized);
    std::memcpy(bytes.data(), &m_units, sizeof m_units);
    std::memcpy(bytes.data() + sizeof m_units, &m_plain, sizeof m_plain);
    bytes[bytes.size() - 1] = m_exact ? 1 : 0;
    return bytes;
}

ExactSum ExactSum::fromState(const QByteArray &state)
{
    ExactSum sum;
    if (state.size() != qsizetype(sizeof sum.m_units + sizeof sum.m_plain + 1))
        return sum;
    std::memcpy(&sum.m_units, state.constData(), sizeof sum.m_units);
    std::memcpy(&sum.m_plain, state.constData() + sizeof sum.m_units, sizeof sum.m_plain);
    sum.m_exact = state.at(state.size() - 1) != 0;
    return sum;
}
