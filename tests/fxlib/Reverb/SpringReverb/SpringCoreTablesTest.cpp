/*
 * Guards the constant filter and delay tables of the spring reverb against accidental edits. Some
 * entries are compared exactly with known values, while the rest are held to rules: allpass
 * structure, rising pole frequencies, and frequency responses measured from the taps. The response
 * helpers build on one another, with a single-frequency gain at the bottom and sweeps over a band
 * on top.
 */
#include "Reverb/SpringReverb/SpringCoreTables.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <vector>

namespace {

double gainDb(const float* h, int n, double hz, double rate)
{
    // The tap sum is the filter's Fourier transform at one frequency, so at 0 Hz it is simply the
    // sum of the taps.
    std::complex<double> sum = 0.0;
    for (int k = 0; k < n; ++k)
        sum += static_cast<double>(h[k]) * std::polar(1.0, -2.0 * M_PI * hz * k / rate);
    return 20.0 * std::log10(std::abs(sum));
}

// Largest |gain| in dB (against target) over [lo, hi] Hz.
double worstDb(const float* h, int n, double rate, double lo, double hi, double target)
{
    double worst = 0.0;
    // Samples the band in 400 steps. hi must be above lo, as equal limits give a zero step and an
    // endless loop.
    for (double f = lo; f <= hi; f += (hi - lo) / 400.0)
        worst = std::max(worst, std::fabs(gainDb(h, n, f, rate) - target));
    return worst;
}

double highestDb(const float* h, int n, double rate, double lo)
{
    // The start value only has to lie below any level of interest; it is returned if every gain is
    // lower still. lo must stay below half the rate for the step to be positive.
    double top = -400.0;
    for (double f = lo; f <= rate / 2; f += (rate / 2 - lo) / 800.0)
        top = std::max(top, gainDb(h, n, f, rate));
    return top;
}

TEST(SpringCoreTables, KnownAllpassRowsAndTheRulesOfAll)
{
    struct Known {
        int row;
        float a1, a2;
    };
    const Known known[] = {{0, -1.400534f, 0.6634347f},   {1, -1.327643f, 0.6393617f},  {2, -1.253306f, 0.6169088f},
                           {3, -1.386052f, 0.7881665f},   {10, -1.199529f, 0.8276365f}, {23, -0.9742979f, 0.8794596f},
                           {37, -0.8014092f, 0.9183025f}, {38, -0.541616f, 0.4824944f}, {51, -0.7129064f, 0.9513449f}};
    for (const Known& k : known) {
        EXPECT_EQ(SpringCoreAllPassFilt[k.row][3], k.a1) << k.row;
        EXPECT_EQ(SpringCoreAllPassFilt[k.row][4], k.a2) << k.row;
    }
    double previousHz = 0.0;
    for (int r = 0; r < kSpringAllpassRows; ++r) {
        const float* row = SpringCoreAllPassFilt[r];
        // Rows are ordered b0, b1, b2, a1, a2. An allpass has the numerator of its denominator
        // reversed, hence b0 = a2, b1 = a1 and b2 = 1.
        EXPECT_EQ(row[0], row[4]) << r;
        EXPECT_EQ(row[1], row[3]) << r;
        EXPECT_EQ(row[2], 1.0f) << r;
        // For a complex pole pair a2 is the squared radius; staying below 1 keeps the section
        // stable. The limits are met at rows 38 and 51: sqrt(0.4824944) = 0.6946 and
        // sqrt(0.9513449) = 0.9754.
        const double radius = std::sqrt(static_cast<double>(row[4]));
        EXPECT_GE(radius, 0.6946) << r;
        EXPECT_LE(radius, 0.9754) << r;
        const double hz = std::acos(-row[3] / (2.0 * radius)) * 22050.0 / (2.0 * M_PI);
        // Rows must be in strictly rising order of pole frequency, so swapping two of them fails
        // here.
        EXPECT_GT(hz, previousHz) << r;
        previousHz = hz;
    }
    // The ends of that range: row 0 at about 1880 Hz, and the last row, still in previousHz after
    // the loop, at about 4200 Hz.
    EXPECT_NEAR(std::acos(1.400534 / (2.0 * std::sqrt(0.6634347))) * 22050.0 / (2.0 * M_PI), 1880.0, 20.0);
    EXPECT_NEAR(previousHz, 4200.0, 20.0);
}

TEST(SpringCoreTables, SpringLowPassKeepsItsKnownTapsAndResponse)
{
    const float head[] = {0.00613501f, 0.03259f, 0.100754f, 0.20747f, 0.304554f, 0.317483f, 0.206259f, 0.018103f};
    for (int k = 0; k < 8; ++k)
        EXPECT_EQ(SpringCoreLowPassFIR[k], head[k]) << k;
    double sum = 0.0;
    int largest = 0;
    for (int k = 0; k < kSpringLowPassTaps; ++k) {
        sum += SpringCoreLowPassFIR[k];
        if (SpringCoreLowPassFIR[k] > SpringCoreLowPassFIR[largest])
            largest = k;
    }
    // The sum is the gain at 0 Hz, here about -0.005 dB.
    EXPECT_NEAR(sum, 0.99945, 5e-5);
    // The peak sits near the start of the 64 taps, so the response is not symmetric and the taps
    // cannot be folded in pairs.
    EXPECT_EQ(largest, 5);
    EXPECT_LE(worstDb(SpringCoreLowPassFIR, 64, 22050.0, 0.0, 3000.0, 0.0), 0.15);
    EXPECT_NEAR(gainDb(SpringCoreLowPassFIR, 64, 4000.0, 22050.0), -3.0, 0.5);
    EXPECT_LE(highestDb(SpringCoreLowPassFIR, 64, 22050.0, 5200.0), -47.0);
}

TEST(SpringCoreTables, AntiAliasTablesBandLimitToTheEngineNyquist)
{
    struct Table {
        const float* taps;
        int length;
        double rate;
    };
    const Table tables[] = {{aliasing_fir_table_44k, 128, 44100.0},  {aliasing_fir_table_48k, 192, 48000.0},
                            {aliasing_fir_table_88k, 256, 88200.0},  {aliasing_fir_table_96k, 512, 96000.0},
                            {aliasing_fir_table_32k, 128, 32000.0},  {aliasing_fir_table_176k, 512, 176400.0},
                            {aliasing_fir_table_192k, 512, 192000.0}};
    for (const Table& t : tables) {
        EXPECT_LE(worstDb(t.taps, t.length, t.rate, 0.0, 9000.0, 0.0), 0.1) << t.rate;
        EXPECT_NEAR(gainDb(t.taps, t.length, 11025.0, t.rate), -6.5, 0.5) << t.rate;
        // Sampling at 22050 Hz folds 12300 Hz down to 9750 Hz, so what leaks through between 11025
        // and 12300 Hz lands above the flat band that ends at 9000 Hz.
        EXPECT_LE(highestDb(t.taps, t.length, t.rate, 12300.0), -61.0) << t.rate;
    }
    const float head[] = {0.00844885f, 0.0559737f, 0.176044f, 0.334082f, 0.39394f, 0.237733f};
    for (int k = 0; k < 6; ++k)
        EXPECT_EQ(aliasing_fir_table_44k[k], head[k]) << k;
}

TEST(SpringCoreTables, ChirpEchoTableRows)
{
    const int samples[] = {970,  992,  1014, 1036, 1058, 1080, 1103, 1125, 1147, 1169,
                           1191, 1213, 1235, 1257, 1279, 1301, 1323, 1345, 1367, 1389};
    for (int k = 0; k < kSpringChirpRows; ++k) {
        EXPECT_EQ(SpringCoreChirpEchoTable[k][0], static_cast<float>(44 + k)) << k;
        // The second column is the first taken as milliseconds at 22050 Hz and rounded: 44 gives
        // 970.2, so 970, and 50 gives 1102.5, so 1103.
        EXPECT_EQ(SpringCoreChirpEchoTable[k][1], static_cast<float>(samples[k])) << k;
    }
}

} // namespace
