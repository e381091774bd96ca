/*
 * Checks a flanger's rate law, the range its delay sweeps and what its two modes put out. Effects
 * are switched on by a helper, set through setParameter and run on one channel. The two tests of
 * the sweep first let the glides settle, then feed one sample per call, so that lastDelay() can be
 * read after each sample and no turning point is lost inside a block.
 */
#include "Modulation/FxFlangerPro.h"
#include "fxlib/Modulation/ChorusTestTools.h"
#include "support/SignalTools.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

class FlangerProTest : public ::testing::Test {
protected:
    // The host rate is a global that outlives a test, so it goes back to 44.1 kHz for whichever
    // test runs next.
    void TearDown() override { LibCommon::sampleRate = 44100.0f; }
};

TEST_F(FlangerProTest, RateLawPiecesJoin)
{
    // Up to 0.5 the rows lie on a line, 0.04 + 0.56 v: 0.4 gives 0.264 Hz and 0.5 gives 0.32 Hz.
    const struct {
        float value, hz;
    } rows[] = {{0.0f, 0.04f}, {0.4f, 0.264f}, {0.5f, 0.32f}, {0.75f, 1.15f}, {1.0f, 8.0f}};
    for (const auto& row : rows)
        EXPECT_FLOAT_EQ(FxFlangerPro::rateLawHz(row.value), row.hz) << row.value;
    // nextafter gives the float just below the joint, so the two pieces of the law are compared
    // where they meet; a jump in rate would show here.
    for (float joint : {0.5f, 0.75f})
        EXPECT_NEAR(FxFlangerPro::rateLawHz(std::nextafter(joint, 0.0f)), FxFlangerPro::rateLawHz(joint), 1e-5f);
    FxFlangerPro fx;
    EXPECT_FLOAT_EQ(fx.rateHz(), 0.264f);
    EXPECT_EQ(fx.getParameterText(FxFlangerPro::kMode), L"Odd");
    EXPECT_EQ(fx.getParameterText(FxFlangerPro::kMode, 1.0f), L"Even");
    EXPECT_EQ(fx.getParameterTypeAndValueList(FxFlangerPro::kMode).first, 1);
}

TEST_F(FlangerProTest, ManualZeroAtFullDepthHoldsAtOneSample)
{
    auto fx = chorustest::switchedOn<FxFlangerPro>(44100.0f);
    fx->setParameter(FxFlangerPro::kManual, 0.0f);
    fx->setParameter(FxFlangerPro::kDepth, 1.0f);
    fx->setParameter(FxFlangerPro::kRate, 1.0f);
    chorustest::runOneChannel(*fx, std::vector<float>(44100, 0.0f)); // glides settle
    float shortest = 1e9f, longest = 0.0f;
    std::vector<float> one(1, 0.0f);
    // Half a second at 8 Hz, the rate for a knob at 1, covers four whole sweeps.
    for (int t = 0; t < 22050; ++t) {
        chorustest::runOneChannel(*fx, one, 1);
        shortest = std::min(shortest, fx->lastDelay());
        longest = std::max(longest, fx->lastDelay());
    }
    // Unlimited, the low end would be 4.41 (1 - 0.99) = 0.044 samples, so exactly 1 means a lower
    // limit holds the delay.
    EXPECT_EQ(shortest, 1.0f);
    // The sweep reaches about 4.41 (1 + 0.99) samples at the other end.
    EXPECT_GT(longest, 8.0f);
    EXPECT_LE(longest, 4.41f * (1.0f + 0.99f * 1.0009f));
}

TEST_F(FlangerProTest, ModesWithoutFeedbackAreSumAndDifference)
{
    const float fs = 48000.0f;
    auto make = [&](float mode) {
        auto fx = chorustest::switchedOn<FxFlangerPro>(fs);
        fx->setParameter(FxFlangerPro::kFeedback, 0.0f);
        fx->setParameter(FxFlangerPro::kMode, mode);
        return fx;
    };
    auto odd = make(0.0f);
    auto even = make(1.0f);
    const auto x = testsig::guitar(9600, fs);
    // Each mode has its own instance fed the same input, so both sweeps run in step and the
    // delayed parts cancel in the sum.
    const auto outOdd = chorustest::runOneChannel(*odd, x);
    const auto outEven = chorustest::runOneChannel(*even, x);
    // Odd: 0.5 (dry - delayed); Even: 0.5 (dry + delayed).
    for (size_t i = 0; i < x.size(); ++i)
        ASSERT_NEAR(outOdd[i] + outEven[i], x[i], 1e-6f) << i;
    std::vector<float> delayed(x.size());
    for (size_t i = 0; i < x.size(); ++i)
        delayed[i] = outEven[i] - outOdd[i];
    // Without this, two outputs of plain 0.5 dry would also add up to the input and pass the check
    // above.
    EXPECT_GT(testsig::rms(delayed), 0.5 * testsig::rms(x));
    // Odd notches 0 Hz: a constant input dies away once the line is full.
    auto dcOdd = make(0.0f);
    const auto dc = chorustest::runOneChannel(*dcOdd, std::vector<float>(4800, 0.5f));
    EXPECT_NEAR(dc.back(), 0.0f, 1e-6f);
}

TEST_F(FlangerProTest, ARateChangeDownwardKeepsTheDelayInTimeAndInsideTheLine)
{
    // Glided in samples of 96 kHz, the delay at the top of the sweep would
    // be about 1160 samples against a line of 882 at 44.1 kHz.
    auto fx = chorustest::switchedOn<FxFlangerPro>(96000.0f);
    fx->setParameter(FxFlangerPro::kManual, 1.0f);
    fx->setParameter(FxFlangerPro::kDepth, 1.0f);
    fx->setParameter(FxFlangerPro::kRate, 1.0f);
    chorustest::runOneChannel(*fx, testsig::guitar(96000, 96000.0f));
    // Change the rate at the top of the sweep.
    std::vector<float> one(1);
    // Ends only because the sweep at 96 kHz climbs past 1150 samples; a lower manual or depth
    // setting would leave it looping.
    while (fx->lastDelay() < 1150.0f)
        chorustest::runOneChannel(*fx, one, 1);
    LibCommon::sampleRate = 44100.0f;
    fx->prepare(44100.0f, fx->maxBlockSize());
    ASSERT_EQ(fx->lineLength(), 882);
    float longest = 0.0f;
    for (int t = 0; t < 4410; ++t) {
        one[0] = std::sin(0.05f * static_cast<float>(t));
        const auto out = chorustest::runOneChannel(*fx, one, 1);
        ASSERT_TRUE(std::isfinite(out[0]));
        longest = std::max(longest, fx->lastDelay());
    }
    // At most 6.1 ms (1 + 0.99 x 1.0009) at 44.1 kHz, about 534 samples.
    EXPECT_GT(longest, 500.0f);
    EXPECT_LE(longest, 534.5f);
}

} // namespace
