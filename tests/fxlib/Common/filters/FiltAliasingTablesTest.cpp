/*
 * Checks the anti-aliasing FIR tables from their taps alone, with no filter object involved. A
 * list of expected figures drives a parameterised suite that evaluates the frequency response of a
 * row and examines the shape of its impulse response. Separate tests pin some tap values, bound
 * the ripple of two factor 2 tables and compare tables across sample rates. Responses are
 * evaluated at the oversampled rate, base rate times factor, so a wrong rate would shift the
 * measured edges.
 */
#include "Common/filters/FiltAliasingTables.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <span>
#include <string>
#include <vector>

namespace {

// Selects which shape checks a row gets: exact mirror symmetry, a small asymmetry around a central
// peak, or energy gathered at the start.
enum class Phase { symmetric, nearlySymmetric, minimum };

struct Row {
    std::string name;
    std::span<const float> taps;
    double baseRate;
    int factor;
    size_t length;
    // The sum of the taps is the gain at 0 Hz. The 3 dB point and the stop band are judged
    // relative to the measured sum, not to 1.
    double tapSum, sumTolerance;
    double lowest3dB, highest3dB;
    double stopFrom, stopDb; // largest gain from stopFrom up, relative to 0 Hz
    Phase phase;
};

// Built on the first call and shared after that, so references to the rows stay valid.
const std::vector<Row>& rows()
{
    using P = Phase;
    static const std::vector<Row> r = {
        {"2x44k", fir_2x_44k_Coef, 44100, 2, 22, 1.0766, 5e-5, 15000, 17000, 22050, -57, P::symmetric},
        {"3x44k", fir_3x_44k_Coef, 44100, 3, 35, 0.9943, 5e-5, 15000, 17000, 22050, -50, P::minimum},
        {"4x44k", fir_4x_44k_Coef, 44100, 4, 128, 1.0, 2e-4, 15000, 17000, 22050, -50, P::minimum},
        {"8x44k", fir_8x_44k_Coef, 44100, 8, 448, 1.0, 2e-4, 15000, 17000, 22050, -50, P::minimum},
        {"2x48k", fir_2x_48k_Coef, 48000, 2, 24, 1.0766, 5e-5, 15000, 17000, 24000, -50, P::nearlySymmetric},
        {"3x48k", fir_3x_48k_Coef, 48000, 3, 38, 0.9943, 5e-5, 15000, 17000, 24000, -50, P::minimum},
        {"4x48k", fir_4x_48k_Coef, 48000, 4, 160, 1.0, 2e-4, 15000, 17000, 24000, -50, P::minimum},
        {"8x48k", fir_8x_48k_Coef, 48000, 8, 512, 1.0, 2e-4, 15000, 17000, 24000, -50, P::minimum},
        {"2x88k", fir_2x_88k_Coef, 88200, 2, 44, 1.0766, 5e-5, 17000, 22000, 44100, -50, P::nearlySymmetric},
        {"3x88k", fir_3x_88k_Coef, 88200, 3, 68, 0.9943, 5e-5, 17000, 22000, 44100, -50, P::minimum},
        {"4x88k", fir_4x_88k_Coef, 88200, 4, 256, 1.0, 2e-4, 17000, 22000, 44100, -50, P::minimum},
        {"8x88k", fir_8x_88k_Coef, 88200, 8, 960, 1.0, 2e-4, 17000, 22000, 44100, -90, P::minimum},
        {"2x96k", fir_2x_96k_Coef, 96000, 2, 48, 1.0766, 5e-5, 17000, 22000, 48000, -50, P::nearlySymmetric},
        {"3x96k", fir_3x_96k_Coef, 96000, 3, 75, 0.9943, 5e-5, 17000, 22000, 48000, -50, P::minimum},
        {"4x96k", fir_4x_96k_Coef, 96000, 4, 288, 1.0, 2e-4, 17000, 22000, 48000, -50, P::minimum},
        {"8x96k", fir_8x_96k_Coef, 96000, 8, 1024, 1.0, 2e-4, 17000, 22000, 48000, -90, P::minimum},
        {"2x32k", fir_2x_32k_Coef, 32000, 2, 32, 0.9257, 5e-5, 12900, 13500, 16000, -35, P::symmetric},
        // Little attenuation above 11 kHz: no stop band to speak of.
        {"2x22k", fir_2x_22k_Coef, 22050, 2, 22, 1.0731, 5e-5, 10400, 11000, 11025, 0, P::symmetric},
    };
    return r;
}

// Magnitude of the response at one frequency, found by summing the taps against a cosine and a
// sine. The rate must be the one the filter runs at, not the base rate.
double gainAt(std::span<const float> h, double rate, double hz)
{
    double re = 0.0, im = 0.0;
    for (size_t n = 0; n < h.size(); ++n) {
        const double w = 2.0 * std::numbers::pi * hz * static_cast<double>(n) / rate;
        re += h[n] * std::cos(w);
        im -= h[n] * std::sin(w);
    }
    return std::hypot(re, im);
}

double sumOf(std::span<const float> h)
{
    double s = 0.0;
    for (float v : h)
        s += v;
    return s;
}

class AntiAliasTable : public ::testing::TestWithParam<Row> {};

TEST_P(AntiAliasTable, HasItsLengthTapSumCutoffAndStopBand)
{
    const Row& r = GetParam();
    const double rate = r.baseRate * r.factor;
    ASSERT_EQ(r.taps.size(), r.length);
    const double dc = sumOf(r.taps);
    EXPECT_NEAR(dc, r.tapSum, r.sumTolerance);

    // Searches upward in 10 Hz steps for the first gain more than 3 dB below that at 0 Hz, a ratio
    // of about 0.708; for 2x44k that is a gain of about 0.762. If none is found, f3 stays 0 and
    // fails the lower bound.
    double f3 = 0.0;
    for (double hz = 0.0; hz < rate / 2; hz += 10.0) {
        if (gainAt(r.taps, rate, hz) < dc * std::pow(10.0, -3.0 / 20.0)) {
            f3 = hz;
            break;
        }
    }
    EXPECT_GE(f3, r.lowest3dB);
    EXPECT_LE(f3, r.highest3dB);

    double worst = 0.0;
    // Spreads 3000 steps over the stop band whatever its width: they are 7.35 Hz apart for 2x44k.
    const double stepHz = (rate / 2 - r.stopFrom) / 3000.0;
    for (double hz = r.stopFrom; hz <= rate / 2; hz += stepHz)
        worst = std::max(worst, gainAt(r.taps, rate, hz));
    EXPECT_LE(20.0 * std::log10(worst / dc), r.stopDb);
}

TEST_P(AntiAliasTable, HasItsPhaseCharacter)
{
    const Row& r = GetParam();
    const size_t L = r.taps.size();
    float largest = 0.0f, asymmetry = 0.0f;
    size_t peak = 0;
    for (size_t i = 0; i < L; ++i) {
        if (std::fabs(r.taps[i]) > largest) {
            largest = std::fabs(r.taps[i]);
            peak = i;
        }
        // Each mirrored pair is visited twice, which does not alter the maximum.
        asymmetry = std::max(asymmetry, std::fabs(r.taps[i] - r.taps[L - 1 - i]));
    }
    switch (r.phase) {
    case Phase::symmetric:
        EXPECT_EQ(asymmetry, 0.0f);
        break;
    case Phase::nearlySymmetric:
        EXPECT_GT(asymmetry, 0.0f);
        EXPECT_LT(asymmetry, 0.15f * largest);
        // An even length has its centre between two taps: with 24 taps it is 11.5, so the peak may
        // be at 11 or 12.
        EXPECT_NEAR(static_cast<double>(peak), (L - 1) / 2.0, 1.0);
        break;
    case Phase::minimum: {
        // Energy in the first tenth to fifth: the peak and half the energy
        // lie within the first fifth.
        EXPECT_LE(peak, L / 5);
        // L / 5 is an integer division: 35 taps give 7, and the early sum then takes taps 0 to 7.
        double energy = 0.0, early = 0.0;
        for (size_t i = 0; i < L; ++i) {
            energy += double(r.taps[i]) * r.taps[i];
            if (i <= L / 5)
                early += double(r.taps[i]) * r.taps[i];
        }
        EXPECT_GT(early, 0.5 * energy);
        break;
    }
    }
}

// GoogleTest accepts only letters, digits and underscores in these names and needs them unique, so
// row names must keep to that, as in fir2x44k.
INSTANTIATE_TEST_SUITE_P(All, AntiAliasTable, ::testing::ValuesIn(rows()),
                         [](const ::testing::TestParamInfo<Row>& info) { return "fir" + info.param.name; });

TEST(AntiAliasTables, KnownTapsAreKeptVerbatim)
{
    const float first2x[11] = {-0.004654303f, -0.008900823f, -0.0005771717f, 0.024390372f, 0.04193103f,
                               0.016925234f,  -0.043926895f, -0.06850748f,   0.019658828f, 0.20371841f,
                               0.35824147f};
    for (int i = 0; i < 11; ++i) {
        EXPECT_EQ(fir_2x_44k_Coef[i], first2x[i]) << i;
        // The table mirrors, so eleven literals cover all 22 taps: tap 21 must equal tap 0.
        EXPECT_EQ(fir_2x_44k_Coef[21 - i], first2x[i]) << i;
    }
    const float first3x[8] = {0.0047079017f, 0.01810359f, 0.045515038f, 0.08833547f,
                              0.14116974f,   0.19092996f, 0.22008923f,  0.21361196f};
    const float first4x[8] = {0.00027720325f, 0.0016094379f, 0.0051745847f, 0.012553287f,
                              0.025395924f,   0.044827223f,  0.07073804f,   0.1011714f};
    // For these two tables only the first eight taps are pinned.
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(fir_3x_44k_Coef[i], first3x[i]) << i;
        EXPECT_EQ(fir_4x_44k_Coef[i], first4x[i]) << i;
    }
}

TEST(AntiAliasTables, EquirippleTablesStayWithinTheirPassBandRipple)
{
    struct Band {
        std::span<const float> taps;
        double rate, passEdge;
    };
    // The tap sums 1.0766 and 0.9257 of these two tables lie close to opposite ends of the allowed
    // ripple, 1 plus or minus 0.077.
    for (const Band& b : {Band{fir_2x_44k_Coef, 88200, 14000}, Band{fir_2x_32k_Coef, 64000, 11000}}) {
        for (double hz = 0.0; hz <= b.rate / 2; hz += 25.0) {
            const double g = gainAt(b.taps, b.rate, hz);
            // The upper limit holds up to half the rate, so a bump in the transition band fails
            // too; the lower one ends at the pass edge, beyond which the gain has to fall.
            EXPECT_LE(g, 1.077) << hz;
            if (hz <= b.passEdge) {
                EXPECT_GE(g, 0.923) << hz;
            }
        }
    }
}

// Each table is evaluated at its own oversampled rate, so 24 taps at 96000 Hz and 22 taps at 88200
// Hz can be compared at the same frequency.
TEST(AntiAliasTables, FactorTwoAndFactorThreeTablesShareOneResponseInHertz)
{
    struct Family {
        std::span<const float> reference;
        std::vector<std::pair<std::span<const float>, double>> members; // taps, oversampled rate
        double referenceRate;
    };
    const Family families[] = {
        {fir_2x_44k_Coef, {{fir_2x_48k_Coef, 96000}, {fir_2x_88k_Coef, 176400}, {fir_2x_96k_Coef, 192000}}, 88200},
        {fir_3x_44k_Coef, {{fir_3x_48k_Coef, 144000}, {fir_3x_88k_Coef, 264600}, {fir_3x_96k_Coef, 288000}}, 132300},
    };
    for (const Family& f : families) {
        for (const auto& [taps, rate] : f.members) {
            for (double hz = 0.0; hz <= 10000.0; hz += 250.0) {
                const double db = 20.0 * std::log10(gainAt(taps, rate, hz) / gainAt(f.reference, f.referenceRate, hz));
                // A tolerance of 0.25 dB lets the two gains differ by about 3 percent.
                EXPECT_NEAR(db, 0.0, 0.25) << taps.size() << " taps at " << hz << " Hz";
            }
        }
    }
}

} // namespace
