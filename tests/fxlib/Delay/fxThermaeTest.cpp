#include "Delay/fxThermae.h"

#include "fxlib/Delay/DelayTestSupport.h"
#include "platform/ScopedFlushToZero.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using delaytest::makeOn;
using delaytest::runMono;

class fxThermaeTest : public ::testing::Test {
protected:
    platform::ScopedFlushToZero ftz_;
};

TEST_F(fxThermaeTest, DefaultSequenceLastsThreeDelays)
{
    auto fx = makeOn<fxThermae>(44100.0f);
    const float d = fx->delayTime();
    EXPECT_FLOAT_EQ(d, 44100.0f); // "1/4" at 60 BPM
    EXPECT_FLOAT_EQ(fx->cycleLength(), 3.0f * d);
    // An octave up for half a delay, half a delay at speed 1, a delay at
    // speed 1, two empty segments, then half a delay each at half speed.
    const std::array<float, 7> expected = {d / 2, d / 2, d, 0.0f, 0.0f, d / 2, d / 2};
    const std::array<float, 7> lengths = fx->segmentLengths();
    for (size_t i = 0; i < 7; ++i)
        EXPECT_FLOAT_EQ(lengths[i], expected[i]) << "segment " << i + 1;
    fx->setParameter(fxThermae::kFirstInterval, 0.81f); // restarts the sequence
    runMono(*fx, std::vector<float>(132299, 0.0f), 4096);
    EXPECT_EQ(fx->sequenceCounter(), 132299);
    runMono(*fx, std::vector<float>(1, 0.0f));
    EXPECT_EQ(fx->sequenceCounter(), 0);
}

TEST_F(fxThermaeTest, FirstIntervalBelowOneEmptiesTheFirstRest)
{
    auto fx = makeOn<fxThermae>(44100.0f);
    fx->setParameter(fxThermae::kFirstInterval, 0.3f); // "- 5th"
    EXPECT_EQ(fx->getParameterText(fxThermae::kFirstInterval), L"- 5th");
    const std::array<float, 7> lengths = fx->segmentLengths();
    EXPECT_EQ(lengths[0], fx->delayTime());
    EXPECT_EQ(lengths[1], 0.0f);
}

TEST_F(fxThermaeTest, IntervalNames)
{
    auto fx = makeOn<fxThermae>(44100.0f);
    const struct {
        float value;
        const wchar_t* name;
    } rows[] = {{0.0f, L"- 2OCT"}, {0.1f, L"- OCT+5th"}, {0.2f, L"- OCT"}, {0.3f, L"- 5th"},
                {0.4f, L"- 4th"},  {0.5f, L"OFF"},       {0.6f, L"+ 4th"}, {0.7f, L"+ 5th"},
                {0.81f, L"+ OCT"}, {0.85f, L"+ OCT+5th"}, {0.95f, L"+ 2OCT"}};
    for (const auto& row : rows)
        EXPECT_EQ(fx->getParameterText(fxThermae::kSecondInterval, row.value), row.name) << row.value;
    EXPECT_EQ(fx->getParameterText(fxThermae::kFirstLength, 1.0f), L"0.5X");
    EXPECT_EQ(fx->getParameterText(fxThermae::kFirstLength, 0.0f), L"1.0X");
}

TEST_F(fxThermaeTest, BothIntervalsOffMakeAPlainDelay)
{
    auto fx = makeOn<fxThermae>(44100.0f);
    fx->setParameter(fxThermae::kFirstInterval, 0.5f);
    fx->setParameter(fxThermae::kModulation, 0.0f);
    fx->setParameter(fxThermae::kFeedback, 0.0f);
    fx->setParameter(fxThermae::kMix, 1.0f); // echoes only
    fx->setBpm(240.0f); // "1/4": 11025 samples, at once
    ASSERT_EQ(fx->currentDelay(), 11025.0f);
    // A 200 Hz tone passes the loop filters; its echo comes one delay later.
    std::vector<float> x(30000, 0.0f);
    for (size_t k = 0; k < 4000; ++k)
        x[k] = 0.3f * std::sin(2.0f * 3.14159265f * 200.0f * static_cast<float>(k) / 44100.0f);
    const std::vector<float> y = runMono(*fx, x, 512);
    double before = 0.0, echo = 0.0;
    for (size_t k = 0; k < 11025; ++k)
        before += std::fabs(y[k]);
    for (size_t k = 11025; k < 15025; ++k)
        echo += std::fabs(y[k]);
    // Before the echo only the loop saturator's bias, still settling from
    // the start behind its 25 Hz high-pass.
    EXPECT_LT(before, 1e-4);
    EXPECT_GT(echo, 100.0);
}

TEST_F(fxThermaeTest, SyncedTempoChangeClearsTheLine)
{
    auto fx = makeOn<fxThermae>(48000.0f);
    fx->setParameter(fxThermae::kFirstInterval, 0.5f); // both heads one delay behind
    std::vector<float> x(48000);
    for (size_t k = 0; k < x.size(); ++k)
        x[k] = 0.4f * std::sin(0.03f * static_cast<float>(k));
    runMono(*fx, x);
    fx->setBpm(90.0f);
    EXPECT_EQ(fx->currentDelay(), fx->delayTime());
    // The tone filter's ring dies within a few milliseconds; after it, the
    // cleared line gives nothing for a whole delay.
    const std::vector<float> y = runMono(*fx, std::vector<float>(20000, 0.0f));
    for (size_t k = 2000; k < y.size(); ++k)
        ASSERT_LT(std::fabs(y[k]), 1e-6f) << k;
}

} // namespace
