#include "Common/ampLib/FiltAliasingFft.h"

#include <algorithm>
#include <cstring>

namespace {

// Frames of at least three times the FIR's length: each then yields at
// least two thirds of its samples as output.
constexpr int kFrameOverLength = 3;

} // namespace

FiltAliasingFft::~FiltAliasingFft()
{
    vdsp::destroy_fftsetup(fft_);
}

bool FiltAliasingFft::ready(const FiltAliasing& fir) const
{
    return fir.length > 1 && fft_ != nullptr && length_ == fir.length && taps_ == fir.coefficients;
}

void FiltAliasingFft::setUp(const FiltAliasing& fir)
{
    if (fir.length <= 1 || ready(fir))
        return;
    int log2n = 1;
    while ((1 << log2n) < kFrameOverLength * fir.length)
        ++log2n;
    if (log2n != log2Frame_ || fft_ == nullptr) {
        vdsp::destroy_fftsetup(fft_);
        fft_ = vdsp::create_fftsetup(static_cast<vdsp::Length>(log2n), vdsp::kFFTRadix2);
        log2Frame_ = log2n;
    }
    const auto n = static_cast<size_t>(1) << log2n;
    frame_.assign(n, 0.0f);
    re_.assign(n / 2, 0.0f);
    im_.assign(n / 2, 0.0f);
    tapsRe_.assign(n / 2, 0.0f);
    tapsIm_.assign(n / 2, 0.0f);
    nextHistory_.assign(static_cast<size_t>(fir.length - 1), 0.0f);
    // The product of two forward transforms comes back from the inverse
    // 4 N times too large; the taps carry the 1 / (4 N).
    const float scale = 1.0f / (4.0f * static_cast<float>(n));
    for (int i = 0; i < fir.length; ++i)
        frame_[static_cast<size_t>(i)] = fir.coefficients[i] * scale;
    vdsp::fft_zrip_real_forward(fft_, frame_.data(), vdsp::SplitComplex{tapsRe_.data(), tapsIm_.data()},
                                static_cast<vdsp::Length>(log2n));
    taps_ = fir.coefficients;
    length_ = fir.length;
}

void FiltAliasingFft::process(FiltAliasing& fir, float* w, int m)
{
    if (m <= 0)
        return;
    const int keep = length_ - 1;
    const int n = frameLength();
    // Below about N log2 N / L samples the direct form costs less.
    if (static_cast<long>(m) * length_ < static_cast<long>(n) * log2Frame_ * 4) {
        fir.vDSP_firProcess(w, w, static_cast<unsigned>(m));
        return;
    }
    const float* history = fir.history.data;
    // The history the block leaves, taken before the outputs overwrite it.
    float* next = nextHistory_.data();
    if (m >= keep) {
        std::copy_n(w + m - keep, keep, next);
    } else {
        std::copy_n(history + m, keep - m, next);
        std::copy_n(w, m, next + keep - m);
    }
    // Frames from the last to the first: each reads inputs from before its
    // own outputs only, which the later frames have not overwritten.
    const int outputs = n - keep;
    const int frames = (m + outputs - 1) / outputs;
    const vdsp::SplitComplex spectrum{re_.data(), im_.data()};
    const auto log2n = static_cast<vdsp::Length>(log2Frame_);
    const int half = n / 2;
    float* x = frame_.data();
    for (int f = frames - 1; f >= 0; --f) {
        const int first = f * outputs;
        const int count = std::min(outputs, m - first);
        // x[t] is input first - keep + t; the rest of the frame is silence.
        const int fromHistory = std::max(0, keep - first);
        std::copy_n(history + keep - fromHistory, fromHistory, x);
        std::copy_n(w + first - keep + fromHistory, keep - fromHistory + count, x + fromHistory);
        std::fill(x + keep + count, x + n, 0.0f);
        vdsp::fft_zrip_real_forward(fft_, x, spectrum, log2n);
        // Bin 0 packs the real DC and Nyquist values.
        float* re = re_.data();
        float* im = im_.data();
        const float* hr = tapsRe_.data();
        const float* hi = tapsIm_.data();
        const float dc = re[0] * hr[0];
        const float nyquist = im[0] * hi[0];
        for (int k = 0; k < half; ++k) {
            const float a = re[k], b = im[k];
            re[k] = a * hr[k] - b * hi[k];
            im[k] = a * hi[k] + b * hr[k];
        }
        re[0] = dc;
        im[0] = nyquist;
        vdsp::fft_zrip_real_inverse(fft_, spectrum, x, log2n, 1.0f);
        std::copy_n(x + keep, count, w + first);
    }
    std::copy_n(next, keep, fir.history.data);
}
