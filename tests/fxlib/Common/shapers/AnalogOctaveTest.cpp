/*
 * Runs test signals through an octave-up shaper and measures the result by correlation at single
 * frequencies. Measurements use a fresh shaper fed in blocks, and the tone tests look at the
 * second half of a one-second output, so that the start-up transient has faded. Denormals are
 * flushed while the tests run.
 */
#include "Common/shapers/AnalogOctave.h"
#include "Common/LibCommon.h"
#include "platform/ScopedFlushToZero.h"
#include "support/SignalTools.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <vector>

namespace {

constexpr float kRate = 44100.0f;

// Correlates the samples from the given index on with a complex exponential; the factor 2 / N
// turns the sum into a sine's peak amplitude. Half a second holds 110 whole cycles of 220 Hz, so
// that tone does not leak into the 440 Hz reading.
double magnitudeAt(const std::vector<float>& y, size_t from, double hz)
{
    std::complex<double> sum = 0.0;
    for (size_t i = from; i < y.size(); ++i)
        sum += static_cast<double>(y[i]) * std::polar(1.0, -2.0 * M_PI * hz * static_cast<double>(i) / kRate);
    return 2.0 * std::abs(sum) / static_cast<double>(y.size() - from);
}

std::vector<float> octave(int type, float amplitude, std::vector<float> in)
{
    AnalogOctave o;
    o.prepare(kRate, 4096);
    o.setType(type);
    // Blocks of 512 stay within the prepared 4096; for 44100 samples the last one is 68 long.
    for (size_t at = 0; at < in.size(); at += 512)
        o.process(in.data() + at, in.data() + at, static_cast<int>(std::min<size_t>(512, in.size() - at)));
    return in;
}

TEST(AnalogOctave, ASineComesOutAnOctaveUpWithoutLastingDC)
{
    platform::ScopedFlushToZero ftz;
    for (int type : {0, 1}) {
        SCOPED_TRACE(type);
        const auto y = octave(type, 0.5f, testsig::sine(220.0f, 0.5f, 44100, kRate));
        const size_t from = 22050;
        EXPECT_GT(magnitudeAt(y, from, 440.0), 20.0 * magnitudeAt(y, from, 220.0));
        double mean = 0.0;
        for (size_t i = from; i < y.size(); ++i)
            mean += y[i];
        EXPECT_LT(std::fabs(mean / static_cast<double>(y.size() - from)), 1e-3);
    }
}

TEST(AnalogOctave, TheRectifierFollowsTheLevelAndTheSquareLawItsSquare)
{
    platform::ScopedFlushToZero ftz;
    const size_t from = 22050;
    const double rect1 = magnitudeAt(octave(0, 1, testsig::sine(220.0f, 0.2f, 44100, kRate)), from, 440.0);
    const double rect2 = magnitudeAt(octave(0, 1, testsig::sine(220.0f, 0.4f, 44100, kRate)), from, 440.0);
    const double sq1 = magnitudeAt(octave(1, 1, testsig::sine(220.0f, 0.2f, 44100, kRate)), from, 440.0);
    const double sq2 = magnitudeAt(octave(1, 1, testsig::sine(220.0f, 0.4f, 44100, kRate)), from, 440.0);
    // Doubling the input from 0.2 to 0.4 doubles the rectified octave but multiplies the squared
    // one by 2 * 2 = 4.
    EXPECT_NEAR(rect2 / rect1, 2.0, 0.05);
    EXPECT_NEAR(sq2 / sq1, 4.0, 0.1);
}

TEST(AnalogOctave, SilenceStaysSilentAndDCDiesAway)
{
    platform::ScopedFlushToZero ftz;
    for (float v : octave(0, 1, std::vector<float>(8192, 0.0f)))
        EXPECT_EQ(v, 0.0f);
    const auto dc = octave(0, 1, std::vector<float>(44100, 0.5f));
    EXPECT_LT(std::fabs(dc.back()), 1e-3f);
}

TEST(AnalogOctave, BlockLengthsAndInPlaceChangeNothing)
{
    platform::ScopedFlushToZero ftz;
    const auto in = testsig::guitar(10000, kRate);
    AnalogOctave a, b;
    a.prepare(kRate, 4096);
    b.prepare(kRate, 4096);
    std::vector<float> one(in.size());
    a.process(in.data(), one.data(), 4000);
    // This block is longer than the 4096 prepared for, so the test also covers a call beyond that
    // length.
    a.process(in.data() + 4000, one.data() + 4000, 6000);
    auto pieces = in;
    for (size_t at = 0; at < pieces.size(); at += 37)
        b.process(pieces.data() + at, pieces.data() + at, static_cast<int>(std::min<size_t>(37, pieces.size() - at)));
    for (size_t i = 0; i < in.size(); ++i)
        EXPECT_NEAR(pieces[i], one[i], 1e-6f);
}

} // namespace
