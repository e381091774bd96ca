/*
 * Puts four noise tamers through one shared suite and adds cases for the level detector and for
 * single variants. A TamerCase hides the concrete type behind two functions, one that builds a
 * running tamer and one that reads its control value, so the same test body serves a corner in Hz,
 * a shelf in dB and a band gain. Signals go through run(), which leaves the tamer's state in
 * place, so successive calls continue one signal.
 */
#include "Filter/FxHFNoiseTamerHS.h"
#include "Filter/FxHFNoiseTamerLP.h"
#include "Filter/FxHFNoiseTamerSVF.h"
#include "Filter/FxHFNoiseTamerSplit.h"

#include "platform/ScopedFlushToZero.h"
#include "support/SignalTools.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// Runs a tamer through its per-channel block interface.
std::vector<float> run(FxCommon& fx, std::vector<float> in, int block = 256)
{
    std::vector<float> out(in.size());
    for (size_t start = 0; start < in.size(); start += static_cast<size_t>(block)) {
        float* i = in.data() + start;
        float* o = out.data() + start;
        DravikLib::IFxCommon::ProcessParam p;
        p.iChannels = 1;
        // The last block takes what is left: 4800 samples run as 18 blocks of 256 and one of 192.
        p.iNumSamples = static_cast<int>(std::min(in.size() - start, static_cast<size_t>(block)));
        p.inputs = &i;
        p.outputs = &o;
        fx.process(p);
    }
    return out;
}

template <class T>
std::unique_ptr<T> active(float rate)
{
    auto fx = std::make_unique<T>();
    fx->prepare(rate, fx->maxBlockSize());
    fx->powerOn(true);
    // The silence lets the start after powering on pass before a test begins, and it also moves
    // the control towards its quiet setting.
    run(*fx, std::vector<float>(4096, 0.0f));
    return fx;
}

// What differs between the four tamers, for one parameterised suite.
struct TamerCase {
    // Becomes part of the test's name, so it must be unique and made of letters, digits or
    // underscores. LoudSignalOpensFully also picks its expected value by it.
    std::string name;
    std::function<std::unique_ptr<FxCommon>(float)> make;
    // The documented texts of the defaults, by index.
    std::vector<std::pair<int, std::wstring>> texts;
    // The control value: the corner in Hz, the shelf in dB, the band gain.
    std::function<float(FxCommon&)> control;
    float quiet; // the control in silence (at 48 kHz)
};

std::string caseName(const ::testing::TestParamInfo<TamerCase>& info)
{
    return info.param.name;
}

// Each control function casts to its own tamer without a check, so it may be used only on an
// object from the same entry's make. The quiet gain of 0.001 for Split is -60 dB as a factor.
const std::vector<TamerCase> kTamers = {
    {"SVF",
     [](float r) -> std::unique_ptr<FxCommon> { return active<FxHFNoiseTamerSVF>(r); },
     {{0, L"Threshold: -21.6 dB"}, {3, L"Gamma: 1.90"}, {4, L"Base Cutoff: 2.4 kHz"}, {5, L"Q: 0.70"},
      {6, L"Smoothing: 80000.0 Hz"}},
     [](FxCommon& fx) { return static_cast<FxHFNoiseTamerSVF&>(fx).cutoffHz(); }, 2404.5f},
    {"LP",
     [](float r) -> std::unique_ptr<FxCommon> { return active<FxHFNoiseTamerLP>(r); },
     {{0, L"Threshold: -21.6 dB"}, {4, L"Base Cutoff: 2.6 kHz"}, {6, L"Smoothing: 200.0 Hz"}},
     [](FxCommon& fx) { return static_cast<FxHFNoiseTamerLP&>(fx).cutoffHz(); }, 2579.0f},
    {"HS",
     [](float r) -> std::unique_ptr<FxCommon> { return active<FxHFNoiseTamerHS>(r); },
     {{0, L"Threshold: -30.0 dB"}, {4, L"Shelf Freq: 9.1 kHz"}, {5, L"Q: 4.00"}, {6, L"Max Reduction: -60.0 dB"}},
     [](FxCommon& fx) { return static_cast<FxHFNoiseTamerHS&>(fx).shelfGainDb(); }, -60.0f},
    {"Split",
     [](float r) -> std::unique_ptr<FxCommon> { return active<FxHFNoiseTamerSplit>(r); },
     {{0, L"Threshold: -28.2 dB"}, {3, L"Crossover: 5.6 kHz"}, {4, L"Ratio: 1:8.0"}, {5, L"Max Attenuation: -60.0 dB"}},
     [](FxCommon& fx) { return static_cast<FxHFNoiseTamerSplit&>(fx).highBandGain(); }, 0.001f},
};

class HFNoiseTamer : public ::testing::TestWithParam<TamerCase> {
protected:
    platform::ScopedFlushToZero ftz_;
};

TEST_P(HFNoiseTamer, DefaultsReadAsDocumented)
{
    auto fx = GetParam().make(48000.0f);
    for (const auto& [index, text] : GetParam().texts)
        EXPECT_EQ(fx->getParameterText(index), text) << index;
}

TEST_P(HFNoiseTamer, SilenceSettlesAtTheQuietSetting)
{
    auto fx = GetParam().make(48000.0f);
    // The guitar first moves the control away from its quiet setting, so the silence has to bring
    // it back.
    run(*fx, testsig::guitar(4800, 48000.0f));
    run(*fx, std::vector<float>(48000, 0.0f));
    // The tolerance is 0.1 % of the quiet value, about 2.4 Hz for SVF and 0.06 dB for HS; without
    // fabs the negative shelf gain would make it negative.
    EXPECT_NEAR(GetParam().control(*fx), GetParam().quiet, std::fabs(GetParam().quiet) * 1e-3f);
}

TEST_P(HFNoiseTamer, LoudSignalOpensFully)
{
    // The open corner is 0.49 of the rate, 23520 Hz at 48 kHz, until 48000 Hz caps it: at 192 kHz
    // the product would be 94080 Hz.
    struct Open {
        float rate;
        float cutoffHz;
    };
    for (const Open& o : {Open{44100.0f, 21609.0f}, Open{48000.0f, 23520.0f}, Open{192000.0f, 48000.0f}}) {
        auto fx = GetParam().make(o.rate);
        run(*fx, testsig::sine(1000.0f, 0.9f, static_cast<int>(o.rate), o.rate));
        const float control = GetParam().control(*fx);
        if (GetParam().name == "HS")
            EXPECT_NEAR(control, 0.0f, 1e-3f);
        else if (GetParam().name == "Split")
            EXPECT_NEAR(control, 1.0f, 1e-4f);
        else
            EXPECT_NEAR(control, o.cutoffHz, 0.5f) << o.rate;
    }
}

INSTANTIATE_TEST_SUITE_P(Variants, HFNoiseTamer, ::testing::ValuesIn(kTamers), caseName);

TEST(HFNoiseTamerDetector, WindowIs64BelowAnd128From88kHz)
{
    // Doubling the window with the rate keeps its duration: 64 samples at 48 kHz and 128 at 96 kHz
    // both last 1.33 ms.
    for (const auto& [rate, window] : std::vector<std::pair<float, int>>{
             {44100.0f, 64}, {48000.0f, 64}, {88200.0f, 128}, {96000.0f, 128}}) {
        auto fx = active<FxHFNoiseTamerLP>(rate);
        EXPECT_EQ(fx->detector().window(), window) << rate;
    }
}

TEST(HFNoiseTamerDetector, FullAttackAndReleaseFollowTheWindowedRms)
{
    HissLevelDetector d;
    d.prepare(48000.0f);
    d.setThreshold(0.5f);
    float r = 0.0f;
    for (int i = 0; i < 64; ++i)
        r = d.step(0.25f);
    EXPECT_FLOAT_EQ(d.envelope(), 0.25f);
    EXPECT_FLOAT_EQ(r, 0.5f);
    // Half of the 64-sample window is now silence, so the mean square halves and the envelope
    // falls from 0.25 to 0.25 * sqrt(0.5), about 0.177.
    for (int i = 0; i < 32; ++i)
        d.step(0.0f);
    EXPECT_NEAR(d.envelope(), 0.25f * std::sqrt(0.5f), 1e-6f);
    // Attack and release at 0 freeze the envelope.
    d.setAttack(0.0f);
    d.setRelease(0.0f);
    const float frozen = d.envelope();
    // 100 samples replace the whole window, so its level has risen to 1 and only the zero attack
    // can hold the envelope.
    for (int i = 0; i < 100; ++i)
        d.step(1.0f);
    EXPECT_EQ(d.envelope(), frozen);
}

TEST(HFNoiseTamerSplit, OpenGainGivesTheFlatLinkwitzRileySum)
{
    platform::ScopedFlushToZero ftz;
    for (float hz : {200.0f, 5600.0f, 12000.0f}) {
        auto fx = active<FxHFNoiseTamerSplit>(48000.0f);
        fx->setParameter(FxHFNoiseTamerSplit::kThreshold, 0.0f); // -60 dB: every test tone is above it
        const auto in = testsig::sine(hz, 0.5f, 48000, 48000.0f);
        const auto out = run(*fx, in);
        // Levels are compared rather than samples, because the summed bands shift the phase. The
        // first half second is left out so that the filters have settled.
        EXPECT_NEAR(testsig::rmsDb(out, 24000), testsig::rmsDb(in, 24000), 0.05) << hz;
    }
}

TEST(HFNoiseTamerSVF, OutOfRangeDefaultsAreKeptAsStored)
{
    FxHFNoiseTamerSVF svf;
    EXPECT_EQ(svf.getParameter(FxHFNoiseTamerSVF::kGamma), 2.0f);
    // Index 6 is stored as 3.0 although it lies outside 0 to 1, and it reads as 80000 Hz, which
    // gives a smoothing coefficient close to 1.
    EXPECT_EQ(svf.getParameter(6), 3.0f);
    EXPECT_GT(svf.smoothingCoefficient(), 0.9999f);
    EXPECT_EQ(svf.getParameter(7), 0.0f);
}

TEST(HFNoiseTamerHS, ResetStartsWithoutReductionAndARateChangeWithTheFullOne)
{
    platform::ScopedFlushToZero ftz;
    auto fx = active<FxHFNoiseTamerHS>(48000.0f);
    fx->reset();
    EXPECT_EQ(fx->shelfGainDb(), 0.0f);
    // Called right after the reset, so the gain starts at 0 dB and the -60 dB can't be left over
    // from the silence that active() ran.
    fx->fxOnSampleRateChanged();
    EXPECT_EQ(fx->shelfGainDb(), -60.0f);
}

} // namespace
