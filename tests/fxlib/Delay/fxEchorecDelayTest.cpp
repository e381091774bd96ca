/*
 * Checks a two-path delay with four heads per path, from its parameter laws to its rendered
 * output. Parameters decide three things that the tests read back: each head's target delay, which
 * heads sound, and each path's feedback. Link buttons choose whether both paths share one value or
 * use their own, and the echo mode can override the head set and the feedback. The last two tests
 * run audio, one to time the peak meter and one to compare two block sizes bit for bit.
 */
#include "Delay/fxEchorecDelay.h"

#include "fxlib/Delay/DelayTestSupport.h"
#include "platform/ScopedFlushToZero.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

namespace {

using delaytest::makeOn;
using delaytest::runStereo;
using Fx = fxEchorecDelay;

class fxEchorecDelayTest : public ::testing::Test {
protected:
    platform::ScopedFlushToZero ftz_;
};

// Gathers one path's four head switches into an array, so that a whole set compares in a single
// expectation.
std::array<bool, 4> heads(const Fx& fx, int path)
{
    return {fx.headOn(path, 0), fx.headOn(path, 1), fx.headOn(path, 2), fx.headOn(path, 3)};
}

TEST_F(fxEchorecDelayTest, DefaultsHearHeadFourAt300Milliseconds)
{
    auto fx = makeOn<Fx>(44100.0f);
    // The heads sit at quarters of head 4's time: 300 ms is 13230 samples at 44.1 kHz, and head 1
    // at 75 ms is 3307.5.
    const float expected[4] = {3307.5f, 6615.0f, 9922.5f, 13230.0f};
    for (int path = 0; path < 2; ++path)
        for (int h = 0; h < 4; ++h)
            EXPECT_NEAR(fx->line(path, h).target(), expected[h], 0.01f) << path << " " << h;
    EXPECT_EQ(fx->getParameterText(Fx::kTime), L"300 ms");
    EXPECT_EQ(fx->getParameterText(Fx::kHeadSet), L"- - - 4");
    EXPECT_EQ(heads(*fx, 0), (std::array<bool, 4>{false, false, false, true}));
    EXPECT_EQ(fx->getParameterText(Fx::kEchoMode), L"REP");
    EXPECT_EQ(fx->getParameterText(Fx::kLinkButton), L"LINK ON");
    EXPECT_EQ(fx->getParameterText(Fx::kTimeSwitch), L"TIME MODE");
    EXPECT_EQ(fx->getParameterText(Fx::kLinkSwell), L"6.5 (LINK)");
    EXPECT_EQ(fx->getParameterText(Fx::kLeftTone), L"L 0.0 R 0.0");
    EXPECT_NEAR(fx->pathFeedback(0), 0.9008f, 1e-4f);
    EXPECT_EQ(fx->getParameterText(30), L"empty");
    EXPECT_EQ(fx->getParameter(30), 0.0f);
}

TEST_F(fxEchorecDelayTest, TempoModeStepsThroughSixNotesInThreeDivisions)
{
    auto fx = makeOn<Fx>(48000.0f);
    fx->setBpm(120.0f);
    fx->setParameter(Fx::kTimeSwitch, 0.0f); // tempo mode
    EXPECT_EQ(fx->getParameterText(Fx::kTempoSwitch), L"BPM MODE");
    // Division picks straight at 0, dotted at 0.001 and triplet at 0.002, but the whole note keeps
    // its name and its 2 s in all three. A dotted quarter at 120 BPM lasts 0.75 s, which puts head
    // 1 at 0.1875 s, or 9000 samples.
    const struct {
        float time, division;
        const wchar_t* name;
        float head4Seconds;
    } rows[] = {{1.0f, 0.0f, L"1/1", 2.0f},   {0.1f, 0.0f, L"1/16", 0.125f}, {1.0f, 0.001f, L"1/1", 2.0f},
                {1.0f, 0.002f, L"1/1", 2.0f}, {0.6f, 0.001f, L"1/4d", 0.75f}, {0.0f, 0.002f, L"1/32t", 1.0f / 24.0f}};
    for (const auto& row : rows) {
        fx->setParameter(Fx::kDivision, row.division);
        fx->setParameter(Fx::kTime, row.time);
        EXPECT_EQ(fx->getParameterText(Fx::kTime), row.name) << row.time << " " << row.division;
        for (int h = 0; h < 4; ++h)
            EXPECT_FLOAT_EQ(fx->line(1, h).target(), 0.25f * static_cast<float>(h + 1) * row.head4Seconds * 48000.0f);
    }
    // The last row left the division at 0.002, which this text depends on.
    EXPECT_EQ(fx->getParameterText(Fx::kDivision), L"BPM TRIP");
    // A tempo change restarts the lines at the new times at once.
    fx->setBpm(60.0f);
    EXPECT_EQ(fx->line(0, 3).currentDelay(), fx->line(0, 3).target());
    // In time mode it changes nothing.
    fx->setParameter(Fx::kTimeSwitch, 1.0f);
    // Read after the switch to time mode, so that only the tempo change lies between the two
    // readings.
    const double current = fx->line(0, 3).currentDelay();
    fx->setBpm(90.0f);
    EXPECT_EQ(fx->line(0, 3).currentDelay(), current);
}

TEST_F(fxEchorecDelayTest, EchoModesAndHeadSets)
{
    Fx fx;
    // SWELL sums all heads whatever the set; leaving it restores the set.
    fx.setParameter(Fx::kEchoMode, 0.002f);
    EXPECT_EQ(heads(fx, 1), (std::array<bool, 4>{true, true, true, true}));
    EXPECT_EQ(fx.getParameterText(Fx::kEchoMode), L"SWELL");
    fx.setParameter(Fx::kEchoMode, 0.001f);
    EXPECT_EQ(heads(fx, 1), (std::array<bool, 4>{false, false, false, true}));
    // ECHO: no swell, and the swell knob brings none back.
    fx.setParameter(Fx::kEchoMode, 0.0f);
    EXPECT_EQ(fx.pathFeedback(0), 0.0f);
    // The knob's value is kept although the feedback and its text stay at zero: once the mode
    // leaves ECHO below, it gives 1.1010.
    fx.setParameter(Fx::kLinkSwell, 1.0f);
    EXPECT_EQ(fx.pathFeedback(1), 0.0f);
    EXPECT_EQ(fx.getParameterText(Fx::kLinkSwell), L"0.0 (LINK)");
    fx.setParameter(Fx::kEchoMode, 0.001f);
    EXPECT_NEAR(fx.pathFeedback(1), 1.1010f, 1e-4f);

    const struct {
        float value;
        std::array<bool, 4> heads;
        const wchar_t* text;
    } sets[] = {{0.0f, {true, false, false, false}, L"1 - - -"},  {0.007f, {true, false, true, false}, L"1 - 3 -"},
                {0.012f, {true, false, false, true}, L"1 - - 4"}, {0.013f, {true, true, true, true}, L"1 2 3 4"},
                {0.5f, {true, true, true, true}, L"empty"}, {-0.1f, {true, true, true, true}, L"empty"}};
    // The rows run in order on one effect. The last two values match no set, read as empty and
    // find all four heads on, just as the 0.013 row left them, so moving those rows would change
    // what they show.
    for (const auto& row : sets) {
        fx.setParameter(Fx::kHeadSet, row.value);
        EXPECT_EQ(heads(fx, 0), row.heads) << row.value;
        EXPECT_EQ(fx.getParameterText(Fx::kHeadSet), row.text);
    }
    // The text comes from the value passed in, here 0.009, while the stored value is still the
    // last row's -0.1.
    EXPECT_EQ(fx.getParameterText(Fx::kHeadSet, 0.009f), L"1 - 3 4");
}

TEST_F(fxEchorecDelayTest, ButtonsPutPerPathOrLinkedValuesInForce)
{
    Fx fx;
    fx.setParameter(Fx::kLeftSwell, 0.0f);
    fx.setParameter(Fx::kRightSwell, 1.0f);
    fx.setParameter(Fx::kLinkSwell, 0.5f);
    // Linked is the starting mode, so the left and right swells written above have no effect yet
    // and both paths follow the link value of 0.5.
    EXPECT_NEAR(fx.pathFeedback(0), 0.7731f, 1e-4f);
    // LEFT at 0.3 is only stored.
    fx.setParameter(Fx::kLeftButton, 0.3f);
    EXPECT_EQ(fx.linkMode(), Fx::kLinked);
    EXPECT_EQ(fx.getParameter(Fx::kLeftButton), 0.3f);
    // LEFT at 1: the other buttons drop, the per-path values rule.
    fx.setParameter(Fx::kLeftButton, 1.0f);
    EXPECT_EQ(fx.linkMode(), Fx::kLinkLeft);
    EXPECT_EQ(fx.getParameter(Fx::kLinkButton), 0.0f);
    EXPECT_EQ(fx.getParameter(Fx::kRightButton), 0.0f);
    EXPECT_EQ(fx.pathFeedback(0), 0.0f);
    EXPECT_NEAR(fx.pathFeedback(1), 1.1010f, 1e-4f);
    // Asked for the right button, the text still names the button in force, which is LEFT;
    // likewise the left swell's text shows both paths' values.
    EXPECT_EQ(fx.getParameterText(Fx::kRightButton), L"LEFT (LINK OFF)");
    EXPECT_EQ(fx.getParameterText(Fx::kLeftSwell), L"L 0.0 R 10.0");
    fx.setParameter(Fx::kLinkButton, 1.0f);
    EXPECT_EQ(fx.linkMode(), Fx::kLinked);
    EXPECT_NEAR(fx.pathFeedback(0), 0.7731f, 1e-4f);
    // A passed value is judged as if it were written: 0.7 counts as a press and names RIGHT, while
    // 0.2 does not and prints as a plain number on a scale of ten.
    EXPECT_EQ(fx.getParameterText(Fx::kRightButton, 0.7f), L"RIGHT (LINK OFF)");
    EXPECT_EQ(fx.getParameterText(Fx::kRightButton, 0.2f), L"2.0");
}

TEST_F(fxEchorecDelayTest, MeterHoldsTheLeftPeakOfEach2205SampleWindow)
{
    auto fx = makeOn<Fx>(44100.0f);
    fx->reset();
    std::vector<float> left(2205, 0.0f), right(2205, 0.0f);
    left[0] = 0.5f;
    right[0] = 0.9f; // the meter follows the left output only
    // Blocks of 105 samples divide the window evenly, 21 x 105 = 2205, so this run ends exactly on
    // the window's last sample.
    runStereo(*fx, left, right, 105);
    float peak = -1.0f;
    ASSERT_TRUE(fx->getRealtimeData(Fx::kLeftPeak, &peak, 4));
    // A full window alone does not publish its peak: the meter still shows its floor, and the
    // single sample run next brings out the 0.5.
    EXPECT_FLOAT_EQ(peak, 0.00001f);
    runStereo(*fx, std::vector<float>(1, 0.0f), std::vector<float>(1, 0.0f));
    ASSERT_TRUE(fx->getRealtimeData(Fx::kLeftPeak, &peak, 4));
    EXPECT_FLOAT_EQ(peak, 0.5f);
    // An unknown id is refused, and so is a size of 3 bytes, too small for the float.
    EXPECT_FALSE(fx->getRealtimeData(1, &peak, 4));
    EXPECT_FALSE(fx->getRealtimeData(Fx::kLeftPeak, &peak, 3));
}

// Heads closer than a block: 128-sample blocks run the heads sample by
// sample with the input stages and tones apart, 16-sample blocks run the
// heads in passes with both paths' stages and tones in one loop between the
// reads and the writes. The two give the same output bit for bit.
TEST_F(fxEchorecDelayTest, HeadsCloserThanABlockSoundAsAtShortBlocks)
{
    std::unique_ptr<Fx> fx[2];
    for (auto& f : fx) {
        f = makeOn<Fx>(48000.0f);
        f->setParameter(Fx::kTimeSwitch, 0.0f);
        f->setParameter(Fx::kTime, 0.0f);
        f->setParameter(Fx::kDivision, 0.002f); // 1/32 triplet
        f->setParameter(Fx::kLinkTone, 0.8f);
        f->setParameter(Fx::kLinkSwell, 0.7f);
        // At 600 BPM a whole note lasts 0.4 s, so a 1/32 triplet is 0.4 / 32 x 2 / 3 = 8.33 ms, or
        // 400 samples for head 4 and 100 for head 1.
        f->setBpm(600.0f); // heads 100 to 400 samples back
    }
    // The comparison means something only if the nearest head is closer than the 128-sample block;
    // otherwise both effects could take the same route.
    ASSERT_LT(fx[0]->line(0, 0).currentDelay(), 128.0);
    std::mt19937 random(3);
    std::uniform_real_distribution<float> noise(-0.5f, 0.5f);
    std::vector<float> left(24000), right(24000);
    for (size_t i = 0; i < left.size(); ++i) {
        // The sides get different noise at different levels, so an exchange between the paths
        // would show up.
        left[i] = noise(random);
        right[i] = 0.5f * noise(random);
    }
    const auto whole = runStereo(*fx[0], left, right, 128);
    const auto shorter = runStereo(*fx[1], left, right, 16);
    for (size_t i = 0; i < left.size(); ++i) {
        // Comparing the bits is stricter than comparing floats, which would accept 0.0 for -0.0.
        std::uint32_t a[2], b[2];
        std::memcpy(&a[0], &whole.left[i], 4);
        std::memcpy(&a[1], &whole.right[i], 4);
        std::memcpy(&b[0], &shorter.left[i], 4);
        std::memcpy(&b[1], &shorter.right[i], 4);
        ASSERT_EQ(a[0], b[0]) << "left " << i;
        ASSERT_EQ(a[1], b[1]) << "right " << i;
    }
}

} // namespace
