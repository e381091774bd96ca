#include "Cab/PartitionedConvolver.h"

#include <algorithm>
#include <cstring>

namespace {

int log2Of(int n)
{
    int l = 0;
    while ((1 << l) < n)
        ++l;
    return l;
}

// A stage of block B covers taps [B, 8B); the last stage (or one that leaves
// too little for the next) takes every remaining tap.
constexpr int kGrowth = 8;
// Outputs (and bins) computed together, in four-float vectors kept in registers.
constexpr int kGroup = 16;
using Vec4 = float __attribute__((vector_size(16)));

Vec4 load4(const float* p)
{
    Vec4 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

void store4(float* p, Vec4 v)
{
    std::memcpy(p, &v, sizeof v);
}

} // namespace

PartitionedConvolver::~PartitionedConvolver()
{
    vdsp::destroy_fftsetup(fft_);
}

void PartitionedConvolver::build(int length)
{
    length_ = length;
    headTaps_ = std::min(length, kHeadLength);
    head_.assign(static_cast<size_t>(kHeadLength), 0.0f);
    headInput_.assign(static_cast<size_t>(2 * kHeadLength + kGroup), 0.0f);
    headPosition_ = 0;
    stages_.clear();
    int maxLog2 = 0;
    for (int block = kHeadLength; block < length; block *= kGrowth) {
        Stage s;
        s.block = block;
        s.offset = block;
        s.log2Fft = log2Of(2 * block);
        int end = block * kGrowth;
        if (block == kMaxBlock || length < 3 * end)
            end = length;
        end = std::min(end, length);
        s.partitions = (end - block + block - 1) / block;
        const auto bins = static_cast<size_t>(s.partitions) * static_cast<size_t>(block);
        s.input.assign(static_cast<size_t>(2 * block), 0.0f);
        s.spectraRe.assign(bins, 0.0f);
        s.spectraIm.assign(bins, 0.0f);
        s.historyRe.assign(bins, 0.0f);
        s.historyIm.assign(bins, 0.0f);
        s.silentPartition.assign(static_cast<size_t>(s.partitions), 1);
        s.output.assign(static_cast<size_t>(block), 0.0f);
        maxLog2 = std::max(maxLog2, s.log2Fft);
        stages_.push_back(std::move(s));
        if (end == length)
            break;
    }
    workRe_.assign(stages_.empty() ? 0 : static_cast<size_t>(stages_.back().block), 0.0f);
    workIm_.assign(workRe_.size(), 0.0f);
    if (maxLog2 > fftLog2_) {
        vdsp::destroy_fftsetup(fft_);
        fft_ = vdsp::create_fftsetup(static_cast<vdsp::Length>(maxLog2), vdsp::kFFTRadix2);
        fftLog2_ = maxLog2;
    }
}

void PartitionedConvolver::setResponse(std::span<const float> response)
{
    const int length = static_cast<int>(response.size());
    if (length != length_ || (length > kHeadLength && fft_ == nullptr))
        build(length);
    for (int i = 0; i < kHeadLength; ++i)
        head_[static_cast<size_t>(i)] = i < headTaps_ ? response[static_cast<size_t>(i)] : 0.0f;
    loadSpectra(response);
    // The current block's tail output was computed with the old response;
    // recompute it from the same input spectra.
    for (auto& s : stages_)
        computeOutput(s);
}

void PartitionedConvolver::loadSpectra(std::span<const float> response)
{
    for (auto& s : stages_) {
        const int B = s.block;
        const auto n = static_cast<size_t>(B);
        // The inverse of the packed product gives 4N times the convolution.
        const float scale = 1.0f / (8.0f * static_cast<float>(B));
        for (int p = 0; p < s.partitions; ++p) {
            float* re = s.spectraRe.data() + static_cast<size_t>(p) * n;
            float* im = s.spectraIm.data() + static_cast<size_t>(p) * n;
            std::fill(re, re + n, 0.0f);
            std::fill(im, im + n, 0.0f);
            bool silent = true;
            const int first = s.offset + p * B;
            // Partition taps fill the first half of the 2B frame, packed in pairs.
            for (int i = 0; i < B; ++i) {
                const int tap = first + i;
                const float v = tap < length_ ? response[static_cast<size_t>(tap)] * scale : 0.0f;
                silent = silent && v == 0.0f;
                (i % 2 == 0 ? re : im)[i / 2] = v;
            }
            s.silentPartition[static_cast<size_t>(p)] = silent ? 1 : 0;
            if (!silent)
                vdsp::fft_zrip(fft_, vdsp::SplitComplex{re, im}, 1, static_cast<vdsp::Length>(s.log2Fft),
                               vdsp::kFFTDirectionForward);
        }
    }
}

void PartitionedConvolver::reset()
{
    std::fill(headInput_.begin(), headInput_.end(), 0.0f);
    headPosition_ = 0;
    for (auto& s : stages_) {
        std::fill(s.input.begin(), s.input.end(), 0.0f);
        std::fill(s.historyRe.begin(), s.historyRe.end(), 0.0f);
        std::fill(s.historyIm.begin(), s.historyIm.end(), 0.0f);
        std::fill(s.output.begin(), s.output.end(), 0.0f);
        s.position = 0;
        s.newest = 0;
    }
}

void PartitionedConvolver::step(Stage& s)
{
    const int B = s.block;
    const auto n = static_cast<size_t>(B);
    s.newest = s.newest + 1 == s.partitions ? 0 : s.newest + 1;
    float* re = s.historyRe.data() + static_cast<size_t>(s.newest) * n;
    float* im = s.historyIm.data() + static_cast<size_t>(s.newest) * n;
    const float* frame = s.input.data();
    for (int m = 0; m < B; ++m) {
        re[m] = frame[2 * m];
        im[m] = frame[2 * m + 1];
    }
    vdsp::fft_zrip(fft_, vdsp::SplitComplex{re, im}, 1, static_cast<vdsp::Length>(s.log2Fft),
                   vdsp::kFFTDirectionForward);
    std::memcpy(s.input.data(), s.input.data() + B, sizeof(float) * n);
    computeOutput(s);
}

void PartitionedConvolver::computeOutput(Stage& s)
{
    const int B = s.block;
    const auto n = static_cast<size_t>(B);
    float* accRe = workRe_.data();
    float* accIm = workIm_.data();
    bool any = false;
    for (char silent : s.silentPartition)
        any = any || silent == 0;
    if (any) {
        // Bins a group at a time, summed over every partition in registers.
        for (int k0 = 0; k0 < B; k0 += kGroup) {
            Vec4 re[4] = {}, im[4] = {};
            int slot = s.newest;
            for (int p = 0; p < s.partitions; ++p) {
                if (!s.silentPartition[static_cast<size_t>(p)]) {
                    const size_t x0 = static_cast<size_t>(slot) * n + static_cast<size_t>(k0);
                    const size_t h0 = static_cast<size_t>(p) * n + static_cast<size_t>(k0);
                    const float* xr = s.historyRe.data() + x0;
                    const float* xi = s.historyIm.data() + x0;
                    const float* hr = s.spectraRe.data() + h0;
                    const float* hi = s.spectraIm.data() + h0;
                    for (int j = 0; j < 4; ++j) {
                        const Vec4 a = load4(xr + 4 * j), b = load4(xi + 4 * j);
                        const Vec4 c = load4(hr + 4 * j), d = load4(hi + 4 * j);
                        re[j] += a * c - b * d;
                        im[j] += a * d + b * c;
                    }
                }
                slot = slot == 0 ? s.partitions - 1 : slot - 1;
            }
            for (int j = 0; j < 4; ++j) {
                store4(accRe + k0 + 4 * j, re[j]);
                store4(accIm + k0 + 4 * j, im[j]);
            }
        }
        // Bin 0 packs the real DC and Nyquist values: two real products.
        float dc = 0.0f, nyquist = 0.0f;
        int slot = s.newest;
        for (int p = 0; p < s.partitions; ++p) {
            if (!s.silentPartition[static_cast<size_t>(p)]) {
                const size_t x0 = static_cast<size_t>(slot) * n;
                const size_t h0 = static_cast<size_t>(p) * n;
                dc += s.historyRe[x0] * s.spectraRe[h0];
                nyquist += s.historyIm[x0] * s.spectraIm[h0];
            }
            slot = slot == 0 ? s.partitions - 1 : slot - 1;
        }
        accRe[0] = dc;
        accIm[0] = nyquist;
    }
    if (!any) {
        std::fill(s.output.begin(), s.output.end(), 0.0f);
        return;
    }
    vdsp::fft_zrip(fft_, vdsp::SplitComplex{accRe, accIm}, 1, static_cast<vdsp::Length>(s.log2Fft),
                   vdsp::kFFTDirectionInverse);
    // Overlap-save: the second half of the frame is the valid output.
    float* out = s.output.data();
    for (int m = B / 2; m < B; ++m) {
        out[2 * m - B] = accRe[m];
        out[2 * m + 1 - B] = accIm[m];
    }
}

void PartitionedConvolver::process(const float* in, float* out, int n)
{
    if (length_ == 0) {
        std::fill(out, out + std::max(n, 0), 0.0f);
        return;
    }
    int done = 0;
    while (done < n) {
        const int m = std::min(n - done, kHeadLength - headPosition_);
        const float* x = in + done;
        float* y = out + done;
        float* current = headInput_.data() + kHeadLength + headPosition_;
        std::memcpy(current, x, sizeof(float) * static_cast<size_t>(m));
        for (auto& s : stages_)
            std::memcpy(s.input.data() + s.block + s.position, x, sizeof(float) * static_cast<size_t>(m));

        // Head: y[r] = sum over i of h[i] x[r - i], in the tap order of the
        // direct form. Outputs are kept in registers a group at a time; a
        // group may read a few samples past the block into the padding.
        for (int r0 = 0; r0 < m; r0 += kGroup) {
            Vec4 acc[4] = {};
            const float* xr = current + r0;
            for (int i = 0; i < headTaps_; ++i) {
                const float h = head_[static_cast<size_t>(i)];
                const Vec4 hv = {h, h, h, h};
                const float* xi = xr - i;
                for (int j = 0; j < 4; ++j)
                    acc[j] += hv * load4(xi + 4 * j);
            }
            float sums[kGroup];
            for (int j = 0; j < 4; ++j)
                store4(sums + 4 * j, acc[j]);
            std::memcpy(y + r0, sums, sizeof(float) * static_cast<size_t>(std::min(kGroup, m - r0)));
        }
        for (auto& s : stages_) {
            const float* tail = s.output.data() + s.position;
            for (int r = 0; r < m; ++r)
                y[r] += tail[r];
            s.position += m;
            if (s.position == s.block) {
                s.position = 0;
                step(s);
            }
        }
        headPosition_ += m;
        if (headPosition_ == kHeadLength) {
            headPosition_ = 0;
            std::memcpy(headInput_.data(), headInput_.data() + kHeadLength, sizeof(float) * kHeadLength);
        }
        done += m;
    }
}
