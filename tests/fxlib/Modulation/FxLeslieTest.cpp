#include "Modulation/FxLeslie.h"

#include "platform/ScopedFlushToZero.h"
#include "support/SignalTools.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <vector>

namespace {

using P = FxLeslie::Param;

class LeslieTest : public ::testing::Test {
protected:
    void TearDown() override { LibCommon::sampleRate = 44100.0f; }
    platform::ScopedFlushToZero ftz_;
};

TEST_F(LeslieTest, LinesHoldATenthOfASecondAndNeverLessThanTheTaps)
{
    const std::pair<float, int> rows[] = {{44100.0f, 4410}, {48000.0f, 4800}, {22050.0f, 2205}, {96000.0f, 9600}};
    for (auto [rate, size] : rows) {
        auto fx = testsig::makeActive<FxLeslie>(rate, 128, 128);
        EXPECT_EQ(fx->lineSize(), size) << "rate " << rate;
    }
    // Below about 20.5 kHz 0.1 s is shorter than the 2000-sample taps with
    // their swing of 2 x 0.18 fs / 345.12 samples.
    for (float rate : {8000.0f, 16000.0f, 20000.0f}) {
        auto fx = testsig::makeActive<FxLeslie>(rate, 128, 128);
        EXPECT_GE(fx->lineSize(), 2000 + static_cast<int>(std::ceil(0.36f * rate / 345.12f)) + 1) << "rate " << rate;
    }
}

TEST_F(LeslieTest, MixZeroPassesTheInputAndMixOneOnlyTheDopplerTaps)
{
    const float rate = 44100.0f;
    auto dry = testsig::makeActive<FxLeslie>(rate);
    dry->setParameter(P::kMix, 0.0f);
    const auto guitar = testsig::guitar(4096, rate);
    EXPECT_EQ(testsig::runMono(*dry, guitar), guitar);

    // Wet only: an impulse comes back about 2000 samples later, moved by
    // the horn's swing of about 23 samples each way.
    auto wet = testsig::makeActive<FxLeslie>(rate);
    wet->setParameter(P::kMix, 1.0f);
    std::vector<float> in(4096, 0.0f);
    in[0] = 1.0f;
    const auto out = testsig::runMono(*wet, in);
    const auto first = std::find_if(out.begin(), out.end(), [](float v) { return v != 0.0f; });
    ASSERT_NE(first, out.end());
    EXPECT_NEAR(static_cast<double>(first - out.begin()), 2000.0, 25.0);
    EXPECT_NEAR(std::accumulate(out.begin(), out.end(), 0.0), 1.0, 0.01); // two half taps, each about 1 (the delays move)
}

TEST_F(LeslieTest, SwingStaysNearTwoThousandSamplesAfterHalfAnHour)
{
    const float rate = 44100.0f;
    auto fx = testsig::makeActive<FxLeslie>(rate);
    std::vector<float> silence(4096, 0.0f);
    float* io = silence.data();
    for (long done = 0; done < static_cast<long>(rate) * 1800; done += 4096)
        fx->process(&io, &io, 4096);
    // One revolution at the default 2.56 Hz, sample by sample.
    double cosLow = 1e9, cosHigh = -1e9, sinLow = 1e9, sinHigh = -1e9;
    for (int t = 0; t < static_cast<int>(rate / 2.56f) + 2; ++t) {
        fx->process(&io, &io, 1);
        cosLow = std::min(cosLow, fx->cosineDelay());
        cosHigh = std::max(cosHigh, fx->cosineDelay());
        sinLow = std::min(sinLow, fx->sineDelay());
        sinHigh = std::max(sinHigh, fx->sineDelay());
    }
    const double swing = 0.18 * rate / 345.12; // 23 samples
    EXPECT_NEAR(cosHigh - cosLow, 2.0 * swing, 0.1);
    EXPECT_NEAR(0.5 * (cosHigh + cosLow), 2000.0, 0.1);
    EXPECT_NEAR(sinLow, 2000.0, 0.1);
    EXPECT_NEAR(sinHigh, 2000.0 + 2.0 * swing, 0.1);
}

TEST_F(LeslieTest, ReadsStayInsideTheLinesAtEightKilohertz)
{
    const float rate = 8000.0f;
    auto fx = testsig::makeActive<FxLeslie>(rate);
    fx->setParameter(P::kMix, 1.0f);
    for (float speed : {0.0f, 1.0f}) {
        fx->setParameter(P::kSpeed, speed);
        std::vector<float> in(8192, 0.0f);
        in[0] = 1.0f;
        const auto out = testsig::runMono(*fx, in);
        // The impulse returns after the 2000-sample base delay, not from a
        // wrapped position of a short line.
        const auto first = std::find_if(out.begin(), out.end(), [](float v) { return v != 0.0f; });
        ASSERT_NE(first, out.end()) << "speed " << speed;
        EXPECT_NEAR(static_cast<double>(first - out.begin()), 2000.0, 10.0) << "speed " << speed;
    }
}

} // namespace
