#include "Delay/FxDelayBasic.h"

#include "fxlib/Delay/DelayTestSupport.h"
#include "platform/ScopedFlushToZero.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using delaytest::makeOn;
using delaytest::runMono;

class FxDelayBasicTest : public ::testing::Test {
protected:
    platform::ScopedFlushToZero ftz_;
};

TEST_F(FxDelayBasicTest, LineHoldsNineSecondsAtTheRate)
{
    EXPECT_EQ(makeOn<FxDelayBasic>(44100.0f)->lineLength(), 397341);
    EXPECT_EQ(makeOn<FxDelayBasic>(48000.0f)->lineLength(), 432480);
    // A whole note at 40 BPM (6 s) fits at 192 kHz too.
    auto fx = makeOn<FxDelayBasic>(192000.0f);
    fx->setBpm(40.0f);
    fx->setParameter(FxDelayBasic::kTime, 1.0f);
    EXPECT_FLOAT_EQ(fx->targetDelay(), 6.0f * 192000.0f);
    // Slower than a line can hold: the delay stops at the line.
    fx->setBpm(10.0f);
    EXPECT_EQ(fx->targetDelay(), static_cast<float>(fx->lineLength() - 2));
}

// The host wrapper hands a second channel's instance the tempo when it
// creates it, at whatever rate the library then had; after the rate change
// both channels must echo alike.
TEST_F(FxDelayBasicTest, RateChangeKeepsTheTimeTheDelayHadReached)
{
    auto fx = makeOn<FxDelayBasic>(44100.0f);
    fx->setBpm(60.0f); // jumps to "1/4": 44100 samples
    ASSERT_EQ(fx->currentDelay(), 44100.0f);
    fx->prepare(48000.0f, fx->maxBlockSize());
    EXPECT_EQ(fx->targetDelay(), 48000.0f);
    EXPECT_EQ(fx->currentDelay(), 48000.0f);
}

TEST_F(FxDelayBasicTest, TimeTextsAndTempoNotes)
{
    auto fx = makeOn<FxDelayBasic>(44100.0f);
    fx->setParameter(FxDelayBasic::kTempoSync, 0.0f);
    fx->setParameter(FxDelayBasic::kTime, 0.0f);
    EXPECT_EQ(fx->getParameterText(FxDelayBasic::kTime), L"1.00ms");
    EXPECT_FLOAT_EQ(fx->targetDelay(), 44.1f);
    fx->setParameter(FxDelayBasic::kTime, 1.0f);
    EXPECT_EQ(fx->getParameterText(FxDelayBasic::kTime), L"1000ms");
    EXPECT_EQ(fx->getParameterText(FxDelayBasic::kTime, 0.04f), L"41.0ms");
    EXPECT_EQ(fx->getParameterText(FxDelayBasic::kTime, 0.004f), L"5.00ms");
    EXPECT_EQ(fx->getParameterText(FxDelayBasic::kTempoSync), L"OFF");

    fx->setParameter(FxDelayBasic::kTempoSync, 1.0f);
    const struct {
        float knob;
        const wchar_t* name;
        float seconds;
    } notes[] = {{0.6f, L"1/4", 1.0f}, {1.0f, L"1/1", 4.0f}, {0.0f, L"1/32", 0.125f}};
    for (const auto& note : notes) {
        fx->setParameter(FxDelayBasic::kTime, note.knob);
        EXPECT_EQ(fx->getParameterText(FxDelayBasic::kTime), note.name);
        EXPECT_FLOAT_EQ(fx->targetDelay(), note.seconds * 44100.0f);
    }
    EXPECT_EQ(fx->getParameter(7), 0.0f);
    EXPECT_EQ(fx->getParameter(-1), 0.0f);
}

TEST_F(FxDelayBasicTest, ImpulseReturnsOneDelayLessOneThenEveryDelayAtTheFeedback)
{
    auto fx = makeOn<FxDelayBasic>(44100.0f);
    fx->setParameter(FxDelayBasic::kTime, 0.6f); // "1/4", 44100 samples at 60 BPM
    fx->setParameter(FxDelayBasic::kFeedback, 0.5f);
    fx->setParameter(FxDelayBasic::kLevel, 0.4f);
    fx->setParameter(FxDelayBasic::kTone, 1.0f); // the shelf flat
    fx->setBpm(60.0f); // a synced tempo change jumps the glide to the target
    ASSERT_EQ(fx->currentDelay(), 44100.0f);
    const std::vector<float> y = runMono(*fx, delaytest::impulse(3 * 44100), 512);
    EXPECT_NEAR(y[0], 1.0f, 1e-6f);
    EXPECT_NEAR(y[44099], 0.4f, 1e-5f);
    EXPECT_NEAR(y[44099 + 44100], 0.2f, 1e-5f);
    EXPECT_NEAR(y[44099 + 2 * 44100], 0.1f, 1e-5f);
    for (size_t k = 1; k < y.size(); ++k) {
        if (k != 44099 && k != 88199 && k != 132299) {
            ASSERT_NEAR(y[k], 0.0f, 1e-5f) << k;
        }
    }
}

TEST_F(FxDelayBasicTest, SyncedTempoChangeClearsAndJumpsWhileTheKnobSlides)
{
    auto fx = makeOn<FxDelayBasic>(44100.0f);
    fx->setParameter(FxDelayBasic::kFeedback, 0.9f);
    fx->setBpm(60.0f);
    std::vector<float> tone(44100 * 2);
    for (size_t k = 0; k < tone.size(); ++k)
        tone[k] = 0.5f * std::sin(0.05f * static_cast<float>(k));
    runMono(*fx, tone);
    fx->setBpm(120.0f);
    EXPECT_EQ(fx->currentDelay(), 22050.0f);
    // Silence in: only what was in the line could sound, and it is gone
    // (the shelf on the echoes rings out within a few milliseconds).
    const std::vector<float> after = runMono(*fx, std::vector<float>(20000, 0.0f));
    for (size_t k = 2000; k < after.size(); ++k)
        ASSERT_LT(std::fabs(after[k]), 1e-6f) << k;

    fx->setParameter(FxDelayBasic::kTime, 1.0f); // "1/1": 2 s at 120 BPM
    runMono(*fx, std::vector<float>(1000, 0.0f));
    EXPECT_GT(fx->currentDelay(), 22050.0f);
    EXPECT_LT(fx->currentDelay(), 88200.0f);
}

TEST_F(FxDelayBasicTest, LevelZeroPassesTheDrySignalAtUnity)
{
    auto fx = makeOn<FxDelayBasic>(48000.0f);
    fx->setParameter(FxDelayBasic::kLevel, 0.0f);
    std::vector<float> x(5000);
    for (size_t k = 0; k < x.size(); ++k)
        x[k] = std::sin(0.01f * static_cast<float>(k));
    const std::vector<float> y = runMono(*fx, x);
    for (size_t k = 0; k < x.size(); ++k)
        ASSERT_EQ(y[k], x[k]);
}

} // namespace
