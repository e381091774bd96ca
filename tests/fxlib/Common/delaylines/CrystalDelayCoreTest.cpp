#include "Common/delaylines/CrystalDelayCore.h"

#include "platform/ScopedFlushToZero.h"
#include "support/SignalTools.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

void setUp(CrystalDelayCore& core, float rate, float sliceSeconds)
{
    core.setSampleRate(rate);
    core.setFeedback(0.0f);
    core.setDelayTime(0.0f);
    core.setSliceTime(sliceSeconds);
    core.setSemitone(12.0f);
}

TEST(CrystalDelayCore, SliceAndCrossfadeLengths)
{
    struct Row {
        float rate, slice;
        int S;
        float F;
    };
    const Row rows[] = {{44100.0f, 0.3f, 13230, 6615.0f}, {44100.0f, 1.0f, 44100, 11025.0f}, {48000.0f, 0.3f, 14400, 7200.0f}};
    for (const Row& row : rows) {
        CrystalDelayCore core;
        setUp(core, row.rate, row.slice);
        EXPECT_EQ(core.sliceSamples(), row.S);
        EXPECT_EQ(core.crossfadeSamples(), row.F);
    }
}

TEST(CrystalDelayCore, LineHoldsFourSecondsAtEveryRate)
{
    const std::pair<float, int> rows[] = {
        {44100.0f, 176841}, {22050.0f, 176841}, {48000.0f, 192480}, {96000.0f, 384960}, {192000.0f, 769920}};
    for (const auto& [rate, length] : rows) {
        CrystalDelayCore core;
        core.setSampleRate(rate);
        EXPECT_EQ(core.lineLength(), length) << rate;
    }
}

TEST(CrystalDelayCore, DryOnlyGivesTheDcBlockedInput)
{
    CrystalDelayCore core;
        setUp(core, 44100.0f, 0.3f);
    core.setWetLevel(0.0f);
    auto x = testsig::guitar(4096, 44100.0f);
    for (float& v : x)
        v += 0.25f;
    std::vector<float> expected(x.size());
    FiltOnePole dc;
    dc.DCBlockSetFc(30.0f, 44100.0f);
    dc.DCBlockProcess(x.data(), expected.data(), static_cast<unsigned>(x.size()));
    std::vector<float> out(x.size());
    for (size_t i = 0; i < x.size(); i += 256)
        core.process(x.data() + i, out.data() + i, 256);
    EXPECT_EQ(out, expected);
}

// A steady sine comes out of the wet path an octave up once the first slice
// reaches material (two slices behind the write).
TEST(CrystalDelayCore, TwelveSemitonesReplayAnOctaveUp)
{
    platform::ScopedFlushToZero ftz;
    CrystalDelayCore core;
        setUp(core, 44100.0f, 0.3f);
    core.setDryLevel(0.0f);
    auto x = testsig::sine(441.0f, 0.5f, 3 * 44100, 44100.0f);
    std::vector<float> out(x.size());
    for (size_t i = 0; i < x.size(); i += 128) {
        const int n = static_cast<int>(std::min<size_t>(128, x.size() - i));
        core.process(x.data() + i, out.data() + i, n);
    }
    EXPECT_NEAR(testsig::peakFrequency(out, 44100.0f, 300.0f, 1200.0f, 3.0f, 44100), 882.0f, 3.0f);
}

// With feedback 0 an impulse comes back once per slice that crosses it; a
// slice starts 2S behind the write and reads at twice the speed, so the
// impulse written at 0 is met S samples after the slice that starts at 2S.
TEST(CrystalDelayCore, FeedbackZeroRepeatsOnceWithoutRecirculating)
{
    CrystalDelayCore core;
        setUp(core, 44100.0f, 0.01f); // S = 441, F = 220.5
    core.setDryLevel(0.0f);
    std::vector<float> x(6000, 0.0f), out(x.size());
    x[0] = 1.0f;
    core.process(x.data(), out.data(), static_cast<int>(x.size()));
    int heard = 0;
    for (float v : out)
        heard += std::fabs(v) > 1e-3f ? 1 : 0;
    EXPECT_GT(heard, 0);
    EXPECT_EQ(std::count_if(out.begin() + 3000, out.end(), [](float v) { return std::fabs(v) > 1e-3f; }), 0);
}

} // namespace
