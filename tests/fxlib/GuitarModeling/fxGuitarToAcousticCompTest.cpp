/*
 * Tests a three-band compressor from its parameter table and texts down to the gain computed in a
 * band. Parameters go in by index, and band() exposes the values derived from them along with the
 * running envelope, level and gain, so that audio results can be checked against the formula. The
 * audio tests set the parameters, call activate to get past the power fades and only then measure.
 * The sample rate is shared state that the fixture resets around each test.
 */
#include "GuitarModeling/fxGuitarToAcousticComp.h"

#include "Common/DspMath.h"
#include "support/AllocationCounter.h"
#include "support/SignalTools.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

class AcousticCompTest : public ::testing::Test {
protected:
    // The rate lives outside the effect and outlasts a test. The expected coefficients assume
    // 44100, so it is set before a test and put back after it.
    void SetUp() override { LibCommon::sampleRate = 44100.0f; }
    void TearDown() override { LibCommon::sampleRate = 44100.0f; }
};

// A compressor switched on and run past its power fades.
void activate(fxGuitarToAcousticComp& comp)
{
    // Measuring without this step would mix the fade ramps into the gain. Silence is used so that
    // no signal charges the envelopes first.
    comp.powerOn(true);
    // The switch fades the bypass out in one block, then the effect in.
    std::vector<float> silence(4096, 0.0f);
    for (int i = 0; i < 2; ++i)
        comp.process(silence.data(), silence.data(), 4096);
}

// Feeds the signal in blocks, the last one shorter where the length does not divide: 44100 samples
// at 128 make 344 full blocks and one of 68. The block length must be above zero or the loop would
// not advance. The input stays untouched for comparison.
std::vector<float> run(fxGuitarToAcousticComp& comp, const std::vector<float>& in, int block)
{
    std::vector<float> out(in.size());
    for (size_t at = 0; at < in.size(); at += static_cast<size_t>(block)) {
        const int n = static_cast<int>(std::min(in.size() - at, static_cast<size_t>(block)));
        comp.process(in.data() + at, out.data() + at, n);
    }
    return out;
}

} // namespace

TEST_F(AcousticCompTest, DefaultsAndKnee)
{
    fxGuitarToAcousticComp comp;
    EXPECT_EQ(comp.getNumParameters(), 17);
    // Band 0 takes indexes 0 to 4, band 1 takes 6 to 10 and band 2 takes 12 to 16, in the order
    // threshold, ratio, attack, release, gain. Indexes 5 and 11 are the split frequencies between
    // them.
    const float defaults[17] = {0.6f, 0.8f, 0.3f, 0.5f, 0.4f, 0.1f, 0.8f, 0.2f, 0.1f,
                                0.4f, 0.6f, 0.3f, 1.0f, 0.5f, 0.0f, 0.5f, 0.4f};
    for (int i = 0; i < 17; ++i)
        EXPECT_EQ(comp.getParameter(i), defaults[i]) << i;
    for (int b = 0; b < 3; ++b) {
        EXPECT_EQ(comp.band(b).knee, 0.5f);
        EXPECT_EQ(comp.band(b).lastLevelDb, -96.0f);
        EXPECT_EQ(comp.band(b).lastGain, 1.0f);
    }
    EXPECT_NEAR(comp.band(0).thresholdDb, -34.0f, 1e-4f);
    // The default 0.3 maps to 0.5 + 99.5 x 0.3 = 30.35 ms, and the coefficient uses that time
    // unrounded.
    EXPECT_NEAR(comp.band(0).attackCoef, 1.0f - std::exp(-1.0f / (0.03035f * 44100.0f)), 1e-7f);
    EXPECT_NEAR(comp.band(2).makeUpGain, dbToGain(-2.4f), 1e-6f);
    // Indexes past the last are ignored.
    comp.setParameter(17, 0.3f);
    EXPECT_EQ(comp.getParameter(17), 0.0f);
}

TEST_F(AcousticCompTest, ParameterTexts)
{
    struct Row {
        int index;
        float value;
        const wchar_t* name;
        const wchar_t* text;
    };
    // The threshold rows fit -100 + 110v dB, so 0.6 gives -34.0, and the ratio rows fit 1.2 +
    // 18.8v, so 0.1 gives 3.08, shown as 3.1. Short attack times keep one decimal (0.8ms) while
    // longer ones are shown whole (30.35 as 30ms).
    const Row rows[] = {
        {0, 0.6f, L"Band0 thres -34.0dB", L"-34.0dB"},
        {1, 0.8f, L"Band0 Ratio 16.2:1", L"16.2:1"},
        {2, 0.003f, L"Band0 attack 0.8ms", L"0.8ms"},
        {2, 0.3f, L"Band0 attack 30ms", L"30ms"},
        {3, 0.089f, L"Band0 Release 196ms", L"196ms"},
        {4, 0.4f, L"Band0 output gain -2.4dB", L"-2.4dB"},
        {5, 0.2f, L"band_01_divied freq 258Hz", L"258Hz"},
        {5, 0.109f, L"band_01_divied freq 154Hz", L"154Hz"},
        {6, 0.77f, L"Band1 thres -15.3dB", L"-15.3dB"},
        {7, 0.1f, L"Band1 Ratio 3.1:1", L"3.1:1"},
        {8, 0.0f, L"Band1 attack 0.5ms", L"0.5ms"},
        {9, 0.04f, L"Band1 Release 99ms", L"99ms"},
        {10, 0.629f, L"Band1 output gain 3.1dB", L"3.1dB"},
        {11, 0.36f, L"band_12_divied freq 4008Hz", L"4008Hz"},
        {11, 0.88f, L"band_12_divied freq 8064Hz", L"8064Hz"},
        {12, 0.66f, L"Band2 thres -27.4dB", L"-27.4dB"},
        {13, 1.0f, L"Band2 Ratio 20.0:1", L"20.0:1"},
        {14, 0.396f, L"Band2 attack 40ms", L"40ms"},
        {15, 0.17f, L"Band2 Release 357ms", L"357ms"},
        {16, 0.5f, L"Band2 output gain 0.0dB", L"0.0dB"},
    };
    fxGuitarToAcousticComp comp;
    for (const Row& row : rows) {
        comp.setParameter(row.index, row.value);
        EXPECT_EQ(comp.getParameterText(row.index), row.name) << row.index << " " << row.value;
        EXPECT_EQ(comp.getParameterText(row.index, row.value), row.text) << row.index << " " << row.value;
    }
    // The value text formats the value given, not the stored one.
    comp.setParameter(2, 0.3f);
    EXPECT_EQ(comp.getParameterText(2, 0.003f), L"0.8ms");
    // Past the last index the stored text is empty, but a given value is still formatted, at ten
    // times its size.
    EXPECT_EQ(comp.getParameterText(17), L"");
    EXPECT_EQ(comp.getParameterText(17, 0.25f), L"2.5");
}

TEST_F(AcousticCompTest, SoftKneeSpansTenDecibelsAroundMinusTwenty)
{
    // A steady level in the low band (the low-passes take DC whole, so the
    // upper bands carry nothing once they settle): band 0 at -20 dB, 4:1,
    // the fastest attack and the slowest release.
    fxGuitarToAcousticComp comp;
    comp.setParameter(fxGuitarToAcousticComp::kBand0Threshold, 80.0f / 110.0f);
    comp.setParameter(fxGuitarToAcousticComp::kBand0Ratio, 2.8f / 18.8f);
    comp.setParameter(fxGuitarToAcousticComp::kBand0Attack, 0.0f);
    comp.setParameter(fxGuitarToAcousticComp::kBand0Release, 1.0f);
    comp.setParameter(fxGuitarToAcousticComp::kBand0Gain, 0.5f);
    const auto& band = comp.band(0);
    EXPECT_NEAR(band.kneeWidthDb, 10.0f, 1e-4f);
    EXPECT_NEAR(band.kneeLowDb, -25.0f, 1e-4f);
    EXPECT_NEAR(band.kneeHighDb, -15.0f, 1e-4f);
    activate(comp);

    // Below, inside and above the knee: the gain against the level the
    // envelope settled at.
    for (float levelDb : {-30.0f, -24.0f, -20.0f, -16.0f, -10.0f}) {
        const float x = dbToGain(levelDb);
        std::vector<float> block(44100, x);
        // State carries over from one level to the next. The levels only rise, so the fast attack
        // settles the envelope within this one second; a falling step would have to wait for the
        // slow release.
        comp.process(block.data(), block.data(), static_cast<int>(block.size()));
        const double level = 20.0 * std::log10(band.envelope);
        const double slope = 1.0 / band.ratio - 1.0;
        // With 4:1 the slope is 1/4 - 1 = -0.75. At -20 dB, 5 dB into the knee, the gain is -0.75
        // x 25 / 20 = -0.94 dB, and at -10 dB it is 10 x -0.75 = -7.5 dB. At the upper edge both
        // formulas give -3.75 dB, so the curve has no step.
        double expected = 0.0;
        if (level > band.kneeLowDb && level < band.kneeHighDb)
            expected = slope * (level - band.kneeLowDb) * (level - band.kneeLowDb) / (2.0 * band.kneeWidthDb);
        else if (level >= band.kneeHighDb)
            expected = (level - band.thresholdDb) * slope;
        // The output also carries the split's rounding at DC (under 0.001 dB).
        EXPECT_NEAR(20.0 * std::log10(block.back() / x), expected, 1e-3) << levelDb;
        EXPECT_NEAR(band.lastGainDb, expected, 2e-4) << levelDb;
        EXPECT_NEAR(band.lastLevelDb, level, 1e-4) << levelDb;
    }
}

TEST_F(AcousticCompTest, NearZeroThresholdsAndUnityGainsPassSignalsBelowMinusOneDecibel)
{
    fxGuitarToAcousticComp comp;
    // 0.909 maps to -100 + 110 x 0.909 = -0.01 dB, just under full scale.
    for (int threshold : {0, 6, 12})
        comp.setParameter(threshold, 0.909f);
    for (int gain : {4, 10, 16})
        comp.setParameter(gain, 0.5f);
    activate(comp);
    std::vector<float> in = testsig::guitar(44100, 44100.0f);
    float peak = 0.0f;
    for (float v : in)
        peak = std::max(peak, std::fabs(v));
    // Puts the loudest sample at -1.5 dB, clear of the thresholds.
    const float scale = dbToGain(-1.5f) / peak;
    for (float& v : in)
        v *= scale;
    const std::vector<float> out = run(comp, in, 128);
    float worst = 0.0f;
    for (size_t i = 0; i < in.size(); ++i)
        worst = std::max(worst, std::fabs(out[i] - in[i]));
    // Comparing sample by sample also requires the three bands to add up to the input again,
    // without delay.
    EXPECT_LT(worst, 1e-6f);

    // The same signal 3 dB hotter is compressed.
    for (float& v : in)
        v *= dbToGain(3.0f);
    const std::vector<float> loud = run(comp, in, 128);
    EXPECT_LT(testsig::rmsDb(loud), testsig::rmsDb(in) - 0.01);
}

TEST_F(AcousticCompTest, RateChangeRetimesEveryBand)
{
    fxGuitarToAcousticComp comp;
    comp.prepare(96000.0f, comp.maxBlockSize());
    for (int b = 0; b < 3; ++b) {
        // Built from the band's own times, so only the rate is under test, whatever the default
        // times are.
        EXPECT_EQ(comp.band(b).attackCoef, onePoleCoefficient(comp.band(b).attackSeconds, 96000.0f)) << b;
        EXPECT_EQ(comp.band(b).releaseCoef, onePoleCoefficient(comp.band(b).releaseSeconds, 96000.0f)) << b;
    }
}

TEST_F(AcousticCompTest, LongBlocksRunInPreparedPiecesWithoutAllocating)
{
    fxGuitarToAcousticComp whole, pieces;
    // Set before activate, so the 4096-sample warm-up is cut into pieces too. Both warm-ups stay
    // outside the counted scope because activate allocates its own buffer.
    pieces.setMaxBlockSize(64);
    activate(whole);
    activate(pieces);
    const auto in = testsig::guitar(6000, 44100.0f);
    std::vector<float> a(in.size()), b(in.size());
    {
        AllocationScope scope;
        size_t at = 0;
        // The lengths add up to 6000, and 63, 64 and 65 straddle the prepared size.
        for (int n : {1000, 1, 63, 64, 65, 777, 3000, 1030}) {
            whole.process(in.data() + at, a.data() + at, n);
            pieces.process(in.data() + at, b.data() + at, n);
            at += static_cast<size_t>(n);
        }
        EXPECT_EQ(scope.count(), 0u);
    }
    EXPECT_EQ(a, b);
}
