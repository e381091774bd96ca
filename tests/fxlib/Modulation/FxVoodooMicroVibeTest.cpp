#include "Modulation/FxVoodooMicroVibe.h"

#include "platform/ScopedFlushToZero.h"
#include "support/SignalTools.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using P = FxVoodooMicroVibe::Param;

class MicroVibeTest : public ::testing::Test {
protected:
    void TearDown() override { LibCommon::sampleRate = 44100.0f; }
    platform::ScopedFlushToZero ftz_;
};

TEST_F(MicroVibeTest, SpeedLawRunsFromAFifthOfAHertzToTwoAndAHalf)
{
    const std::pair<float, float> rows[] = {{0.0f, 0.2f}, {0.4f, 0.695f}, {1.0f, 2.497f}};
    for (auto [knob, hz] : rows) {
        FxVoodooMicroVibe fx;
        fx.setParameter(P::kSpeed, knob);
        EXPECT_NEAR(fx.lfoHz(), hz, 1e-3f) << "speed " << knob;
    }
}

// The analog corner an all-pass coefficient stands for at a rate (the
// bilinear map's 2 fs (1 + r) / (1 - r), in radians per second).
double cornerOf(float r, float rate)
{
    return 2.0 * rate * (1.0 + r) / (1.0 - r);
}

TEST_F(MicroVibeTest, AllPassCornerIsTheSameAt44And48Kilohertz)
{
    // From the sweep's rest (-0.04) to its deepest point at full intensity (-0.97).
    for (float r : {-0.04f, -0.4f, -0.77f, -0.97f}) {
        EXPECT_EQ(FxVoodooMicroVibe::coefficientAtRate(r, 44100.0f), r);
        const float at48 = FxVoodooMicroVibe::coefficientAtRate(r, 48000.0f);
        EXPECT_NE(at48, r);
        EXPECT_NEAR(cornerOf(at48, 48000.0f) / cornerOf(r, 44100.0f), 1.0, 1e-5) << "coefficient " << r;
    }
}

TEST_F(MicroVibeTest, ThrobRepeatsTwicePerLfoPeriod)
{
    // A steady tone: the sweep and the throb both repeat at twice the LFO
    // rate, so the level of each half period is the same.
    const float rate = 48000.0f;
    auto fx = testsig::makeActive<FxVoodooMicroVibe>(rate, 4096, 128);
    fx->setParameter(P::kSpeed, 1.0f);
    fx->setParameter(P::kIntensity, 1.0f);
    const int half = static_cast<int>(rate / fx->lfoHz() / 2.0f);
    const auto out = testsig::runMono(*fx, testsig::sine(500.0f, 0.5f, 5 * half, rate));
    const auto window = [&](int from, int n) {
        return testsig::rms(std::vector<float>(out.begin() + from, out.begin() + from + n));
    };
    const int w = half / 8;
    double lowest = 1e9, highest = 0.0;
    for (int k = 0; k < 8; ++k) {
        const double a = window(2 * half + k * w, w), b = window(3 * half + k * w, w);
        EXPECT_NEAR(a / b, 1.0, 0.02) << "eighth " << k;
        lowest = std::min(lowest, a);
        highest = std::max(highest, a);
    }
    // At full intensity the gain dips by up to 2 x 0.2 within each half.
    EXPECT_GT(highest / lowest, 1.3);
}

} // namespace
