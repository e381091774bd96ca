/*
 * Checks a four-voice harmonizer delay, mostly on fake pitch shifters that pass the sound through
 * unshifted and log their calls. Setting a parameter reaches the shifters at once, so many tests
 * set a value and read it back from the effect's getters, its texts and the fakes. Others run
 * audio and compare the log or the samples with values worked out beforehand, which is possible
 * because the fakes add no shift or latency. The last test puts the real phase-vocoder voices in
 * their place and plays a sine to see which shifts they choose.
 */
#include "Delay/FxDelayHarmonizer.h"

#include "Common/StringFormat.h"

#include "Delay/WhammyHarmonyVoices.h"
#include "fxlib/Delay/DelayTestSupport.h"
#include "fxlib/Delay/FakeHarmonyVoices.h"
#include "platform/ScopedFlushToZero.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace {

using delaytest::FakeHarmonyShifter;
using delaytest::FakeVoices;
using delaytest::HarmonySettings;
using delaytest::runStereo;

// Owns the fakes and their log, which must outlive the effect: the shifters keep a reference to
// the log. Tests hold the effect as a local, so it goes first.
class FxDelayHarmonizerTest : public ::testing::Test {
protected:
    // A harmonizer on fake shifters, prepared at the rate and switched on
    // past its fades.
    std::unique_ptr<FxDelayHarmonizer> make(float rate)
    {
        // The effect takes ownership of the voices, while fakes keeps plain pointers to them for
        // voice().
        auto fx = std::make_unique<FxDelayHarmonizer>(fakes.make());
        fx->prepare(rate, fx->maxBlockSize());
        fx->powerOn(true);
        runStereo(*fx, std::vector<float>(4096, 0.0f), std::vector<float>(4096, 0.0f), 2048);
        // Drops the calls made during setup, so a test sees only its own. What the fakes have
        // stored, such as their block counts, stays.
        fakes.log.calls.clear();
        return fx;
    }

    // Counts from 0, while the log names the voices from 1: voice(2) writes "3:...". Usable only
    // after make() and while the effect it returned lives.
    FakeHarmonyShifter& voice(int k) { return *fakes.voices[static_cast<size_t>(k)]; }

    platform::ScopedFlushToZero ftz_;
    FakeVoices fakes;
};

// Compares exactly, since the effect should pass these numbers on unaltered. A shifter that was
// never set still holds a key of -1 and an interval of -99, and so fails.
void expectHarmony(const HarmonySettings& got, const HarmonySettings& want)
{
    EXPECT_EQ(got.key, want.key);
    EXPECT_EQ(got.scale, want.scale);
    EXPECT_EQ(got.interval, want.interval);
    EXPECT_EQ(got.octave, want.octave);
    EXPECT_EQ(got.threshold, want.threshold);
}

TEST_F(FxDelayHarmonizerTest, DefaultsGiveOneMasterThreeSlavesAndTheirHarmonies)
{
    auto fx = make(44100.0f);
    EXPECT_EQ(fx->getParameterText(FxDelayHarmonizer::kTime), L"1 ms");
    EXPECT_EQ(fx->getParameterText(FxDelayHarmonizer::kSpread), L"+0");
    EXPECT_EQ(fx->getParameterText(FxDelayHarmonizer::kKey), L"C Maj");
    EXPECT_EQ(fx->getParameterText(FxDelayHarmonizer::kScale), L"Major");
    EXPECT_EQ(fx->getParameterText(FxDelayHarmonizer::kMix), L"50%");
    EXPECT_EQ(fx->getParameterText(FxDelayHarmonizer::kTempoSwitch), L"BPM OFF");
    EXPECT_EQ(fx->getParameter(18), 0.09999999f);
    // C major: a third above, a third, a fifth below, a sixth below an octave down.
    const HarmonySettings want[] = {{0, 0, 3, 0, 0.0f}, {0, 0, -3, 0, 0.0f}, {0, 0, -5, 0, 0.0f}, {0, 0, -8, -1, 0.0f}};
    // From index 8 each voice has three parameters in a row: level, interval and octave. For the
    // last voice, k = 3, these are 17, 18 and 19.
    const float levels[] = {0.6f, 0.35f, 0.2f, 0.3f};
    for (int k = 0; k < 4; ++k) {
        SCOPED_TRACE(k);
        // Voice 0 is the master whose detected note the other three follow.
        EXPECT_EQ(voice(k).role, k == 0 ? 0 : 1);
        EXPECT_EQ(voice(k).rate, 44100.0f);
        EXPECT_EQ(voice(k).maxBlock, fx->maxBlockSize());
        expectHarmony(voice(k).harmony, want[k]);
        EXPECT_EQ(fx->getParameterText(8 + 3 * k), wstringWithFormat(L"%1.1f", 10.0f * levels[k]));
        EXPECT_EQ(fx->getParameter(8 + 3 * k), levels[k]);
    }
    EXPECT_EQ(fx->getParameterText(9), L"+3");
    EXPECT_EQ(fx->getParameterText(18), L"-8");
    EXPECT_EQ(fx->getParameterText(19), L"-1");
}

TEST_F(FxDelayHarmonizerTest, TimeFeedbackAndSpreadLaws)
{
    auto fx = make(48000.0f);
    fx->setParameter(FxDelayHarmonizer::kTime, 0.5f);
    EXPECT_EQ(fx->getParameterText(FxDelayHarmonizer::kTime), L"703 ms");
    // The last voice has the whole time; the others have a quarter, a half and three quarters of
    // it.
    EXPECT_NEAR(fx->targetDelay(3) / 48000.0f, 0.7032f, 1e-4f);
    fx->setParameter(FxDelayHarmonizer::kTime, 1.0f);
    EXPECT_EQ(fx->getParameterText(FxDelayHarmonizer::kTime), L"1000 ms");
    fx->setParameter(FxDelayHarmonizer::kFeedback, 1.0f);
    EXPECT_NEAR(fx->feedbackGain(), 0.9988f, 1e-4f);
    // Must stay below one even at the top of the knob, or the repeats would never die away.
    EXPECT_LT(fx->feedbackGain(), 1.0f);

    // Tempo mode at 120 BPM: row int(0.6 x 13) = 7, a quarter note of 0.5 s.
    fx->setBpm(120.0f);
    fx->setParameter(FxDelayHarmonizer::kTempoSwitch, 1.0f);
    fx->setParameter(FxDelayHarmonizer::kTime, 0.6f);
    EXPECT_EQ(fx->getParameterText(FxDelayHarmonizer::kTime), L"1/4");
    EXPECT_EQ(fx->getParameterText(FxDelayHarmonizer::kTempoSwitch), L"BPM ON");
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(fx->targetDelay(k), 6000.0f * static_cast<float>(k + 1));
    // The whole time T in samples: 0.5 s x 48000.
    const float t = 24000.0f;
    struct Row {
        float value;
        const wchar_t* text;
        float firstVoice; // share of T
    };
    // A spread moves voices 1 and 3 by its factor times 0.999 of a quarter of T. For "+1" voice 1
    // goes from 0.25 to 0.25 + 0.24975 = 0.49975, just short of voice 2 at 0.5. For "-1" it keeps
    // 0.00025 of T, 6 samples, and does not reach zero. A value off the list, such as 0.5, spreads
    // nothing.
    for (const Row& r : {Row{0.008f, L"+1", 0.49975f}, Row{0.0f, L"-1", 0.00025f}, Row{0.006f, L"+1/2", 0.374875f},
                         Row{0.003f, L"-1/4", 0.1875625f}, Row{0.5f, L"5.0", 0.25f}}) {
        SCOPED_TRACE(r.value);
        fx->setParameter(FxDelayHarmonizer::kSpread, r.value);
        EXPECT_EQ(fx->getParameterText(FxDelayHarmonizer::kSpread), r.text);
        // The spread is kept apart from the target delay, so a voice's real place is the sum of
        // the two.
        EXPECT_NEAR((fx->targetDelay(0) + fx->spreadOffset(0)) / t, r.firstVoice, 1e-6f);
        EXPECT_NEAR((fx->targetDelay(2) + fx->spreadOffset(2)) / t, r.firstVoice + 0.5f, 1e-6f);
        EXPECT_EQ(fx->spreadOffset(1), 0.0f);
        EXPECT_EQ(fx->spreadOffset(3), 0.0f);
    }
    // A new tempo moves the notes (and, above, the spread with them).
    fx->setParameter(FxDelayHarmonizer::kSpread, 0.008f);
    fx->setBpm(60.0f);
    EXPECT_EQ(fx->targetDelay(3), 48000.0f);
    // At 60 BPM the quarter note is 48000 samples and voice 1's share 12000, so the full spread is
    // 12000 x 0.999 = 11988.
    EXPECT_NEAR(fx->spreadOffset(0), 0.25f * 48000.0f * 0.999f, 1e-2f);
}

TEST_F(FxDelayHarmonizerTest, IntervalOctaveAndKeyChoices)
{
    auto fx = make(44100.0f);
    // The sign is that of v - 0.5: 0.35 gives 10 x 0.3 = 3 and so -3, while 0.45 gives 1 and is
    // dropped to 0. The two zeros differ in their text, "+0" for exactly 0.5 and "0" for a dropped
    // value.
    struct Interval {
        float value;
        int interval;
        const wchar_t* text;
    };
    // h = round(10 |2 (v - 0.5)|) is dropped below 2, so 0.45 is no harmony too.
    for (const Interval& r : {Interval{0.5f, 0, L"+0"}, Interval{0.45f, 0, L"0"}, Interval{0.9f, 8, L"+8"},
                              Interval{0.1f, -8, L"-8"}, Interval{0.65f, 3, L"+3"}, Interval{0.35f, -3, L"-3"},
                              Interval{0.25f, -5, L"-5"}, Interval{0.85f, 7, L"+7"}, Interval{0.6f, 2, L"+2"}}) {
        SCOPED_TRACE(r.value);
        fx->setParameter(12, r.value);
        EXPECT_EQ(fx->interval(1), r.interval);
        EXPECT_EQ(voice(1).harmony.interval, r.interval);
        EXPECT_EQ(fx->getParameterText(12, r.value), r.text);
    }
    // The order of the rows matters: 1.5 and the NaN expect the octave of 1 that the row before
    // them left behind. Their text is worked out from the value alone and reads "0".
    struct Octave {
        float value;
        int octave;
        const wchar_t* text;
    };
    // Above 1, and not a number, the octave stays where it was.
    for (const Octave& r : {Octave{0.2f, -1, L"-1"}, Octave{0.5f, 0, L"0"}, Octave{1.0f, 1, L"+1"},
                            Octave{1.5f, 1, L"0"}, Octave{std::nanf(""), 1, L"0"}}) {
        SCOPED_TRACE(r.value);
        fx->setParameter(16, r.value);
        EXPECT_EQ(fx->octave(2), r.octave);
        EXPECT_EQ(voice(2).harmony.octave, r.octave);
        EXPECT_EQ(fx->getParameterText(16, r.value), r.text);
    }
    // Every offered key value picks its own key: 0.005, 0.009, 0.010 and
    // 0.011 lie just below their thousandths as floats.
    const wchar_t* names[] = {L"C", L"C#/Db", L"D", L"D#/Eb", L"E", L"F", L"F#/Gb", L"G", L"G#/Ab", L"A", L"A#/Bb", L"B"};
    // The keys are taken from the list the effect offers, not written out here, so the floats
    // tested are the very ones a host would send back.
    const auto offered = fx->getParameterTypeAndValueList(FxDelayHarmonizer::kKey);
    ASSERT_EQ(offered.second.size(), 12u);
    for (int minor = 0; minor < 2; ++minor) {
        fx->setParameter(FxDelayHarmonizer::kScale, static_cast<float>(minor));
        for (int key = 0; key < 12; ++key) {
            SCOPED_TRACE(key);
            fx->setParameter(FxDelayHarmonizer::kKey, offered.second[static_cast<size_t>(key)]);
            EXPECT_EQ(fx->key(), key);
            EXPECT_EQ(fx->scale(), minor);
            const std::wstring name = std::wstring(names[key]) + (minor ? L" Min" : L" Maj");
            EXPECT_EQ(fx->getParameterText(FxDelayHarmonizer::kKey), name);
            // The table runs through the keys with major before minor: A minor, key 9, is entry 2
            // x 9 + 1 = 19.
            EXPECT_EQ(FxDelayHarmonizer::s_ScaleTypeDatabase[static_cast<size_t>(2 * key + minor)].name, name);
            for (int k = 0; k < 4; ++k) {
                EXPECT_EQ(voice(k).harmony.key, key);
                EXPECT_EQ(voice(k).harmony.scale, minor);
            }
        }
    }
    // Off the list: C major for the shifters, and the text says so.
    fx->setParameter(FxDelayHarmonizer::kKey, 0.5f);
    EXPECT_EQ(fx->key(), 0);
    // The scale parameter still stands at minor from the last pass of the loop, so this shows that
    // an unknown key overrides it.
    EXPECT_EQ(fx->scale(), 0);
    EXPECT_EQ(fx->getParameterText(FxDelayHarmonizer::kKey), L"C Maj");
    EXPECT_EQ(voice(3).harmony.scale, 0);
}

TEST_F(FxDelayHarmonizerTest, MinorScaleResetsEveryShifterThenAppliesTheKeyAgain)
{
    auto fx = make(44100.0f);
    fx->setParameter(FxDelayHarmonizer::kScale, 1.0f);
    const std::vector<std::string> scale = {"1:reset",   "2:reset",   "3:reset",   "4:reset",
                                            "1:harmony", "2:harmony", "3:harmony", "4:harmony"};
    // The whole log is compared, so an extra call or another order fails too. All four resets come
    // before the first harmony, not voice by voice.
    EXPECT_EQ(fakes.log.calls, scale);
    // A new key keeps the minor scale chosen before it.
    fx->setParameter(FxDelayHarmonizer::kKey, 0.001f);
    EXPECT_EQ(fx->getParameterText(FxDelayHarmonizer::kKey), L"C#/Db Min");
    EXPECT_EQ(fx->getParameterText(FxDelayHarmonizer::kScale), L"Minor");
    expectHarmony(voice(3).harmony, {1, 1, -8, -1, 0.0f});
    // One voice's interval touches that voice's shifter alone.
    fakes.log.calls.clear();
    fx->setParameter(15, 0.9f);
    EXPECT_EQ(fakes.log.calls, std::vector<std::string>{"3:harmony"});
}

// Once per step of 128 samples, whatever the host's blocks: the slaves take
// the note the master had found by the step's start, then all four run.
TEST_F(FxDelayHarmonizerTest, SlavesTakeTheMastersNoteAtEveryStep)
{
    auto fx = make(44100.0f);
    const int before = voice(0).blocks;
    // Blocks of 64 make two process calls per voice in each step of 128, so 256 samples give two
    // steps and four calls.
    runStereo(*fx, std::vector<float>(256, 0.1f), std::vector<float>(256, 0.1f), 64);
    const std::string hz = std::to_string(99 + before);
    // The fake master reports 99 Hz plus its block count. With 32 blocks before, the first step
    // hands out 131 Hz and the second 133 Hz, as the master has run two blocks in between. The
    // slaves thus follow one step behind.
    const std::string next = std::to_string(99 + before + 2);
    const std::vector<std::string> want = {
        "2:slave " + hz,   "3:slave " + hz,   "4:slave " + hz,   "1:process", "2:process", "3:process", "4:process",
        "1:process",       "2:process",       "3:process",       "4:process", "2:slave " + next, "3:slave " + next,
        "4:slave " + next, "1:process",       "2:process",       "3:process", "4:process", "1:process", "2:process",
        "3:process",       "4:process"};
    EXPECT_EQ(fakes.log.calls, want);
}

// With shifters that pass the note unchanged, an impulse comes back from
// voice k at k quarters of the time (less the one sample of the line), at its
// level, and repeats every such time at the feedback.
TEST_F(FxDelayHarmonizerTest, VoicesEchoAtTheirQuartersAndRepeatAtTheFeedback)
{
    const float rate = 48000.0f;
    auto fx = make(rate);
    fx->setBpm(120.0f);
    fx->setParameter(FxDelayHarmonizer::kTempoSwitch, 1.0f);
    fx->setParameter(FxDelayHarmonizer::kTime, 0.6f); // 0.5 s
    fx->setParameter(FxDelayHarmonizer::kFeedback, 0.5f);
    fx->setParameter(FxDelayHarmonizer::kMix, 1.0f);
    const float levels[] = {1.0f, 0.5f, 0.25f, 0.125f};
    for (int k = 0; k < 4; ++k)
        fx->setParameter(8 + 3 * k, levels[k]);
    runStereo(*fx, std::vector<float>(30000, 0.0f), std::vector<float>(30000, 0.0f)); // the glides settle
    const size_t total = 80000;
    std::vector<float> want(total, 0.0f);
    // Read from the effect, because the knob's 0.5 is not itself the gain.
    const float feedback = fx->feedbackGain();
    for (int k = 0; k < 4; ++k) {
        const size_t d = static_cast<size_t>(6000 * (k + 1));
        float gain = levels[k];
        // Echoes of different voices can fall on the same sample, so they are added up. Sample
        // 11999 holds voice 2's first echo, 0.5, and voice 1's second, 1.0 x feedback.
        for (size_t at = d - 1; at < total; at += d, gain *= feedback)
            want[at] += gain;
    }
    const auto out = runStereo(*fx, delaytest::impulse(total), delaytest::impulse(total), 512);
    for (size_t i = 0; i < total; ++i) {
        ASSERT_NEAR(out.left[i], want[i], 2e-4f) << i;
        ASSERT_EQ(out.right[i], out.left[i]) << i;
    }
}

TEST_F(FxDelayHarmonizerTest, MixEndsAndOneChannelBlocks)
{
    auto fx = make(48000.0f);
    for (int k = 0; k < 4; ++k)
        fx->setParameter(8 + 3 * k, 1.0f);
    std::vector<float> left(4096), right(4096);
    for (size_t i = 0; i < left.size(); ++i) {
        left[i] = std::sin(0.01f * static_cast<float>(i));
        right[i] = 0.5f * std::cos(0.013f * static_cast<float>(i));
    }
    // Mix 0: after the 100-sample glide only the dry signal.
    fx->setParameter(FxDelayHarmonizer::kMix, 0.0f);
    runStereo(*fx, left, right);
    // The run before this one carried the mix glide and is thrown away; only this one is measured.
    auto out = runStereo(*fx, left, right);
    for (size_t i = 0; i < left.size(); ++i) {
        ASSERT_NEAR(out.left[i], left[i], 1e-5f) << i;
        ASSERT_NEAR(out.right[i], right[i], 1e-5f) << i;
    }
    // Mix 1 and one channel: the voices of the first input alone (each
    // fake voice adds it once, at its quarter of 1 ms), and the second
    // output untouched.
    fx->setParameter(FxDelayHarmonizer::kMix, 1.0f);
    fx->setParameter(FxDelayHarmonizer::kFeedback, 0.0f);
    fx->reset();
    for (int pass = 0; pass < 2; ++pass) {
        // The second output starts at 7, a value the effect would not produce by chance, so that
        // any write to it shows.
        std::vector<float> untouched(4096, 7.0f), mono(4096);
        for (size_t start = 0; start < left.size(); start += 256) {
            float* ins[2] = {left.data() + start, right.data() + start};
            float* outs[2] = {mono.data() + start, untouched.data() + start};
            // Both channels' pointers are passed, but the count of 1 says only the first may be
            // used.
            fx->process(DravikLib::IFxCommon::ProcessParam{1, 256, ins, outs, ins});
        }
        // The first pass only lets the new mix and feedback settle.
        if (pass == 0)
            continue;
        for (size_t i = 0; i < mono.size(); ++i)
            ASSERT_EQ(untouched[i], 7.0f);
        // Delays of 12, 24, 36 and 48 samples at 48 kHz: each line gives
        // back what it took that many samples ago, less the one of the line.
        for (size_t i = 100; i < mono.size(); ++i) {
            // The loop starts at 100, beyond the longest reach back of 47 samples, so the sum
            // needs nothing from the pass before and the index cannot fall below zero.
            const float s = left[i - 11] + left[i - 23] + left[i - 35] + left[i - 47];
            ASSERT_NEAR(mono[i], s, 4e-4f) << i;
        }
    }
}

TEST_F(FxDelayHarmonizerTest, LinesHoldNineSecondsAtEveryRateAndLongNotesStayInside)
{
    auto fx = make(44100.0f);
    fx->setBpm(40.0f);
    fx->setParameter(FxDelayHarmonizer::kTempoSwitch, 1.0f);
    fx->setParameter(FxDelayHarmonizer::kTime, 1.0f); // "1/1": 6 s at 40 BPM
    // The lengths are 9.01 s times the rate, as in 9.01 x 48000 = 432480, up to 192 kHz. At 384
    // kHz the line is no longer than at 192 kHz.
    struct Row {
        float rate;
        int length;
    };
    for (const Row& r : {Row{96000.0f, 864960}, Row{192000.0f, 1729920}, Row{48000.0f, 432480},
                         Row{44100.0f, 397341}, Row{384000.0f, 1729920}}) {
        SCOPED_TRACE(r.rate);
        fx->prepare(r.rate, fx->maxBlockSize());
        EXPECT_EQ(fx->lineLength(), r.length);
        EXPECT_EQ(voice(0).rate, r.rate);
        // Six seconds fit at the rates up to 192 kHz. At 384 kHz they would need 2304000 samples,
        // so the delay stops two short of the line's length, while the text still names the note.
        const float whole = std::min(6.0f * r.rate, static_cast<float>(r.length - 2));
        EXPECT_EQ(fx->targetDelay(3), whole);
        EXPECT_EQ(fx->getParameterText(FxDelayHarmonizer::kTime), L"1/1");
    }
    // A tempo so slow the note outlasts any line.
    fx->setBpm(0.001f);
    EXPECT_EQ(fx->targetDelay(3), static_cast<float>(fx->lineLength() - 2));
}

TEST_F(FxDelayHarmonizerTest, IndicesOutsideTheTableAndValueLists)
{
    auto fx = make(44100.0f);
    // Writes outside the table are dropped: these indices read back as 0 below, not 0.7.
    fx->setParameter(20, 0.7f);
    fx->setParameter(-1, 0.7f);
    EXPECT_EQ(fx->getParameter(20), 0.0f);
    EXPECT_EQ(fx->getParameter(-1), 0.0f);
    EXPECT_EQ(fx->getParameterText(20), L"empty");
    EXPECT_EQ(fx->getParameterText(20, 0.25f), L"2.5");
    EXPECT_EQ(fx->getParameterText(FxDelayHarmonizer::kUnused, 0.3f), L"0");
    EXPECT_EQ(fx->getParameterText(FxDelayHarmonizer::kFeedback, 0.43f), L"4.3");
    // The two switches part at 0.5: the tempo switch is already on there, the scale still major.
    EXPECT_EQ(fx->getParameterText(FxDelayHarmonizer::kTempoSwitch, 0.5f), L"BPM ON");
    EXPECT_EQ(fx->getParameterText(FxDelayHarmonizer::kScale, 0.5f), L"Major");
    struct Row {
        int index;
        int type;
        size_t count;
        float last;
    };
    // Type 1 is a list of single values, type 0 a range given by its two ends. Index 18 offers 15
    // intervals: -8 to -2, none, and +2 to +8, the last at 0.9.
    for (const Row& r : {Row{0, 1, 2, 1.0f}, Row{5, 1, 2, 1.0f}, Row{2, 1, 9, 0.008f}, Row{6, 1, 12, 0.011f},
                         Row{7, 1, 8, 0.007f}, Row{18, 1, 15, 0.9f}, Row{19, 1, 3, 1.0f}, Row{1, 0, 2, 1.0f},
                         Row{17, 0, 2, 1.0f}, Row{20, 0, 2, 1.0f}}) {
        SCOPED_TRACE(r.index);
        const auto list = fx->getParameterTypeAndValueList(r.index);
        EXPECT_EQ(list.first, r.type);
        ASSERT_EQ(list.second.size(), r.count);
        EXPECT_EQ(list.second.back(), r.last);
    }
    // The middle of the nine spreads is the one that moves nothing.
    EXPECT_EQ(FxDelayHarmonizer::s_SpreadTable[4].factor, 0.0f);
}

} // namespace

namespace {

// The harmonizer on its phase-vocoder voices: a C played in C major gives
// the default voices a third above (E, +4), a third below (A, -3), a fifth
// below (F, -7) and a sixth below one octave down (C, -24).
TEST(FxDelayHarmonizerVoices, PlayedCInCMajorShiftsTheDefaultVoices)
{
    platform::ScopedFlushToZero ftz;
    auto owned = std::make_unique<WhammyHarmonyVoices>();
    // Taken before the pointer is moved into the effect, which then owns the voices; it stays good
    // as long as fx lives.
    WhammyHarmonyVoices& voices = *owned;
    FxDelayHarmonizer fx(std::move(owned));
    // One effect serves both rates, so the second round also checks that preparing again leaves
    // nothing behind from the first.
    for (float rate : {44100.0f, 48000.0f}) {
        SCOPED_TRACE(rate);
        fx.prepare(rate, fx.maxBlockSize());
        fx.powerOn(true);
        std::vector<float> c4(static_cast<size_t>(rate));
        for (size_t i = 0; i < c4.size(); ++i)
            c4[i] = 0.5f * std::sin(2.0f * 3.14159265f * 261.6256f * static_cast<float>(i) / rate);
        const auto out = runStereo(fx, c4, c4, 256);
        const float found = voices.getHarmonizerMasterFreq(0);
        // The distance in cents. Half a semitone is 50, so within this limit C is still the
        // nearest note.
        EXPECT_NEAR(1200.0f * std::log2(found / 261.6256f), 0.0f, 50.0f) << found << " Hz";
        // In C major a third up from C is 4 semitones and a third down 3, so the same interval
        // number gives different shifts. The last voice's -8 is 12 semitones down, and its octave
        // of -1 adds another 12.
        const float shifts[] = {4.0f, -3.0f, -7.0f, -24.0f};
        // The shifts are whole semitones taken from the scale, so they compare exactly even if the
        // detected pitch is a little off.
        for (size_t k = 0; k < 4; ++k)
            EXPECT_EQ(voices.shifter(static_cast<int>(k)).getSemitone(), shifts[k]) << "voice " << k + 1;
        float peak = 0.0f;
        for (float v : out.left)
            peak = std::max(peak, std::fabs(v));
        EXPECT_GT(peak, 0.5f); // the dry C and the voices
        EXPECT_LT(peak, 4.0f);
    }
}

} // namespace
