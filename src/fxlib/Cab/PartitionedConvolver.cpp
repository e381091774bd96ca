#include "Cab/PartitionedConvolver.h"

#include "platform/VectorDispatch.h"
#include "platform/vdsp/PackedBins.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>

namespace {

// Every change of a response's spectra takes a stamp no other change
// anywhere took, so that two stamps name two contents once compared.
std::atomic<unsigned long> lastRevision{0};

unsigned long nextRevision()
{
    return lastRevision.fetch_add(1, std::memory_order_relaxed) + 1;
}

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
// The head kernel reads the input up to one register past the block.
constexpr int kHeadOverread = platform::lanesOf(platform::Isa::Avx512);

// The kernels below have one version per instruction set, each a loop over
// registers of its set's width (platform/VectorDispatch.h). Every output sums
// its products in the same order in every version.
// Vectors registers of outputs of the head of each of Heads responses, in
// registers while the taps stream past: the outputs at x[k] (x[k][0] the
// first one's newest input) into y[k] + at, for h[k].
template <platform::Isa isa, int Vectors, int Heads>
[[gnu::always_inline]] inline void headGroup(const float* const* x, const float* const* h, int taps,
                                             float* const* y, int at)
{
    using V = platform::FloatsOf<isa>;
    constexpr int lanes = platform::lanesOf(isa);
    V acc[Heads][Vectors] = {};
    for (int i = 0; i < taps; ++i) {
        for (int k = 0; k < Heads; ++k) {
            const float* xi = x[k] - i;
            // The tap as a scalar operand: one broadcast load, where
            // V{} + tap costs an addition and a shuffle on the vector pipes
            // (it makes a -0 tap +0: the same sums, which start at +0 and
            // so never are -0).
            const float tap = h[k][i];
            for (int v = 0; v < Vectors; ++v)
                acc[k][v] += tap * platform::loadFloats<isa>(xi + v * lanes);
        }
    }
    for (int k = 0; k < Heads; ++k)
        for (int v = 0; v < Vectors; ++v)
            platform::storeFloats<isa>(y[k] + at + v * lanes, acc[k][v]);
}

// The inputs of Heads responses moved on by r0.
template <int Heads>
struct HeadInputs {
    const float* at[Heads];
    HeadInputs(const float* const* x, int r0)
    {
        for (int k = 0; k < Heads; ++k)
            at[k] = x[k] + r0;
    }
};

// The groups of outputs below a whole group, for Heads responses at once:
// a short block still keeps several sums in flight instead of one waiting
// on the last. Groups of four registers take two responses at a time, so
// that their sums stay in the baseline's and AVX2's registers.
template <platform::Isa isa, int Heads>
[[gnu::always_inline]] inline void headShortGroups(const float* const* x, const float* const* h, int taps,
                                                   float* const* y, int r0, int m)
{
    constexpr int lanes = platform::lanesOf(isa);
    if constexpr (isa != platform::Isa::Avx512)
        for (; r0 + 4 * lanes <= m; r0 += 4 * lanes)
            for (int k = 0; k < Heads; k += 2) {
                constexpr int pair = Heads < 2 ? Heads : 2;
                headGroup<isa, 4, pair>(HeadInputs<pair>(x + k, r0).at, h + k, taps, y + k, r0);
            }
    for (; r0 + 2 * lanes <= m; r0 += 2 * lanes)
        headGroup<isa, 2, Heads>(HeadInputs<Heads>(x, r0).at, h, taps, y, r0);
    for (; r0 < m; r0 += lanes) {
        float sums[Heads][lanes];
        float* to[Heads];
        for (int k = 0; k < Heads; ++k)
            to[k] = sums[k];
        headGroup<isa, 1, Heads>(HeadInputs<Heads>(x, r0).at, h, taps, to, 0);
        for (int k = 0; k < Heads; ++k)
            std::memcpy(y[k] + r0, sums[k], sizeof(float) * static_cast<size_t>(std::min(lanes, m - r0)));
    }
}

// y[k][r] = sum over i < taps of h[k][i] x[k][r - i] for r < m and each of
// the heads responses, summed in tap order. Eight registers of outputs at a
// time (four of AVX-512's) for one response, then the shorter groups four or
// two responses at a time, so a short block costs only the registers it
// covers and its sums overlap. Reads each x[k] up to one register past
// r = m - 1.
template <platform::Isa isa>
[[gnu::always_inline]] inline void headBody(const float* const* x, const float* const* h, int heads, int taps,
                                            float* const* y, int m)
{
    constexpr int lanes = platform::lanesOf(isa);
    constexpr int vectors = isa == platform::Isa::Avx512 ? 4 : 8;
    const int whole = m / (vectors * lanes) * (vectors * lanes);
    for (int k = 0; k < heads; ++k)
        for (int r0 = 0; r0 < whole; r0 += vectors * lanes)
            headGroup<isa, vectors, 1>(HeadInputs<1>(x + k, r0).at, h + k, taps, y + k, r0);
    int k = 0;
    for (; k + 4 <= heads; k += 4)
        headShortGroups<isa, 4>(x + k, h + k, taps, y + k, whole, m);
    for (; k + 2 <= heads; k += 2)
        headShortGroups<isa, 2>(x + k, h + k, taps, y + k, whole, m);
    if (k < heads)
        headShortGroups<isa, 1>(x + k, h + k, taps, y + k, whole, m);
}

using HeadFn = void(const float* const*, const float* const*, int, int, float* const*, int);

void headBaseline(const float* const* x, const float* const* h, int heads, int taps, float* const* y, int m)
{
    headBody<platform::Isa::Baseline>(x, h, heads, taps, y, m);
}
[[gnu::target("avx2")]] void headAvx2(const float* const* x, const float* const* h, int heads, int taps,
                                      float* const* y, int m)
{
    headBody<platform::Isa::Avx2>(x, h, heads, taps, y, m);
}
[[gnu::target("avx512f")]] void headAvx512(const float* const* x, const float* const* h, int heads, int taps,
                                           float* const* y, int m)
{
    headBody<platform::Isa::Avx512>(x, h, heads, taps, y, m);
}

const platform::Kernel<HeadFn> headKernel{"PartitionedConvolver.head", headBaseline, headAvx2, headAvx512};

} // namespace

PartitionedConvolver::~PartitionedConvolver()
{
    vdsp::destroy_fftsetup(fft_);
}

void PartitionedConvolver::build(int length, int count)
{
    length_ = length;
    headTaps_ = std::min(length, kHeadLength);
    heads_.assign(static_cast<size_t>(count), std::vector<float>(static_cast<size_t>(kHeadLength), 0.0f));
    headInput_.assign(static_cast<size_t>(2 * kHeadLength + kHeadOverread), 0.0f);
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
        // The first stage's block is the head's: it keeps one input spectrum
        // more, the one the head's partition meets.
        const bool first = stages_.empty();
        s.slots = s.partitions + (first ? 1 : 0);
        const auto bins = static_cast<size_t>(s.partitions) * static_cast<size_t>(block);
        const auto slotBins = static_cast<size_t>(s.slots) * static_cast<size_t>(block);
        s.input.assign(static_cast<size_t>(2 * block), 0.0f);
        s.historyRe.assign(slotBins, 0.0f);
        s.historyIm.assign(slotBins, 0.0f);
        s.responses.resize(static_cast<size_t>(count));
        for (auto& r : s.responses) {
            r.spectraRe.assign(bins, 0.0f);
            r.spectraIm.assign(bins, 0.0f);
            r.silentPartition.assign(static_cast<size_t>(s.partitions), 1);
            r.output.assign(static_cast<size_t>(block), 0.0f);
            r.headRe.assign(first ? static_cast<size_t>(block) : 0, 0.0f);
            r.headIm.assign(r.headRe.size(), 0.0f);
            r.silentHead = true;
            r.revision = nextRevision();
        }
        s.raw.assign(static_cast<size_t>(s.slots), 0);
        s.raws = 0;
        for (auto* pointers : {&s.xRe, &s.xIm, &s.hRe, &s.hIm, &s.yRe, &s.yIm, &s.gRe, &s.gIm})
            pointers->assign(static_cast<size_t>(s.slots), nullptr);
        maxLog2 = std::max(maxLog2, s.log2Fft);
        stages_.push_back(std::move(s));
        if (end == length)
            break;
    }
    workRe_.assign(stages_.empty() ? 0 : static_cast<size_t>(stages_.back().block), 0.0f);
    workIm_.assign(workRe_.size(), 0.0f);
    workRe2_.assign(workRe_.size(), 0.0f);
    workIm2_.assign(workRe_.size(), 0.0f);
    workFrame_.assign(2 * workRe_.size(), 0.0f);
    if (maxLog2 > fftLog2_) {
        vdsp::destroy_fftsetup(fft_);
        fft_ = vdsp::create_fftsetup(static_cast<vdsp::Length>(maxLog2), vdsp::kFFTRadix2);
        fftLog2_ = maxLog2;
    }
}

void PartitionedConvolver::setResponses(std::initializer_list<std::span<const float>> responses)
{
    const int count = std::clamp(static_cast<int>(responses.size()), 1, kMaxResponses);
    const int length = static_cast<int>(responses.begin()->size());
    if (length != length_ || count != static_cast<int>(heads_.size()) || (length > kHeadLength && fft_ == nullptr))
        build(length, count);
    int k = 0;
    for (const auto& response : responses) {
        if (k == count || static_cast<int>(response.size()) != length)
            break;
        auto& head = heads_[static_cast<size_t>(k)];
        for (int i = 0; i < kHeadLength; ++i)
            head[static_cast<size_t>(i)] = i < headTaps_ ? response[static_cast<size_t>(i)] : 0.0f;
        loadSpectra(k, response);
        // The current block's tail output was computed with the old response;
        // recompute it from the same input spectra.
        for (auto& s : stages_) {
            computeOutput(s, k);
            s.responses[static_cast<size_t>(k)].stale = false;
        }
        ++k;
    }
}

void PartitionedConvolver::combine(int destination, std::span<const std::pair<int, float>> terms)
{
    if (destination < 0 || destination >= static_cast<int>(heads_.size()))
        return;
    auto& head = heads_[static_cast<size_t>(destination)];
    std::fill(head.begin(), head.end(), 0.0f);
    for (const auto& [k, w] : terms)
        for (size_t i = 0; i < head.size(); ++i)
            head[i] += w * heads_[static_cast<size_t>(k)][i];
    for (auto& s : stages_) {
        auto& d = s.responses[static_cast<size_t>(destination)];
        std::fill(d.spectraRe.begin(), d.spectraRe.end(), 0.0f);
        std::fill(d.spectraIm.begin(), d.spectraIm.end(), 0.0f);
        std::fill(d.silentPartition.begin(), d.silentPartition.end(), 1);
        const auto bins = static_cast<size_t>(s.block);
        std::fill(d.headRe.begin(), d.headRe.end(), 0.0f);
        std::fill(d.headIm.begin(), d.headIm.end(), 0.0f);
        d.silentHead = true;
        for (const auto& [k, w] : terms) {
            const auto& r = s.responses[static_cast<size_t>(k)];
            if (!r.silentHead && w != 0.0f && !d.headRe.empty()) {
                d.silentHead = false;
                for (size_t i = 0; i < bins; ++i) {
                    d.headRe[i] += w * r.headRe[i];
                    d.headIm[i] += w * r.headIm[i];
                }
            }
            for (int p = 0; p < s.partitions; ++p) {
                if (r.silentPartition[static_cast<size_t>(p)] || w == 0.0f)
                    continue;
                d.silentPartition[static_cast<size_t>(p)] = 0;
                const size_t first = static_cast<size_t>(p) * bins;
                for (size_t i = first; i < first + bins; ++i) {
                    d.spectraRe[i] += w * r.spectraRe[i];
                    d.spectraIm[i] += w * r.spectraIm[i];
                }
            }
        }
        // The current block's share is computed from the input spectra when
        // it is first asked for.
        d.stale = true;
        d.revision = nextRevision();
    }
}

void PartitionedConvolver::loadSpectra(int k, std::span<const float> response)
{
    for (auto& s : stages_) {
        auto& r = s.responses[static_cast<size_t>(k)];
        r.revision = nextRevision();
        const int B = s.block;
        const auto n = static_cast<size_t>(B);
        // The inverse of the packed product gives 4N times the convolution.
        const float scale = 1.0f / (8.0f * static_cast<float>(B));
        // Partition -1 is the head's (taps 0 to B - 1), in the first stage.
        for (int p = r.headRe.empty() ? 0 : -1; p < s.partitions; ++p) {
            float* re = p < 0 ? r.headRe.data() : r.spectraRe.data() + static_cast<size_t>(p) * n;
            float* im = p < 0 ? r.headIm.data() : r.spectraIm.data() + static_cast<size_t>(p) * n;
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
            if (p < 0)
                r.silentHead = silent;
            else
                r.silentPartition[static_cast<size_t>(p)] = silent ? 1 : 0;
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
        for (auto& r : s.responses) {
            std::fill(r.output.begin(), r.output.end(), 0.0f);
            r.stale = false;
        }
        std::fill(s.raw.begin(), s.raw.end(), 0);
        s.raws = 0;
        s.position = 0;
        s.newest = 0;
    }
}

void PartitionedConvolver::step(Stage& s, float* const* outs, bool defer)
{
    const int B = s.block;
    const auto n = static_cast<size_t>(B);
    s.newest = s.newest + 1 == s.slots ? 0 : s.newest + 1;
    float* re = s.historyRe.data() + static_cast<size_t>(s.newest) * n;
    float* im = s.historyIm.data() + static_cast<size_t>(s.newest) * n;
    const float* frame = s.input.data();
    char& raw = s.raw[static_cast<size_t>(s.newest)];
    s.raws += (defer ? 1 : 0) - (raw != 0 ? 1 : 0);
    raw = defer ? 1 : 0;
    if (s.block > kHeadLength) {
        // The later stages' long frames through the half-length complex
        // transform, straight from the input; a deferred frame waits in
        // the slot as it is.
        if (defer) {
            std::memcpy(re, frame, sizeof(float) * n);
            std::memcpy(im, frame + B, sizeof(float) * n);
        } else {
            vdsp::fft_zrip_real_forward(fft_, frame, vdsp::SplitComplex{re, im},
                                        static_cast<vdsp::Length>(s.log2Fft));
        }
    } else {
        for (int m = 0; m < B; ++m) {
            re[m] = frame[2 * m];
            im[m] = frame[2 * m + 1];
        }
        if (!defer)
            vdsp::fft_zrip(fft_, vdsp::SplitComplex{re, im}, 1, static_cast<vdsp::Length>(s.log2Fft),
                           vdsp::kFFTDirectionForward);
    }
    std::memcpy(s.input.data(), s.input.data() + B, sizeof(float) * n);
    for (size_t k = 0; k < s.responses.size(); ++k) {
        if (outs != nullptr && outs[k] != nullptr)
            computeOutput(s, static_cast<int>(k));
        else
            s.responses[k].stale = true;
    }
}

void PartitionedConvolver::transformRaw(Stage& s)
{
    const int B = s.block;
    const auto n = static_cast<size_t>(B);
    for (int q = 0; q < s.slots && s.raws > 0; ++q) {
        char& raw = s.raw[static_cast<size_t>(q)];
        if (raw == 0)
            continue;
        raw = 0;
        --s.raws;
        // step's transform of the frame kept in the slot.
        float* re = s.historyRe.data() + static_cast<size_t>(q) * n;
        float* im = s.historyIm.data() + static_cast<size_t>(q) * n;
        if (s.block > kHeadLength) {
            float* frame = workFrame_.data();
            std::memcpy(frame, re, sizeof(float) * n);
            std::memcpy(frame + B, im, sizeof(float) * n);
            vdsp::fft_zrip_real_forward(fft_, frame, vdsp::SplitComplex{re, im},
                                        static_cast<vdsp::Length>(s.log2Fft));
        } else {
            vdsp::fft_zrip(fft_, vdsp::SplitComplex{re, im}, 1, static_cast<vdsp::Length>(s.log2Fft),
                           vdsp::kFFTDirectionForward);
        }
    }
}

void PartitionedConvolver::computeOutput(Stage& s, int k)
{
    convolveFrame(s, k, false, s.responses[static_cast<size_t>(k)].output.data());
}

int PartitionedConvolver::gatherFrame(Stage& s, int k, bool withHead, const float** xRe, const float** xIm,
                                      const float** hRe, const float** hIm)
{
    auto& r = s.responses[static_cast<size_t>(k)];
    const auto n = static_cast<size_t>(s.block);
    int count = 0;
    int slot = s.newest;
    const auto older = [&s](int q) { return q == 0 ? s.slots - 1 : q - 1; };
    const auto add = [&](int q, const float* re, const float* im) {
        const size_t x0 = static_cast<size_t>(q) * n;
        xRe[count] = s.historyRe.data() + x0;
        xIm[count] = s.historyIm.data() + x0;
        hRe[count] = re;
        hIm[count] = im;
        ++count;
    };
    if (withHead) {
        if (!r.silentHead)
            add(slot, r.headRe.data(), r.headIm.data());
        slot = older(slot);
    }
    for (int p = 0; p < s.partitions; ++p) {
        if (!r.silentPartition[static_cast<size_t>(p)])
            add(slot, r.spectraRe.data() + static_cast<size_t>(p) * n, r.spectraIm.data() + static_cast<size_t>(p) * n);
        slot = older(slot);
    }
    return count;
}

void PartitionedConvolver::frameOut(Stage& s, float* accRe, float* accIm, float* out)
{
    const int B = s.block;
    const auto n = static_cast<size_t>(B);
    if (s.block > kHeadLength) {
        float* frame = workFrame_.data();
        vdsp::fft_zrip_real_inverse(fft_, vdsp::SplitComplex{accRe, accIm}, frame,
                                    static_cast<vdsp::Length>(s.log2Fft), 1.0f);
        // Overlap-save: the second half of the frame is the valid output.
        std::memcpy(out, frame + B, sizeof(float) * n);
        return;
    }
    vdsp::fft_zrip(fft_, vdsp::SplitComplex{accRe, accIm}, 1, static_cast<vdsp::Length>(s.log2Fft),
                   vdsp::kFFTDirectionInverse);
    // Overlap-save: the second half of the frame is the valid output.
    for (int m = B / 2; m < B; ++m) {
        out[2 * m - B] = accRe[m];
        out[2 * m + 1 - B] = accIm[m];
    }
}

void PartitionedConvolver::convolveFrame(Stage& s, int k, bool withHead, float* out)
{
    if (s.raws > 0)
        transformRaw(s);
    const int B = s.block;
    const int count = gatherFrame(s, k, withHead, s.xRe.data(), s.xIm.data(), s.hRe.data(), s.hIm.data());
    if (count == 0) {
        std::fill(out, out + B, 0.0f);
        return;
    }
    float* accRe = workRe_.data();
    float* accIm = workIm_.data();
    vdsp::packed_mul_sum(s.xRe.data(), s.xIm.data(), s.hRe.data(), s.hIm.data(), count, accRe, accIm,
                         static_cast<vdsp::Length>(B));
    frameOut(s, accRe, accIm, out);
}

bool PartitionedConvolver::convolveFrames(Stage& s, int k, int j, bool withHead, float* outK, float* outJ)
{
    if (s.raws > 0)
        transformRaw(s);
    int countK = gatherFrame(s, k, withHead, s.xRe.data(), s.xIm.data(), s.hRe.data(), s.hIm.data());
    int countJ = gatherFrame(s, j, withHead, s.yRe.data(), s.yIm.data(), s.gRe.data(), s.gIm.data());
    // The response with fewer sounding partitions goes first; the other's
    // input spectra must begin with all of its.
    const bool swapped = countK > countJ;
    const auto& x = swapped ? s.xRe : s.yRe;
    const auto& shorter = swapped ? s.yRe : s.xRe;
    const int common = std::min(countK, countJ), all = std::max(countK, countJ);
    if (common == 0 || !std::equal(shorter.begin(), shorter.begin() + common, x.begin()))
        return false;
    float* accRe = workRe_.data();
    float* accIm = workIm_.data();
    float* bccRe = workRe2_.data();
    float* bccIm = workIm2_.data();
    const auto half = static_cast<vdsp::Length>(s.block);
    if (swapped)
        vdsp::packed_mul_sum_two(s.xRe.data(), s.xIm.data(), s.gRe.data(), s.gIm.data(), common, s.hRe.data(),
                                 s.hIm.data(), all, bccRe, bccIm, accRe, accIm, half);
    else
        vdsp::packed_mul_sum_two(s.yRe.data(), s.yIm.data(), s.hRe.data(), s.hIm.data(), common, s.gRe.data(),
                                 s.gIm.data(), all, accRe, accIm, bccRe, bccIm, half);
    frameOut(s, accRe, accIm, outK);
    frameOut(s, bccRe, bccIm, outJ);
    return true;
}

void PartitionedConvolver::process(const float* in, float* const* outs, int n)
{
    if (length_ == 0) {
        for (size_t k = 0; k < std::max<size_t>(heads_.size(), 1); ++k)
            if (outs[k] != nullptr)
                std::fill(outs[k], outs[k] + std::max(n, 0), 0.0f);
        return;
    }
    run(in, outs, n);
}

void PartitionedConvolver::skip(const float* in, int n)
{
    if (length_ > 0)
        run(in, nullptr, n);
}

bool PartitionedConvolver::takePiece(const float* x, int m, bool computing)
{
    float* current = headInput_.data() + kHeadLength + headPosition_;
    std::memcpy(current, x, sizeof(float) * static_cast<size_t>(m));
    for (auto& s : stages_)
        std::memcpy(s.input.data() + s.block + s.position, x, sizeof(float) * static_cast<size_t>(m));

    // A whole head group: the first stage (whose block is the head's)
    // takes its spectrum now, and the head runs as its partition in
    // front of the others, one sum and one inverse transform for both.
    const bool wholeGroup = m == kHeadLength && !stages_.empty() && computing;
    if (wholeGroup) {
        Stage& first = stages_.front();
        first.position = 0;
        step(first, nullptr);
    }
    return wholeGroup;
}

int PartitionedConvolver::headsOf(float* const* outs, int done, const float** x, const float** h, float** y)
{
    const float* current = headInput_.data() + kHeadLength + headPosition_;
    int heads = 0;
    for (size_t k = 0; k < heads_.size(); ++k)
        if (outs[k] != nullptr) {
            x[heads] = current;
            h[heads] = heads_[k].data();
            y[heads++] = outs[k] + done;
        }
    return heads;
}

void PartitionedConvolver::finishPiece(float* const* outs, int done, int m, bool wholeGroup, Framed framed)
{
    const size_t count = heads_.size();
    // A whole group's frames of two heard responses in one sum where one's
    // sounding partitions meet the first input spectra of the other's: each
    // input spectrum is read once for both.
    if (wholeGroup && outs != nullptr) {
        int pending = -1;
        for (size_t k = 0; k < count; ++k) {
            if (outs[k] == nullptr || framed[k])
                continue;
            float* y = outs[k] + done;
            if (pending >= 0 && outs[static_cast<size_t>(pending)] + done != y &&
                convolveFrames(stages_.front(), pending, static_cast<int>(k), true,
                               outs[static_cast<size_t>(pending)] + done, y)) {
                framed[static_cast<size_t>(pending)] = framed[k] = true;
                pending = -1;
            } else {
                pending = static_cast<int>(k);
            }
        }
    }
    for (size_t k = 0; outs != nullptr && k < count; ++k) {
        float* y = outs[k] == nullptr ? nullptr : outs[k] + done;
        if (y == nullptr)
            continue;
        if (wholeGroup && !framed[k])
            convolveFrame(stages_.front(), static_cast<int>(k), true, y);
        for (size_t i = wholeGroup ? 1 : 0; i < stages_.size(); ++i) {
            Stage& s = stages_[i];
            auto& r = s.responses[k];
            if (r.stale) {
                computeOutput(s, static_cast<int>(k));
                r.stale = false;
            }
            const float* tail = r.output.data() + s.position;
            for (int j = 0; j < m; ++j)
                y[j] += tail[j];
        }
    }
    for (size_t i = wholeGroup ? 1 : 0; i < stages_.size(); ++i) {
        Stage& s = stages_[i];
        s.position += m;
        if (s.position == s.block) {
            s.position = 0;
            step(s, outs, outs == nullptr);
        }
    }
    headPosition_ += m;
    if (headPosition_ == kHeadLength) {
        headPosition_ = 0;
        std::memcpy(headInput_.data(), headInput_.data() + kHeadLength, sizeof(float) * kHeadLength);
    }
}

void PartitionedConvolver::run(const float* in, float* const* outs, int n)
{
    int done = 0;
    while (done < n) {
        const int m = std::min(n - done, kHeadLength - headPosition_);
        const bool wholeGroup = takePiece(in + done, m, outs != nullptr);
        if (!wholeGroup && outs != nullptr) {
            // Every response's head over the piece in one pass.
            const float* x[kMaxResponses];
            const float* h[kMaxResponses];
            float* y[kMaxResponses];
            const int heads = headsOf(outs, done, x, h, y);
            headKernel(x, h, heads, headTaps_, y, m);
        }
        finishPiece(outs, done, m, wholeGroup, Framed{});
        done += m;
    }
}

bool PartitionedConvolver::sameFirstStage(PartitionedConvolver& a, const PartitionedConvolver& b, int k)
{
    const Stage& sa = a.stages_.front();
    const Stage& sb = b.stages_.front();
    const Response& ra = sa.responses[static_cast<size_t>(k)];
    const Response& rb = sb.responses[static_cast<size_t>(k)];
    Twin& twin = a.twins_[static_cast<size_t>(k)];
    if (twin.mine == ra.revision && twin.theirs == rb.revision)
        return twin.same;
    // A change on either side since the last look: compare once.
    const auto equal = [](const std::vector<float>& p, const std::vector<float>& q) {
        return p.size() == q.size() && (p.empty() || std::memcmp(p.data(), q.data(), p.size() * sizeof(float)) == 0);
    };
    twin.mine = ra.revision;
    twin.theirs = rb.revision;
    twin.same = sa.block == sb.block && sa.partitions == sb.partitions && sa.slots == sb.slots &&
                ra.silentHead == rb.silentHead && ra.silentPartition == rb.silentPartition &&
                equal(ra.headRe, rb.headRe) && equal(ra.headIm, rb.headIm) && equal(ra.spectraRe, rb.spectraRe) &&
                equal(ra.spectraIm, rb.spectraIm);
    return twin.same;
}

PartitionedConvolver::Framed PartitionedConvolver::convolveFramesPair(PartitionedConvolver& a, float* const* outsA,
                                                                      PartitionedConvolver& b, float* const* outsB,
                                                                      int done)
{
    Framed framed{};
    if (a.stages_.empty() || b.stages_.empty() || a.heads_.size() != b.heads_.size())
        return framed;
    // The two responses heard on both channels whose first stages are the
    // same on both.
    int pair[2], found = 0;
    for (size_t k = 0; k < a.heads_.size() && found < 2; ++k)
        if (outsA[k] != nullptr && outsB[k] != nullptr && sameFirstStage(a, b, static_cast<int>(k)))
            pair[found++] = static_cast<int>(k);
    if (found < 2)
        return framed;
    Stage& sa = a.stages_.front();
    Stage& sb = b.stages_.front();
    if (sa.raws > 0)
        a.transformRaw(sa);
    if (sb.raws > 0)
        b.transformRaw(sb);
    const int k = pair[0], j = pair[1];
    float* yAk = outsA[k] + done;
    float* yAj = outsA[j] + done;
    float* yBk = outsB[k] + done;
    float* yBj = outsB[j] + done;
    if (yAk == yAj || yBk == yBj)
        return framed;
    const int countK = a.gatherFrame(sa, k, true, sa.xRe.data(), sa.xIm.data(), sa.hRe.data(), sa.hIm.data());
    const int countJ = a.gatherFrame(sa, j, true, sa.yRe.data(), sa.yIm.data(), sa.gRe.data(), sa.gIm.data());
    // As in convolveFrames: the response with fewer sounding partitions
    // first, and the other's input spectra must begin with all of its.
    const bool swapped = countK > countJ;
    const int common = std::min(countK, countJ), all = std::max(countK, countJ);
    const auto& longer = swapped ? sa.xRe : sa.yRe;
    const auto& shorter = swapped ? sa.yRe : sa.xRe;
    if (common == 0 || !std::equal(shorter.begin(), shorter.begin() + common, longer.begin()))
        return framed;
    // Channel b's input spectra of the longer one (its partitions sound
    // where channel a's do); the responses are channel a's, the same floats.
    const int countB = b.gatherFrame(sb, swapped ? k : j, true, sb.xRe.data(), sb.xIm.data(), sb.hRe.data(),
                                     sb.hIm.data());
    if (countB != all)
        return framed;
    const auto& xA = swapped ? sa.xRe : sa.yRe;
    const auto& xAIm = swapped ? sa.xIm : sa.yIm;
    const auto& hFirst = swapped ? sa.gRe : sa.hRe;
    const auto& hFirstIm = swapped ? sa.gIm : sa.hIm;
    const auto& hSecond = swapped ? sa.hRe : sa.gRe;
    const auto& hSecondIm = swapped ? sa.hIm : sa.gIm;
    // acc sums go to response k, the second sums to j, on each channel.
    float* kRe[2] = {a.workRe_.data(), b.workRe_.data()};
    float* kIm[2] = {a.workIm_.data(), b.workIm_.data()};
    float* jRe[2] = {a.workRe2_.data(), b.workRe2_.data()};
    float* jIm[2] = {a.workIm2_.data(), b.workIm2_.data()};
    const vdsp::TwoByTwoSums out = swapped
                                       ? vdsp::TwoByTwoSums{jRe[0], jIm[0], kRe[0], kIm[0], jRe[1], jIm[1], kRe[1], kIm[1]}
                                       : vdsp::TwoByTwoSums{kRe[0], kIm[0], jRe[0], jIm[0], kRe[1], kIm[1], jRe[1], jIm[1]};
    vdsp::packed_mul_sum_two_by_two(xA.data(), xAIm.data(), sb.xRe.data(), sb.xIm.data(), hFirst.data(),
                                    hFirstIm.data(), common, hSecond.data(), hSecondIm.data(), all, out,
                                    static_cast<vdsp::Length>(sa.block));
    a.frameOut(sa, kRe[0], kIm[0], yAk);
    a.frameOut(sa, jRe[0], jIm[0], yAj);
    b.frameOut(sb, kRe[1], kIm[1], yBk);
    b.frameOut(sb, jRe[1], jIm[1], yBj);
    framed[static_cast<size_t>(k)] = framed[static_cast<size_t>(j)] = true;
    return framed;
}

void PartitionedConvolver::processPair(PartitionedConvolver& a, const float* inA, float* const* outsA,
                                       PartitionedConvolver& b, const float* inB, float* const* outsB, int n)
{
    // Convolvers in step (the same place in their head groups) and of one
    // head length go piece for piece together; any other pair one by one.
    if (&a == &b || a.length_ == 0 || b.length_ == 0 || a.headPosition_ != b.headPosition_ ||
        a.headTaps_ != b.headTaps_) {
        a.process(inA, outsA, n);
        b.process(inB, outsB, n);
        return;
    }
    int done = 0;
    while (done < n) {
        const int m = std::min(n - done, kHeadLength - a.headPosition_);
        const bool wholeA = a.takePiece(inA + done, m, true);
        const bool wholeB = b.takePiece(inB + done, m, true);
        // Both convolvers' heads over the piece in one pass: their sums
        // overlap, and each still sums in tap order.
        const float* x[2 * kMaxResponses];
        const float* h[2 * kMaxResponses];
        float* y[2 * kMaxResponses];
        int heads = 0;
        if (!wholeA)
            heads += a.headsOf(outsA, done, x, h, y);
        if (!wholeB)
            heads += b.headsOf(outsB, done, x + heads, h + heads, y + heads);
        if (heads > 0)
            headKernel(x, h, heads, a.headTaps_, y, m);
        Framed framed{};
        if (wholeA && wholeB)
            framed = convolveFramesPair(a, outsA, b, outsB, done);
        a.finishPiece(outsA, done, m, wholeA, framed);
        b.finishPiece(outsB, done, m, wholeB, framed);
        done += m;
    }
}
