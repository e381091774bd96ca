/*
 * Checks SimpleFIR against directly computed convolution sums, then the two fixed 256-tap kernels
 * by shape, sum and response. A filter must be initialised before it accepts taps, and without
 * taps it passes its input through. Input history carries from call to call until a reset, which
 * keeps the taps.
 */
#include "Vantor/src/common/dsp/BloomFirTables.h"
#include "Vantor/src/common/dsp/SimpleFIR.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <numeric>
#include <random>
#include <vector>

namespace {

using qv::vantor::dsp::SimpleFIR;
namespace fir = qv::vantor::dsp::fir;

std::vector<float> noise(int n, unsigned seed)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> d(-1.0f, 1.0f);
    std::vector<float> v(static_cast<size_t>(n));
    for (float& s : v)
        s = d(random);
    return v;
}

TEST(VantorSimpleFIR, BlockConvolutionCarriesTheHistoryAcrossBlocks)
{
    const auto taps = noise(256, 1);
    const auto in = noise(1000, 2);
    SimpleFIR f;
    f.init(48000.0f);
    ASSERT_TRUE(f.loadIR(taps));
    std::vector<float> out(in.size());
    size_t at = 0;
    // The lengths add up to 1000. They fall on both sides of the 256 taps, so some outputs reach
    // back over several earlier blocks and others stay within one.
    for (int n : {1, 300, 77, 512, 110}) {
        f.processBlock(in.data() + at, out.data() + at, n);
        at += static_cast<size_t>(n);
    }
    ASSERT_EQ(at, in.size());
    for (size_t i = 0; i < in.size(); ++i) {
        double expected = 0.0;
        // Input before the first sample counts as zero, hence the stop at k = i.
        for (size_t k = 0; k < taps.size() && k <= i; ++k)
            expected += static_cast<double>(taps[k]) * in[i - k];
        ASSERT_NEAR(out[i], expected, 1e-4) << i;
    }
}

TEST(VantorSimpleFIR, PerSampleConvolutionAndFlatDelay)
{
    const std::vector<float> taps = {0.5f, 0.25f, -0.125f, 1.0f};
    SimpleFIR f;
    EXPECT_FALSE(f.loadIR(taps)) << "not initialised";
    // The refused load leaves the filter without taps, so the sample comes back unchanged.
    EXPECT_EQ(f.process(0.3f), 0.3f);
    f.init(44100.0f);
    EXPECT_FALSE(f.loadIR(std::vector<float>{}));
    // 256 taps is the most a load accepts, and an empty set is refused too.
    EXPECT_FALSE(f.loadIR(std::vector<float>(257, 0.0f)));
    ASSERT_TRUE(f.loadIR(taps));
    const float x[5] = {1.0f, 2.0f, 3.0f, 4.0f, 5.0f};
    for (int i = 0; i < 5; ++i) {
        float expected = 0.0f;
        for (int k = 0; k < 4 && k <= i; ++k)
            expected += taps[static_cast<size_t>(k)] * x[i - k];
        EXPECT_FLOAT_EQ(f.process(x[i]), expected);
    }
    // L / 4 = 1 sample of delay.
    EXPECT_EQ(f.processFlat(7.0f), 0.0f);
    // The flat path has a delay line of its own: its first output above was 0, not the 5 last
    // given to process.
    EXPECT_EQ(f.processFlat(8.0f), 7.0f);
    f.reset();
    EXPECT_EQ(f.processFlat(1.0f), 0.0f);
    // The history is gone but the taps remain: 0.5 * 2 = 1 with nothing added from earlier
    // samples.
    EXPECT_FLOAT_EQ(f.process(2.0f), 1.0f);
}

TEST(VantorSimpleFIR, CopiesWithoutTaps)
{
    SimpleFIR f;
    const auto in = noise(40, 3);
    std::vector<float> out(40);
    f.processBlock(in.data(), out.data(), 40);
    EXPECT_EQ(out, in);
}

double responseDb(const std::array<float, 256>& h, double freq)
{
    // Sums the taps against a rotating phasor for a rate of 48 kHz. The result is absolute, not
    // relative to the gain at zero frequency.
    std::complex<double> sum = 0.0;
    for (size_t n = 0; n < h.size(); ++n)
        sum += static_cast<double>(h[n]) * std::polar(1.0, -2.0 * M_PI * freq / 48000.0 * static_cast<double>(n));
    return 20.0 * std::log10(std::abs(sum));
}

TEST(VantorBloomKernels, EvhKernelIsOneSmoothLobe)
{
    const auto& h = fir::kEVHFIR;
    EXPECT_FLOAT_EQ(h[0], -0.000051f);
    EXPECT_FLOAT_EQ(h[255], 0.001226f);
    const auto peak = std::max_element(h.begin(), h.end());
    EXPECT_EQ(peak - h.begin(), 146);
    // Half a unit of the sixth decimal.
    EXPECT_NEAR(*peak, 0.007616f, 5e-7f);
    for (size_t i = 1; i <= 146; ++i)
        ASSERT_GT(h[i], h[i - 1]) << i;
    for (size_t i = 147; i < 256; ++i)
        ASSERT_LT(h[i], h[i - 1]) << i;
    // The taps sum to the gain at zero frequency, here 1 or 0 dB.
    EXPECT_NEAR(std::accumulate(h.begin(), h.end(), 0.0), 1.0, 1e-5);
    EXPECT_NEAR(responseDb(h, 200.0), -7.6, 0.1);
    EXPECT_NEAR(responseDb(h, 320.0), -24.0, 0.2);
}

TEST(VantorBloomKernels, RectifierKernelHasItsTopItsZeroCrossingAndItsNegativeLobe)
{
    const auto& h = fir::kRECTFIR;
    // Scaled by a million, the largest tap is 11475, where neighbouring floats lie about 0.001
    // apart. The tolerance covers that rounding and little more.
    for (float v : h)
        ASSERT_NEAR(v * 1e6f, std::round(v * 1e6f), 2e-3f) << "six decimals";
    for (size_t i : {0u, 1u, 254u, 255u})
        EXPECT_EQ(h[i], 0.0f) << i;
    const float top = *std::max_element(h.begin(), h.end());
    EXPECT_FLOAT_EQ(top, 0.011475f);
    // Comparing the two conditions pins the plateau from both sides: taps 91 to 95 equal the top
    // and no other tap does.
    for (size_t i = 0; i < h.size(); ++i)
        EXPECT_EQ(h[i] == top, i >= 91 && i <= 95) << i;
    EXPECT_GT(h[172], 0.0f);
    EXPECT_LE(h[173], 0.0f);
    EXPECT_LT(h[174], 0.0f);
    const float bottom = *std::min_element(h.begin(), h.end());
    EXPECT_FLOAT_EQ(bottom, -0.001678f);
    for (size_t i = 198; i <= 205; ++i)
        EXPECT_EQ(h[i], bottom) << i;
    // A sum of 0.996 is about -0.035 dB at zero frequency.
    EXPECT_NEAR(std::accumulate(h.begin(), h.end(), 0.0), 0.996, 1e-5);
    EXPECT_NEAR(responseDb(h, 200.0), -2.0, 0.1);
    EXPECT_NEAR(responseDb(h, 320.0), -9.0, 0.2);
}

} // namespace
