#pragma once

#include "Common/AutoBuffer.h"
#include "platform/vdsp/RealFft.h"

#include <vector>

// Windowed real FFT of one frame of N = 2^k samples into the platform's packed
// split-complex spectrum (bin 0 holds 2 X[0] in the real and 2 X[N/2] in the
// imaginary array, bins 1 .. N/2-1 hold 2 X[k]), with magnitude, phase,
// polar-to-rectangular, inverse and autocorrelation views. Every buffer is
// made in status_init; the transforms allocate nothing.
class QvFFTWrapper {
public:
    enum WindowType { hannWindow = 0, rectangularWindow = 2 };

    QvFFTWrapper() = default;
    ~QvFFTWrapper();
    QvFFTWrapper(const QvFFTWrapper&) = delete;
    QvFFTWrapper& operator=(const QvFFTWrapper&) = delete;

    // Sizes everything for N = size and fills the window (0 Hann, 2
    // rectangular, any other type a zero window). A size below 2 leaves the
    // wrapper empty, and an empty wrapper's calls do nothing.
    void status_init(int size, int windowType);
    // frame x window, transformed into the spectrum arrays. Reads N samples.
    void forward_transform(const float* frame);
    // Inverse of the spectrum arrays (left as they were), scaled by 1/(2N):
    // N samples into out.
    void inverse_transform(float* out);
    // The same without the scaling: 2N times the frame.
    void inverse_transform_unscaled(float* out);
    float inverseScale() const { return 1.0f / static_cast<float>(2 * size); }
    // For several spectra that agree in every bin from own on (own at most
    // N/4), as voices resynthesising only their low bins do: what those bins
    // give the inverse, worked out once into kept (N floats); then the
    // unscaled inverse of this spectrum from kept and its own bins, the
    // floats inverse_transform_unscaled gives.
    void prepare_shared_inverse(float* kept, int own);
    void inverse_transform_unscaled_sharing(const float* kept, int own, float* out);
    // min(N/2 + 1, bins) values of 0.5 |packed bin|: |X[k]|, and
    // sqrt(X[0]^2 + X[N/2]^2) in bin 0.
    void get_magnitude(float* out, int bins);
    void get_phase(float* out, int bins);
    // Rebuilds min(N/2 + 1, bins) packed bins from magnitude and phase.
    void polar_to_rect(const float* magnitude, const float* phase, int bins);
    // Circular autocorrelation of the last windowed frame (r[0] is its energy),
    // the Nyquist power folded into bin 0. Writes min(N, count) values.
    void get_acf(float* out, int count);
    // A second pair of spectrum arrays for an owner that reads the last
    // transform's bins after the next one: sized here (allocates), then
    // exchanged with the spectrum arrays (no copy) before each transform.
    void reserve_spare_spectrum();
    void swap_spare_spectrum()
    {
        spectrumReal.swap(spareReal);
        spectrumImag.swap(spareImag);
    }
    // forward_transform(frame) then get_acf(out, N), of which only the first
    // min(N, lags) values are written: the same floats, without the spectrum
    // arrays (left as they were) in between.
    void autocorrelation(const float* frame, float* out, int lags);
    // Zeroes the window and the work area.
    void reset();
    // Releases the spectrum arrays and the FFT setup.
    void status_free();

    AutoBuffer work;   // the scratch of a short get_acf
    AutoBuffer window;
    int size = 0;
    vdsp::FFTSetup setup = nullptr;
    // N/2 + 1 each; entry N/2 is never written by a transform and stays 0.
    std::vector<float> spectrumReal, spectrumImag;
    // Empty unless reserved; then the spectrum the arrays above held before
    // the last exchange.
    std::vector<float> spareReal, spareImag;
    // The autocorrelation's spectrum, split: it is real, so acfImag stays 0.
    std::vector<float> acfReal, acfImag;
    int log2Size = 0;

private:
    // Set while the window is the rectangular one: the transform then reads
    // the frame as it is, the same floats as multiplying it by 1.
    bool unitWindow_ = false;

    vdsp::SplitComplex spectrum() { return {spectrumReal.data(), spectrumImag.data()}; }
};
