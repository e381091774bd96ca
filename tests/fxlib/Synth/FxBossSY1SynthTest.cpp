/*
 * Drives a polyphonic guitar synth with sines and guitar phrases, then inspects its voices,
 * modulators, analyser and tone filter as well as its output. Each voice has two generators tuned
 * to multiples of its note, and the mode parameter loads their waveforms, duties, multipliers and
 * gains. The fixture builds a powered-on effect at a given rate and feeds it blocks whose lengths
 * cycle through a list. The sample rate is also a global in LibCommon, which the fixture sets
 * before construction and restores after each test.
 */
#include "Synth/FxBossSY1Synth.h"
#include "Common/LibCommon.h"
#include "platform/ScopedFlushToZero.h"
#include "support/SignalTools.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace {

class MetalSynthTest : public ::testing::Test {
protected:
    // The rate is shared by the whole process, so it goes back to 44100 here; otherwise the last
    // rate used would leak into tests that run later.
    void TearDown() override { LibCommon::sampleRate = 44100.0f; }

    // Sets the global rate before constructing, so that whatever the effect reads from it while
    // being built agrees with the rate passed to prepare. Power comes on last, once the effect is
    // prepared.
    static std::unique_ptr<FxBossSY1Synth> make(float rate)
    {
        LibCommon::sampleRate = rate;
        auto fx = std::make_unique<FxBossSY1Synth>();
        fx->prepare(rate, fx->maxBlockSize());
        fx->powerOn(true);
        return fx;
    }

    // Plays the whole input through one channel and returns an output of the same size. The
    // lengths repeat in order, and the last block is cut to what remains. The list must not be
    // empty, and its lengths must be positive or the loop would not advance.
    static std::vector<float> run(FxBossSY1Synth& fx, const std::vector<float>& in, std::vector<int> lengths)
    {
        std::vector<float> x(in), out(in.size());
        size_t at = 0;
        for (size_t call = 0; at < in.size(); ++call) {
            const int n = static_cast<int>(std::min<size_t>(in.size() - at, lengths[call % lengths.size()]));
            float* i = x.data() + at;
            float* o = out.data() + at;
            fx.process(&i, &o, n);
            at += static_cast<size_t>(n);
        }
        return out;
    }

    // The voice whose generators sound loudest.
    static int loudestVoice(const FxBossSY1Synth& fx)
    {
        // The comparison is strict, so ties keep the lowest index and a bank of equally faded
        // voices yields voice 0. Callers that need a sounding voice must also check its depth.
        int best = 0;
        for (int v = 1; v < FxBossSY1Synth::kVoices; ++v)
            if (fx.first(v).getDepth() > fx.first(best).getDepth())
                best = v;
        return best;
    }

    platform::ScopedFlushToZero ftz_;
};

TEST_F(MetalSynthTest, TextsReadAsDocumented)
{
    auto fx = make(48000.0f);
    struct Row {
        int index;
        float value;
        const wchar_t* text;
    };
    // Mode 2.0 names no mode, so its text falls back to the plain form, the value times ten. It is
    // stored unclamped all the same, as the getParameter check requires.
    const Row rows[] = {
        {FxBossSY1Synth::kMode, 0.0f, L"Lead"},          {FxBossSY1Synth::kMode, 0.5f, L"String"},
        {FxBossSY1Synth::kMode, 1.0f, L"Pad"},           {FxBossSY1Synth::kMode, 2.0f, L"20.0"},
        {FxBossSY1Synth::kTone, 0.3f, L"3.0"},           {FxBossSY1Synth::kLevel, 0.0f, L"Level 0.00 dB"},
        {FxBossSY1Synth::kLevel, 1.0f, L"Level 20.00 dB"}, {FxBossSY1Synth::kModDepth, 0.005f, L"0.0"},
        {FxBossSY1Synth::kModDepth, 1.0f, L"10.0"},      {FxBossSY1Synth::kAttack, 0.5f, L"Attack 0.50"},
    };
    for (const Row& r : rows) {
        fx->setParameter(r.index, r.value);
        EXPECT_EQ(fx->getParameterText(r.index), r.text) << r.index << " at " << r.value;
        EXPECT_EQ(fx->getParameter(r.index), r.value);
    }
    // The two-argument form formats the value it is handed, 0.25 * 10, and not the stored one.
    EXPECT_EQ(fx->getParameterText(2, 0.25f), L"2.5");
    EXPECT_EQ(fx->getParameterTypeAndValueList(0).first, 0);
}

TEST_F(MetalSynthTest, ModesLoadTheirRow)
{
    struct Row {
        float value;
        int typeFirst, typeSecond;
        float dutyFirst, dutySecond, multiplierFirst, gainFirst, gainSecond;
        int secondModMode;
    };
    // Duties are listed as knob values; the generator receives 0.2 + 0.6 * x, so 0.2 becomes 0.32
    // and 0.29 becomes 0.374.
    const Row rows[] = {
        {0.0f, WaveGenerator::Square, WaveGenerator::Square, 0.2f, 0.2f, 0.5f, 1.0f, 1.0f, 2},
        {0.5f, WaveGenerator::SawUp, WaveGenerator::SawDown, 0.5f, 0.5f, 0.5f, 1.0f, 1.0f, 3},
        {1.0f, WaveGenerator::Square, WaveGenerator::Square, 0.29f, 0.3f, 1.0f, 1.5f, 0.75f, 1},
    };
    // One effect goes through all the rows, so each mode must overwrite everything the previous
    // one loaded.
    auto fx = make(48000.0f);
    for (const Row& r : rows) {
        SCOPED_TRACE(r.value);
        fx->setParameter(FxBossSY1Synth::kMode, r.value);
        // Three voices sample the bank; index 54 needs kVoices to be at least 55.
        for (int v : {0, 30, 54}) {
            EXPECT_EQ(fx->first(v).getType(), r.typeFirst);
            EXPECT_EQ(fx->second(v).getType(), r.typeSecond);
            EXPECT_FLOAT_EQ(fx->first(v).getDuty(), 0.2f + 0.6f * r.dutyFirst);
            EXPECT_FLOAT_EQ(fx->second(v).getDuty(), 0.2f + 0.6f * r.dutySecond);
        }
        EXPECT_EQ(fx->multiplierFirst(), r.multiplierFirst);
        EXPECT_EQ(fx->multiplierSecond(), 2.0f);
        EXPECT_EQ(fx->gainFirst(), r.gainFirst);
        EXPECT_EQ(fx->gainSecond(), r.gainSecond);
        EXPECT_EQ(fx->modulator(0).getMode(), 4);
        EXPECT_EQ(fx->modulator(1).getMode(), r.secondModMode);
    }
    // A value that names no mode changes no voice setting.
    fx->setParameter(FxBossSY1Synth::kMode, -3.0f);
    EXPECT_EQ(fx->first(0).getType(), WaveGenerator::Square);
    // Pad was loaded last. The square type alone would fit Lead as well, but a first gain of 1.5
    // belongs to Pad, so this rules out a fallback to Lead.
    EXPECT_EQ(fx->gainFirst(), 1.5f);
}

TEST_F(MetalSynthTest, TheModulatorsMixesFollowTheDepthWhicheverIsWrittenLast)
{
    auto fx = make(48000.0f);
    fx->setParameter(FxBossSY1Synth::kModDepth, 0.5f);
    EXPECT_EQ(fx->modulator(0).mix(), 0.7f);
    EXPECT_EQ(fx->modulator(1).mix(), 0.3f);
    EXPECT_EQ(fx->modulator(1).getDepthLevel(), 0.5f);
    // Loading String puts the second modulator in mode 3, whose own mix is 0.4. The effect must
    // apply its depth-driven mix again after the mode, or 0.4 would replace the 0.3 expected
    // below.
    fx->setParameter(FxBossSY1Synth::kMode, 0.5f);
    EXPECT_EQ(fx->modulator(0).mix(), 0.7f);
    EXPECT_EQ(fx->modulator(1).mix(), 0.3f);
    EXPECT_EQ(fx->modulator(1).getDepthLevel(), 0.5f);
    // A depth this close to zero counts as off, and the mixes must stay at 0 when the next mode is
    // loaded.
    fx->setParameter(FxBossSY1Synth::kModDepth, 0.005f);
    fx->setParameter(FxBossSY1Synth::kMode, 1.0f);
    EXPECT_EQ(fx->modulator(0).mix(), 0.0f);
    EXPECT_EQ(fx->modulator(1).mix(), 0.0f);
}

TEST_F(MetalSynthTest, AttackSetsTheAnalysersRisePerHop)
{
    auto fx = make(48000.0f);
    // The three points lie on 10^(-4x): 0.5 gives 10^-2 and 1.0 gives 10^-4. The decay does not
    // move with the knob.
    for (auto [x, attack] : {std::pair{0.0f, 1.0f}, {0.5f, 0.01f}, {1.0f, 0.0001f}}) {
        fx->setParameter(FxBossSY1Synth::kAttack, x);
        EXPECT_FLOAT_EQ(fx->analyser().getAttack(), attack) << x;
        EXPECT_EQ(fx->analyser().getDecay(), 0.1f);
    }
}

// The gain of a section at a frequency, by its impulse response.
double responseDb(FiltBiquad f, float hz, float rate)
{
    // The filter arrives by value, so clearing and ticking it leaves the effect's own section
    // alone. The loop sums the Fourier transform at one frequency; a section that passes the
    // impulse unchanged gives re = 1 and im = 0, which is 0 dB. The response must have died away
    // within the 48000 samples.
    f.clearHistory();
    double re = 0.0, im = 0.0;
    for (int i = 0; i < 48000; ++i) {
        const double y = f.tick(i == 0 ? 1.0f : 0.0f);
        re += y * std::cos(2.0 * M_PI * hz * i / rate);
        im -= y * std::sin(2.0 * M_PI * hz * i / rate);
    }
    return 10.0 * std::log10(re * re + im * im);
}

TEST_F(MetalSynthTest, ToneShelvesFrom55DecibelsDownToFlat)
{
    auto fx = make(48000.0f);
    fx->setParameter(FxBossSY1Synth::kTone, 0.0f);
    // The shelf's half-way point (-27.5 dB) lies at its 500 Hz corner.
    EXPECT_NEAR(responseDb(fx->toneShelf(), 30.0f, 48000.0f), 0.0, 0.5);
    EXPECT_NEAR(responseDb(fx->toneShelf(), 500.0f, 48000.0f), -27.5, 0.5);
    for (float hz : {8000.0f, 15000.0f})
        EXPECT_NEAR(responseDb(fx->toneShelf(), hz, 48000.0f), -55.0, 1.0) << hz;
    fx->setParameter(FxBossSY1Synth::kTone, 1.0f);
    for (float hz : {100.0f, 1000.0f, 8000.0f})
        EXPECT_NEAR(responseDb(fx->toneShelf(), hz, 48000.0f), 0.0, 1e-3) << hz;
}

// A note at f sounds in "Lead" as squares at f / 2 and 2 f, in "Pad" at f
// and 2 f.
TEST_F(MetalSynthTest, ANoteSoundsAnOctaveDownAndUpInLeadAndAtUnisonAndUpInPad)
{
    struct Row {
        float mode;
        float low, high;
    };
    for (const Row& r : {Row{0.0f, 110.0f, 440.0f}, Row{1.0f, 220.0f, 440.0f}}) {
        SCOPED_TRACE(r.mode);
        auto fx = make(48000.0f);
        fx->setParameter(FxBossSY1Synth::kMode, r.mode);
        // Zero depth sets both modulator mixes to 0, so no swept copy blurs the spectral peaks
        // measured below.
        fx->setParameter(FxBossSY1Synth::kModDepth, 0.0f);
        const auto out = run(*fx, testsig::sine(220.0f, 0.3f, 96000, 48000.0f), {256});
        const int v = loudestVoice(*fx);
        // The rates tie each pitch to its own generator. The output peak alone would not, since
        // harmonics of the lower square can also fall on 440 Hz.
        EXPECT_NEAR(fx->first(v).getRate(), r.low, r.low * 0.005f);
        EXPECT_NEAR(fx->second(v).getRate(), r.high, r.high * 0.005f);
        // The first second is dropped so that the attack does not affect the measurement.
        const std::vector<float> tail(out.begin() + 48000, out.end());
        EXPECT_NEAR(testsig::peakFrequency(tail, 48000.0f, r.low * 0.8f, r.low * 1.2f), r.low, 1.5f);
        EXPECT_NEAR(testsig::peakFrequency(tail, 48000.0f, r.high * 0.9f, r.high * 1.1f), r.high, 2.0f);
    }
}

// The decimation carries its position across blocks, so every pattern of
// block lengths, one-sample blocks included, hears the note in tune.
TEST_F(MetalSynthTest, BlockLengthsChangingEveryCallFindTheSameNote)
{
    const auto in = testsig::sine(220.0f, 0.3f, 48000, 48000.0f);
    for (const std::vector<int>& lengths :
         {std::vector<int>{256}, std::vector<int>{1024}, std::vector<int>{1, 7, 128, 4096, 33}, std::vector<int>{1},
          std::vector<int>{7}}) {
        SCOPED_TRACE(lengths.size() == 1 ? lengths[0] : 0);
        auto fx = make(48000.0f);
        run(*fx, in, lengths);
        const int v = loudestVoice(*fx);
        EXPECT_NEAR(fx->first(v).getRate(), 110.0f, 0.5f);
        EXPECT_NEAR(fx->second(v).getRate(), 440.0f, 2.0f);
        // Shows that the voice is really sounding; with silent voices the search would simply have
        // returned index 0.
        EXPECT_GT(fx->first(v).getDepth(), 1.0f);
    }
}

TEST_F(MetalSynthTest, SilenceLetsTheVoicesFadeToAFloor)
{
    auto fx = make(48000.0f);
    auto in = testsig::sine(220.0f, 0.3f, 48000 * 3, 48000.0f);
    std::fill(in.begin() + 48000, in.end(), 0.0f);
    const auto out = run(*fx, in, {128});
    // Depths settle at 1e-7 rather than at zero, two seconds after the note stops.
    for (int v = 0; v < FxBossSY1Synth::kVoices; ++v)
        ASSERT_NEAR(fx->first(v).getDepth(), 1e-7f, 1e-9f) << v;
    // The last 0.1 s must lie at least 60 dB under the second half of the note.
    EXPECT_LT(testsig::rms(std::vector<float>(out.end() - 4800, out.end())),
              1e-3 * testsig::rms(std::vector<float>(out.begin() + 24000, out.begin() + 48000)));
}

TEST_F(MetalSynthTest, LowRatesKeepTheInputFiltersStable)
{
    for (float rate : {22050.0f, 32000.0f}) {
        auto fx = make(rate);
        const auto out = run(*fx, testsig::guitar(static_cast<int>(rate), rate), {128});
        for (float v : out)
            ASSERT_TRUE(std::isfinite(v)) << rate;
        // A slowly diverging filter can still be finite after one second, so the level is bounded
        // too.
        EXPECT_LT(testsig::rms(out), 100.0);
    }
}

TEST_F(MetalSynthTest, DefaultsPeakBelowFullScaleForAPhrasePeakingAtMinusSix)
{
    for (float rate : {44100.0f, 48000.0f, 192000.0f}) {
        auto fx = make(rate);
        auto in = testsig::guitar(static_cast<int>(rate * 4.0f), rate);
        float inPeak = 0.0f;
        for (float v : in)
            inPeak = std::max(inPeak, std::fabs(v));
        // Scales the phrase so that its largest sample is 0.5, about -6 dBFS, whatever level the
        // generator gave it.
        for (float& v : in)
            v *= 0.5f / inPeak;
        float peak = 0.0f;
        for (float v : run(*fx, in, {256}))
            peak = std::max(peak, std::fabs(v));
        EXPECT_LT(peak, 1.0f) << rate;
        // Still a voice as loud as the guitar, not a whisper.
        EXPECT_GT(peak, 0.1f) << rate;
    }
}

} // namespace
