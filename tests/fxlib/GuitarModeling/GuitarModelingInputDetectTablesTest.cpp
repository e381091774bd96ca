/*
 * Checks the anti-alias filter coefficients in two ways: a few taps compared bit for bit, and the
 * frequency response computed from the whole table. A changed tap that escapes the first check can
 * still show up in the second.
 */
#include "GuitarModeling/GuitarModelingInputDetectTables.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <numeric>

namespace {

// Evaluates the table's transform directly at one frequency, taking taps as spaced at 44100 Hz,
// and returns the magnitude in dB.
double gainDb(double hz)
{
    std::complex<double> sum = 0.0;
    for (size_t n = 0; n < aliasing_filt_table.size(); ++n)
        sum += static_cast<double>(aliasing_filt_table[n]) *
               std::polar(1.0, -2.0 * 3.141592653589793 * hz * static_cast<double>(n) / 44100.0);
    return 20.0 * std::log10(std::abs(sum));
}

} // namespace

TEST(AliasingFiltTable, KnownTapsAreExact)
{
    EXPECT_EQ(aliasing_filt_table[0], 0.0001958f);
    EXPECT_EQ(aliasing_filt_table[1], 0.00056895f);
    EXPECT_EQ(aliasing_filt_table[2], 0.00131959f);
    EXPECT_EQ(aliasing_filt_table[3], 0.00263264f);
    EXPECT_EQ(aliasing_filt_table[17], 0.10088f);
    const auto largest = std::max_element(aliasing_filt_table.begin(), aliasing_filt_table.end(),
                                          [](float a, float b) { return std::fabs(a) < std::fabs(b); });
    EXPECT_EQ(largest - aliasing_filt_table.begin(), 17);
}

TEST(AliasingFiltTable, MeetsTheLowPassResponseWithItsEnergyAtTheStart)
{
    double sum = 0.0;
    for (float c : aliasing_filt_table)
        sum += c;
    EXPECT_NEAR(sum, 0.9996, 0.00005);
    for (double hz = 0.0; hz <= 2600.0; hz += 10.0)
        ASSERT_LE(std::fabs(gainDb(hz)), 0.05) << hz;
    // 2756 Hz is about 44100 / 16, half of a rate eight times lower, so this pins the transition
    // between passband and stopband.
    EXPECT_NEAR(gainDb(2756.0), -8.7, 0.05);
    for (double hz = 3000.0; hz <= 22050.0; hz += 7.0)
        ASSERT_LE(gainDb(hz), -58.0) << hz;

    double total = 0.0, head = 0.0;
    for (size_t n = 0; n < aliasing_filt_table.size(); ++n) {
        const double e = static_cast<double>(aliasing_filt_table[n]) * aliasing_filt_table[n];
        total += e;
        if (n < 64)
            head += e;
    }
    EXPECT_GT(head / total, 0.9);
}
