#pragma once

#include <array>
#include <cmath>

// The table rates of the drives' per-rate tables, and the one serving a rate:
// the rate itself where it has a table, else the nearest (a 176.4 or 192 kHz
// host gets the 96 kHz table).
enum class TableRate { k22, k32, k44, k48, k88, k96 };

inline TableRate tableRateFor(float rate)
{
    constexpr std::array<float, 6> rates = {22050.0f, 32000.0f, 44100.0f, 48000.0f, 88200.0f, 96000.0f};
    size_t nearest = 2;
    for (size_t i = 0; i < rates.size(); ++i) {
        if (rate == rates[i])
            return static_cast<TableRate>(i);
        if (std::fabs(rate - rates[i]) < std::fabs(rate - rates[nearest]))
            nearest = i;
    }
    return static_cast<TableRate>(nearest);
}

// Of one table kept per table rate (22.05, 32, 44.1, 48, 88.2, 96 kHz), the
// one serving a rate.
template <class Table>
const Table& tableForRate(float rate, const Table& t22, const Table& t32, const Table& t44, const Table& t48,
                          const Table& t88, const Table& t96)
{
    switch (tableRateFor(rate)) {
    case TableRate::k22: return t22;
    case TableRate::k32: return t32;
    case TableRate::k44: return t44;
    case TableRate::k48: return t48;
    case TableRate::k88: return t88;
    default: return t96;
    }
}
