/*
 * Checks how FxCryWah turns one pedal value into centre frequency, Q and gain, and how it glides
 * between pedal positions. The getters report the values in use, so audio has to run before they
 * match the pedal. Tones measured at the centre and beside it then tie those numbers to the
 * response.
 */
#include "Filter/FxCryWah.h"

#include "platform/ScopedFlushToZero.h"
#include "support/SignalTools.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

TEST(FxCryWah, FreshPedalGlidesOnePercentPerSampleFromTheHeel)
{
    platform::ScopedFlushToZero ftz;
    {
        FxCryWah fresh;
        EXPECT_EQ(fresh.centreHz(), 300.0f);
        EXPECT_EQ(fresh.quality(), 2.2f);
    }
    auto fx = testsig::makeActive<FxCryWah>(48000.0f);
    // These are the settled values for a pedal at 0.3: 1200 * 0.3 + 300 = 660 Hz and 2 * 0.3 + 4 =
    // 4.6.
    EXPECT_NEAR(fx->centreHz(), 660.0f, 0.01f);
    EXPECT_NEAR(fx->quality(), 4.6f, 1e-4f);

    // Pedal jump: 1 % of the remaining distance, no step.
    fx->setParameter(0, 0.0f);
    testsig::runMono(*fx, std::vector<float>(4000, 0.0f));
    fx->setParameter(0, 1.0f);
    const float from = fx->centreHz();
    testsig::runMono(*fx, std::vector<float>(1, 0.0f));
    // From the settled heel at about 300 Hz, one sample moves the centre by 1 % of 1200, to 312
    // Hz.
    EXPECT_NEAR(fx->centreHz(), from + (1500.0f - from) * 0.01f, 1e-3f);
}

TEST(FxCryWah, SettledPedalIsABandPassWithItsCentreQAndPeak)
{
    platform::ScopedFlushToZero ftz;
    const float rate = 48000.0f;
    const struct {
        float pedal, peakDb;
    } cases[] = {{0.0f, 19.0f}, {0.3f, 19.0f + 0.75f}, {1.0f, 21.5f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pedal);
        auto fx = testsig::makeActive<FxCryWah>(rate);
        fx->setParameter(0, c.pedal);
        const float centre = 1200.0f * c.pedal + 300.0f;
        // The tone must run before the getters are read, since processing is what carries the
        // glide to the pedal.
        const double atCentre = testsig::toneGainDb(*fx, centre, rate);
        EXPECT_NEAR(fx->centreHz(), centre, 0.01f);
        EXPECT_NEAR(fx->quality(), 2.0f * c.pedal + 4.0f, 1e-4f);
        EXPECT_NEAR(fx->gainDb(), 5.0f * c.pedal + 26.0f, 1e-4f);
        EXPECT_NEAR(atCentre, c.peakDb, 0.05);
        // Q = centre / bandwidth: the -3 dB points sit half a bandwidth either side.
        const float halfBand = centre / (2.0f * (2.0f * c.pedal + 4.0f));
        // At the heel this is 300 - 37.5 = 262.5 Hz. A band-pass is symmetric in ratio rather than
        // in hertz, so the loss there is nearer 3.3 dB, which the tolerance covers.
        const double lower = testsig::toneGainDb(*fx, centre - halfBand, rate);
        EXPECT_NEAR(atCentre - lower, 3.0, 0.35);
    }
}

TEST(FxCryWah, PedalBelowTheHeelKeepsAPositiveCentreAndQ)
{
    platform::ScopedFlushToZero ftz;
    // Unclamped, -0.25 would put the centre at 0 Hz, -2 would make Q 0 and -50 would turn both
    // negative. NaN must end at the heel as well.
    for (float pedal : {-0.25f, -2.0f, -50.0f, std::numeric_limits<float>::quiet_NaN()}) {
        SCOPED_TRACE(pedal);
        auto fx = testsig::makeActive<FxCryWah>(48000.0f);
        fx->setParameter(0, pedal);
        const auto out = testsig::runMono(*fx, testsig::guitar(20000, 48000.0f));
        EXPECT_NEAR(fx->centreHz(), 300.0f, 0.01f);
        EXPECT_NEAR(fx->quality(), 4.0f, 1e-4f);
        for (float v : out)
            ASSERT_TRUE(std::isfinite(v));
    }
}

} // namespace
