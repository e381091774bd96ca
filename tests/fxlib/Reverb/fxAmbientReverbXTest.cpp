/*
 * Checks an ambient reverb whose type knob picks a preset row and whose decay, tone and level
 * knobs feed several blocks: early reflections, a reverb network, a crystal stage with its own
 * feedback, and output delays. Tests take a powered unit from makeAmbient, set knobs and read the
 * derived values, or send audio through run and judge the result. The audio tests compare against
 * a rebuilt reference, measure the spectrum or watch the peak. Since run works in place, a test
 * that needs the dry signal copies it or computes its expectation first.
 */
#include "Reverb/fxAmbientReverbX.h"

#include "platform/ScopedFlushToZero.h"
#include "support/SignalTools.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace {

using P = fxAmbientReverbX;

std::unique_ptr<P> makeAmbient(float rate = 48000.0f)
{
    auto fx = std::make_unique<P>();
    fx->prepare(rate, fx->maxBlockSize());
    fx->powerOn(true);
    return fx;
}

// In place, in blocks; returns the largest magnitude seen.
float run(P& fx, std::vector<float>& l, std::vector<float>& r, int channels, int block = 128)
{
    const int n = static_cast<int>(l.size());
    float peak = 0.0f;
    for (int done = 0; done < n; done += block) {
        const int m = std::min(block, n - done);
        float* io[2] = {l.data() + done, r.data() + done};
        fx.process(DravikLib::IFxCommon::ProcessParam{channels, m, io, io, io});
    }
    // Both vectors are scanned even after a mono run, in which r still holds whatever the caller
    // put there.
    for (int i = 0; i < n; ++i)
        peak = std::max(peak, std::max(std::fabs(l[static_cast<size_t>(i)]), std::fabs(r[static_cast<size_t>(i)])));
    return peak;
}

TEST(AmbientReverb, StartsAtShimmerWithItsDefaults)
{
    auto fx = makeAmbient();
    EXPECT_EQ(fx->type(), P::kShimmer);
    EXPECT_EQ(fx->getParameterText(P::kType), L"Shimmer");
    EXPECT_FLOAT_EQ(fx->networkLoopValue(), 0.72f);
    // 0.8 + 0.2 * 0.72 = 0.944, so the network's loop gain stays closer to 1 than the loop value
    // it is derived from.
    EXPECT_FLOAT_EQ(fx->network().loopGain(), 0.8f + 0.2f * 0.72f);
    EXPECT_FLOAT_EQ(fx->crystal().getFeedback(), 0.552f);
    EXPECT_FLOAT_EQ(fx->outputLevel(), 0.15f);
    EXPECT_FLOAT_EQ(fx->toneHz(), 3350.0f);
    // 1200 samples at 48 kHz are 25 ms.
    EXPECT_EQ(fx->outputDelay(0).delaySamples(), 1200);
    EXPECT_NEAR(fx->network().dcDecaySeconds(), 5.005f, 1e-4f);
    EXPECT_NEAR(fx->network().hfDecaySeconds(), 2.406f, 1e-4f);
    EXPECT_NEAR(fx->network().crossoverHz(), 3080.5f, 1e-2f);
    EXPECT_EQ(fx->getParameterTypeAndValueList(P::kType),
              (DravikLib::IFxCommon::TypeAndValueList{1, {0.0f, 0.15f, 0.25f, 0.35f, 0.45f}}));
}

TEST(AmbientReverb, TypeKnobSelectsRowsAndIgnoresNumbersPastTheTable)
{
    auto fx = makeAmbient();
    struct Row {
        float v;
        int type;
        const wchar_t* text;
    };
    // Row order matters. -0.2 and 0.7 pick no row, so the type stays as the row before left it
    // (Pherb, then Shimmer), while the text goes to the nearest end of the list.
    const Row rows[] = {{0.0f, P::kPlate, L"Plate"},   {0.15f, P::kPlateMod, L"PlateMod"},
                        {0.35f, P::kShine, L"Shine"},  {0.45f, P::kPherb, L"Pherb"},
                        {0.5f, P::kPherb, L"Pherb"},   {-0.2f, P::kPherb, L"Plate"},
                        {0.25f, P::kShimmer, L"Shimmer"}, {0.7f, P::kShimmer, L"Pherb"}};
    for (const Row& row : rows) {
        fx->setParameter(P::kType, row.v);
        EXPECT_EQ(fx->type(), row.type) << row.v;
        EXPECT_EQ(fx->getParameterText(P::kType), row.text) << row.v;
    }
    fx->setParameter(P::kType, 0.0f);
    EXPECT_NEAR(fx->network().dcDecaySeconds(), 0.3097f, 1e-4f);
    EXPECT_NEAR(fx->network().hfDecaySeconds(), 5.401f, 1e-4f);
    EXPECT_NEAR(fx->network().crossoverHz(), 50.0f, 1e-3f);
    EXPECT_EQ(fx->outputDelay(1).delaySamples(), 144);
    // The decay knob is still at its default of 0.4, so the plate's loop value is 0.5 + 0.12 =
    // 0.62 against 0.72 for Shimmer.
    EXPECT_FLOAT_EQ(fx->networkLoopValue(), 0.5f + 0.3f * 0.4f);
}

TEST(AmbientReverb, DecayAndToneLaws)
{
    auto fx = makeAmbient();
    fx->setParameter(P::kDecay, 0.0f);
    EXPECT_EQ(fx->shimmerAmount(), 0.0f);
    // The crystal feedback does not go to 0 with the decay: it starts at 0.5, is 0.552 at the
    // default and reaches 0.63 at full decay.
    EXPECT_EQ(fx->crystal().getFeedback(), 0.5f);
    // Past the knob's travel the loops stay below 1.
    fx->setParameter(P::kDecay, 2.0f);
    EXPECT_FLOAT_EQ(fx->networkLoopValue(), 0.9f);
    EXPECT_FLOAT_EQ(fx->crystal().getFeedback(), 0.63f);
    fx->setParameter(P::kTone, 1.0f);
    EXPECT_EQ(fx->toneHz(), 10000.0f);
    fx->setParameter(P::kTone, 0.0f);
    EXPECT_EQ(fx->toneHz(), 500.0f);
}

// With the level at 0 the plain path leaves the input plus the reflections'
// feed into the network.
TEST(AmbientReverb, PlateAtLevelZeroGivesInputPlusFedReflections)
{
    platform::ScopedFlushToZero ftz;
    const float rate = 48000.0f;
    auto fx = makeAmbient(rate);
    fx->setParameter(P::kType, 0.0f);
    fx->setParameter(P::kLevel, 0.0f);
    // Silence lets the fade finish while leaving the effect's audio history at zero, so the newly
    // built reference blocks below start from the same state.
    std::vector<float> quietL(2048, 0.0f), quietR(2048, 0.0f);
    run(*fx, quietL, quietR, 2); // past the power fade

    EarlyReflection early;
    early.setSampleRate(rate);
    early.setDelayTapType(0);
    early.setFeedback(0.3f);
    FiltBiquad shelf;
    shelf.setHS(-12.5f, 1424.0f, 2.0f, rate);

    auto l = testsig::guitar(9600, rate, 2);
    auto r = testsig::guitar(9600, rate, 5);
    std::vector<float> el(l.size()), er(l.size());
    float* ins[2] = {l.data(), r.data()};
    float* outs[2] = {el.data(), er.data()};
    // The reflections go to separate buffers because l and r are still needed as the dry part of
    // the expectation and as the effect's input.
    early.process(ins, outs, static_cast<int>(l.size()), 2);
    std::vector<float> e(l.size()), expectL(l.size()), expectR(l.size());
    for (size_t i = 0; i < l.size(); ++i)
        e[i] = 0.5f * (el[i] + er[i]);
    // The two channels were averaged first, so one shelf serves both and each output receives the
    // same reflection signal, scaled by 0.05.
    shelf.vDSP_process(e.data(), e.data(), static_cast<unsigned>(e.size()));
    for (size_t i = 0; i < l.size(); ++i) {
        expectL[i] = l[i] + 0.05f * e[i];
        expectR[i] = r[i] + 0.05f * e[i];
    }
    // The reference was computed in one block, and the effect gets the same length. This must come
    // after the expectation, as run overwrites l and r.
    run(*fx, l, r, 2, static_cast<int>(l.size()));
    EXPECT_EQ(l, expectL);
    EXPECT_EQ(r, expectR);
}

TEST(AmbientReverb, MonoWritesTheFirstChannelOnly)
{
    platform::ScopedFlushToZero ftz;
    for (float type : {0.15f, 0.2f, 0.45f}) {
        auto fx = makeAmbient();
        fx->setParameter(P::kType, type);
        auto l = testsig::guitar(9600, 48000.0f);
        // The 7 marks the second channel, so a write to it in mono would show. The comparison with
        // dry below makes sure the first channel was really processed.
        std::vector<float> r(l.size(), 7.0f);
        const auto dry = l;
        run(*fx, l, r, 1);
        EXPECT_EQ(r, std::vector<float>(l.size(), 7.0f)) << type;
        EXPECT_NE(l, dry) << type;
    }
}

// A steady tone through "Shimmer" grows a partial an octave up; the plate,
// linear, leaves none there.
TEST(AmbientReverb, ShimmerGrowsAnOctaveAboveASteadyTone)
{
    platform::ScopedFlushToZero ftz;
    const float rate = 48000.0f;
    auto octaveShare = [&](float type) {
        auto fx = makeAmbient(rate);
        fx->setParameter(P::kType, type);
        fx->setParameter(P::kLevel, 1.0f);
        fx->setParameter(P::kTone, 1.0f);
        auto l = testsig::sine(220.0f, 0.3f, 4 * 48000, rate);
        auto r = l;
        const auto dry = l;
        run(*fx, l, r, 2);
        // The output contains the input itself, so the dry tone is subtracted; otherwise its 220
        // Hz would swamp the share being measured.
        std::vector<float> wet(l.size());
        for (size_t i = 0; i < l.size(); ++i)
            wet[i] = l[i] - dry[i];
        auto power = [&](float hz) {
            // This is the Goertzel recursion, which gets the power at a single frequency without a
            // full transform.
            const double c = 2.0 * std::cos(2.0 * 3.141592653589793 * hz / rate);
            double s1 = 0.0, s2 = 0.0;
            // Skipping two seconds lets the reverb build up. The remaining 96000 samples hold 440
            // whole cycles of 220 Hz and 880 of 440 Hz, so the steady tone does not leak into the
            // octave reading.
            for (size_t i = 2 * 48000; i < wet.size(); ++i) {
                const double s0 = wet[i] + c * s1 - s2;
                s2 = s1;
                s1 = s0;
            }
            return s1 * s1 + s2 * s2 - c * s1 * s2;
        };
        return 10.0 * std::log10(power(440.0f) / power(220.0f));
    };
    const double shimmer = octaveShare(0.2f);
    const double plate = octaveShare(0.0f);
    // 20 dB means at least 100 times the plate's octave share; the -30 dB limit below asks for a
    // thousandth of the 220 Hz power.
    EXPECT_GT(shimmer, plate + 20.0) << shimmer << " " << plate;
    EXPECT_GT(shimmer, -30.0);
}

// The rate change sets the blocks up for the new rate, then applies the
// knobs again (the crystal feedback comes from the decay, not 0.92).
TEST(AmbientReverb, RateChangeReappliesTheKnobs)
{
    auto fx = makeAmbient(44100.0f);
    fx->setParameter(P::kDecay, 1.0f);
    fx->prepare(96000.0f, fx->maxBlockSize());
    EXPECT_EQ(fx->crystal().getSampleRate(), 96000.0f);
    // 384960 samples at 96 kHz are 4.01 seconds.
    EXPECT_EQ(fx->crystal().lineLength(), 384960);
    EXPECT_FLOAT_EQ(fx->crystal().getFeedback(), 0.63f);
    // 2400 samples are again 25 ms, so the delay keeps its time and doubles its sample count from
    // 48 kHz.
    EXPECT_EQ(fx->outputDelay(0).delaySamples(), 2400);
    EXPECT_EQ(fx->earlyReflection().sampleRate(), 96000.0f);
}

// Every loop at the top of its travel for a minute of playing.
TEST(AmbientReverb, TopDecayStaysBoundedForAMinute)
{
    platform::ScopedFlushToZero ftz;
    auto fx = makeAmbient();
    // The type stays at its Shimmer default, so the crystal feedback runs at 0.63 alongside the
    // network loop at 0.9.
    fx->setParameter(P::kDecay, 1.0f);
    fx->setParameter(P::kLevel, 1.0f);
    float peak = 0.0f;
    for (int second = 0; second < 60; ++second) {
        auto l = testsig::guitar(48000, 48000.0f, static_cast<uint32_t>(second + 1));
        auto r = l;
        // The same effect runs on through 60 * 48000 = 2880000 samples, long enough for a loop
        // that gains a little on each pass to show in the peak.
        peak = std::max(peak, run(*fx, l, r, 2, 512));
    }
    EXPECT_TRUE(std::isfinite(peak));
    EXPECT_LT(peak, 20.0f);
}

} // namespace
