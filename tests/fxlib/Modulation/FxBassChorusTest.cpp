/*
 * Checks a one-channel chorus through its dry path, its default targets and its impulse response.
 * The wet signal passes two gains whose product sets its level, so either one at zero leaves the
 * dry signal alone. New instances take their rate from a library-wide variable, so the fixture
 * sets it before each test and restores it afterwards.
 */
#include "Modulation/FxBassChorus.h"
#include "fxlib/Modulation/ChorusTestTools.h"
#include "support/SignalTools.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

class BassChorusTest : public ::testing::Test {
protected:
    // A new instance designs at the library-wide rate, which an earlier
    // test of the binary may have left at another rate.
    void SetUp() override { LibCommon::sampleRate = 44100.0f; }
    void TearDown() override { LibCommon::sampleRate = 44100.0f; }
};

TEST_F(BassChorusTest, DryPassesUntouchedWithAGainAtZero)
{
    for (int gain : {FxBassChorus::kGainOne, FxBassChorus::kGainTwo}) {
        LibCommon::sampleRate = 48000.0f;
        FxBassChorus fx;
        fx.prepare(48000.0f, fx.maxBlockSize());
        fx.setParameter(gain, 0.0f);
        fx.powerOn(true);
        chorustest::runOneChannel(fx, std::vector<float>(4096, 0.0f));
        const auto x = testsig::guitar(8192, 48000.0f);
        // Compared without tolerance: with one gain at zero the wet path must add nothing, not
        // even rounding noise.
        EXPECT_EQ(chorustest::runOneChannel(fx, x), x) << gain;
    }
}

TEST_F(BassChorusTest, DefaultsAndLowCut)
{
    FxBassChorus fx;
    EXPECT_EQ(fx.gainOneTarget() * fx.gainTwoTarget(), 0.25f);
    EXPECT_NEAR(fx.voices().rateTarget(), 1.536f, 1e-3);
    // 44.1 samples is an excursion of 1 ms at 44.1 kHz.
    EXPECT_FLOAT_EQ(fx.voices().depthTarget(), 44.1f);
    // The labels show rounded figures: the filter's real corners are 22 and 502 Hz.
    const struct {
        float value, hz;
        const wchar_t* text;
    } rows[] = {{0.0f, 22.0f, L"20Hz"}, {1.0f, 502.0f, L"500Hz"}};
    for (const auto& row : rows) {
        EXPECT_EQ(FxBassChorus::lowCutHz(row.value), row.hz);
        EXPECT_EQ(fx.getParameterText(FxBassChorus::kLowCut, row.value), row.text);
    }
    EXPECT_EQ(fx.getParameterText(FxBassChorus::kLowCut), L"500Hz");
    EXPECT_EQ(fx.getParameterText(FxBassChorus::kRate), L"3.0");
}

TEST_F(BassChorusTest, DepthZeroGivesFourTapsAt3_5_10And30Milliseconds)
{
    for (float fs : {44100.0f, 48000.0f, 96000.0f}) {
        auto fx = chorustest::switchedOn<FxBassChorus>(fs);
        fx->setParameter(FxBassChorus::kDepth, 0.0f);
        // The default low cut lies at 502 Hz and would take the bass out of each tap, so its
        // weight would no longer sum to about 1.
        fx->setParameter(FxBassChorus::kLowCut, 0.0f);
        fx->setParameter(FxBassChorus::kGainOne, 1.0f);
        fx->setParameter(FxBassChorus::kGainTwo, 1.0f);
        // Let the excursion glide to 0 and the gains to 1.
        chorustest::runOneChannel(*fx, std::vector<float>(static_cast<size_t>(fs), 0.0f));
        // 40 ms of output holds the last tap at 30 ms with room to spare.
        const int n = static_cast<int>(fs * 0.04f);
        auto out = chorustest::runOneChannel(*fx, chorustest::impulse(n));
        out[0] -= 1.0f; // the dry impulse
        for (float ms : {3.0f, 5.0f, 10.0f, 30.0f}) {
            // The tap falls between samples: its centre and its whole weight.
            const double at = fs * ms / 1000.0;
            double weight = 0.0, moment = 0.0;
            // Four samples around the tap are weighed to find its centre. At 44.1 kHz the 3 ms tap
            // lies at 132.3, so samples 131 to 134 are summed, and moment / weight must come back
            // to 132.3 within 0.05.
            for (int i = static_cast<int>(at) - 1; i <= static_cast<int>(at) + 2; ++i) {
                weight += out[static_cast<size_t>(i)];
                moment += i * static_cast<double>(out[static_cast<size_t>(i)]);
            }
            EXPECT_NEAR(moment / weight, at, 0.05) << fs << " tap " << ms;
            EXPECT_NEAR(weight, 1.0, 0.08) << fs << " tap " << ms;
        }
    }
}

} // namespace
