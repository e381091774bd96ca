#include "Modulation/FxVibrato.h"

#include "platform/ScopedFlushToZero.h"
#include "support/SignalTools.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using P = FxVibrato::Param;

class VibratoTest : public ::testing::Test {
protected:
    void TearDown() override { LibCommon::sampleRate = 44100.0f; }
    platform::ScopedFlushToZero ftz_;
};

TEST_F(VibratoTest, DepthZeroIsAPlainDelayOfTwoPointOneMilliseconds)
{
    // 92.61 samples at 44.1 kHz, 100.8 at 48 kHz: an impulse comes out split
    // over the two samples around the delay.
    for (float rate : {44100.0f, 48000.0f}) {
        auto fx = testsig::makeActive<FxVibrato>(rate, 4096, 128);
        fx->setParameter(P::kDepth, 0.0f);
        testsig::runMono(*fx, std::vector<float>(static_cast<size_t>(rate), 0.0f)); // the depth glides out
        std::vector<float> in(512, 0.0f);
        in[10] = 1.0f;
        const auto out = testsig::runMono(*fx, in);
        const float delay = rate * 0.0021f;
        const int whole = static_cast<int>(delay);
        const float fraction = delay - static_cast<float>(whole);
        EXPECT_NEAR(fx->baseDelaySamples(), delay, 1e-3f);
        EXPECT_NEAR(out[static_cast<size_t>(10 + whole)], 1.0f - fraction, 1e-3f) << "rate " << rate;
        EXPECT_NEAR(out[static_cast<size_t>(11 + whole)], fraction, 1e-3f) << "rate " << rate;
        EXPECT_NEAR(testsig::rms(out) * std::sqrt(512.0), std::hypot(1.0f - fraction, fraction), 1e-3f);
    }
}

TEST_F(VibratoTest, RateLawAndSwingAtFullDepth)
{
    FxVibrato fx;
    fx.setParameter(P::kRate, 1.0f);
    EXPECT_FLOAT_EQ(fx.rateTargetHz(), 10.0f);
    fx.setParameter(P::kRate, 0.0f);
    EXPECT_FLOAT_EQ(fx.rateTargetHz(), 0.08f);

    // Full depth at 192 kHz swings the delay between 0.1 and 4.1 ms (787
    // samples), inside the ring: a steady tone keeps its level.
    const float rate = 192000.0f;
    auto fast = testsig::makeActive<FxVibrato>(rate, 4096, 512);
    fast->setParameter(P::kDepth, 1.0f);
    fast->setParameter(P::kRate, 1.0f);
    const auto out = testsig::runMono(*fast, testsig::sine(200.0f, 0.5f, 4 * static_cast<int>(rate), rate), 512);
    const std::vector<float> last(out.end() - static_cast<long>(rate), out.end());
    EXPECT_NEAR(testsig::rms(last), 0.5 / std::sqrt(2.0), 0.01);
}

TEST_F(VibratoTest, ResetSilencesTheDelayedSignal)
{
    const float rate = 44100.0f;
    auto fx = testsig::makeActive<FxVibrato>(rate, 4096, 128);
    const auto guitar = testsig::guitar(8192, rate);
    testsig::runMono(*fx, guitar);
    fx->reset();
    const auto out = testsig::runMono(*fx, guitar);
    // The shortest delay at the default depth is 2.1 - 0.9 ms: 52.9 samples.
    for (int t = 0; t < 52; ++t)
        ASSERT_EQ(out[static_cast<size_t>(t)], 0.0f) << "sample " << t;
    EXPECT_GT(testsig::rms(out), 0.0);
}

} // namespace
