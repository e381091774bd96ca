/*
 * Checks packed real Fourier transforms in two ways. The basic forward and inverse are held to a
 * direct double-precision transform or to the starting frame, within a tolerance that grows with
 * length. The fused routes (filter, convolve, sharing inverse, autocorrelation) are held byte for
 * byte to the separate passes they combine. Spectra travel as split arrays of n / 2 bins holding
 * twice the plain transform. A setup is created before the transforms that use it, serves lengths
 * up to its own, and is destroyed at the end.
 */
#include "platform/vdsp/RealFft.h"
#include "platform/vdsp/PackedBins.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstring>
#include <numbers>
#include <random>
#include <vector>

namespace {

// Direct sum over n * n terms, independent of the code under test. Reducing k * i modulo n keeps
// the angle within one turn: for n = 8, k = 3, i = 5 the product 15 becomes 7, the same point on
// the circle.
std::vector<std::complex<double>> plainDft(const std::vector<float>& x)
{
    const size_t n = x.size();
    std::vector<std::complex<double>> X(n);
    for (size_t k = 0; k < n; ++k)
        for (size_t i = 0; i < n; ++i)
            X[k] += static_cast<double>(x[i]) * std::polar(1.0, -2.0 * std::numbers::pi * double(k * i % n) / double(n));
    return X;
}

std::vector<float> randomFrame(size_t n, unsigned seed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    std::vector<float> x(n);
    for (float& v : x)
        v = u(rng);
    return x;
}

// Owns one spectrum as separate real and imaginary arrays. Copies have their own storage, while
// split() hands out pointers into this object's vectors, which go stale if those are reallocated
// or destroyed.
struct Packed {
    std::vector<float> re, im;
    vdsp::SplitComplex split() { return {re.data(), im.data()}; }
};

// Treats neighbouring samples as one complex pair: even samples go to re and odd ones to im, so
// {1, 2, 3, 4} becomes re {1, 3} and im {2, 4}. The input stride of 2 counts floats, not pairs.
Packed pack(const std::vector<float>& x)
{
    Packed p{std::vector<float>(x.size() / 2), std::vector<float>(x.size() / 2)};
    vdsp::ctoz(reinterpret_cast<const vdsp::Complex*>(x.data()), 2, p.split(), 1, x.size() / 2);
    return p;
}

class RealFftTest : public ::testing::TestWithParam<int> {};

TEST_P(RealFftTest, ForwardLeavesTwiceTheDftInThePlatformPacking)
{
    const int log2n = GetParam();
    const size_t n = size_t{1} << log2n;
    const auto x = randomFrame(n, 7u + log2n);
    const auto X = plainDft(x);
    vdsp::FFTSetup setup = vdsp::create_fftsetup(log2n, vdsp::kFFTRadix2);
    ASSERT_NE(setup, nullptr);
    Packed p = pack(x);
    vdsp::fft_zrip(setup, p.split(), 1, log2n, vdsp::kFFTDirectionForward);
    const double tol = 1e-5 * n;
    EXPECT_NEAR(p.re[0], 2.0 * X[0].real(), tol);
    // For real input, bins 0 and n / 2 have no imaginary part, so the second one travels in im[0]
    // and n / 2 slots hold the whole spectrum.
    EXPECT_NEAR(p.im[0], 2.0 * X[n / 2].real(), tol);
    for (size_t k = 1; k < n / 2; ++k) {
        EXPECT_NEAR(p.re[k], 2.0 * X[k].real(), tol) << k;
        EXPECT_NEAR(p.im[k], 2.0 * X[k].imag(), tol) << k;
    }
    vdsp::destroy_fftsetup(setup);
}

TEST_P(RealFftTest, UnscaledInverseReturnsTwoNTimesTheFrame)
{
    const int log2n = GetParam();
    const size_t n = size_t{1} << log2n;
    const auto x = randomFrame(n, 11u + log2n);
    vdsp::FFTSetup setup = vdsp::create_fftsetup(log2n, vdsp::kFFTRadix2);
    Packed p = pack(x);
    vdsp::fft_zrip(setup, p.split(), 1, log2n, vdsp::kFFTDirectionForward);
    // The forward pass contributes a factor of 2 and the unscaled inverse a factor of n; for n = 8
    // a sample of 0.5 comes back as 8.
    vdsp::fft_zrip(setup, p.split(), 1, log2n, vdsp::kFFTDirectionInverse);
    std::vector<float> y(n);
    vdsp::ztoc(p.split(), 1, reinterpret_cast<vdsp::Complex*>(y.data()), 2, n / 2);
    for (size_t i = 0; i < n; ++i)
        EXPECT_NEAR(y[i], 2.0f * n * x[i], 2e-5 * n * n) << i;
    vdsp::destroy_fftsetup(setup);
}

TEST_P(RealFftTest, PlainFrameTransformsMatchTheDftAndScaleBack)
{
    const int log2n = GetParam();
    const size_t n = size_t{1} << log2n;
    const auto x = randomFrame(n, 13u + log2n);
    // A random window has no symmetry, so applying it reversed or shifted would change the result.
    const auto window = randomFrame(n, 17u + log2n);
    std::vector<float> windowed(n);
    for (size_t i = 0; i < n; ++i)
        windowed[i] = x[i] * window[i];
    const auto X = plainDft(windowed);
    vdsp::FFTSetup setup = vdsp::create_fftsetup(log2n + 2, vdsp::kFFTRadix2);
    ASSERT_NE(setup, nullptr);
    Packed p{std::vector<float>(n / 2), std::vector<float>(n / 2)};
    vdsp::fft_zrip_real_forward(setup, x.data(), window.data(), p.split(), log2n);
    const double tol = 1e-5 * n;
    EXPECT_NEAR(p.re[0], 2.0 * X[0].real(), tol);
    EXPECT_NEAR(p.im[0], 2.0 * X[n / 2].real(), tol);
    for (size_t k = 1; k < n / 2; ++k) {
        EXPECT_NEAR(p.re[k], 2.0 * X[k].real(), tol) << k;
        EXPECT_NEAR(p.im[k], 2.0 * X[k].imag(), tol) << k;
    }
    // Copied so the checks below can show that the inverse leaves its input spectrum unchanged.
    const Packed kept = p;
    std::vector<float> y(n);
    vdsp::fft_zrip_real_inverse(setup, p.split(), y.data(), log2n, 1.0f / static_cast<float>(2 * n));
    EXPECT_EQ(p.re, kept.re);
    EXPECT_EQ(p.im, kept.im);
    for (size_t i = 0; i < n; ++i)
        EXPECT_NEAR(y[i], windowed[i], 2e-6 * n) << i;
    vdsp::destroy_fftsetup(setup);
}

// Lengths run from 2 to 1024. At 2 the spectrum is a single packed bin, so the loops from k = 1 do
// nothing.
INSTANTIATE_TEST_SUITE_P(Lengths, RealFftTest, ::testing::Values(1, 2, 3, 4, 6, 10));

// The fused filter pass against the packed route it stands for, bit for bit:
// each frame forward, packed_mul_sum, the inverse at scale 1. Lengths from
// the scalar pairs only to whole registers with an overlapping last one;
// frames one float off the transforms' alignment take the copying paths.
TEST(RealFft, FilterGivesThePackedRouteBitForBit)
{
    for (int log2n : {1, 2, 3, 5, 6, 7, 8, 11}) {
        for (int count : {1, 3, 4}) {
            for (size_t offset : {0u, 1u}) {
                SCOPED_TRACE(testing::Message() << "log2n " << log2n << " count " << count << " offset " << offset);
                const size_t n = size_t{1} << log2n;
                vdsp::FFTSetup setup = vdsp::create_fftsetup(11, vdsp::kFFTRadix2);
                ASSERT_NE(setup, nullptr);
                std::vector<std::vector<float>> frames, taps;
                std::vector<Packed> spectra, tapSpectra;
                for (int q = 0; q < count; ++q) {
                    frames.push_back(randomFrame(n + offset, 31u * log2n + q));
                    taps.push_back(randomFrame(n, 37u * log2n + q));
                    spectra.push_back({std::vector<float>(n / 2), std::vector<float>(n / 2)});
                    tapSpectra.push_back({std::vector<float>(n / 2), std::vector<float>(n / 2)});
                    vdsp::fft_zrip_real_forward(setup, frames.back().data() + offset, spectra.back().split(), log2n);
                    vdsp::fft_zrip_real_forward(setup, taps.back().data(), tapSpectra.back().split(), log2n);
                }
                std::vector<const float*> xr, xi, hr, hi;
                for (int q = 0; q < count; ++q) {
                    xr.push_back(spectra[q].re.data());
                    xi.push_back(spectra[q].im.data());
                    hr.push_back(tapSpectra[q].re.data());
                    hi.push_back(tapSpectra[q].im.data());
                }
                Packed sum{std::vector<float>(n / 2), std::vector<float>(n / 2)};
                vdsp::packed_mul_sum(xr.data(), xi.data(), hr.data(), hi.data(), count, sum.re.data(), sum.im.data(),
                                     n / 2);
                // Both buffers start at zero, and with offset 1 the float before the output is
                // compared too, so a write just ahead of it is caught.
                std::vector<float> want(n + offset), got(n + offset);
                vdsp::fft_zrip_real_inverse(setup, sum.split(), want.data() + offset, log2n, 1.0f);

                std::vector<std::vector<float>> halves;
                std::vector<const float*> z;
                for (int q = 0; q < count; ++q) {
                    halves.emplace_back(n + offset);
                    vdsp::fft_zrip_real_forward_half(setup, frames[q].data() + offset, halves.back().data() + offset,
                                                     log2n);
                    // Earlier pointers in z survive the growth of halves: reallocation moves the
                    // inner vectors, and a moved vector keeps its heap buffer.
                    z.push_back(halves.back().data() + offset);
                }
                vdsp::fft_zrip_real_filter(setup, z.data(), hr.data(), hi.data(), count, got.data() + offset, log2n);
                EXPECT_EQ(std::memcmp(got.data(), want.data(), want.size() * sizeof(float)), 0);
                if (count == 1) {
                    // The convolution overwrites its own input, so it works on a copy. With offset
                    // 1 the leading float of x is random rather than zero, which is why the
                    // comparison starts at offset.
                    std::vector<float> x = frames[0];
                    vdsp::fft_zrip_real_convolve(setup, x.data() + offset, hr[0], hi[0], log2n);
                    EXPECT_EQ(std::memcmp(x.data() + offset, want.data() + offset, n * sizeof(float)), 0);
                }
                vdsp::destroy_fftsetup(setup);
            }
        }
    }
}

// Voices that rebuild only their low bins of one analysed spectrum share the
// rest of the inverse: each voice's frame must still be the plain inverse's,
// whatever the length, the split point, the output's alignment and the order
// the voices run in.
TEST(RealFft, SharingInverseGivesThePlainInverseBitForBit)
{
    vdsp::FFTSetup setup = vdsp::create_fftsetup(11, vdsp::kFFTRadix2);
    ASSERT_NE(setup, nullptr);
    for (int log2n : {2, 3, 5, 8, 10, 11}) {
        const size_t n = size_t{1} << log2n;
        // The number of low bins a voice replaces, held between 1 and n / 4. Short lengths produce
        // entries outside that range: n = 4 gives 1, 2, 3, 0, 0, 1, of which just the two 1s run.
        for (size_t own : {size_t{1}, size_t{2}, size_t{3}, n / 8, n / 4 - 1, n / 4}) {
            if (own < 1 || own > n / 4)
                continue;
            for (size_t offset : {0u, 1u}) {
                SCOPED_TRACE(testing::Message() << "log2n " << log2n << " own " << own << " offset " << offset);
                Packed lead{randomFrame(n / 2, 41u * log2n), randomFrame(n / 2, 43u * log2n)};
                std::vector<float> kept(n);
                // Must run before the sharing inverses and with the same own, since they take the
                // part common to the voices from kept.
                vdsp::fft_zrip_real_inverse_shared_part(setup, lead.split(), kept.data(), log2n, own);
                std::vector<Packed> voices;
                for (unsigned v = 0; v < 3; ++v) {
                    // Starting from a copy of lead leaves the bins from own upward identical
                    // across voices; low then supplies own real values followed by own imaginary
                    // ones.
                    Packed voice = lead;
                    const auto low = randomFrame(2 * own, 47u * log2n + v);
                    std::copy_n(low.begin(), own, voice.re.begin());
                    std::copy_n(low.begin() + own, own, voice.im.begin());
                    voices.push_back(voice);
                }
                // Other transforms on the setup between the voices leave
                // their own values in its work area.
                const auto other = randomFrame(n, 53u * log2n);
                Packed scratch{std::vector<float>(n / 2), std::vector<float>(n / 2)};
                // The second pass reuses the same kept after the other voices have run, so a
                // change made to it by the first pass would surface.
                for (int pass = 0; pass < 2; ++pass)
                    for (Packed& voice : voices) {
                        std::vector<float> want(n + offset), got(n + offset);
                        vdsp::fft_zrip_real_inverse(setup, voice.split(), want.data() + offset, log2n, 0.25f);
                        // Passing other as both frame and window just squares its samples, and the
                        // result is discarded. Coming after the plain inverse, it keeps the
                        // sharing call from leaning on values that inverse left behind.
                        vdsp::fft_zrip_real_forward(setup, other.data(), other.data(), scratch.split(), log2n);
                        vdsp::fft_zrip_real_inverse_sharing(setup, voice.split(), kept.data(), got.data() + offset,
                                                            log2n, 0.25f, own);
                        EXPECT_EQ(std::memcmp(got.data(), want.data(), want.size() * sizeof(float)), 0);
                    }
            }
        }
    }
    vdsp::destroy_fftsetup(setup);
}

// The fused autocorrelation against its three passes: the forward transform,
// each bin's power from its rounded magnitude, the inverse of the powers.
TEST(RealFft, AutocorrelationGivesItsThreePassesBitForBit)
{
    vdsp::FFTSetup setup = vdsp::create_fftsetup(11, vdsp::kFFTRadix2);
    ASSERT_NE(setup, nullptr);
    for (int log2n : {2, 3, 5, 8, 10, 11}) {
        const size_t n = size_t{1} << log2n;
        const auto window = randomFrame(n, 61u * log2n);
        for (bool windowed : {false, true})
            for (size_t offset : {0u, 1u})
                for (size_t count : {n, n / 4 + 1}) {
                    SCOPED_TRACE(testing::Message() << "log2n " << log2n << " windowed " << windowed << " offset "
                                                    << offset << " count " << count);
                    // A frame whose last three quarters are silent, as a
                    // zero-padded one, and a full one.
                    for (size_t sounding : {n / 4, n}) {
                        std::vector<float> x(n + offset, 0.0f);
                        const auto head = randomFrame(sounding, 67u * log2n + static_cast<unsigned>(sounding));
                        std::copy(head.begin(), head.end(), x.begin() + static_cast<long>(offset));
                        const float* frame = x.data() + offset;
                        const float* w = windowed ? window.data() : nullptr;
                        Packed p{std::vector<float>(n / 2), std::vector<float>(n / 2)};
                        vdsp::fft_zrip_real_forward(setup, frame, w, p.split(), log2n);
                        std::vector<float> powers(n / 2);
                        for (size_t k = 0; k < n / 2; ++k) {
                            // The 0.5 undoes the forward transform's doubling: with re = 3 and im
                            // = 4, m is 2.5 and the power 12.5. Going through the square root and
                            // back sets the rounding the fused pass must reproduce; halving the
                            // sum of squares directly could differ in the last bit. Bin 0 gets the
                            // same formula, so its two real values merge into one power.
                            const float m = std::sqrt(p.re[k] * p.re[k] + p.im[k] * p.im[k]) * 0.5f;
                            powers[k] = 2.0f * (m * m);
                        }
                        // The -7 fill lets entries from count onward reveal a stray write; want is
                        // computed in full but compared only up to count.
                        std::vector<float> want(n), got(n, -7.0f);
                        vdsp::fft_zrip_inverse_of_real(setup, powers.data(), want.data(), log2n, 0.125f);
                        vdsp::fft_zrip_real_autocorrelation(setup, frame, w, got.data(), log2n, 0.125f, count);
                        EXPECT_EQ(std::memcmp(got.data(), want.data(), count * sizeof(float)), 0);
                        for (size_t i = count; i < n; ++i)
                            ASSERT_EQ(got[i], -7.0f) << "written past the count at " << i;
                    }
                }
    }
    vdsp::destroy_fftsetup(setup);
}

TEST(RealFft, OneSetupServesEveryShorterLengthAndIgnoresLongerOnes)
{
    vdsp::FFTSetup setup = vdsp::create_fftsetup(8, vdsp::kFFTRadix2);
    // Length 8 through a setup made for 256: a unit impulse has a flat spectrum of 2.
    Packed p{{1, 0, 0, 0}, {0, 0, 0, 0}};
    // The impulse has no imaginary parts in its spectrum; im[0] is still 2 because it carries bin
    // n / 2.
    vdsp::fft_zrip(setup, p.split(), 1, 3, vdsp::kFFTDirectionForward);
    EXPECT_EQ(p.re, (std::vector<float>{2, 2, 2, 2}));
    EXPECT_EQ(p.im, (std::vector<float>{2, 0, 0, 0}));

    // Length 1024 exceeds the setup's 256, and the call is expected to return without touching the
    // data. The arrays still have the full 512 bins that length needs.
    std::vector<float> re(512, 1.0f), im(512, 1.0f);
    vdsp::fft_zrip(setup, {re.data(), im.data()}, 1, 10, vdsp::kFFTDirectionForward);
    EXPECT_EQ(re, std::vector<float>(512, 1.0f));
    EXPECT_EQ(im, std::vector<float>(512, 1.0f));
    vdsp::destroy_fftsetup(setup);
}

TEST(RealFft, SetupRefusesLengthsItCannotPlan)
{
    // Exponent 0 would mean a length of 1, which cannot be split into pairs; the second call is
    // refused for its radix argument. Destroying null must be harmless.
    EXPECT_EQ(vdsp::create_fftsetup(0, vdsp::kFFTRadix2), nullptr);
    EXPECT_EQ(vdsp::create_fftsetup(4, 1), nullptr);
    vdsp::destroy_fftsetup(nullptr);
}

TEST(RealFft, SplitHelpersConvertPolarAndRectangularForms)
{
    std::vector<float> re{3.0f, 0.0f, -1.0f}, im{4.0f, -2.0f, 0.0f};
    std::vector<float> mag(3), phase(3);
    vdsp::zvabs({re.data(), im.data()}, 1, mag.data(), 1, 3);
    vdsp::zvphas({re.data(), im.data()}, 1, phase.data(), 1, 3);
    EXPECT_EQ(mag, (std::vector<float>{5.0f, 2.0f, 1.0f}));
    EXPECT_FLOAT_EQ(phase[1], -std::numbers::pi_v<float> / 2);
    EXPECT_FLOAT_EQ(phase[2], std::numbers::pi_v<float>);

    std::vector<float> pairs{5.0f, phase[0], 2.0f, phase[1]};
    // Converts interleaved magnitude and phase in place, with strides counting floats. The
    // magnitude 5 with the phase of (3, 4) returns to (3, 4); the cosine of a rounded pi / 2 is
    // not exactly 0, hence the tolerances.
    vdsp::rect(pairs.data(), 2, pairs.data(), 2, 2);
    EXPECT_NEAR(pairs[0], 3.0f, 1e-6);
    EXPECT_NEAR(pairs[1], 4.0f, 1e-6);
    EXPECT_NEAR(pairs[2], 0.0f, 1e-6);
    EXPECT_NEAR(pairs[3], -2.0f, 1e-6);
}

} // namespace
