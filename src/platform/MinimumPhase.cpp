/*
 * Computes a kernel's minimum-phase counterpart in double precision with two forward and two
 * inverse FFTs. The stages share one pair of buffers owned by RealTransformPair, so each
 * overwrites what the one before left and their order is fixed. The kernel is written only in the
 * last loop, so an early return leaves it as it was.
 */
#include "platform/MinimumPhase.h"

#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <mutex>

namespace platform {

namespace {

// FFTW's double-precision planner keeps global state; only execution is
// thread-safe.
std::mutex& plannerLock()
{
    static std::mutex lock;
    return lock;
}

// One real-to-half-complex and one half-complex-to-real transform of L points
// over shared buffers.
class RealTransformPair {
public:
    explicit RealTransformPair(int length)
        : length_(length), real_(fftw_alloc_real(static_cast<size_t>(length))),
          spectrum_(fftw_alloc_complex(static_cast<size_t>(length / 2 + 1)))
    {
        const std::lock_guard<std::mutex> guard(plannerLock());
        forward_ = fftw_plan_dft_r2c_1d(length, real_, spectrum_, FFTW_ESTIMATE);
        // The inverse may use spectrum_ as working space, so its bins hold nothing of use until
        // the next forward().
        inverse_ = fftw_plan_dft_c2r_1d(length, spectrum_, real_, FFTW_ESTIMATE | FFTW_DESTROY_INPUT);
    }
    ~RealTransformPair()
    {
        const std::lock_guard<std::mutex> guard(plannerLock());
        if (forward_ != nullptr)
            fftw_destroy_plan(forward_);
        if (inverse_ != nullptr)
            fftw_destroy_plan(inverse_);
        fftw_free(real_);
        fftw_free(spectrum_);
    }
    // A copy would free the same buffers and plans twice.
    RealTransformPair(const RealTransformPair&) = delete;
    RealTransformPair& operator=(const RealTransformPair&) = delete;

    bool valid() const { return forward_ != nullptr && inverse_ != nullptr; }
    std::span<double> real() { return {real_, static_cast<size_t>(length_)}; }
    std::span<std::complex<double>> spectrum()
    {
        // FFTW lays a complex out as two doubles, real part first, as std::complex does.
        return {reinterpret_cast<std::complex<double>*>(spectrum_), static_cast<size_t>(length_ / 2 + 1)};
    }
    void forward() { fftw_execute(forward_); }
    // Unnormalised: forward then inverse gives L times the frame.
    void inverse() { fftw_execute(inverse_); }

private:
    int length_;
    double* real_;
    fftw_complex* spectrum_;
    fftw_plan forward_ = nullptr;
    fftw_plan inverse_ = nullptr;
};

} // namespace

void minimumPhaseTransform(std::span<double> kernel, int lengthMultiplier)
{
    const size_t n = kernel.size();
    if (n < 2 || lengthMultiplier < 1)
        return;
    // With every bin 0 the floor would be 0 too, and its logarithm minus infinity.
    if (std::all_of(kernel.begin(), kernel.end(), [](double v) { return v == 0.0; }))
        return;
    const int length = static_cast<int>(n) * lengthMultiplier;
    RealTransformPair fft(length);
    if (!fft.valid())
        return;
    const std::span<double> x = fft.real();
    const std::span<std::complex<double>> spectrum = fft.spectrum();
    const double scale = 1.0 / length;
    const size_t half = static_cast<size_t>(length / 2);

    std::fill(x.begin(), x.end(), 0.0);
    std::copy(kernel.begin(), kernel.end(), x.begin());
    fft.forward();

    double peak = 0.0;
    for (const std::complex<double>& bin : spectrum)
        peak = std::max(peak, std::abs(bin));
    const double floor = peak * 1e-12;
    // Assigning a real number clears the imaginary part, so the old phase is dropped here.
    for (std::complex<double>& bin : spectrum)
        bin = std::log(std::max(std::abs(bin), floor));
    fft.inverse();

    // The real cepstrum, folded onto its causal half.
    x[0] *= scale;
    // For L = 8, c[1..3] are doubled to stand in for their mirrors c[7..5], cleared below; c[0]
    // and c[4] have no separate mirror.
    for (size_t k = 1; k < half; ++k)
        x[k] *= 2.0 * scale;
    x[half] *= scale;
    for (size_t k = half + 1; k < x.size(); ++k)
        x[k] = 0.0;
    fft.forward();

    // The real part gives back the magnitude, the imaginary part becomes the new phase.
    for (std::complex<double>& bin : spectrum)
        bin = std::exp(bin);
    fft.inverse();
    for (size_t k = 0; k < n; ++k)
        kernel[k] = x[k] * scale;
}

} // namespace platform
