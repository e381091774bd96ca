/*
 * Checks the corner law of FxNoiseFilterBasic, then compares the running filter with the one-pole
 * formula. Both halves use the same static corner function, so the response test follows whatever
 * the law gives.
 */
#include "Filter/FxNoiseFilterBasic.h"

#include "platform/ScopedFlushToZero.h"
#include "support/SignalTools.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <limits>

namespace {

using Filter = FxNoiseFilterBasic;

TEST(FxNoiseFilterBasic, KnobMovesTheCornerFrom5000To1500Hz)
{
    const float inf = std::numeric_limits<float>::infinity();
    const std::pair<float, float> rows[] = {{0.0f, 5000.0f}, {1.0f, 1500.0f}, {0.6f, 2900.0f},   {0.5f, 3250.0f},
                                            {-1.0f, 5000.0f}, {2.0f, 1500.0f}, {inf, 1500.0f}, {-inf, 5000.0f}};
    // The corner is 5000 - 3500 * v with v held to 0..1, so 0.6 gives 2900 Hz and infinities land
    // on the ends.
    for (const auto& [v, hz] : rows)
        EXPECT_NEAR(Filter::cornerHz(v), hz, 1e-3f) << v;
    EXPECT_TRUE(std::isfinite(Filter::cornerHz(std::nanf(""))));
    Filter f;
    EXPECT_EQ(f.getParameter(0), 0.6f);
    f.setParameter(1, 0.2f);
    EXPECT_EQ(f.getParameter(1), 0.0f);
}

// The gain at 0 Hz is 1 and the response is the one-pole's at the corner
// the knob sets, at every rate.
TEST(FxNoiseFilterBasic, OnePoleResponseWithUnityGainAtDc)
{
    platform::ScopedFlushToZero ftz;
    for (float rate : {44100.0f, 96000.0f}) {
        for (float v : {0.0f, 1.0f}) {
            auto f = testsig::makeActive<Filter>(rate);
            f->setParameter(0, v);
            const auto dc = testsig::runMono(*f, std::vector<float>(4096, 0.5f));
            EXPECT_NEAR(dc.back(), 0.5f, 1e-6f);

            const double p = std::exp(-2.0 * M_PI * Filter::cornerHz(v) / rate);
            const double w = 2.0 * M_PI * 3000.0 / rate;
            // This is the magnitude of (1 - p) / (1 - p z^-1) at 3000 Hz. For a 5000 Hz corner at
            // 44.1 kHz, p is 0.49 and the result is about -1.27 dB.
            const double expected = 20.0 * std::log10((1.0 - p) / std::abs(1.0 - p * std::polar(1.0, -w)));
            const auto in = testsig::sine(3000.0f, 0.1f, 32768, rate);
            const auto out = testsig::runMono(*f, in);
            EXPECT_NEAR(testsig::rmsDb(out, 16384) - testsig::rmsDb(in, 16384), expected, 0.05) << rate << " " << v;
        }
    }
}

} // namespace
