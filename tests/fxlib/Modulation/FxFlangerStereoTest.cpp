#include "Modulation/FxFlangerStereo.h"

#include "platform/ScopedFlushToZero.h"
#include "support/SignalTools.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

class Flanger : public ::testing::Test {
protected:
    void TearDown() override { LibCommon::sampleRate = 44100.0f; }
    platform::ScopedFlushToZero ftz_;
};

TEST_F(Flanger, LineIsTwentyMillisecondsAndDepthSetsCentreAndSweep)
{
    for (auto [rate, length] : {std::pair{44100.0f, 882}, std::pair{96000.0f, 1920}}) {
        auto fx = testsig::makeActive<FxFlangerStereo>(rate, 0);
        EXPECT_EQ(fx->lineLength(), length);
        // Default depth 0.7: centre 2.576 ms, sweep 2.033 ms.
        EXPECT_NEAR(fx->centreTarget() / rate, 0.002576f, 1e-6f);
        EXPECT_NEAR(fx->sweepTarget() / rate, 0.002033f, 1e-6f);
        fx->setParameter(FxFlangerStereo::kDepth, 1.0f);
        // The delay swings between 0.101 and 8.09 ms.
        EXPECT_NEAR((fx->centreTarget() - fx->sweepTarget()) / rate, 0.000101f, 1e-6f);
        EXPECT_NEAR((fx->centreTarget() + fx->sweepTarget()) / rate, 0.00809f, 1e-5f);
    }
    FxFlangerStereo fx;
    EXPECT_NEAR(fx.rateTarget(), 0.11294f, 1e-5f);
    fx.setParameter(FxFlangerStereo::kRate, 1.0f);
    EXPECT_NEAR(fx.rateTarget(), 2.9242f, 1e-4f);
}

TEST_F(Flanger, SweepRisesFromZeroAroundTheFixedCentre)
{
    FxFlangerStereo fx;
    EXPECT_EQ(fx.sweepInUse(), 0.0f);
    EXPECT_EQ(fx.centreInUse(), fx.centreTarget());
    fx.powerOn(true);
    testsig::runMono(fx, std::vector<float>(20000, 0.0f));
    EXPECT_GT(fx.sweepInUse(), 0.9f * fx.sweepTarget());
}

TEST_F(Flanger, MixZeroGivesTheDrySignal)
{
    auto fx = testsig::makeActive<FxFlangerStereo>(48000.0f);
    fx->setParameter(FxFlangerStereo::kMix, 0.0f);
    testsig::runMono(*fx, std::vector<float>(4800, 0.0f));
    const auto in = testsig::guitar(4800, 48000.0f);
    const auto out = testsig::runMono(*fx, in);
    for (size_t i = 0; i < in.size(); ++i)
        EXPECT_NEAR(out[i], in[i], 1e-6f) << i;
}

TEST_F(Flanger, DelayStaysInsideTheLineAfterTheRateFalls)
{
    // The depth in use still holds the delay of 192 kHz when the line
    // shrinks to 441 samples at 22.05 kHz; the read must stay inside.
    auto fx = testsig::makeActive<FxFlangerStereo>(192000.0f);
    fx->setParameter(FxFlangerStereo::kDepth, 1.0f);
    testsig::runMono(*fx, std::vector<float>(96000, 0.0f));
    fx->setSampleRate(22050.0f);
    fx->fxOnSampleRateChanged();
    const auto out = testsig::runMono(*fx, testsig::guitar(22050, 22050.0f));
    for (float v : out)
        ASSERT_TRUE(std::isfinite(v));
}

} // namespace
