/*
 * Holds the FFT setup, window and split spectrum arrays for one frame size, and converts between
 * frames, packed bins, magnitude and phase, and autocorrelation. status_init must come first; a
 * null setup marks the empty state, in which the transforms and views return with out untouched.
 * forward_transform fills the spectrum arrays, which the magnitude, phase and get_acf calls read
 * and polar_to_rect overwrites; the inverse calls take whatever bins are there at that moment.
 */
#include "Common/pitch/QvFFTWrapper.h"

#include "Common/pitch/PvKernels.h"
#include "platform/vdsp/VectorOps.h"

#include <algorithm>
#include <cmath>

QvFFTWrapper::~QvFFTWrapper()
{
    status_free();
}

void QvFFTWrapper::status_free()
{
    spectrumReal = {};
    spectrumImag = {};
    spareReal = {};
    spareImag = {};
    acfReal = {};
    acfImag = {};
    vdsp::destroy_fftsetup(setup);
    // Cleared so that the destructor or the next status_init cannot destroy the same setup twice.
    // size and window keep their values here, so setup, not size, tells whether the wrapper is
    // empty.
    setup = nullptr;
}

void QvFFTWrapper::status_init(int newSize, int windowType)
{
    status_free();
    unitWindow_ = false;
    if (newSize < 2) {
        size = 0;
        log2Size = 0;
        return;
    }
    size = newSize;
    std::fill_n(window.resizeTo(size), size, 0.0f);
    std::fill_n(work.resizeTo(size), size, 0.0f);
    // Rounds down: 1024 gives 10. The transforms take their length from this, but the window, bins
    // and scale follow size, so size must be a power of two for them to agree.
    log2Size = static_cast<int>(std::floor(std::log2(static_cast<float>(size))));
    setup = vdsp::create_fftsetup(static_cast<vdsp::Length>(log2Size), vdsp::kFFTRadix2);
    const size_t bins = static_cast<size_t>(size / 2 + 1);
    spectrumReal.assign(bins, 0.0f);
    spectrumImag.assign(bins, 0.0f);
    acfReal.assign(bins, 0.0f);
    acfImag.assign(bins, 0.0f);
    if (windowType == hannWindow)
        vdsp::hann_window(window.data, static_cast<vdsp::Length>(size));
    else if (windowType == rectangularWindow)
        std::fill_n(window.data, size, 1.0f);
    unitWindow_ = windowType == rectangularWindow;
}

void QvFFTWrapper::reserve_spare_spectrum()
{
    // Sized like the live arrays because an exchange puts these in their place; status_init
    // empties them, so reserve again after it.
    spareReal.assign(spectrumReal.size(), 0.0f);
    spareImag.assign(spectrumImag.size(), 0.0f);
}

void QvFFTWrapper::reset()
{
    // Must drop along with the window's contents: left set, forward_transform would pass no window
    // and ignore the zeros.
    unitWindow_ = false;
    std::fill_n(window.data, window.size, 0.0f);
    std::fill_n(work.data, work.size, 0.0f);
}

void QvFFTWrapper::forward_transform(const float* frame)
{
    if (setup == nullptr)
        return;
    vdsp::fft_zrip_real_forward(setup, frame, unitWindow_ ? nullptr : window.data, spectrum(),
                                static_cast<vdsp::Length>(log2Size));
}

void QvFFTWrapper::inverse_transform(float* out)
{
    if (setup == nullptr)
        return;
    vdsp::fft_zrip_real_inverse(setup, spectrum(), out, static_cast<vdsp::Length>(log2Size),
                                1.0f / static_cast<float>(2 * size));
}

void QvFFTWrapper::inverse_transform_unscaled(float* out)
{
    if (setup == nullptr)
        return;
    vdsp::fft_zrip_real_inverse(setup, spectrum(), out, static_cast<vdsp::Length>(log2Size), 1.0f);
}

void QvFFTWrapper::prepare_shared_inverse(float* kept, int own)
{
    if (setup == nullptr)
        return;
    vdsp::fft_zrip_real_inverse_shared_part(setup, spectrum(), kept, static_cast<vdsp::Length>(log2Size),
                                            static_cast<vdsp::Length>(own));
}

void QvFFTWrapper::inverse_transform_unscaled_sharing(const float* kept, int own, float* out)
{
    if (setup == nullptr)
        return;
    vdsp::fft_zrip_real_inverse_sharing(setup, spectrum(), kept, out, static_cast<vdsp::Length>(log2Size), 1.0f,
                                        static_cast<vdsp::Length>(own));
}

void QvFFTWrapper::get_magnitude(float* out, int bins)
{
    if (setup == nullptr || bins <= 0)
        return;
    const auto m = static_cast<vdsp::Length>(std::min(size / 2 + 1, bins));
    vdsp::zvabs(spectrum(), 1, out, 1, m);
    vdsp::vsmul(out, 1, 0.5f, out, 1, m);
}

void QvFFTWrapper::get_phase(float* out, int bins)
{
    if (setup == nullptr || bins <= 0)
        return;
    const auto m = static_cast<vdsp::Length>(std::min(size / 2 + 1, bins));
    vdsp::zvphas(spectrum(), 1, out, 1, m);
}

void QvFFTWrapper::polar_to_rect(const float* magnitude, const float* phase, int bins)
{
    if (setup == nullptr || bins <= 0)
        return;
    const int m = std::min(size / 2 + 1, bins);
    for (int k = 0; k < m; ++k) {
        // Undoes the halving in get_magnitude. Bin 0 survives the round trip too: X[0] = 3 and
        // X[N/2] = 4 give magnitude 5 and a cosine of 0.6, so the real part returns as 6, twice
        // X[0].
        const float packed = 2.0f * magnitude[k];
        spectrumReal[k] = packed * std::cos(phase[k]);
        spectrumImag[k] = packed * std::sin(phase[k]);
    }
}

void QvFFTWrapper::get_acf(float* out, int count)
{
    if (setup == nullptr || count <= 0)
        return;
    const int c = std::min(size, count);
    // A short count also narrows the band: with N = 1024, count = 256 keeps bins 0 to 127 and
    // zeroes the rest, so the values differ from the first 256 of a full call.
    const int h = c / 2;
    // The power of each bin from its magnitude 0.5 |bin|, rounded as such;
    // the spectrum of the autocorrelation is real.
    pv::magnitudes(spectrumReal.data(), spectrumImag.data(), acfReal.data(), h);
    // Twice the power is the packed form the inverse expects: |X[k]| = 3 becomes 18, and the
    // 1/(2N) scale removes the 2.
    for (int k = 0; k < h; ++k)
        acfReal[k] = 2.0f * (acfReal[k] * acfReal[k]);
    std::fill(acfReal.begin() + h, acfReal.end(), 0.0f);
    // The inverse runs in the work area unless the caller takes every value,
    // so that a short count never writes past the caller's count values.
    float* x = c == size ? out : work.data;
    vdsp::fft_zrip_inverse_of_real(setup, acfReal.data(), x, static_cast<vdsp::Length>(log2Size),
                                   1.0f / static_cast<float>(2 * size));
    if (x != out)
        std::copy_n(work.data, c, out);
}

void QvFFTWrapper::autocorrelation(const float* frame, float* out, int lags)
{
    if (setup == nullptr || lags <= 0)
        return;
    vdsp::fft_zrip_real_autocorrelation(setup, frame, unitWindow_ ? nullptr : window.data, out,
                                        static_cast<vdsp::Length>(log2Size), 1.0f / static_cast<float>(2 * size),
                                        static_cast<vdsp::Length>(lags));
}
