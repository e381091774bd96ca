/*
 * Checks a delay effect through its public calls. Parameters are set by index, then the target
 * delay, loop length and texts are read straight back, or a mono tone is run through and the
 * output examined. The delay depends on the sample rate, the time mode, the time knob and, for
 * note values, the tempo, so these are set before a figure is compared. Each test builds its own
 * effect, so no setting or sound carries over.
 */
#include "Delay/fxTimelineIce.h"

#include "fxlib/Delay/DelayTestSupport.h"
#include "platform/ScopedFlushToZero.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace {

using delaytest::makeOn;
using delaytest::runMono;

class fxTimelineIceTest : public ::testing::Test {
protected:
    platform::ScopedFlushToZero ftz_;
};

// The phase advances 0.03 rad per sample whatever the rate, so a period is about 209 samples: some
// 229 Hz at 48 kHz and twice that at 96 kHz.
std::vector<float> tone(int n)
{
    std::vector<float> x(static_cast<size_t>(n));
    for (int k = 0; k < n; ++k)
        x[static_cast<size_t>(k)] = 0.5f * std::sin(0.03f * static_cast<float>(k));
    return x;
}

TEST_F(fxTimelineIceTest, NoMixNoCrystalAndNoGlitchPassTheInput)
{
    auto fx = makeOn<fxTimelineIce>(48000.0f);
    fx->setParameter(fxTimelineIce::kMix, 0.0f);
    fx->setParameter(fxTimelineIce::kCrystal, 0.0f);
    fx->setParameter(fxTimelineIce::kGlitchMode, 0.0f);
    const std::vector<float> x = tone(48000);
    const std::vector<float> y = runMono(*fx, x);
    // Input and output are compared at the same index from the first sample on, so added latency
    // would fail here as well as a change of level.
    for (size_t k = 0; k < x.size(); ++k)
        ASSERT_NEAR(y[k], x[k], 1e-6f) << k;
}

TEST_F(fxTimelineIceTest, MillisecondTimesAndTheirTexts)
{
    auto fx = makeOn<fxTimelineIce>(44100.0f);
    fx->setParameter(fxTimelineIce::kTimeMode, 1.0f);
    const struct {
        float knob, ms;
    } rows[] = {{0.0f, 60.0f}, {0.25f, 150.0f}, {0.5f, 540.0f}, {0.75f, 1800.0f}, {1.0f, 2500.0f}};
    for (const auto& row : rows) {
        fx->setParameter(fxTimelineIce::kTime, row.knob);
        EXPECT_FLOAT_EQ(fx->targetDelay() / 44100.0f * 1000.0f, row.ms) << row.knob;
        EXPECT_EQ(fx->crystalLength(), static_cast<int>(fx->targetDelay()));
    }
    // The text of a given value follows a straight line between the ends.
    EXPECT_EQ(fx->getParameterText(fxTimelineIce::kTime, 0.5f), L"1280ms");
    fx->setParameter(fxTimelineIce::kTime, 0.5f);
    EXPECT_EQ(fx->getParameterText(fxTimelineIce::kTime), L"540ms");
    EXPECT_EQ(fx->getParameterText(fxTimelineIce::kGlitchMode, 0.005f), L"Floating Lava");
    fx->setParameter(fxTimelineIce::kTimeMode, 0.0f);
    EXPECT_EQ(fx->getParameterText(fxTimelineIce::kTime), L"1/8d");
    EXPECT_EQ(fx->getParameter(10), 0.0f);
}

TEST_F(fxTimelineIceTest, InputBufferIsLeftAsItWas)
{
    auto fx = makeOn<fxTimelineIce>(48000.0f);
    fx->setParameter(fxTimelineIce::kGlitchMode, 0.003f);
    std::vector<float> x = tone(512);
    const std::vector<float> copy = x;
    std::vector<float> y(512);
    float* in = x.data();
    float* out = y.data();
    fx->process(&in, &out, 512);
    EXPECT_EQ(x, copy);
}

TEST_F(fxTimelineIceTest, ShorterTimeKeepsTheCrystalLoopInsideItsLength)
{
    auto fx = makeOn<fxTimelineIce>(96000.0f);
    fx->setBpm(40.0f);
    // At 40 BPM a beat lasts 1.5 s and the whole note four beats, 6 s, which is 576000 samples at
    // 96 kHz.
    fx->setParameter(fxTimelineIce::kTime, 1.0f); // 6 s: longer than the 44.1 kHz line
    EXPECT_FLOAT_EQ(fx->targetDelay(), 6.0f * 96000.0f);
    EXPECT_EQ(fx->crystalLength(), 576000);
    runMono(*fx, tone(100000), 4096);
    fx->setParameter(fxTimelineIce::kTime, 0.0f); // "1/32": 18000 samples
    EXPECT_EQ(fx->crystalLength(), 18000);
    // 40000 samples cover the new 18000-sample length more than twice, so the loop has to wrap
    // after the change.
    const std::vector<float> y = runMono(*fx, tone(40000), 4096);
    for (float v : y)
        ASSERT_TRUE(std::isfinite(v));
}

TEST_F(fxTimelineIceTest, WetLevelIsOneFloatWrittenOnlyWhenItFits)
{
    auto fx = makeOn<fxTimelineIce>(48000.0f);
    runMono(*fx, tone(48000));
    EXPECT_EQ(fx->realtimeDataSize(fxTimelineIce::kWetLevel), 4);
    EXPECT_EQ(fx->realtimeDataSize(1), 0);
    // The type is unsigned on purpose: 0xA5 in a signed char would read as -91 and never equal
    // 165.
    unsigned char bytes[8];
    std::memset(bytes, 0xA5, sizeof bytes);
    EXPECT_FALSE(fx->getRealtimeData(fxTimelineIce::kWetLevel, bytes, 3));
    EXPECT_FALSE(fx->getRealtimeData(fxTimelineIce::kWetLevel, nullptr, 4));
    for (unsigned char b : bytes)
        EXPECT_EQ(b, 0xA5);
    float level = 0.0f;
    EXPECT_TRUE(fx->getRealtimeData(fxTimelineIce::kWetLevel, &level, 4));
    EXPECT_GT(level, 0.0f);
}

} // namespace
