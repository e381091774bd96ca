/*
 * Checks an optical compressor model at two levels. The first test sets parameters on instances
 * that run no audio and reads the resulting threshold, ratio, pad and output gain back through
 * getters. The others push signals through instances from makeActive and judge the steady output
 * peak, the current gain, or what process leaves in the caller's input buffer.
 */
#include "Compressor/FxBBEOpticalComp.h"

#include "platform/ScopedFlushToZero.h"
#include "support/SignalTools.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace {

constexpr float kRate = 48000.0f;

// Cuts every wide character down to one char, which keeps the text intact only for ASCII labels
// such as "-15dB".
std::string narrow(const std::wstring& w)
{
    return std::string(w.begin(), w.end());
}

// Skips the samples before from, so the attack does not count as the peak. An all-zero tail gives
// minus infinity.
float peakDb(const std::vector<float>& s, size_t from)
{
    float peak = 0.0f;
    for (size_t i = from; i < s.size(); ++i)
        peak = std::max(peak, std::fabs(s[i]));
    return 20.0f * std::log10(peak);
}

TEST(BBEOpticalComp, CompressionMovesThresholdAndRatioTogether)
{
    // The ratio grows exponentially with the knob, as 10^(0.25 + 2.25x): at x = 0.5 the exponent
    // is 1.375, which gives 23.71. The threshold is a straight -36x dB.
    const struct {
        float x, thresholdDb, ratio;
    } cases[] = {{0.0f, 0.0f, 1.778f}, {0.5f, -18.0f, 23.71f}, {1.0f, -36.0f, 316.2f}};
    for (const auto& c : cases) {
        fxBBEOpticalComp fx;
        fx.setParameter(fxBBEOpticalComp::kCompression, c.x);
        EXPECT_NEAR(fx.thresholdDb(), c.thresholdDb, 1e-4f) << c.x;
        EXPECT_NEAR(fx.ratio(), c.ratio, c.ratio * 1e-3f) << c.x;
    }
    fxBBEOpticalComp fx;
    // A fresh instance sits at -18 dB, the middle row above: 10^(-18/20) = 0.12589.
    EXPECT_NEAR(fx.thresholdLinear(), 0.1258925f, 1e-7f);
    EXPECT_EQ(fx.pad(), 1.0f);
    EXPECT_EQ(narrow(fx.getParameterText(fxBBEOpticalComp::kPad)), "0dB");
    EXPECT_EQ(narrow(fx.getParameterText(fxBBEOpticalComp::kPad, 1.0f)), "-15dB");
    EXPECT_EQ(narrow(fx.getParameterText(fxBBEOpticalComp::kOutput)), "5.0");
    EXPECT_EQ(fx.getParameterTypeAndValueList(fxBBEOpticalComp::kPad).first, 1);
    fx.setParameter(fxBBEOpticalComp::kOutput, 1.0f);
    EXPECT_NEAR(20.0f * std::log10(fx.outputGain()), 6.0f, 1e-5f);
}

// At compression 1 (316:1 at -36 dB) 10 dB more input moves the output by
// a thirtieth of a dB; at 0 anything below full scale passes untouched.
TEST(BBEOpticalComp, LimitsAtFullCompressionAndPassesAtNone)
{
    platform::ScopedFlushToZero ftz;
    float peaks[2];
    for (int i = 0; i < 2; ++i) {
        auto fx = testsig::makeActive<fxBBEOpticalComp>(kRate);
        fx->setParameter(fxBBEOpticalComp::kCompression, 1.0f);
        // 0.316228 is 10 dB below full scale; both levels lie well above the -36 dB threshold.
        const auto out = testsig::runMono(*fx, testsig::sine(1000.0f, i == 0 ? 1.0f : 0.316228f, 48000, kRate));
        peaks[i] = peakDb(out, 24000);
    }
    EXPECT_NEAR(peaks[0] - peaks[1], 10.0f / 316.2f, 0.02f);
    EXPECT_GT(peaks[1], -36.0f);
    EXPECT_LT(peaks[0], -33.0f);

    auto open = testsig::makeActive<fxBBEOpticalComp>(kRate);
    open->setParameter(fxBBEOpticalComp::kCompression, 0.0f);
    testsig::runMono(*open, testsig::sine(1000.0f, 0.99f, 24000, kRate));
    EXPECT_EQ(open->currentGain(), 1.0f);
}

TEST(BBEOpticalComp, PadIsLeftInTheInputBuffer)
{
    platform::ScopedFlushToZero ftz;
    auto fx = testsig::makeActive<fxBBEOpticalComp>(kRate);
    fx->setParameter(fxBBEOpticalComp::kPad, 1.0f);
    EXPECT_FLOAT_EQ(fx->pad(), 0.1778f);
    std::vector<float> in = testsig::sine(440.0f, 0.5f, 128, kRate);
    const std::vector<float> original = in;
    std::vector<float> out(in.size());
    float* i = in.data();
    float* o = out.data();
    // The exact comparison below needs the pad to act from the first sample as one multiplication,
    // with no glide.
    fx->process(&i, &o, 128);
    for (size_t k = 0; k < in.size(); ++k)
        ASSERT_EQ(in[k], 0.1778f * original[k]) << k;
}

} // namespace
