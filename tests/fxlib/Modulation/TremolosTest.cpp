// The two tremolos: knob laws, tempo sync and the gain curves.
#include "Modulation/FxDemeterTremulatorTremolo.h"
#include "Modulation/FxTremoloStereo.h"

#include "platform/ScopedFlushToZero.h"
#include "support/SignalTools.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

// LibCommon::sampleRate outlives a single test, so TearDown puts it back to 44100 Hz; otherwise a
// test that prepares at 48000 Hz could leave its rate to the next one.
class Tremolos : public ::testing::Test {
protected:
    void TearDown() override { LibCommon::sampleRate = 44100.0f; }
    // gtest builds a new fixture for each test, so as a member this is in force before the test
    // body starts and ends after it.
    platform::ScopedFlushToZero ftz_;
};

using T = FxDemeterTremulatorTremolo;

TEST_F(Tremolos, TremulatorFreeRateAndStartState)
{
    T fx;
    EXPECT_FLOAT_EQ(fx.rateTarget(), 1.06f);
    // The target and the value in use differ here because no block has run yet, so nothing has
    // glided.
    EXPECT_FLOAT_EQ(fx.rateInUse(), 5.0f);
    EXPECT_FLOAT_EQ(fx.depthInUse(), 0.5f);
    EXPECT_EQ(fx.getParameterText(T::kSync), L"OFF");
    EXPECT_EQ(fx.getParameterText(T::kSpeed), L"4.0");
    // A tempo change with sync off changes nothing.
    fx.setBpm(140.0f);
    EXPECT_FLOAT_EQ(fx.rateTarget(), 1.06f);
}

TEST_F(Tremolos, TremulatorSyncPicksANoteOfTheTempo)
{
    T fx;
    fx.setBpm(120.0f);
    fx.setParameter(T::kSpeed, 0.75f);
    fx.setParameter(T::kSync, 1.0f);
    // At 120 BPM a beat lasts 0.5 s, a sixteenth 0.125 s and a dotted sixteenth 0.1875 s, hence
    // 5.33 Hz. The tempo was set while sync was still off, so it has to be remembered until sync
    // is switched on.
    EXPECT_NEAR(fx.rateTarget(), 1.0f / 0.1875f, 1e-3f);
    EXPECT_EQ(fx.getParameterText(T::kSpeed), L"1/16d");
    EXPECT_EQ(fx.getParameterText(T::kSync), L"ON");
    fx.setParameter(T::kSpeed, 0.0f);
    EXPECT_EQ(fx.getParameterText(T::kSpeed), L"1/1");
    fx.setParameter(T::kSpeed, 1.0f);
    EXPECT_EQ(fx.getParameterText(T::kSpeed), L"1/32");
    // The tempo moves a synced rate.
    fx.setParameter(T::kSpeed, 0.75f);
    fx.setBpm(60.0f);
    // Half the tempo doubles the dotted sixteenth to 0.375 s, or 2.67 Hz.
    EXPECT_NEAR(fx.rateTarget(), 1.0f / 0.375f, 1e-3f);
    // At exactly 0.5 the rate runs synced while the texts read unsynced.
    fx.setParameter(T::kSync, 0.5f);
    EXPECT_NEAR(fx.rateTarget(), 1.0f / 0.375f, 1e-3f);
    EXPECT_EQ(fx.getParameterText(T::kSync), L"OFF");
    EXPECT_EQ(fx.getParameterText(T::kSpeed), L"7.5");
}

TEST_F(Tremolos, TremulatorGainRunsFromPointThreeToPointThreePlusPointSevenDepth)
{
    auto fx = testsig::makeActive<T>(48000.0f, 48000);
    fx->setParameter(T::kDepth, 1.0f); // q = 2: 0.3 to 1.7
    fx->setParameter(T::kSpeed, 1.0f); // 2.5 Hz, pulses at 5 Hz
    // A second of silence lets depth and rate settle. The next second feeds a constant 1, so the
    // output is the gain itself, and at 5 Hz it holds five pulses, enough to meet both extremes.
    testsig::runMono(*fx, std::vector<float>(48000, 0.0f));
    const auto out = testsig::runMono(*fx, std::vector<float>(48000, 1.0f));
    const auto [lo, hi] = std::minmax_element(out.begin(), out.end());
    EXPECT_NEAR(*lo, 0.3f, 1e-3f);
    EXPECT_NEAR(*hi, 1.7f, 1e-3f);
    fx->setParameter(T::kDepth, 0.0f);
    testsig::runMono(*fx, std::vector<float>(48000, 0.0f));
    const auto flat = testsig::runMono(*fx, std::vector<float>(480, 1.0f));
    for (float v : flat)
        EXPECT_NEAR(v, 0.3f, 1e-4f);
}

TEST_F(Tremolos, TremoloStereoLaws)
{
    FxTremoloStereo fx;
    EXPECT_NEAR(fx.depthTarget(), 0.84f, 1e-3f);
    EXPECT_FLOAT_EQ(fx.rateTarget(), 4.93f);
    // 1.4125 is +3 dB as a gain, and the 0.1778 expected below at level 0 is -15 dB.
    EXPECT_NEAR(fx.levelTarget(), 1.4125375f, 1e-6f);
    const std::pair<float, float> depths[] = {{0.0f, 0.0f}, {1.0f, 0.99982f}};
    for (auto [v, q] : depths) {
        fx.setParameter(FxTremoloStereo::kDepth, v);
        // The tolerance is tight on purpose: it tells 0.99982 from a full depth of 1.
        EXPECT_NEAR(fx.depthTarget(), q, 1e-5f);
    }
    fx.setParameter(FxTremoloStereo::kRate, 0.0f);
    EXPECT_FLOAT_EQ(fx.rateTarget(), 0.1f);
    fx.setParameter(FxTremoloStereo::kLevel, 0.0f);
    EXPECT_NEAR(fx.levelTarget(), 0.17782794f, 1e-6f);
}

TEST_F(Tremolos, TremoloStereoDepthZeroLeavesTheLevel)
{
    auto fresh = std::make_unique<FxTremoloStereo>();
    fresh->prepare(48000.0f, fresh->maxBlockSize());
    fresh->setParameter(FxTremoloStereo::kDepth, 0.0f);
    fresh->setParameter(FxTremoloStereo::kLevel, 0.5f); // 0 dB
    fresh->powerOn(true);
    testsig::runChannel(*fresh, std::vector<float>(512, 0.0f)); // past the power fades
    const auto out = testsig::runChannel(*fresh, std::vector<float>(8192, 1.0f));
    // Once the depth in use has glided to 0 only the level acts.
    EXPECT_NEAR(out.back(), 1.0f, 1e-4f);
}

TEST_F(Tremolos, TremoloStereoOneChannelBlockWritesTheLeftOnly)
{
    auto fx = testsig::makeActiveChannel<FxTremoloStereo>(48000.0f);
    // The -7 is a marker: a write to the right output, even one of zeros, would replace it. The
    // right input is filled too, so a processed right channel would show.
    std::vector<float> left(64, 1.0f), right(64, 1.0f), outL(64, 0.0f), outR(64, -7.0f);
    float* ins[2] = {left.data(), right.data()};
    float* outs[2] = {outL.data(), outR.data()};
    fx->process(DravikLib::IFxCommon::ProcessParam{1, 64, ins, outs, ins});
    EXPECT_NE(outL[10], 0.0f);
    for (float v : outR)
        EXPECT_EQ(v, -7.0f);
}

} // namespace
