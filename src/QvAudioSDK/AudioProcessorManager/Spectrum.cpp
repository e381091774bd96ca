/*
 * Turns a block of samples into decibel values per frequency bin. powerSpectrum sizes the result,
 * locks the one shared SpectrumWork, rebuilds what no longer fits the block, then windows,
 * transforms and converts. Repeated calls with one block length reuse the window, buffers and FFT
 * setup.
 */
#include "QvAudioSDK/AudioProcessorManager/Spectrum.h"

#include "platform/vdsp/RealFft.h"
#include "platform/vdsp/VectorOps.h"

#include <cmath>
#include <mutex>
#include <vector>

namespace qv::tarn {
namespace {

struct SpectrumWork {
    std::mutex mutex;
    int builtFor = 0; // n the window and buffers were made for
    std::vector<float> window, frame, real, imag;
    vdsp::FFTSetup setup = nullptr;
    int setupLog2 = 0;
    ~SpectrumWork()
    {
        if (setup != nullptr)
            vdsp::destroy_fftsetup(setup);
    }
};

SpectrumWork& work()
{
    static SpectrumWork shared;
    return shared;
}

} // namespace

void powerSpectrum(const float* samples, int n, AutoBuffer& result)
{
    if (n <= 0 || samples == nullptr)
        return;
    result.resizeTo(n / 2);
    // For n = 1000, m is 9 and h is 512: result is sized to 500 floats and the loop below writes
    // 256 of them.
    const int m = static_cast<int>(std::floor(std::log2(static_cast<double>(n))));
    const int h = 1 << m;
    if (h < 2)
        return;

    SpectrumWork& w = work();
    std::lock_guard guard(w.mutex);
    if (w.builtFor != n) {
        w.window.assign(static_cast<size_t>(n), 0.0f);
        vdsp::hann_window(w.window.data(), static_cast<vdsp::Length>(n));
        w.frame.assign(static_cast<size_t>(n), 0.0f);
        w.real.assign(static_cast<size_t>(h / 2), 0.0f);
        w.imag.assign(static_cast<size_t>(h / 2), 0.0f);
        w.builtFor = n;
    }
    // Kept apart from the buffers because it depends on m alone: going from n = 600 to n = 1000
    // rebuilds the buffers but keeps the setup for m = 9.
    if (w.setupLog2 != m) {
        if (w.setup != nullptr)
            vdsp::destroy_fftsetup(w.setup);
        w.setup = vdsp::create_fftsetup(static_cast<vdsp::Length>(m), vdsp::kFFTRadix2);
        // m is at least 1 here, so 0 matches no request and a failed creation is tried again on
        // the next call.
        w.setupLog2 = w.setup != nullptr ? m : 0;
    }
    if (w.setup == nullptr)
        return;

    // The capture itself stays untouched: the window goes over a copy.
    vdsp::vmul(samples, 1, w.window.data(), 1, w.frame.data(), 1, static_cast<vdsp::Length>(n));
    const vdsp::SplitComplex split{w.real.data(), w.imag.data()};
    // Takes the first h floats of the frame as h/2 pairs, even samples into real and odd ones into
    // imag, as the in-place real FFT expects.
    vdsp::ctoz(reinterpret_cast<const vdsp::Complex*>(w.frame.data()), 2, split, 1, static_cast<vdsp::Length>(h / 2));
    vdsp::fft_zrip(w.setup, split, 1, static_cast<vdsp::Length>(m), vdsp::kFFTDirectionForward);
    const float scale = 1.0f / static_cast<float>(2 * h);
    for (int k = 0; k < h / 2; ++k) {
        const float re = w.real[static_cast<size_t>(k)] * scale;
        const float im = w.imag[static_cast<size_t>(k)] * scale;
        result.data[k] = 10.0f * std::log10(re * re + im * im);
    }
}

} // namespace qv::tarn
