#include "Common/filters/FiltAliasingFft.h"

#include "platform/vdsp/PackedBins.h"
#include "platform/vdsp/VectorOps.h"

#include <algorithm>
#include <cstring>

namespace {

// Frames of at least three times the FIR's length: each then yields at
// least two thirds of its samples as output.
constexpr int kFrameOverLength = 3;

int log2Above(int n)
{
    int l = 1;
    while ((1 << l) < n)
        ++l;
    return l;
}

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
    const float* history = fir.history().data;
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
    const auto log2n = static_cast<vdsp::Length>(log2Frame_);
    float* x = frame_.data();
    for (int f = frames - 1; f >= 0; --f) {
        const int first = f * outputs;
        const int count = std::min(outputs, m - first);
        // x[t] is input first - keep + t; the rest of the frame is silence.
        const int fromHistory = std::max(0, keep - first);
        std::copy_n(history + keep - fromHistory, fromHistory, x);
        std::copy_n(w + first - keep + fromHistory, keep - fromHistory + count, x + fromHistory);
        std::fill(x + keep + count, x + n, 0.0f);
        vdsp::fft_zrip_real_convolve(fft_, x, tapsRe_.data(), tapsIm_.data(), log2n);
        std::copy_n(x + keep, count, w + first);
    }
    std::copy_n(next, keep, fir.history().data);
}

FiltAliasingFftDecimator::~FiltAliasingFftDecimator()
{
    vdsp::destroy_fftsetup(fft_);
}

bool FiltAliasingFftDecimator::ready(const float* taps, int length, int factor) const
{
    return fft_ != nullptr && taps != nullptr && taps_ == taps && length_ == length && factor_ == factor;
}

void FiltAliasingFftDecimator::setUp(const float* taps, int length, int factor)
{
    if (taps == nullptr || length <= 1 || factor < 1)
        return;
    // The transforms take the first head taps of each branch, head the
    // largest power of two the branches reach: frames of 2 head samples,
    // each about half of it output. The taps past them (fewer than a
    // branch's) run in direct form.
    const int fullBranch = (length + factor - 1) / factor;
    int branch = 1;
    while (2 * branch <= fullBranch)
        branch *= 2;
    const int log2n = log2Above(2 * branch);
    const int head = std::min(length, factor * branch);
    tailReversed_.assign(static_cast<size_t>(length - head), 0.0f);
    std::reverse_copy(taps + head, taps + length, tailReversed_.begin());
    if (log2n != log2Frame_ || fft_ == nullptr) {
        vdsp::destroy_fftsetup(fft_);
        fft_ = vdsp::create_fftsetup(static_cast<vdsp::Length>(log2n), vdsp::kFFTRadix2);
        log2Frame_ = log2n;
    }
    const auto n = static_cast<size_t>(1) << log2n;
    const auto bins = static_cast<size_t>(factor) * (n / 2);
    frame_.assign(static_cast<size_t>(factor) * n, 0.0f);
    spectra_.assign(static_cast<size_t>(factor) * n, 0.0f);
    branchRe_.assign(bins, 0.0f);
    branchIm_.assign(bins, 0.0f);
    tail_.assign(n, 0.0f);
    for (auto* rows : {&tapRows_[0], &tapRows_[1], &spectrumRows_})
        rows->resize(static_cast<size_t>(factor));
    for (int r = 0; r < factor; ++r) {
        const size_t at = static_cast<size_t>(r) * (n / 2);
        tapRows_[0][static_cast<size_t>(r)] = branchRe_.data() + at;
        tapRows_[1][static_cast<size_t>(r)] = branchIm_.data() + at;
        spectrumRows_[static_cast<size_t>(r)] = spectra_.data() + static_cast<size_t>(r) * n;
    }
    // Branch r holds taps r, r + factor, r + 2 factor, ...
    const float scale = 1.0f / (4.0f * static_cast<float>(n));
    for (int r = 0; r < factor; ++r) {
        std::fill_n(frame_.begin(), n, 0.0f);
        for (int u = 0; u < branch && factor * u + r < length; ++u)
            frame_[static_cast<size_t>(u)] = taps[factor * u + r] * scale;
        const size_t at = static_cast<size_t>(r) * (n / 2);
        vdsp::fft_zrip_real_forward(fft_, frame_.data(),
                                    vdsp::SplitComplex{branchRe_.data() + at, branchIm_.data() + at},
                                    static_cast<vdsp::Length>(log2n));
    }
    branchLength_ = branch;
    taps_ = taps;
    length_ = length;
    factor_ = factor;
}

bool FiltAliasingFftDecimator::pays(int n) const
{
    // The direct form: n length products. A frame: factor + 1 transforms,
    // and the tail's products.
    if (fft_ == nullptr)
        return false;
    const long size = 1L << log2Frame_;
    const long frames = (n + size - branchLength_) / (size - branchLength_ + 1);
    const auto tail = static_cast<long>(tailReversed_.size());
    return static_cast<long>(n) * (length_ - tail) >= frames * (factor_ + 1) * size * log2Frame_;
}

void FiltAliasingFftDecimator::process(const float* x, float* out, int n)
{
    const int k = factor_;
    const int past = length_ - 1;
    const int lead = branchLength_ - 1;
    const int size = 1 << log2Frame_;
    const int outputs = size - lead;
    const auto log2n = static_cast<vdsp::Length>(log2Frame_);
    float* frames = frame_.data();
    for (int first = 0; first < n; first += outputs) {
        const int count = std::min(outputs, n - first);
        const int used = lead + count;
        // Branch r's frame: x[past + k q + k - 1 - r] for the outputs q from
        // first - lead on, then silence; the input read once, in order.
        vdsp::deal_reversed(x + past + k * (first - lead), static_cast<vdsp::Length>(k), frames,
                            static_cast<vdsp::Length>(size), static_cast<vdsp::Length>(used));
        for (int r = 0; r < k; ++r) {
            float* frame = frames + r * size;
            std::fill(frame + used, frame + size, 0.0f);
            vdsp::fft_zrip_real_forward_half(fft_, frame, spectra_.data() + static_cast<size_t>(r) * size, log2n);
        }
        vdsp::fft_zrip_real_filter(fft_, spectrumRows_.data(), tapRows_[0].data(), tapRows_[1].data(), k, frames,
                                   log2n);
        if (tailReversed_.empty()) {
            std::copy_n(frames + lead, count, out + first);
            continue;
        }
        // The taps past the branches' heads: the oldest of each output's
        // inputs, from x + factor - 1 on.
        vdsp::desamp(x + k - 1 + static_cast<long>(k) * first, static_cast<vdsp::Length>(k), tailReversed_.data(),
                     tail_.data(), static_cast<vdsp::Length>(count), static_cast<vdsp::Length>(tailReversed_.size()));
        for (int i = 0; i < count; ++i)
            out[first + i] = frames[lead + i] + tail_[static_cast<size_t>(i)];
    }
}
