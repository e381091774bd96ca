/*
 * Tests a polyphonic octave pedal: how its stepped knobs and its attack, filter and detune laws
 * turn values into settings, and how modes and voice levels show in the sound. As the audio tests
 * start from a pedal that has already run on silence, the parameters they set act on a live
 * instance. Several of them render the same guitar signal under different settings and compare the
 * results exactly, which works because the test signal is repeatable.
 */
#include "Modulation/fxPOG2PolyOctaver.h"
#include "platform/ScopedFlushToZero.h"
#include "support/SignalTools.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace {

// A new pedal at the rate, switched on and run on silence past its power
// fades, in two-channel blocks.
std::unique_ptr<fxPOG2PolyOctaver> makeActive(float rate)
{
    auto fx = std::make_unique<fxPOG2PolyOctaver>();
    fx->prepare(rate, fx->maxBlockSize());
    fx->powerOn(true);
    // One silent buffer serves both inputs and one discarded buffer both outputs; four calls give
    // 4096 frames.
    std::vector<float> silence(4096, 0.0f), sink(4096);
    float* ins[2] = {silence.data(), silence.data()};
    float* outs[2] = {sink.data(), sink.data()};
    for (int i = 0; i < 4; ++i)
        fx->process(DravikLib::IFxCommon::ProcessParam{2, 1024, ins, outs, ins});
    return fx;
}

TEST(fxPOG2PolyOctaver, ModeAndQStepsAndTexts)
{
    fxPOG2PolyOctaver fx;
    // One knob value is applied to mode and filter Q alike, since both have four steps with the
    // same limits at these points. The rows at 0.19 and 0.2 enclose the first change. Negative
    // values fall on the first step and NaN on the last.
    const struct {
        float value;
        int mode;
        float q;
        const wchar_t* modeText;
        const wchar_t* qText;
    } rows[] = {{0.0f, 0, 0.7f, L"BYPASS", L"0.7f"},          {0.19f, 0, 0.7f, L"BYPASS", L"0.7f"},
                {0.2f, 1, 1.0f, L"ATTACK", L"1.0f"},           {0.3f, 1, 1.0f, L"ATTACK", L"1.0f"},
                {0.6f, 2, 2.0f, L"ATTACK+LP", L"2.0f"},        {1.0f, 3, 4.0f, L"ATTACK+LP+DETUNE", L"4.0f"},
                {-1.0f, 0, 0.7f, L"BYPASS", L"0.7f"},          {NAN, 3, 4.0f, L"ATTACK+LP+DETUNE", L"4.0f"}};
    for (const auto& row : rows) {
        fx.setParameter(fxPOG2PolyOctaver::kMode, row.value);
        fx.setParameter(fxPOG2PolyOctaver::kFilterQ, row.value);
        EXPECT_EQ(fx.mode(), row.mode) << row.value;
        EXPECT_EQ(fx.filterQ(), row.q) << row.value;
        EXPECT_EQ(fx.getParameterText(fxPOG2PolyOctaver::kMode), row.modeText) << row.value;
        EXPECT_EQ(fx.getParameterText(fxPOG2PolyOctaver::kMode, row.value), row.modeText) << row.value;
        EXPECT_EQ(fx.getParameterText(fxPOG2PolyOctaver::kFilterQ, row.value), row.qText) << row.value;
    }
    fxPOG2PolyOctaver fresh;
    // The text for the stored Q carries a "Q:" prefix, which the text for a value passed in does
    // not have.
    EXPECT_EQ(fresh.getParameterText(fxPOG2PolyOctaver::kFilterQ), L"Q:0.7f");
    EXPECT_EQ(fresh.getParameterTypeAndValueList(fxPOG2PolyOctaver::kMode),
              (DravikLib::IFxCommon::TypeAndValueList{1, {0.0f, 0.3f, 0.6f, 1.0f}}));
    EXPECT_EQ(fresh.getParameterTypeAndValueList(fxPOG2PolyOctaver::kAttack),
              (DravikLib::IFxCommon::TypeAndValueList{0, {0.0f, 1.0f}}));
}

TEST(fxPOG2PolyOctaver, LawsOfAttackFilterAndDetune)
{
    fxPOG2PolyOctaver fx;
    // The detune is counted in samples, so the rate must be known first: 9.6 samples at 48 kHz are
    // 0.2 ms.
    fx.prepare(48000.0f, fx.maxBlockSize());
    // Defaults: cutoff 1150 Hz, attack 10^-0.4 with makeup 10^(-8/20), detune 9.6 samples.
    EXPECT_FLOAT_EQ(fx.filterCutoffHz(), 1150.0f);
    EXPECT_FLOAT_EQ(fx.smoother().getAttack(), std::pow(10.0f, -0.4f));
    EXPECT_FLOAT_EQ(fx.attackGain(), std::pow(10.0f, -8.0f / 20.0f));
    EXPECT_FLOAT_EQ(fx.detuneTargetSamples(), 9.6f);
    EXPECT_EQ(fx.smoother().getDecay(), 0.1f);
    fx.setParameter(fxPOG2PolyOctaver::kFilterFrequency, 1.0f);
    EXPECT_EQ(fx.filterCutoffHz(), 4000.0f);
    fx.setParameter(fxPOG2PolyOctaver::kFilterFrequency, 0.0f);
    EXPECT_EQ(fx.filterCutoffHz(), 1000.0f);
    // At 0 the makeup gain is exactly 1, a case of its own. The other two points, -8 dB at the
    // default and +10 dB at 1, lie on a rising line that would not pass through 0 dB here.
    fx.setParameter(fxPOG2PolyOctaver::kAttack, 0.0f);
    EXPECT_EQ(fx.attackGain(), 1.0f);
    EXPECT_EQ(fx.smoother().getAttack(), 1.0f);
    fx.setParameter(fxPOG2PolyOctaver::kAttack, 1.0f);
    // The coefficient spans four decades, from 1 at knob 0 to 10^-4 at knob 1.
    EXPECT_FLOAT_EQ(fx.smoother().getAttack(), 0.0001f);
    EXPECT_FLOAT_EQ(fx.attackGain(), std::pow(10.0f, 0.5f));
    EXPECT_EQ(fx.oneUpShifter().getSemitone(), 12.0f);
    EXPECT_EQ(fx.twoUpShifter().getSemitone(), 24.0f);
    EXPECT_EQ(fx.oneDownShifter().getSemitone(), -12.0f);
    EXPECT_EQ(fx.twoDownShifter().getSemitone(), -24.0f);
    fx.setParameter(10, 0.5f);
    EXPECT_EQ(fx.getParameter(10), 0.0f);
}

// Runs a two-channel guitar signal; returns both outputs.
std::vector<std::vector<float>> run(fxPOG2PolyOctaver& fx, int samples, float rate)
{
    std::vector<std::vector<float>> in = {testsig::guitar(samples, rate, 1), testsig::guitar(samples, rate, 7)};
    std::vector<std::vector<float>> out(2, std::vector<float>(static_cast<size_t>(samples)));
    // A remainder shorter than 128 is not processed and stays 0. That happens with 24000 samples,
    // where 187 blocks leave 64 over; 9600 and 48000 divide evenly.
    for (int t = 0; t + 128 <= samples; t += 128) {
        float* ins[2] = {in[0].data() + t, in[1].data() + t};
        float* outs[2] = {out[0].data() + t, out[1].data() + t};
        fx.process(DravikLib::IFxCommon::ProcessParam{2, 128, ins, outs, ins});
    }
    return out;
}

TEST(fxPOG2PolyOctaver, SecondChannelIsACopyOfTheFirst)
{
    platform::ScopedFlushToZero ftz;
    auto fx = makeActive(48000.0f);
    fx->setParameter(fxPOG2PolyOctaver::kMode, 1.0f);
    const auto out = run(*fx, 48000, 48000.0f);
    // The two input channels differ, so equal outputs can't come from equal inputs. The level
    // check rules out two silent channels.
    EXPECT_EQ(out[0], out[1]);
    EXPECT_GT(testsig::rms(out[0], 24000), 0.01);
}

TEST(fxPOG2PolyOctaver, BypassModeWithOnlyTheDryVoicePassesTheInput)
{
    platform::ScopedFlushToZero ftz;
    auto fx = makeActive(48000.0f);
    // Parameters 1 to 4 are turned down so that the dry voice is left alone; with the detune off
    // as well, the first output must equal the first input bit for bit.
    for (int i = 1; i <= 4; ++i)
        fx->setParameter(i, 0.0f);
    fx->setParameter(fxPOG2PolyOctaver::kDryLevel, 1.0f);
    fx->setParameter(fxPOG2PolyOctaver::kDetune, 0.0f);
    const auto out = run(*fx, 9600, 48000.0f);
    EXPECT_EQ(out[0], testsig::guitar(9600, 48000.0f, 1));
}

// Modes 2 and 3 differ only in feeding the dry voice into the detune line,
// so they sound alike exactly when the detune voice is left out.
TEST(fxPOG2PolyOctaver, DetuneVoiceIsAddedOnlyAboveZero)
{
    platform::ScopedFlushToZero ftz;
    auto render = [](float mode, float detune) {
        // Each render gets a new pedal, so any difference comes from the two settings and not from
        // leftover state.
        auto fx = makeActive(48000.0f);
        fx->setParameter(fxPOG2PolyOctaver::kMode, mode);
        fx->setParameter(fxPOG2PolyOctaver::kDetune, detune);
        return run(*fx, 24000, 48000.0f)[0];
    };
    EXPECT_EQ(render(0.6f, 0.0f), render(1.0f, 0.0f));
    // With the detune up the modes must differ. Without this check, the equality above would also
    // hold if the two modes were simply the same.
    EXPECT_NE(render(0.6f, 0.5f), render(1.0f, 0.5f));
}

} // namespace
