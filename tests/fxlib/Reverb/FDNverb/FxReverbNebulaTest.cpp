/*
 * Tests a reverb effect at 44100 Hz through its derived values and through its separate stages.
 * makeNebula gives a prepared and powered unit, and runStage pushes a mono signal through one
 * member function as a single block, so a stage's timing can be read off without the others.
 * Expected sample positions are written for this rate. The last test drives the whole chain in
 * blocks of 128 and reads the level meter.
 */
#include "Reverb/FDNverb/FxReverbNebula.h"

#include "platform/ScopedFlushToZero.h"
#include "support/GuitarSignal.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using P = FxReverbNebula;

std::unique_ptr<P> makeNebula(float rate = 44100.0f)
{
    auto fx = std::make_unique<P>();
    fx->prepare(rate, fx->maxBlockSize());
    fx->powerOn(true);
    return fx;
}

// One stage over a mono signal in one block.
template <class Stage>
std::vector<float> runStage(P& fx, Stage stage, std::vector<float> x)
{
    // The stages take channel pairs even when told to run one channel, so silent spares fill the
    // second slots.
    std::vector<float> y(x.size(), 0.0f), spareIn(x.size(), 0.0f), spareOut(x.size(), 0.0f);
    float* in[2] = {x.data(), spareIn.data()};
    float* out[2] = {y.data(), spareOut.data()};
    (fx.*stage)(in, out, static_cast<int>(x.size()), 1);
    return y;
}

TEST(Nebula, DefaultsAt44k)
{
    auto fx = makeNebula();
    EXPECT_NEAR(fx->networkLoopValue(), 0.833336f, 2e-6f);
    EXPECT_NEAR(fx->network().loopGain(), 0.966667f, 2e-6f);
    EXPECT_NEAR(fx->longDelayGain(), 0.872401f, 2e-6f);
    const int early[6] = {43, 820, 2844, 2591, 781, 572};
    for (int k = 0; k < 6; ++k)
        EXPECT_EQ(fx->earlyTap(k), early[k]) << k;
    EXPECT_NEAR(fx->earlyGain(1), 0.147f * 0.354813f, 1e-6f);
    const int left[4] = {1458, 1741, 3191, 4912}, right[4] = {1364, 1515, 2860, 4517};
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(fx->echoTap(0, k), left[k]);
        EXPECT_EQ(fx->echoTap(1, k), right[k]);
    }
    EXPECT_NEAR(fx->shimmerSend(), 0.423761f, 1e-6f);
    EXPECT_NEAR(fx->modRateHz(), 1.80004f, 1e-5f);
    EXPECT_FALSE(fx->crushOn());
    EXPECT_EQ(fx->dryTarget(), 1.0f);
    EXPECT_EQ(fx->wetTarget(), 1.0f);
    EXPECT_EQ(fx->longDelay(), 16000);
    EXPECT_EQ(fx->grainLength(), 3600);
    EXPECT_EQ(fx->getParameterText(P::kDecay), L"6.5");
    EXPECT_EQ(fx->getParameterTypeAndValueList(P::kTone).first, 0);
    EXPECT_NEAR(fx->toneValue(), 0.0f, 1e-7f);
    fx->setParameter(P::kTone, 0.0f);
    EXPECT_NEAR(fx->toneValue(), 0.750674f, 1e-6f);
}

TEST(Nebula, ParameterLaws)
{
    auto fx = makeNebula();
    fx->setParameter(P::kDecay, 0.69f);
    EXPECT_EQ(fx->postHighPassHz(), 60.0f);
    fx->setParameter(P::kDecay, 1.0f);
    EXPECT_FLOAT_EQ(fx->postHighPassHz(), 140.0f);
    // Size re-applies the decay law.
    const float before = fx->networkLoopValue();
    fx->setParameter(P::kSize, 1.0f);
    EXPECT_NE(fx->networkLoopValue(), before);

    fx->setParameter(P::kMix, 1.0f);
    // At full mix the dry target stays at about -58.5 dB instead of reaching zero, while mix 0
    // does take the wet target to exactly 0.
    EXPECT_NEAR(fx->dryTarget(), 0.001189f, 1e-6f);
    EXPECT_EQ(fx->duckingScale(), 0.0f);
    fx->setParameter(P::kMix, 0.0f);
    EXPECT_EQ(fx->wetTarget(), 0.0f);

    // From the middle to 0.75 the rate climbs by 28 Hz per unit, 3 + 0.1 * 28 = 5.8 and 3 + 0.25 *
    // 28 = 10, then gains just 2 Hz more by 1.0. The depth scale falls meanwhile, 1 - 0.1 * 2.5 =
    // 0.75, and is still 0.375 at the top.
    const struct {
        float v, hz, scale;
    } rates[] = {{0.5f, 3.0f, 1.0f}, {0.6f, 5.8f, 0.75f}, {0.75f, 10.0f, 0.375f}, {1.0f, 12.0f, 0.375f}};
    for (const auto& r : rates) {
        fx->setParameter(P::kModRate, r.v);
        EXPECT_NEAR(fx->modRateHz(), r.hz, 1e-5f) << r.v;
        EXPECT_NEAR(fx->modDepthScale(), r.scale, 1e-6f) << r.v;
    }

    fx->setParameter(P::kCrush, 0.01f);
    EXPECT_FALSE(fx->crushOn());
    // The stage switches on somewhere between 0.01 and 0.02. From there the hold gets shorter as
    // the knob rises, from 21 samples down to 6.
    fx->setParameter(P::kCrush, 0.02f);
    EXPECT_TRUE(fx->crushOn());
    EXPECT_EQ(fx->holdLength(), 21);
    const struct {
        float v;
        int h;
    } holds[] = {{0.25f, 21}, {0.5f, 12}, {0.75f, 7}, {1.0f, 6}};
    for (const auto& h : holds) {
        fx->setParameter(P::kCrush, h.v);
        EXPECT_EQ(fx->holdLength(), h.h) << h.v;
    }
    // Stray values keep the loops below 1 and the taps in their rings.
    fx->setParameter(P::kDecay, 3.0f);
    fx->setParameter(P::kSize, 3.0f);
    EXPECT_LT(fx->network().loopGain(), 1.0f);
    EXPECT_LT(fx->longDelayGain(), 1.0f);
}

TEST(Nebula, ShimmerGrainsFollowEachOther1801SamplesApart)
{
    auto fx = makeNebula();
    ASSERT_EQ(fx->grainLength(), 3600);
    // A 1 kHz tone comes out at 2 kHz, inside the band filters, under the
    // grains' window: silent at each grain's start, full in its middle.
    std::vector<float> x(20000);
    for (size_t i = 0; i < x.size(); ++i)
        x[i] = std::sin(2.0f * 3.14159265f * 1000.0f * static_cast<float>(i) / 44100.0f);
    const auto y = runStage(*fx, &P::shimmerProcess, x);
    // 21 samples span nearly one period of the 2 kHz tone (22.05 samples), so the level depends
    // little on its phase.
    const auto rmsAround = [&y](int centre) {
        double sum = 0.0;
        for (int i = centre - 10; i <= centre + 10; ++i)
            sum += static_cast<double>(y[static_cast<size_t>(i)]) * y[static_cast<size_t>(i)];
        return std::sqrt(sum / 21.0);
    };
    // 1801 is half a grain plus one. Grain 3 starts at 5403, and the last sample read, 9 * 1801 +
    // 910 = 17119, stays within the 20000 that were run.
    for (int k = 3; k < 10; ++k) {
        const int start = k * 1801;
        EXPECT_LT(rmsAround(start), 0.1 * rmsAround(start + 900)) << "grain " << k;
        EXPECT_GT(rmsAround(start + 900), 0.5) << "grain " << k;
    }
}

TEST(Nebula, ModulatedReadAtRest)
{
    auto fx = makeNebula();
    fx->setParameter(P::kModDepth, 0.0f);
    std::vector<float> ramp(44100);
    for (size_t i = 0; i < ramp.size(); ++i)
        ramp[i] = static_cast<float>(i % 1000);
    // The delay at rest is 88.2 samples, 2 ms at 44100 Hz, so the read blends two slots: at 40000
    // the ramp gives 0.8 * 912 + 0.2 * 911 = 911.8. The checked span keeps clear of the ramp's
    // drop every 1000 samples.
    const auto y = runStage(*fx, &P::modProcess, ramp);
    // Depth 0 settled: 0.8 of the slot 88 back plus 0.2 of the slot 89 back.
    for (size_t i = 40000; i < 40010; ++i)
        EXPECT_NEAR(y[i], 0.8f * ramp[i - 88] + 0.2f * ramp[i - 89], 1e-3f) << i;
}

TEST(Nebula, EarlyEchoAndLongDelayImpulses)
{
    auto fx = makeNebula();
    fx->setParameter(P::kSize, 0.0f);
    EXPECT_EQ(fx->earlyTap(1), 149);
    EXPECT_EQ(fx->earlyTap(2), 517);

    fx->setParameter(P::kSize, 0.5f);
    // Long enough to reach 1458 + 16000 = 17458, where the long delay returns the first echo.
    std::vector<float> impulse(17600, 0.0f);
    impulse[0] = 1.0f;
    const auto y = runStage(*fx, &P::echoProcess, impulse);
    for (size_t i = 0; i < 1458; ++i)
        ASSERT_EQ(y[i], 0.0f) << i;
    EXPECT_FLOAT_EQ(y[1458], 0.33f);
    // The long delay returns the first echo 16000 samples later, once.
    float s17458 = 0.0f;
    {
        // The tap sum alone at 17458, from a run without the long delay's
        // return: the taps and their recirculation.
        auto plain = makeNebula();
        plain->setParameter(P::kSize, 0.5f);
        plain->setParameter(P::kDecay, 0.0f); // F 0.3: the return scales, the taps do not
        const auto z = runStage(*plain, &P::echoProcess, impulse);
        // Taking off this run's own return, 0.33 times its long delay gain, leaves the tap part,
        // which the first run shares because both use size 0.5. Adding the first run's return to
        // it must then give that run's sample.
        s17458 = z[17458] - 0.33f * plain->longDelayGain();
    }
    EXPECT_NEAR(y[17458], s17458 + 0.33f * fx->longDelayGain(), 1e-6f);
}

TEST(Nebula, CrushRampsBetweenHeldSamples)
{
    auto fx = makeNebula();
    fx->setParameter(P::kCrush, 1.0f);
    ASSERT_EQ(fx->holdLength(), 6);
    std::vector<float> ramp(200);
    for (size_t i = 0; i < ramp.size(); ++i)
        ramp[i] = 0.01f * static_cast<float>(i);
    const auto y = runStage(*fx, &P::crushProcess, ramp);
    for (size_t i = 0; i < 6; ++i)
        EXPECT_EQ(y[i], 0.0f) << i;
    // Straight lines between samples held 6 apart redraw a ramp exactly, one hold late: output 10
    // is input 4, or 0.04. A stepped hold would miss the tolerance.
    for (size_t i = 7; i < 100; ++i)
        EXPECT_NEAR(y[i], ramp[i - 6], 1e-5f) << i;
}

TEST(Nebula, LoudMonoInputStaysFiniteWritesOneChannelAndMetersItsWet)
{
    platform::ScopedFlushToZero ftz;
    auto loud = makeNebula();
    loud->setParameter(P::kMix, 0.5f);
    const int n = 44100;
    // The 5.0 in spare is a marker: a mono run must leave the second output as it was.
    std::vector<float> x(n), y(n), spare(n, 5.0f);
    GuitarSignal(44100.0f, 1).fill(x.data(), n);
    for (auto& v : x)
        v *= 1000.0f;
    for (int done = 0; done < n; done += 128) {
        float* in[2] = {x.data() + done, x.data() + done};
        float* out[2] = {y.data() + done, spare.data() + done};
        loud->process(DravikLib::IFxCommon::ProcessParam{1, std::min(128, n - done), in, out, in});
    }
    for (float v : spare)
        ASSERT_EQ(v, 5.0f);
    for (float v : y)
        ASSERT_TRUE(std::isfinite(v));
    float peak = 0.0f;
    // The meter accepts index 0 with 4 bytes, the size of the float it fills; a size of 3 or index
    // 1 is refused.
    EXPECT_TRUE(loud->getRealtimeData(0, &peak, 4));
    EXPECT_GT(peak, 0.0f);
    EXPECT_FALSE(loud->getRealtimeData(0, &peak, 3));
    EXPECT_FALSE(loud->getRealtimeData(1, &peak, 4));
}

} // namespace
