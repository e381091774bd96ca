/*
 * Checks a compressor with threshold, ratio, knee, attack, release and make-up gain, mostly by its
 * steady-state behaviour. A helper feeds a long sine and returns the settled output peak, which
 * each test compares with the level worked out from the ratio. Make-up gain is set to zero
 * wherever the reduction alone is measured.
 */
#include "Amp/tarnOnePostComp.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

class PostCompTest : public ::testing::Test {
protected:
    void SetUp() override { LibCommon::sampleRate = 44100.0f; }

    // Runs a steady sine of the given peak through a switched-on compressor
    // and returns the output peak over the last block.
    static float steadyPeak(tarnOnePostComp& comp, float peak)
    {
        comp.powerOn(true);
        std::vector<float> in(512), out(512);
        float result = 0.0f;
        // 200 blocks are 102400 samples, about 2.3 seconds at 44.1 kHz, so the gain has settled by
        // the last block.
        for (int b = 0; b < 200; ++b) {
            for (int i = 0; i < 512; ++i)
                in[static_cast<size_t>(i)] = peak * std::sin(0.0713f * static_cast<float>(b * 512 + i));
            float* ins[1] = {in.data()};
            float* outs[1] = {out.data()};
            comp.process(ins, outs, 512);
            // Clearing the peak for each block discards the louder attack phase and leaves only
            // the last block's value.
            result = 0.0f;
            for (float v : out)
                result = std::max(result, std::fabs(v));
        }
        return result;
    }
};

TEST_F(PostCompTest, TextsOfTheDefaultsAndOfGivenValues)
{
    tarnOnePostComp comp;
    EXPECT_EQ(comp.getNumParameters(), 6);
    EXPECT_EQ(comp.getParameterText(0), L"Thres -6.00dB");
    EXPECT_EQ(comp.getParameterText(1), L"Ratio 1.70");
    EXPECT_EQ(comp.getParameterText(1, 0.1f), L"Ratio -1.70");
    EXPECT_EQ(comp.getParameterText(2), L"Knee 1.00");
    EXPECT_EQ(comp.getParameterText(2, 1.0f), L"Knee -1.00");
    EXPECT_EQ(comp.getParameterText(3), L"Attack 20.0 ms");
    EXPECT_EQ(comp.getParameterText(4, 0.25f), L"Release 200.0 ms");
    EXPECT_EQ(comp.getParameterText(5), L"makeUpGain 2.00dB");
    // An index beyond the six parameters falls back to ten times the given value.
    EXPECT_EQ(comp.getParameterText(9, 0.5f), L"5.0");
}

TEST_F(PostCompTest, RatioZeroOnlyAppliesTheMakeUpGain)
{
    tarnOnePostComp comp;
    comp.setParameter(tarnOnePostComp::kRatio, 0.0f);
    // Ratio position 0 means no reduction, leaving the default 2 dB of make-up: 10^(2/20) =
    // 1.2589254. The result, about 1.133, also shows that peaks above 1 are not clipped.
    EXPECT_NEAR(steadyPeak(comp, 0.9f), 0.9f * 1.2589254f, 1e-3f);
}

TEST_F(PostCompTest, LoudSignalsAreReducedAboveTheKnee)
{
    // Threshold -6 dB, ratio 1.7, attack 0 (instant): a 0 dB peak sits above
    // the knee's upper bound (-3 dB) and loses (1 - 1/1.7) x 6 dB.
    tarnOnePostComp comp;
    comp.setParameter(tarnOnePostComp::kAttack, 0.0f);
    comp.setParameter(tarnOnePostComp::kMakeUp, 0.0f);
    const float peak = steadyPeak(comp, 1.0f);
    // With these numbers the expected reduction is 0.412 x 6, about 2.47 dB.
    EXPECT_NEAR(20.0f * std::log10(peak), -(1.0f - 1.0f / 1.7f) * 6.0f, 0.1f);
    // A quiet signal below the knee passes unchanged.
    tarnOnePostComp quiet;
    quiet.setParameter(tarnOnePostComp::kMakeUp, 0.0f);
    EXPECT_NEAR(steadyPeak(quiet, 0.1f), 0.1f, 1e-4f);
}

TEST_F(PostCompTest, ThresholdZeroGivesAHardKneeAtZeroDecibels)
{
    tarnOnePostComp comp;
    comp.setParameter(tarnOnePostComp::kThreshold, 0.0f);
    comp.setParameter(tarnOnePostComp::kMakeUp, 0.0f);
    comp.setParameter(tarnOnePostComp::kAttack, 0.0f);
    // 0.99 is only 0.09 dB below the threshold, so a soft knee around 0 dB would already reduce
    // it.
    EXPECT_NEAR(steadyPeak(comp, 0.99f), 0.99f, 1e-4f);
    tarnOnePostComp over;
    over.setParameter(tarnOnePostComp::kThreshold, 0.0f);
    over.setParameter(tarnOnePostComp::kMakeUp, 0.0f);
    over.setParameter(tarnOnePostComp::kAttack, 0.0f);
    over.setParameter(tarnOnePostComp::kRatio, 1.0f); // ratio 8
    const float peak = steadyPeak(over, 2.0f);
    // A peak of 2 is 6.02 dB over the threshold; divided by 8, about 0.75 dB remains.
    EXPECT_NEAR(20.0f * std::log10(peak), 20.0f * std::log10(2.0f) / 8.0f, 0.05f);
}

TEST_F(PostCompTest, OutOfRangeIndicesChangeNothing)
{
    tarnOnePostComp comp;
    comp.setParameter(6, 0.9f);
    comp.setParameter(-1, 0.9f);
    for (int i = 0; i < 6; ++i)
        EXPECT_NE(comp.getParameter(i), 0.9f);
}

} // namespace
