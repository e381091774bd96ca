/*
 * Checks a three-voice chorus through its public parameters, its per-voice read-outs and the audio
 * it puts out. Each test makes its own effect, mostly switched on at a given sample rate by a
 * shared helper, feeds it generated signals and compares the output with the input. Subtracting
 * the input from the output leaves the wet part, and the routing checks rest on that. Changed
 * levels glide to their targets, so some checks skip the start of a run or use a long one.
 */
#include "Modulation/fxTriChorus.h"
#include "fxlib/Modulation/ChorusTestTools.h"
#include "platform/ScopedFlushToZero.h"
#include "support/SignalTools.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

class TriChorusTest : public ::testing::Test {
protected:
    // The sample rate lives outside the fixture and would outlast a test that ran at 48000, so it
    // goes back to 44100 for whatever runs next.
    void TearDown() override { LibCommon::sampleRate = 44100.0f; }
    platform::ScopedFlushToZero ftz_;
};

TEST_F(TriChorusTest, DefaultsAndTheRateLaw)
{
    auto fx = chorustest::switchedOn<fxTriChorus>(44100.0f);
    EXPECT_EQ(fx->getNumParameters(), 8);
    // Depths and delays are times counted in samples: at 44100 Hz, 2.4 ms is 105.84 samples, 1.6
    // ms is 70.56 and 5 ms is 220.5.
    EXPECT_FLOAT_EQ(fx->voice(fxTriChorus::kLeft).depthTarget(), 105.84f);
    EXPECT_FLOAT_EQ(fx->voice(fxTriChorus::kCentre).depthTarget(), 70.56f);
    EXPECT_FLOAT_EQ(fx->voice(fxTriChorus::kRight).depthTarget(), 105.84f);
    EXPECT_FLOAT_EQ(fx->centreDelaySamples(), 220.5f);
    EXPECT_FLOAT_EQ(fx->voice(fxTriChorus::kCentre).voiceDelay(0), 220.5f);
    EXPECT_NEAR(fx->voice(fxTriChorus::kLeft).rateTarget(), 0.518f, 5e-4f);
    EXPECT_NEAR(fx->voice(fxTriChorus::kCentre).rateTarget(), 1.449f, 5e-4f);
    // The second and third rows are the default rates read from the left and centre voices above.
    const struct {
        float value, hz;
    } rows[] = {{0.0f, 0.08f}, {0.15f, 0.518f}, {0.4f, 1.449f}, {0.7f, 3.02f}, {1.0f, 9.99f}};
    for (const auto& row : rows)
        EXPECT_NEAR(fxTriChorus::rateLawHz(row.value), row.hz, 5e-3f) << row.value;
    // Depths follow the rate.
    fx->prepare(48000.0f, fx->maxBlockSize());
    // The same 2.4 ms and 5 ms at 48000 Hz, so preparing again must recompute both.
    EXPECT_FLOAT_EQ(fx->voice(fxTriChorus::kLeft).depthTarget(), 115.2f);
    EXPECT_FLOAT_EQ(fx->centreDelaySamples(), 240.0f);
}

TEST_F(TriChorusTest, OutputModeTextsAndValueLists)
{
    fxTriChorus fx;
    const struct {
        float value;
        // The text changes strictly above 0.5, so 0.5 itself still reads as the lower choice.
        const wchar_t* text;
    } rows[] = {{0.0f, L"Stereo"}, {0.5f, L"Stereo"}, {0.51f, L"Mono"}, {1.0f, L"Mono"}};
    for (const auto& row : rows) {
        fx.setParameter(fxTriChorus::kOutputMode, row.value);
        EXPECT_EQ(fx.getParameterText(fxTriChorus::kOutputMode), row.text);
        EXPECT_EQ(fx.getParameterText(fxTriChorus::kOutputMode, row.value), row.text);
    }
    EXPECT_EQ(fx.getParameterText(fxTriChorus::kWetLevel), L"6.0");
    EXPECT_EQ(fx.getParameterTypeAndValueList(0), (DravikLib::IFxCommon::TypeAndValueList{1, {0.0f, 1.0f}}));
    EXPECT_EQ(fx.getParameterTypeAndValueList(7), (DravikLib::IFxCommon::TypeAndValueList{0, {0.0f, 1.0f}}));
}

TEST_F(TriChorusTest, MonoBlockIsTheLeftOfAStereoBlockWithEqualChannels)
{
    const float fs = 48000.0f;
    // Two separate effects are needed because each run leaves its delay lines and oscillators in a
    // new state.
    auto mono = chorustest::switchedOn<fxTriChorus>(fs);
    auto stereo = chorustest::switchedOn<fxTriChorus>(fs);
    const auto in = testsig::guitar(24000, fs);
    const auto one = chorustest::runOneChannel(*mono, in);
    const auto both = chorustest::runStereo(*stereo, {in, in});
    for (size_t i = 0; i < in.size(); ++i)
        ASSERT_EQ(one[i], both.left[i]) << i;
    // And the chorus is there: the output is not the dry signal.
    double differs = 0.0;
    for (size_t i = 0; i < in.size(); ++i)
        differs += std::fabs(one[i] - in[i]);
    EXPECT_GT(differs, 10.0);
}

TEST_F(TriChorusTest, WetLevelZeroGivesTheInputAndMidpointModeMixesAllVoices)
{
    const float fs = 48000.0f;
    auto fx = chorustest::switchedOn<fxTriChorus>(fs);
    const auto left = testsig::guitar(48000, fs, 1);
    const auto right = testsig::guitar(48000, fs, 7);

    fx->setParameter(fxTriChorus::kWetLevel, 0.0f);
    const auto dry = chorustest::runStereo(*fx, {left, right});
    // The first half second is skipped, since the wet level is still gliding down to 0 there.
    for (size_t i = 24000; i < left.size(); ++i) {
        ASSERT_NEAR(dry.left[i], left[i], 1e-6f) << i;
        ASSERT_NEAR(dry.right[i], right[i], 1e-6f) << i;
    }

    // 0.5 reads "Stereo" but already puts all three voices on both sides:
    // both outputs carry the same wet signal.
    fx->setParameter(fxTriChorus::kWetLevel, 0.6f);
    fx->setParameter(fxTriChorus::kOutputMode, 0.5f);
    const auto mixed = chorustest::runStereo(*fx, {left, right});
    double differs = 0.0;
    // A gliding wet level scales both sides alike, so they can be compared from the first sample.
    for (size_t i = 0; i < left.size(); ++i) {
        ASSERT_NEAR(mixed.left[i] - left[i], mixed.right[i] - right[i], 1e-6f) << i;
        differs += std::fabs(mixed.left[i] - left[i]);
    }
    EXPECT_GT(differs, 1.0);
    // Below 0.5 each side keeps its own voice.
    fx->setParameter(fxTriChorus::kOutputMode, 0.0f);
    const auto apart = chorustest::runStereo(*fx, {left, right});
    double spread = 0.0;
    // Summing the gap between the two wet parts shows that they differ, without asking for any
    // particular shape.
    for (size_t i = 0; i < left.size(); ++i)
        spread += std::fabs((apart.left[i] - left[i]) - (apart.right[i] - right[i]));
    EXPECT_GT(spread, 1.0);
}

TEST_F(TriChorusTest, MetersReadTheOutputPeaksInDecibelsWithinTheirRange)
{
    const float fs = 48000.0f;
    auto fx = chorustest::switchedOn<fxTriChorus>(fs);
    fx->setParameter(fxTriChorus::kWetLevel, 0.0f);
    auto read = [&](int id) {
        // Starts outside the meter range, so a read that wrote nothing would show as 99.
        float db = 99.0f;
        EXPECT_TRUE(fx->getRealtimeData(id, &db, sizeof db));
        return db;
    };
    chorustest::runStereo(*fx, {std::vector<float>(96000, 0.0f), std::vector<float>(96000, 0.0f)});
    EXPECT_EQ(read(0), -20.0f);
    EXPECT_EQ(read(1), -20.0f);
    // Held at magnitude 1 on the left and 4 (+12 dB) on the right, once the
    // wet signal has glided away.
    chorustest::runStereo(*fx, {std::vector<float>(96000, 1.0f), std::vector<float>(96000, -4.0f)});
    EXPECT_NEAR(read(0), 0.0f, 1e-4f);
    // An input of -4 is about +12 dB and reads as the top of the range, 6; silence reads as the
    // bottom, -20.
    EXPECT_EQ(read(1), 6.0f);

    EXPECT_EQ(fx->realtimeDataSize(0), 4);
    EXPECT_EQ(fx->realtimeDataSize(2), 0);
    unsigned char bytes[8];
    // The fill pattern shows whether a refused read, with a short buffer, an unknown item or a
    // null pointer, wrote any byte.
    std::memset(bytes, 0x5a, sizeof bytes);
    EXPECT_FALSE(fx->getRealtimeData(0, bytes, 3));
    EXPECT_FALSE(fx->getRealtimeData(2, bytes, 8));
    EXPECT_FALSE(fx->getRealtimeData(0, nullptr, 4));
    for (unsigned char b : bytes)
        EXPECT_EQ(b, 0x5a);
}

} // namespace
