/*
 * Checks a drive, echo and spring reverb effect in two ways: by reading back the internal values
 * its parameters produce, and by running audio through it. A shared helper hands out an effect at
 * its default parameters, prepared and powered on, and another pushes stereo buffers through it in
 * place. The default values are recomputed here from their formulas, so a changed default or a
 * changed law both show up as failures.
 */
#include "Reverb/SpringReverb/FxLoFiSpringReverb.h"

#include "platform/ScopedFlushToZero.h"
#include "support/GuitarSignal.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using P = FxLoFiSpringReverb;

std::unique_ptr<P> makeReverb(float rate = 44100.0f)
{
    // The defaults stay in force until a test sets a parameter, which the first test below relies
    // on.
    auto fx = std::make_unique<P>();
    fx->prepare(rate, fx->maxBlockSize());
    fx->powerOn(true);
    return fx;
}

// Stereo blocks of 256 in place; returns the energy of the pass.
double run(P& fx, std::vector<float>& l, std::vector<float>& r)
{
    const int n = static_cast<int>(l.size());
    double energy = 0.0;
    for (int done = 0; done < n; done += 256) {
        // The last block may be shorter than 256, so any buffer length works; r must be at least
        // as long as l.
        const int m = std::min(256, n - done);
        float* io[2] = {l.data() + done, r.data() + done};
        fx.process(DravikLib::IFxCommon::ProcessParam{2, m, io, io, io});
    }
    // Only the left channel is summed. By now both buffers hold output, so a caller that needs its
    // input must copy it first.
    for (int i = 0; i < n; ++i)
        energy += static_cast<double>(l[static_cast<size_t>(i)]) * l[static_cast<size_t>(i)];
    return energy;
}

TEST(OverDrivenResonance, LawsAtTheDefaults)
{
    auto fx = makeReverb();
    // Decay 0.68, size 0.68: x = 0.51, e(x), b = 1.
    const float x = 0.51f;
    // e(0.51) is about 0.7115, so the echo loop gain is 0.699 x 0.7115 + 0.3 = 0.797 and the tail
    // value 0.82 x 0.7115 + 0.17 = 0.753.
    const float e = -0.2210745f * x * x * x * x + 0.9410628f * x * x * x - 1.8343599f * x * x + 2.1152706f * x;
    EXPECT_NEAR(fx->echoLoopGain(), 0.699f * e + 0.3f, 1e-6f);
    EXPECT_NEAR(fx->tailLoopValue(), (0.99f - 0.25f * 0.68f) * e + 0.25f * 0.68f, 1e-6f);
    EXPECT_NEAR(fx->springLoopValue(), 0.3f, 1e-7f);
    EXPECT_NEAR(fx->duckingDepth(), 0.8f * x + 0.2f, 1e-6f);
    // Size 0.68: o = 7.12; spacing 1.54.
    const int early[6] = {43, 1061, 3681, 3354, 1011, 740};
    for (int k = 0; k < 6; ++k)
        EXPECT_EQ(fx->earlyTap(k), early[k]) << k;
    // 1.54 x 1458 = 2245.3, rounded to 2245 samples.
    EXPECT_EQ(fx->echoTap(0, 0), static_cast<int>(std::lround(1.54 * 1458)));
    EXPECT_EQ(fx->longEchoDelay(), 16000);
    // 0.32 is 1 - 0.68, giving -9.84 dB or a factor of about 0.322.
    EXPECT_NEAR(fx->driveLevel(), std::pow(10.0f, (-12.0f * 0.32f - 6.0f) / 20.0f), 1e-6f);
    EXPECT_NEAR(fx->tail().dcDecaySeconds(), 0.01f + 9.99f * 1.36f, 1e-3f);
    EXPECT_NEAR(fx->tail().hfDecaySeconds(), 0.01f + 5.99f * 1.18f, 1e-3f);
    // Drive 0.4: a = 0.6, 9.6 dB, limits +0.5 and -0.6.
    EXPECT_NEAR(fx->preGain(), std::pow(10.0f, 9.6f / 20.0f), 1e-5f);
    EXPECT_EQ(fx->clipHigh(), 0.5f);
    EXPECT_EQ(fx->clipLow(), -0.6f);
}

TEST(OverDrivenResonance, TheSpringCoreRunsHalfOfEach512SampleBlockAt44k)
{
    auto fx = makeReverb(44100.0f);
    std::vector<float> l(512), r(512);
    // Negative means no reading yet, so the first block only sets the baseline.
    long long before = -1;
    for (int block = 0; block < 6; ++block) {
        // Processing is in place, so the sine has to be written again before each block.
        for (int i = 0; i < 512; ++i)
            l[static_cast<size_t>(i)] = r[static_cast<size_t>(i)] = 0.25f * std::sin(0.01f * static_cast<float>(i));
        float* io[2] = {l.data(), r.data()};
        fx->process(DravikLib::IFxCommon::ProcessParam{2, 512, io, io, io});
        const long long now = fx->spring().internalSamples();
        if (before >= 0) { // from the block after power-on
            EXPECT_EQ(now - before, 256) << block;
        }
        before = now;
    }
}

TEST(OverDrivenResonance, TextsMixAndDriveEdges)
{
    auto fx = makeReverb();
    // The two switches treat 0.5 differently: Tone is already Bright there, while Hold needs a
    // value above it.
    EXPECT_EQ(fx->getParameterText(P::kTone, 0.5f), L"Tone Bright");
    EXPECT_EQ(fx->getParameterText(P::kTone, 0.49f), L"Tone Dark");
    EXPECT_EQ(fx->getParameterText(P::kHold, 0.5f), L"Hold OFF");
    EXPECT_EQ(fx->getParameterText(P::kHold, 0.51f), L"Hold ON");
    EXPECT_EQ(fx->getParameterText(P::kDecay), L"6.8");
    fx->setParameter(P::kHold, 0.5f);
    EXPECT_FALSE(fx->holdOn());

    fx->setParameter(P::kMix, 0.0f);
    EXPECT_EQ(fx->wetTarget(), 0.0f);
    EXPECT_EQ(fx->dryTarget(), 1.0f);
    fx->setParameter(P::kMix, 1.0f);
    // About -58.5 dB: a full mix leaves a trace of the dry signal instead of cutting it to zero.
    EXPECT_NEAR(fx->dryTarget(), 0.0011897f, 1e-6f);
    EXPECT_EQ(fx->duckingScale(), 0.0f);

    // Drive 0: linear up to the knees at +-9.9.
    fx->setParameter(P::kDrive, 0.0f);
    EXPECT_EQ(fx->clip(9.8f), 9.8f);
    EXPECT_EQ(fx->clip(-9.8f), -9.8f);
    EXPECT_LT(fx->clip(50.0f), 10.0f);
    fx->setParameter(P::kDrive, 0.25f);
    EXPECT_EQ(fx->clipHigh(), 0.5f);
    EXPECT_LT(fx->clip(3.0f), 0.5f);
    EXPECT_GT(fx->clip(-3.0f), -0.6f);

    // Decay 0: the long echo is silent; hold turns it and the tail on at once.
    fx->setParameter(P::kDecay, 0.0f);
    EXPECT_EQ(fx->echoLoopGain(), 0.0f);
    const float dcBefore = fx->tail().dcDecaySeconds();
    // The held decay of 10.0 s is 0.01 + 9.99 x 1, the law from the defaults test with its 1.36
    // factor replaced by 1.
    fx->setParameter(P::kHold, 1.0f);
    EXPECT_GT(fx->echoLoopGain(), 0.9f);
    // The size's damping follows the hold at once: undamped while held.
    EXPECT_EQ(fx->tail().dcDecaySeconds(), 10.0f);
    fx->setParameter(P::kHold, 0.0f);
    EXPECT_EQ(fx->tail().dcDecaySeconds(), dcBefore);
}

TEST(OverDrivenResonance, MixZeroPassesTheDryInput)
{
    platform::ScopedFlushToZero ftz;
    auto fx = makeReverb(48000.0f);
    fx->setParameter(P::kMix, 0.0f);
    std::vector<float> l(48000), r(48000);
    GuitarSignal(48000.0f, 1).fill(l.data(), 48000);
    GuitarSignal(48000.0f, 2).fill(r.data(), 48000);
    // The run overwrites its input, so the comparison needs this copy.
    const auto l0 = l;
    run(*fx, l, r);
    // The dry gain has glided to 1 (within its float) and the wet to 0 long
    // before the end.
    for (size_t i = 24000; i < l.size(); ++i)
        ASSERT_NEAR(l[i], l0[i], 1e-5f * std::fabs(l0[i]) + 1e-7f) << i;
}

TEST(OverDrivenResonance, HoldAtFullSizeAndDecayStaysBounded)
{
    platform::ScopedFlushToZero ftz;
    auto fx = makeReverb(44100.0f);
    fx->setParameter(P::kHold, 1.0f);
    fx->setParameter(P::kSize, 1.0f);
    fx->setParameter(P::kDecay, 1.0f);
    fx->setParameter(P::kMix, 1.0f);
    std::vector<float> l(44100), r(44100);
    GuitarSignal(44100.0f, 1).fill(l.data(), 44100);
    GuitarSignal(44100.0f, 2).fill(r.data(), 44100);
    run(*fx, l, r);
    std::vector<float> zl(44100, 0.0f), zr(44100, 0.0f);
    const double first = run(*fx, zl, zr);
    double last = 0.0;
    for (int second = 0; second < 60; ++second) {
        // The buffers hold the last second's output; without clearing, the effect would be fed its
        // own tail as new input.
        std::fill(zl.begin(), zl.end(), 0.0f);
        std::fill(zr.begin(), zr.end(), 0.0f);
        last = run(*fx, zl, zr);
        // One non-finite left sample makes the whole energy sum non-finite, so this covers the
        // full second.
        ASSERT_TRUE(std::isfinite(last));
    }
    EXPECT_LT(last, first);
}

} // namespace
