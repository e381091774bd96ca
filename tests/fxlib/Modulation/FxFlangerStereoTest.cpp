#include "Modulation/FxFlangerStereo.h"

#include "platform/ScopedFlushToZero.h"
#include "support/SignalTools.h"

#include <gtest/gtest.h>

#include <memory>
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
    fx->prepare(22050.0f, fx->maxBlockSize());
    const auto out = testsig::runMono(*fx, testsig::guitar(22050, 22050.0f));
    for (float v : out)
        ASSERT_TRUE(std::isfinite(v));
}

TEST_F(Flanger, StereoLeftChannelIsTheMonoOutputThroughGlidesAndRest)
{
    // A stereo instance takes a shorter path once every glide has come to
    // rest; its left channel stays what a mono instance gives, bit for bit,
    // through the start-up glide, the rest after it and a knob moved later.
    constexpr float kRate = 48000.0f;
    auto mono = std::make_unique<FxFlangerStereo>();
    auto stereo = std::make_unique<FxFlangerStereo>();
    for (FxFlangerStereo* fx : {mono.get(), stereo.get()}) {
        fx->prepare(kRate, fx->maxBlockSize());
        fx->powerOn(true);
    }
    const auto left = testsig::guitar(96000, kRate, 1);
    auto right = testsig::guitar(96000, kRate, 7);
    std::vector<float> outL(left.size()), outR(left.size());
    for (float depth : {0.7f, 0.3f}) {
        for (FxFlangerStereo* fx : {mono.get(), stereo.get()})
            fx->setParameter(FxFlangerStereo::kDepth, depth);
        const auto expected = testsig::runChannel(*mono, left);
        auto in = left;
        for (size_t start = 0; start < in.size(); start += 128) {
            float* ins[2] = {in.data() + start, right.data() + start};
            float* outs[2] = {outL.data() + start, outR.data() + start};
            stereo->process(DravikLib::IFxCommon::ProcessParam{2, 128, ins, outs, ins});
        }
        for (size_t i = 0; i < left.size(); ++i)
            ASSERT_EQ(outL[i], expected[i]) << "depth " << depth << " sample " << i;
    }
}

} // namespace
