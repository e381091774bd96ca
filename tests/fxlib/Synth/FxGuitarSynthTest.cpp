/*
 * Exercises a guitar synth that detects the pitch of its input, follows its envelope and plays
 * several voices mixed with the dry signal. The fixture sets the global sample rate, prepares the
 * effect, powers it on and feeds both inputs the same signal in blocks of cycling lengths.
 * Parameters form one flat index range, with the shared ones addressed directly and the per-voice
 * ones through an offset helper. Most sound checks subtract the known dry share and measure what
 * is left, while others read the detector, envelope or generator directly.
 */
#include "Synth/FxGuitarSynth.h"
#include "Common/LibCommon.h"
#include "platform/ScopedFlushToZero.h"
#include "support/SignalTools.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

// Voice parameters lie in consecutive groups of kVoiceParams after kFirstVoice, so parameter w of
// voice 2 is kFirstVoice + 2 * kVoiceParams + w. Voices count from 0 here, which makes voice 0 the
// "voice 1" of the test names.
constexpr int voiceParam(int voice, int which)
{
    return FxGuitarSynth::kFirstVoice + voice * FxGuitarSynth::kVoiceParams + which;
}

struct Stereo {
    std::vector<float> left, right;
};

class GuitarSynthTest : public ::testing::Test {
protected:
    // Restores the process-wide rate, so that a test at 22050 or 48000 does not set the rate for
    // those after it.
    void TearDown() override { LibCommon::sampleRate = 44100.0f; }

    static std::unique_ptr<FxGuitarSynth> make(float rate)
    {
        LibCommon::sampleRate = rate;
        auto fx = std::make_unique<FxGuitarSynth>();
        fx->prepare(rate, fx->maxBlockSize());
        fx->powerOn(true);
        return fx;
    }

    // The same signal on both inputs, in blocks of the given lengths (cycled).
    static Stereo run(FxGuitarSynth& fx, const std::vector<float>& in, std::vector<int> lengths, int channels = 2)
    {
        // Both outputs start at zero and both pointers are passed whatever the channel count, so a
        // one-channel caller should read just the left side.
        Stereo out{std::vector<float>(in.size()), std::vector<float>(in.size())};
        std::vector<float> l(in), r(in);
        size_t at = 0;
        for (size_t call = 0; at < in.size(); ++call) {
            const int n = static_cast<int>(std::min<size_t>(in.size() - at, lengths[call % lengths.size()]));
            float* ins[2] = {l.data() + at, r.data() + at};
            float* outs[2] = {out.left.data() + at, out.right.data() + at};
            fx.process(FxCommon::ProcessParam{channels, n, ins, outs, nullptr});
            at += static_cast<size_t>(n);
        }
        return out;
    }

    platform::ScopedFlushToZero ftz_;
};

TEST_F(GuitarSynthTest, DefaultTextsReadAsDocumented)
{
    auto fx = make(44100.0f);
    struct Row {
        int index;
        const wchar_t* text;
    };
    // At the defaults voice 0 has level 0.5 and voice 1 has level 0.0. A test that wants voice 1
    // to be heard has to raise its level first.
    const Row rows[] = {
        {FxGuitarSynth::kAttack, L"atk 190.0 ms"},
        {FxGuitarSynth::kRelease, L"rls 167.0 ms"},
        {FxGuitarSynth::kDry, L"dry 50.0"},
        {FxGuitarSynth::kWet, L"wet 50.0"},
        {voiceParam(0, FxGuitarSynth::kWave), L"Sine"},
        {voiceParam(1, FxGuitarSynth::kMode), L"ENV + PITCH"},
        {voiceParam(0, FxGuitarSynth::kFixedFreq), L"freq 606.6"},
        {voiceParam(2, FxGuitarSynth::kShift), L"shift 0.0"},
        {voiceParam(0, FxGuitarSynth::kDetune), L"detune 0.0"},
        {voiceParam(0, FxGuitarSynth::kDuty), L"duty 0.5"},
        {voiceParam(0, FxGuitarSynth::kCutoff), L"filter 15997.2"},
        {voiceParam(1, FxGuitarSynth::kQ), L"filterQ 0.8"},
        {voiceParam(0, FxGuitarSynth::kLevel), L"voiceLV 0.5"},
        {voiceParam(1, FxGuitarSynth::kLevel), L"voiceLV 0.0"},
        {voiceParam(2, FxGuitarSynth::kPan), L"pan 0.5"},
    };
    for (const Row& r : rows)
        EXPECT_EQ(fx->getParameterText(r.index), r.text) << r.index;
    // An index that belongs to no parameter still yields a number instead of failing. The next
    // line formats the value passed in, times ten.
    EXPECT_EQ(fx->getParameterText(99), L"0.0");
    EXPECT_EQ(fx->getParameterText(3, 0.25f), L"2.5");

    struct Law {
        int which;
        float x;
        const wchar_t* text;
    };
    // The shift knob is linear in semitones, -24 + 48x, so 0.75 gives +12 and the centre gives 0.
    // Duty is 0.2 + 0.6x, which makes its default text of 0.5 the middle of the knob.
    for (const Law& l : {Law{FxGuitarSynth::kWave, 0.2f, L"Triangle"}, Law{FxGuitarSynth::kWave, 0.5f, L"White Noise"},
                         Law{FxGuitarSynth::kWave, 1.0f, L"Random Level"}, Law{FxGuitarSynth::kShift, 0.0f, L"shift -24.0"},
                         Law{FxGuitarSynth::kShift, 0.75f, L"shift 12.0"}, Law{FxGuitarSynth::kDetune, 1.0f, L"detune 50.0"},
                         Law{FxGuitarSynth::kDuty, 0.0f, L"duty 0.2"}, Law{FxGuitarSynth::kCutoff, 0.0f, L"filter 50.0"},
                         Law{FxGuitarSynth::kQ, 1.0f, L"filterQ 20.0"}, Law{FxGuitarSynth::kMode, 0.0f, L"ENV + PITCH"},
                         Law{FxGuitarSynth::kFixedFreq, 1.0f, L"freq 1997.6"}}) {
        fx->setParameter(voiceParam(1, l.which), l.x);
        EXPECT_EQ(fx->getParameterText(voiceParam(1, l.which)), l.text) << l.which << " at " << l.x;
        // The raw knob position must come back exactly, not a value recomputed from the displayed
        // unit.
        EXPECT_EQ(fx->getParameter(voiceParam(1, l.which)), l.x);
    }
    fx->setParameter(FxGuitarSynth::kAttack, 1.0f);
    fx->setParameter(FxGuitarSynth::kRelease, 0.0f);
    EXPECT_EQ(fx->getParameterText(FxGuitarSynth::kAttack), L"atk 1000.0 ms");
    EXPECT_EQ(fx->getParameterText(FxGuitarSynth::kRelease), L"rls 20.0 ms");
}

// The wet part of the output, with the dry half taken away.
std::vector<float> wetPart(const std::vector<float>& out, const std::vector<float>& in, size_t from)
{
    std::vector<float> wet;
    // The factor 0.5 is the default dry setting of 50, so the helper holds only while a test
    // leaves that parameter alone. It also relies on the dry signal passing without delay.
    for (size_t i = from; i < out.size(); ++i)
        wet.push_back(out[i] - 0.5f * in[i]);
    return wet;
}

TEST_F(GuitarSynthTest, DefaultsPlayVoiceOneAtTheNoteCentredHalfDryHalfWet)
{
    auto fx = make(48000.0f);
    const auto in = testsig::sine(440.0f, 0.3f, 48000, 48000.0f);
    const Stereo out = run(*fx, in, {256});
    EXPECT_EQ(fx->detector().getDetectedPitchFreq(), 440.0f);
    EXPECT_EQ(out.left, out.right);
    // Measuring from half a second in leaves the envelope time to rise past its default attack of
    // 190 ms.
    const auto wet = wetPart(out.left, in, 24000);
    EXPECT_NEAR(testsig::peakFrequency(wet, 48000.0f, 100.0f, 2000.0f, 1.0f), 440.0f, 1.5f);
    // Voice 1 at level 0.5 times the envelope, panned centre: half of it in
    // each side at -3 dB, then half wet.
    const double expected = 0.5 * 0.5 * fx->envelope() * 0.70710677 * 0.5 / std::sqrt(2.0);
    EXPECT_NEAR(testsig::rms(wet), expected, 0.1 * expected);
}

TEST_F(GuitarSynthTest, ShiftedVoicesPlayWholeOctavesFromTheNote)
{
    struct Row {
        float shiftKnob;
        float hz;
    };
    // A knob at 0.75 is +12 semitones, 440 * 2 = 880 Hz; at 0.0 it is -24, 440 / 4 = 110 Hz.
    for (const Row& r : {Row{0.75f, 880.0f}, Row{0.0f, 110.0f}}) {
        auto fx = make(48000.0f);
        fx->setParameter(voiceParam(0, FxGuitarSynth::kShift), r.shiftKnob);
        const auto in = testsig::sine(440.0f, 0.3f, 48000, 48000.0f);
        const Stereo out = run(*fx, in, {256});
        const auto wet = wetPart(out.left, in, 24000);
        EXPECT_NEAR(testsig::peakFrequency(wet, 48000.0f, 50.0f, 2000.0f, 1.0f), r.hz, r.hz * 0.004f);
        EXPECT_NEAR(fx->voice(0).generator.currentRate(), r.hz, r.hz * 0.001f);
    }
}

TEST_F(GuitarSynthTest, QuietInputNeverOpensTheEnvelope)
{
    auto fx = make(48000.0f);
    // |s| 15.008513 / 2 stays below 0.05: about -43.5 dBFS.
    const auto in = testsig::sine(440.0f, 0.0066f, 48000, 48000.0f);
    const Stereo out = run(*fx, in, {256});
    EXPECT_EQ(fx->envelope(), 0.0f);
    // With the envelope shut the output is the dry half alone. The tolerance scales with the
    // sample, and the tiny constant covers the zero crossings.
    for (size_t i = 24000; i < in.size(); ++i)
        ASSERT_NEAR(out.left[i], 0.5f * in[i], 1e-5f * std::fabs(in[i]) + 1e-12f) << i;
}

TEST_F(GuitarSynthTest, OneChannelIgnoresThePans)
{
    std::vector<float> mono[2];
    int k = 0;
    for (float pan : {0.0f, 1.0f}) {
        auto fx = make(48000.0f);
        fx->setParameter(voiceParam(0, FxGuitarSynth::kPan), pan);
        // Voice 1 is silent by default, so it is raised here to make both voices contribute. Their
        // pans mirror each other, and any pan gain still applied in mono would change the balance
        // between the two runs.
        fx->setParameter(voiceParam(1, FxGuitarSynth::kLevel), 0.7f);
        fx->setParameter(voiceParam(1, FxGuitarSynth::kPan), 1.0f - pan);
        mono[k++] = run(*fx, testsig::guitar(24000, 48000.0f), {256}, 1).left;
    }
    EXPECT_EQ(mono[0], mono[1]);
}

TEST_F(GuitarSynthTest, TheFixedFrequencyChangesOnlyItsText)
{
    const auto in = testsig::guitar(24000, 48000.0f);
    auto a = make(48000.0f);
    auto b = make(48000.0f);
    b->setParameter(voiceParam(0, FxGuitarSynth::kFixedFreq), 0.9f);
    // Proves that the parameter really moved, without which the equal outputs below would say
    // nothing.
    EXPECT_NE(a->getParameterText(voiceParam(0, FxGuitarSynth::kFixedFreq)),
              b->getParameterText(voiceParam(0, FxGuitarSynth::kFixedFreq)));
    EXPECT_EQ(run(*a, in, {256}).left, run(*b, in, {256}).left);
}

// The voice low-pass corners are designed below Nyquist: 15997 Hz at
// 22.05 kHz would be an unstable section.
TEST_F(GuitarSynthTest, LowRatesKeepTheVoiceFiltersStable)
{
    for (float rate : {22050.0f, 32000.0f}) {
        auto fx = make(rate);
        // Full voice level and full wet let the filter output through at its strongest, so that
        // instability shows up in the peak.
        fx->setParameter(voiceParam(0, FxGuitarSynth::kLevel), 1.0f);
        fx->setParameter(FxGuitarSynth::kWet, 1.0f);
        const auto in = testsig::sine(440.0f, 0.5f, static_cast<int>(rate), rate);
        const Stereo out = run(*fx, in, {128});
        float peak = 0.0f;
        for (float v : out.left)
            peak = std::max(peak, std::fabs(v));
        EXPECT_TRUE(std::isfinite(peak)) << rate;
        EXPECT_LT(peak, 4.0f) << rate;
        EXPECT_EQ(fx->detector().getDetectedPitchFreq(), 440.0f);
    }
}

TEST_F(GuitarSynthTest, BlockLengthsChangingEveryCallFindTheSameNote)
{
    const auto in = testsig::sine(329.6276f, 0.3f, 24000, 48000.0f);
    auto steady = make(48000.0f);
    run(*steady, in, {256});
    // The reference must be right in itself first; otherwise the comparisons below could pass on
    // two equally wrong pitches.
    ASSERT_NEAR(steady->detector().getDetectedPitchFreq(), 329.6276f, 0.01f);
    for (const std::vector<int>& lengths : {std::vector<int>{1024}, std::vector<int>{1, 7, 128, 4096, 33}}) {
        auto fx = make(48000.0f);
        // Raises the limit for the 4096-sample block in the second pattern before any audio runs.
        fx->setMaxBlockSize(4096);
        run(*fx, in, lengths);
        EXPECT_EQ(fx->detector().getDetectedPitchFreq(), steady->detector().getDetectedPitchFreq());
    }
}

TEST_F(GuitarSynthTest, ResetSilencesTheEnvelope)
{
    auto fx = make(48000.0f);
    run(*fx, testsig::sine(440.0f, 0.3f, 9600, 48000.0f), {256});
    // The envelope has to be clearly open before the reset, or the zero afterwards would prove
    // nothing.
    ASSERT_GT(fx->envelope(), 0.1f);
    fx->reset();
    EXPECT_EQ(fx->envelope(), 0.0f);
}

} // namespace
