/*
 * Covers a chorus built from two sides, A and B, that can be linked, plus the stage that pans,
 * widens and mixes them. The first four tests set knobs on a bare Rack and read back parameters,
 * texts and the targets held by side(0) and side(1), so no audio runs. The last two take
 * switched-on effects from chorustest and compare rendered samples. The link is on in a new Rack,
 * which is why a test that needs independent sides turns it off before it touches them.
 */
#include "Modulation/FxStereoChorusRack.h"
#include "fxlib/Modulation/ChorusTestTools.h"
#include "support/SignalTools.h"

#include <gtest/gtest.h>

#include <limits>

#include <cmath>

namespace {

using Rack = FxStereoChorusRack;

class StereoChorusRackTest : public ::testing::Test {
protected:
    // The shared rate has to go back to 44100 because the audio tests here run at 22050, 32000 and
    // 48000 Hz.
    void TearDown() override { LibCommon::sampleRate = 44100.0f; }
};

TEST_F(StereoChorusRackTest, LinkCopiesRateDepthAndSyncOnly)
{
    struct Row {
        const char* name;
        bool linked;
        int index;   // set to 0.7
        int other;   // the other side's index
        bool copied; // whether the other side follows
    };
    const Row rows[] = {
        {"rate A", true, Rack::kRateA, Rack::kRateB, true},
        {"rate B", true, Rack::kRateB, Rack::kRateA, true},
        {"depth A", true, Rack::kDepthA, Rack::kDepthB, true},
        {"depth B", true, Rack::kDepthB, Rack::kDepthA, true},
        {"sync A", true, Rack::kSyncA, Rack::kSyncB, true},
        {"sync B", true, Rack::kSyncB, Rack::kSyncA, true},
        {"wave A", true, Rack::kWaveA, Rack::kWaveB, false},
        {"voices A", true, Rack::kVoicesA, Rack::kVoicesB, false},
        {"delay A", true, Rack::kDelayA, Rack::kDelayB, false},
        {"low cut A", true, Rack::kLowCutA, Rack::kLowCutB, false},
        {"high cut B", true, Rack::kHighCutB, Rack::kHighCutA, false},
        {"rate A unlinked", false, Rack::kRateA, Rack::kRateB, false},
        {"depth B unlinked", false, Rack::kDepthB, Rack::kDepthA, false},
        {"sync A unlinked", false, Rack::kSyncA, Rack::kSyncB, false},
    };
    for (const auto& row : rows) {
        // A new Rack for each row keeps the values copied by an earlier linked row from passing
        // for the result of this one.
        Rack fx;
        fx.setParameter(Rack::kLink, row.linked ? 1.0f : 0.0f);
        // Read after the link is set, because turning the link on can itself overwrite B with A's
        // values.
        const float before = fx.getParameter(row.other);
        fx.setParameter(row.index, 0.7f);
        EXPECT_EQ(fx.getParameter(row.index), 0.7f) << row.name;
        EXPECT_EQ(fx.getParameter(row.other), row.copied ? 0.7f : before) << row.name;
    }
    // Turning the link on copies A's rate, depth and sync to B at once.
    Rack fx;
    // The link goes off first; otherwise the three A settings below would reach B one by one, and
    // the copy made at the moment of linking would not be seen.
    fx.setParameter(Rack::kLink, 0.0f);
    fx.setParameter(Rack::kRateA, 0.9f);
    fx.setParameter(Rack::kDepthA, 0.1f);
    fx.setParameter(Rack::kSyncA, 1.0f);
    EXPECT_EQ(fx.getParameter(Rack::kRateB), 0.3f);
    fx.setParameter(Rack::kLink, 1.0f);
    EXPECT_EQ(fx.getParameter(Rack::kRateB), 0.9f);
    EXPECT_EQ(fx.getParameter(Rack::kDepthB), 0.1f);
    EXPECT_EQ(fx.getParameter(Rack::kSyncB), 1.0f);
    // Equal parameters are not enough: the copy must also reach the side that makes the sound.
    EXPECT_EQ(fx.side(1).rateTarget(), fx.side(0).rateTarget());
}

TEST_F(StereoChorusRackTest, TempoNotesSetTheRateAndFollowTheTempo)
{
    Rack fx;
    fx.setBpm(120.0f);
    fx.setParameter(Rack::kSyncA, 1.0f); // linked: B too
    // A note's rate is one over its length. At 120 bpm a beat lasts 0.5 s, so 1/1 takes four beats
    // or 2 s and gives 0.5 Hz, while 1/4 takes one beat and gives 2 Hz.
    const struct {
        float value, hz;
        const wchar_t* text;
    } rows[] = {{1.0f, 0.5f, L"1/1"}, {7.0f / 13.0f, 2.0f, L"1/4"}};
    for (const auto& row : rows) {
        fx.setParameter(Rack::kRateA, row.value);
        EXPECT_FLOAT_EQ(fx.side(0).rateTarget(), row.hz) << row.value;
        EXPECT_FLOAT_EQ(fx.side(1).rateTarget(), row.hz) << row.value;
        EXPECT_EQ(fx.getParameterText(Rack::kRateA), row.text);
    }
    // The loop ends on the 1/4 row, and that note is still chosen here. One beat at 60 bpm lasts 1
    // s, so both sides must move to 1 Hz without the knob being touched.
    fx.setBpm(60.0f);
    EXPECT_FLOAT_EQ(fx.side(0).rateTarget(), 1.0f);
    EXPECT_FLOAT_EQ(fx.side(1).rateTarget(), 1.0f);
    // A tempo of 0 or one that is not finite is refused: the last one stays.
    for (float bpm : {0.0f, -5.0f, std::numeric_limits<float>::infinity()}) {
        fx.setBpm(bpm);
        EXPECT_FLOAT_EQ(fx.side(0).rateTarget(), 1.0f) << bpm;
    }
}

TEST_F(StereoChorusRackTest, ChoicesByThresholds)
{
    Rack fx;
    const struct {
        float value;
        int voices;
    } voiceRows[] = {{0.0f, 1}, {0.33f, 2}, {0.66f, 3}, {1.0f, 4}};
    for (const auto& row : voiceRows) {
        fx.setParameter(Rack::kVoicesB, row.value);
        EXPECT_EQ(fx.side(1).voices(), row.voices) << row.value;
    }
    // The four waves sit only 0.001 apart, so a value such as 0.01 is no fine step between two of
    // them but lies beyond the whole list.
    const struct {
        float value;
        ChorusSide::Wave wave;
        const wchar_t* text;
    } waveRows[] = {{0.0f, ChorusSide::Wave::Sin, L"Sin"},
                    {0.001f, ChorusSide::Wave::Tri, L"Tri"},
                    {0.002f, ChorusSide::Wave::SawUp, L"SawUp"},
                    {0.003f, ChorusSide::Wave::SawDown, L"SawDown"}};
    for (const auto& row : waveRows) {
        fx.setParameter(Rack::kWaveA, row.value);
        EXPECT_EQ(fx.side(0).wave(), row.wave) << row.value;
        EXPECT_EQ(fx.getParameterText(Rack::kWaveA), row.text);
        // Passing a value formats that value and not the current setting: side B's wave is never
        // set here, yet its text follows the row.
        EXPECT_EQ(fx.getParameterText(Rack::kWaveB, row.value), row.text);
    }
    EXPECT_EQ(fx.getParameterTypeAndValueList(Rack::kWaveA).second, (std::vector<float>{0.0f, 0.001f, 0.002f, 0.003f}));
    EXPECT_EQ(fx.getParameterTypeAndValueList(Rack::kVoicesB).second, (std::vector<float>{0.0f, 0.33f, 0.66f, 1.0f}));
    EXPECT_EQ(fx.getParameterTypeAndValueList(Rack::kLink).first, 1);
    EXPECT_EQ(fx.getParameterTypeAndValueList(Rack::kMix).first, 0);
    EXPECT_EQ(fx.getParameterTypeAndValueList(21).first, 0);
}

TEST_F(StereoChorusRackTest, ValueTexts)
{
    Rack fx;
    // Pan counts from the middle: 0.2 is (0.5 - 0.2) x 100 = 30 to the left, and 0.49 still reads
    // as 0. Both low cut rows fit 20 + 480 v Hz: 68 at 0.1 and 260 at 0.5. Both high cut rows fit
    // 1 + 17 v kHz: 4.4 at 0.2 and 18 at 1.
    const struct {
        int index;
        float value;
        const wchar_t* text;
    } rows[] = {
        {Rack::kPanA, 0.2f, L"30L"},      {Rack::kPanA, 0.49f, L"0"},        {Rack::kPanB, 0.5f, L"0"},
        {Rack::kPanB, 0.8f, L"30R"},      {Rack::kLowCutA, 0.1f, L"68.0Hz"}, {Rack::kLowCutB, 0.5f, L"260Hz"},
        {Rack::kHighCutA, 0.2f, L"4.4KHz"}, {Rack::kHighCutB, 1.0f, L"18KHz"}, {Rack::kRateA, 0.3f, L"1.54Hz"},
        {Rack::kWidth, 0.2f, L"20"},      {Rack::kMix, 1.0f, L"100"},        {Rack::kSyncA, 1.0f, L"ON"},
        {Rack::kLink, 0.0f, L"OFF"},      {Rack::kDepthA, 0.5f, L"5.0"},     {Rack::kVoicesA, 0.66f, L"3"},
    };
    for (const auto& row : rows)
        EXPECT_EQ(fx.getParameterText(row.index, row.value), row.text) << row.index << " " << row.value;
    // The current texts of the constructor's values.
    EXPECT_EQ(fx.getParameterText(Rack::kPanA), L"50L");
    EXPECT_EQ(fx.getParameterText(Rack::kHighCutA), L"18KHz");
    EXPECT_EQ(fx.getParameterText(Rack::kVoicesA), L"2");
    EXPECT_EQ(fx.getParameterText(Rack::kLink), L"ON");
    EXPECT_EQ(fx.getParameterText(Rack::kRateB), L"1.54Hz");
}

TEST_F(StereoChorusRackTest, WetLevelIsPoint707InStereoAndWholeInMono)
{
    // Both sides alike (linked defaults) and fed alike, width 0.2 at 0.5:
    // the pair passes unchanged and each output carries 0.707 of its side.
    const float fs = 48000.0f;
    auto mono = chorustest::switchedOn<Rack>(fs);
    auto stereo = chorustest::switchedOn<Rack>(fs);
    for (auto* fx : {mono.get(), stereo.get()})
        fx->setParameter(Rack::kWidth, 0.5f);
    const auto x = testsig::guitar(8192, fs);
    const auto one = chorustest::runOneChannel(*mono, x);
    const auto two = chorustest::runStereo(*stereo, {x, x});
    // The ratio below holds for the wet sound, so the test stops here if the mix has not glided to
    // fully wet. The first 4096 samples are left out of the comparison for the same reason.
    ASSERT_NEAR(mono->mixSmoothed(), 1.0f, 1e-5f);
    for (size_t i = 4096; i < x.size(); ++i) {
        ASSERT_NEAR(two.left[i], 0.707f * one[i], 1e-5f) << i;
        ASSERT_NEAR(two.right[i], 0.707f * one[i], 1e-5f) << i;
    }
}

TEST_F(StereoChorusRackTest, HighCutStaysStableBelowItsCornerRate)
{
    // 18 kHz lies above Nyquist at 22.05 and 32 kHz; the design holds it below.
    for (float fs : {22050.0f, 32000.0f}) {
        auto fx = chorustest::switchedOn<Rack>(fs);
        const auto x = testsig::guitar(static_cast<int>(fs), fs);
        const auto out = chorustest::runStereo(*fx, {x, x});
        // A filter that runs away grows past the limit or ends in NaN, and NaN fails this check
        // too, as every comparison with it is false. Nyquist is 11025 Hz and 16000 Hz for the two
        // rates.
        for (size_t i = 0; i < x.size(); ++i)
            ASSERT_LT(std::fabs(out.left[i]), 4.0f) << fs << " sample " << i;
    }
}

} // namespace
