/*
 * Exercises the transform wrapper on short frames with known answers: round trips, magnitude and
 * phase, autocorrelation, and the states before setup, after reset and after release. The calls
 * share state inside the wrapper: status_init prepares the window and buffers, forward_transform
 * fills the spectrum, and the getters and the inverse read it. A forward transform therefore has
 * to come before the getters. Spectrum values are stored at twice the plain sum, and the
 * magnitudes and autocorrelation take that factor out again.
 */
#include "Common/pitch/QvFFTWrapper.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace {

constexpr int kSize = 64;

std::vector<float> randomFrame(int n)
{
    // The seed is fixed inside the function, so equal lengths give the same frame in every test.
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    std::vector<float> x(static_cast<size_t>(n));
    for (float& v : x)
        v = u(rng);
    return x;
}

TEST(QvFFTWrapper, InverseOfForwardReturnsTheWindowedFrame)
{
    for (int type : {QvFFTWrapper::hannWindow, QvFFTWrapper::rectangularWindow}) {
        QvFFTWrapper fft;
        fft.status_init(kSize, type);
        const auto x = randomFrame(kSize);
        std::vector<float> y(kSize);
        fft.forward_transform(x.data());
        // The inverse brings its own scaling but does not divide the window out, so the expected
        // value is the windowed sample.
        fft.inverse_transform(y.data());
        for (int i = 0; i < kSize; ++i)
            EXPECT_NEAR(y[i], x[i] * fft.window.data[i], 1e-6) << "type " << type << " sample " << i;
    }
}

TEST(QvFFTWrapper, ConstantFrameHasOnlyTheZeroHertzBin)
{
    QvFFTWrapper fft;
    fft.status_init(kSize, QvFFTWrapper::rectangularWindow);
    const std::vector<float> ones(kSize, 1.0f);
    fft.forward_transform(ones.data());
    // The sum of 64 ones is 64, stored doubled as 128; get_magnitude halves it back to 64.
    EXPECT_EQ(fft.spectrumReal[0], 2.0f * kSize);
    EXPECT_EQ(fft.spectrumImag[0], 0.0f);

    // Asked for N bins, only N/2 + 1 are written.
    std::vector<float> mag(kSize, -7.0f);
    fft.get_magnitude(mag.data(), kSize);
    EXPECT_EQ(mag[0], kSize);
    for (int k = 1; k <= kSize / 2; ++k)
        EXPECT_EQ(mag[k], 0.0f) << k;
    for (int k = kSize / 2 + 1; k < kSize; ++k)
        EXPECT_EQ(mag[k], -7.0f) << k;
}

TEST(QvFFTWrapper, MagnitudeAndPhaseRebuildThePackedSpectrum)
{
    QvFFTWrapper fft;
    fft.status_init(kSize, QvFFTWrapper::hannWindow);
    const auto x = randomFrame(kSize);
    fft.forward_transform(x.data());
    // These are copies. The wrapper's own arrays are cleared below, so that a match can only come
    // from what polar_to_rect writes.
    const auto re = fft.spectrumReal, im = fft.spectrumImag;
    std::vector<float> mag(kSize / 2), phase(kSize / 2);
    fft.get_magnitude(mag.data(), kSize / 2);
    fft.get_phase(phase.data(), kSize / 2);
    std::fill(fft.spectrumReal.begin(), fft.spectrumReal.end(), 0.0f);
    std::fill(fft.spectrumImag.begin(), fft.spectrumImag.end(), 0.0f);
    fft.polar_to_rect(mag.data(), phase.data(), kSize / 2);
    for (int k = 0; k < kSize / 2; ++k) {
        EXPECT_NEAR(fft.spectrumReal[k], re[k], 1e-5) << k;
        EXPECT_NEAR(fft.spectrumImag[k], im[k], 1e-5) << k;
    }
    // Bin N/2 is never written by a transform and starts defined.
    EXPECT_EQ(re[kSize / 2], 0.0f);
    EXPECT_EQ(im[kSize / 2], 0.0f);
}

TEST(QvFFTWrapper, HannWindowStartsAtZeroAndPeaksMidFrame)
{
    QvFFTWrapper fft;
    fft.status_init(kSize, QvFFTWrapper::hannWindow);
    EXPECT_EQ(fft.window.data[0], 0.0f);
    // Exactly 1 at sample 32 means the window's period is N. With N - 1 the peak would fall
    // between samples 31 and 32.
    EXPECT_EQ(fft.window.data[kSize / 2], 1.0f);
}

TEST(QvFFTWrapper, UnknownWindowTypeGivesZeroSpectra)
{
    QvFFTWrapper fft;
    // Type 1 selects neither window, and the frame is then multiplied by zeros. The -1 fill proves
    // that the zero magnitudes are really written.
    fft.status_init(kSize, 1);
    const auto x = randomFrame(kSize);
    fft.forward_transform(x.data());
    std::vector<float> mag(kSize / 2, -1.0f);
    fft.get_magnitude(mag.data(), kSize / 2);
    EXPECT_EQ(mag, std::vector<float>(kSize / 2, 0.0f));
}

TEST(QvFFTWrapper, AutocorrelationOfAConstantIsFlatAtN)
{
    QvFFTWrapper fft;
    fft.status_init(kSize, QvFFTWrapper::rectangularWindow);
    const std::vector<float> ones(kSize, 1.0f);
    fft.forward_transform(ones.data());
    std::vector<float> acf(kSize);
    fft.get_acf(acf.data(), kSize);
    // The lags wrap around the frame, so each one sums 64 products of 1. A lag that ran off the
    // end would give a falling slope instead.
    for (int j = 0; j < kSize; ++j)
        EXPECT_NEAR(acf[j], kSize, 1e-4) << j;
    EXPECT_EQ(fft.spectrumReal[0], 2.0f * kSize) << "the spectrum of the frame stays";
}

TEST(QvFFTWrapper, AutocorrelationIsTheCircularOneOfTheWindowedFrame)
{
    QvFFTWrapper fft;
    fft.status_init(kSize, QvFFTWrapper::hannWindow);
    const auto x = randomFrame(kSize);
    fft.forward_transform(x.data());
    std::vector<float> acf(kSize);
    fft.get_acf(acf.data(), kSize);
    std::vector<double> w(kSize);
    for (int i = 0; i < kSize; ++i)
        w[i] = double(x[i]) * fft.window.data[i];
    // The Nyquist power sits in bin 0 instead of N/2: r[j] gains 2 X[N/2]^2 / N
    // on even lags and loses it on odd ones, relative to the plain circular sum.
    double nyquist = 0.0;
    for (int i = 0; i < kSize; ++i)
        nyquist += (i % 2 ? -w[i] : w[i]);
    for (int j = 0; j < kSize; ++j) {
        double r = 0.0;
        for (int i = 0; i < kSize; ++i)
            r += w[i] * w[(i + j) % kSize];
        // In the plain sum the Nyquist power P adds P / N on even lags and takes P / N away on odd
        // ones. Counted in bin 0 it adds P / N on all lags, so even lags agree and odd ones come
        // out 2 P / N higher.
        const double folded = nyquist * nyquist / kSize * (j % 2 ? 1.0 : 0.0) * 2.0;
        EXPECT_NEAR(acf[j], r + folded, 1e-4) << j;
    }
}

TEST(QvFFTWrapper, ShortAutocorrelationWritesOnlyItsCount)
{
    QvFFTWrapper fft;
    fft.status_init(kSize, QvFFTWrapper::rectangularWindow);
    const std::vector<float> ones(kSize, 1.0f);
    fft.forward_transform(ones.data());
    std::vector<float> acf(kSize, -3.0f);
    // The count limits what is written, not the transform size; index 8 is the first that must
    // stay untouched.
    fft.get_acf(acf.data(), 8);
    EXPECT_EQ(acf[8], -3.0f);
}

TEST(QvFFTWrapper, TransformsAllocateNothing)
{
    QvFFTWrapper fft;
    fft.status_init(1024, QvFFTWrapper::hannWindow);
    const auto x = randomFrame(1024);
    std::vector<float> y(1024), mag(512), phase(512);
    // Counting starts after status_init and the vectors, which may allocate; the calls below must
    // manage with the buffers already there.
    AllocationScope scope;
    fft.forward_transform(x.data());
    fft.get_magnitude(mag.data(), 512);
    fft.get_phase(phase.data(), 512);
    fft.polar_to_rect(mag.data(), phase.data(), 512);
    fft.get_acf(y.data(), 1024);
    fft.inverse_transform(y.data());
    EXPECT_EQ(scope.count(), 0u);
}

TEST(QvFFTWrapper, ResetZeroesTheWindowAndAnEmptyWrapperDoesNothing)
{
    QvFFTWrapper fft;
    const std::vector<float> ones(kSize, 1.0f);
    std::vector<float> out(kSize, 5.0f);
    // Nothing has been set up yet: both calls must return without work, and the 5 in the output
    // shows that get_acf wrote nothing.
    fft.forward_transform(ones.data());
    fft.get_acf(out.data(), kSize);
    EXPECT_EQ(out[0], 5.0f);

    fft.status_init(kSize, QvFFTWrapper::rectangularWindow);
    // The wrapper still transforms after a reset, but with a zeroed window, so even a frame of
    // ones has no magnitude until status_init builds the window again.
    fft.reset();
    fft.forward_transform(ones.data());
    fft.get_magnitude(out.data(), 1);
    EXPECT_EQ(out[0], 0.0f);

    // Size 0 leaves no setup, and the forward call after it must return at once.
    fft.status_init(0, QvFFTWrapper::rectangularWindow);
    EXPECT_EQ(fft.setup, nullptr);
    fft.forward_transform(ones.data());

    // After status_free the window stays but nothing transforms until status_init.
    fft.status_init(kSize, QvFFTWrapper::rectangularWindow);
    fft.status_free();
    EXPECT_EQ(fft.setup, nullptr);
    EXPECT_TRUE(fft.spectrumReal.empty());
    EXPECT_EQ(fft.window.data[0], 1.0f);
    // No result is checked here; with the spectra empty, both calls just have to return without
    // touching them.
    fft.forward_transform(ones.data());
    fft.inverse_transform(out.data());
}

} // namespace
