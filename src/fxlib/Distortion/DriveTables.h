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
