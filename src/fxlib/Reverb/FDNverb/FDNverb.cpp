#include "Reverb/FDNverb/FDNverb.h"

#include "Common/FiniteSamples.h"
#include "Common/IFxCommon.h"
#include "Common/ParamBounds.h"
#include "platform/VectorDispatch.h"
#include "platform/VectorLanes.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr float kTwoPi = 6.2831855f;
constexpr float kLoopFactor = 1.025f;
// The most a line may return of what went in, at its loudest frequency.
constexpr float kLongestLoopGain = 0.999f;

// The mix of one chunk: every line's output goes into every line's input.
// Within a chunk no longer than the shortest line the reads do not depend on
// the writes, so the mix runs over the chunk's samples in vector lanes, each
// lane summing its row in column order as the per-sample form does.
// reads[k] holds line k's outputs of the chunk, readable in whole registers
// past n (what lies there is mixed but never used).
//
// The baseline has no broadcast from memory (a weight would take a load and a
// shuffle each time): its weights wait as four copies each, which the mix
// multiplies by straight from memory. The products are the same floats.
struct WeightsInFours {
    alignas(16) float w[FDNverb::kLines * FDNverb::kLines][4];
};

const WeightsInFours kWeightsInFours = [] {
    WeightsInFours t{};
    for (int r = 0; r < FDNverb::kLines; ++r)
        for (int k = 0; k < FDNverb::kLines; ++k)
            std::fill_n(t.w[r * FDNverb::kLines + k], 4,
                        FDNverb::kFeedbackMatrix[static_cast<size_t>(r)][static_cast<size_t>(k)]);
    return t;
}();

template <platform::Isa isa>
[[gnu::always_inline]] inline void mixLanes(const float* const* reads, float* mixed, float* sums, int n)
{
    using V = platform::FloatsOf<isa>;
    constexpr int lanes = platform::lanesOf(isa);
    constexpr int chunk = FDNverb::kChunk;
    const auto& m = FDNverb::kFeedbackMatrix;
    const auto weight = [&m](int r, int k) {
        if constexpr (isa == platform::Isa::Baseline)
            return platform::loadFloats<isa>(kWeightsInFours.w[r * FDNverb::kLines + k]);
        else
            return m[static_cast<size_t>(r)][static_cast<size_t>(k)];
    };
    // Column by column into twelve sums at once: every row's sum still
    // adds its products in column order, and the rows' sums, independent of
    // each other, fill each other's waits.
    for (int i = 0; i < n; i += lanes) {
        V acc[FDNverb::kLines];
        {
            const V o = platform::loadFloats<isa>(reads[0] + i);
            for (int r = 0; r < FDNverb::kLines; ++r)
                acc[r] = o * weight(r, 0);
        }
        for (int k = 1; k < FDNverb::kLines; ++k) {
            const V o = platform::loadFloats<isa>(reads[k] + i);
            for (int r = 0; r < FDNverb::kLines; ++r)
                acc[r] += o * weight(r, k);
        }
        V total = {};
        for (int r = 0; r < FDNverb::kLines; ++r) {
            platform::storeFloats<isa>(mixed + r * chunk + i, acc[r]);
            total += acc[r];
        }
        platform::storeFloats<isa>(sums + i, total);
    }
}

[[gnu::flatten]] void mixBaseline(const float* const* reads, float* mixed, float* sums, int n)
{
    mixLanes<platform::Isa::Baseline>(reads, mixed, sums, n);
}

[[gnu::target("avx2"), gnu::flatten]] void mixAvx2(const float* const* reads, float* mixed, float* sums, int n)
{
    mixLanes<platform::Isa::Avx2>(reads, mixed, sums, n);
}

[[gnu::target("avx512f"), gnu::flatten]] void mixAvx512(const float* const* reads, float* mixed, float* sums, int n)
{
    mixLanes<platform::Isa::Avx512>(reads, mixed, sums, n);
}

const platform::Kernel<void(const float* const*, float*, float*, int)> mixKernel{"FDNverb.mix", mixBaseline,
                                                                                  mixAvx2, mixAvx512};

// The decay filters of one chunk, sample by sample (each filter's recursion
// runs through the chunk), with the lines in vector lanes: every lane does
// the per-line arithmetic of the scalar form, u = mixed + 0.9 x,
// y = b0 u + s, s = b1 u - a y, and the value written back is
// (y g) 1.025. The chunk's lines turn into the lanes, and back, by 4 x 4
// transposes.
constexpr int kLanePad = 16;
static_assert(FDNverb::kLines % 4 == 0, "the lines transpose in fours");

struct DecayChunk {
    const float* mixed; // [line][sample], kChunk apart
    const float* x;     // the injected input of each sample, 0.9 (in 0.5)
    float* const* written; // each line's n samples (in its ring where they fit)
    const float* b0;
    const float* b1;
    const float* a;
    float* s;           // kLanePad states, updated
    float feedback;
    int n;
};

// Rows r..r+3, columns i..i+3 of from (rows fromStride apart) into rows
// i..i+3, columns r..r+3 of to (rows toStride apart). Moves values only.
[[gnu::always_inline]] inline void transpose4(const float* from, int fromStride, float* to, int toStride)
{
    constexpr platform::Isa four = platform::Isa::Baseline;
    platform::FloatsOf<four> r[4];
    for (int k = 0; k < 4; ++k)
        r[k] = platform::loadFloats<four>(from + k * fromStride);
    platform::LaneOps<four>::transpose(r);
    for (int k = 0; k < 4; ++k)
        platform::storeFloats<four>(to + k * toStride, r[k]);
}

// The chunk's [line][sample] values of one network into [sample][line]
// rows, kLanePad apart with the padding lanes 0, in whole fours of samples
// (the mix fills its chunk in whole registers).
[[gnu::always_inline]] inline void acrossOf(const float* mixed, int n, float* across)
{
    constexpr int chunk = FDNverb::kChunk;
    const int fours = (n + 3) & ~3;
    for (int i = 0; i < fours; i += 4) {
        for (int r = 0; r < FDNverb::kLines; r += 4)
            transpose4(mixed + r * chunk + i, chunk, across + i * kLanePad + r, kLanePad);
        for (int j = 0; j < 4; ++j)
            std::fill_n(across + (i + j) * kLanePad + FDNverb::kLines, kLanePad - FDNverb::kLines, 0.0f);
    }
}

// The [sample][line] rows back to each line's n samples, exactly n of them:
// a line's samples go straight into its ring, so nothing past them may be
// written.
[[gnu::always_inline]] inline void writtenOf(const float* across, int n, float* const* written)
{
    constexpr platform::Isa four = platform::Isa::Baseline;
    const int whole = n & ~3;
    for (int i = 0; i < whole; i += 4)
        for (int r = 0; r < FDNverb::kLines; r += 4) {
            platform::FloatsOf<four> v[4];
            for (int k = 0; k < 4; ++k)
                v[k] = platform::loadFloats<four>(across + (i + k) * kLanePad + r);
            platform::LaneOps<four>::transpose(v);
            for (int k = 0; k < 4; ++k)
                platform::storeFloats<four>(written[r + k] + i, v[k]);
        }
    for (int i = whole; i < n; ++i)
        for (int r = 0; r < FDNverb::kLines; ++r)
            written[r][i] = across[i * kLanePad + r];
}

// One or two networks' chunks of the same length at once: each network's
// filters are a chain from sample to sample, and the two chains, independent
// of each other, fill each other's waits.
template <platform::Isa isa, int Networks>
[[gnu::always_inline]] inline void decayLanes(const DecayChunk* c)
{
    using V = platform::FloatsOf<isa>;
    constexpr int lanes = platform::lanesOf(isa);
    constexpr int vectors = (FDNverb::kLines + lanes - 1) / lanes;
    constexpr int chunk = FDNverb::kChunk;
    const int n = c[0].n;
    alignas(64) float across[Networks][chunk * kLanePad];
    V b0[Networks][vectors], b1[Networks][vectors], a[Networks][vectors], s[Networks][vectors];
    float feedback[Networks];
    for (int w = 0; w < Networks; ++w) {
        acrossOf(c[w].mixed, n, across[w]);
        for (int v = 0; v < vectors; ++v) {
            std::memcpy(&b0[w][v], c[w].b0 + v * lanes, sizeof(V));
            std::memcpy(&b1[w][v], c[w].b1 + v * lanes, sizeof(V));
            std::memcpy(&a[w][v], c[w].a + v * lanes, sizeof(V));
            std::memcpy(&s[w][v], c[w].s + v * lanes, sizeof(V));
        }
        feedback[w] = c[w].feedback;
    }
    for (int i = 0; i < n; ++i) {
        for (int w = 0; w < Networks; ++w) {
            const float x = c[w].x[i];
            for (int v = 0; v < vectors; ++v) {
                float* lane = across[w] + i * kLanePad + v * lanes;
                V u;
                std::memcpy(&u, lane, sizeof(V));
                u = u + x;
                const V y = b0[w][v] * u + s[w][v];
                s[w][v] = b1[w][v] * u - a[w][v] * y;
                const V out = (y * feedback[w]) * kLoopFactor;
                std::memcpy(lane, &out, sizeof(V));
            }
        }
    }
    for (int w = 0; w < Networks; ++w) {
        for (int v = 0; v < vectors; ++v)
            std::memcpy(c[w].s + v * lanes, &s[w][v], sizeof(V));
        writtenOf(across[w], n, c[w].written);
    }
}

template <platform::Isa isa>
[[gnu::always_inline]] inline void decayEither(const DecayChunk* c, int networks)
{
    if (networks == 2)
        decayLanes<isa, 2>(c);
    else
        decayLanes<isa, 1>(c);
}

[[gnu::flatten]] void decayBaseline(const DecayChunk* c, int networks)
{
    decayEither<platform::Isa::Baseline>(c, networks);
}

[[gnu::target("avx2"), gnu::flatten]] void decayAvx2(const DecayChunk* c, int networks)
{
    decayEither<platform::Isa::Avx2>(c, networks);
}

[[gnu::target("avx512f"), gnu::flatten]] void decayAvx512(const DecayChunk* c, int networks)
{
    decayEither<platform::Isa::Avx512>(c, networks);
}

const platform::Kernel<void(const DecayChunk*, int)> decayKernel{"FDNverb.decay", decayBaseline, decayAvx2,
                                                                 decayAvx512};

} // namespace

FDNverb::FDNverb()
    : rings_(static_cast<size_t>(2 * kLines * kRingStride), 0.0f)
{
    for (int k = 0; k < kLines; ++k) {
        lines_[static_cast<size_t>(k)].length = kLeftLengths[static_cast<size_t>(k)];
        lines_[static_cast<size_t>(kLines + k)].length = kRightLengths[static_cast<size_t>(k)];
    }
    prepare(kInternalRate, DravikLib::kDefaultMaxBlockSize);
    setParameter(3, 1.0f);
    setParameter(4, 1.0f);
    setParameter(5, 0.4f);
}

void FDNverb::setParameter(int index, float value)
{
    // The derived values are held to the documented ranges (decay times up
    // to the longest an owner asks for): a loop gain above 1, or a negative
    // decay time, would make the network grow without bound.
    switch (index) {
    case 0:
        if (std::round(value * 1000.0f) == 0.0f)
            clear();
        break;
    case 2:
        loopGain_ = boundedValue(0.8f + 0.2f * value, 0.8f, 1.0f, 1.0f);
        redesign();
        break;
    case 3:
        t60Dc_ = boundedValue(0.01f + 9.99f * value, 0.01f, 19.99f, 10.0f);
        redesign();
        break;
    case 4:
        t60Hf_ = boundedValue(0.01f + 5.99f * value, 0.01f, 8.995f, 6.0f);
        redesign();
        break;
    case 5:
        crossover_ = boundedValue(50.0f + 15950.0f * value, 50.0f, 16000.0f, 6430.0f);
        redesign();
        break;
    default:
        break;
    }
}

void FDNverb::clearNonFiniteState()
{
    clearIfAnyNonFinite(rings_.data(), rings_.size());
    for (DecayFilter& f : filters_)
        clearIfNonFinite(f.s);
    for (FixedRateBridge& b : bridges_)
        if (b.holdsBeyond())
            b.clearHistory();
}

void FDNverb::clearStateBeyond(float limit)
{
    const auto beyond = [limit](float v) { return !(std::fabs(v) <= limit); };
    bool overloaded = std::any_of(rings_.begin(), rings_.end(), beyond);
    for (const DecayFilter& f : filters_)
        overloaded = overloaded || beyond(f.s);
    if (overloaded) {
        std::fill(rings_.begin(), rings_.end(), 0.0f);
        for (DecayFilter& f : filters_)
            f.s = 0.0f;
    }
    for (FixedRateBridge& b : bridges_)
        if (b.holdsBeyond(limit))
            b.clearHistory();
}

void FDNverb::clear()
{
    std::fill(rings_.begin(), rings_.end(), 0.0f);
    for (Line& l : lines_)
        l.write = l.read = 0;
}

void FDNverb::designShelf(float* coefficients, int delayLength, float crossoverHz, float t60Dc, float t60Hf)
{
    const float fs = kInternalRate;
    const float a = -60.0f * static_cast<float>(delayLength) / fs;
    const float gDc = std::pow(10.0f, a / (20.0f * t60Dc));
    const float gHf = std::pow(10.0f, a / (20.0f * t60Hf));
    const float wc = std::sqrt(gHf / gDc) * std::tan(kTwoPi * crossoverHz / (2.0f * fs)) * 2.0f * fs;
    const float k = 2.0f * fs / wc;
    coefficients[0] = (gHf * k + gDc) / (1.0f + k);
    coefficients[1] = (gDc - gHf * k) / (1.0f + k);
    coefficients[2] = (1.0f - k) / (1.0f + k);
}

void FDNverb::redesign()
{
    // Left and right filter k share the design of the left line k.
    for (int k = 0; k < kLines; ++k) {
        float c[3];
        designShelf(c, kLeftLengths[static_cast<size_t>(k)], crossover_, t60Dc_, t60Hf_);
        // A line whose loop gain (its filter's largest gain, at DC or at
        // Nyquist, times g and the loop factor) would reach 1 grows without
        // bound: such a line is held at 0.999. No decaying line changes.
        const float dc = std::fabs((c[0] + c[1]) / (1.0f + c[2]));
        const float nyquist = std::fabs((c[0] - c[1]) / (1.0f - c[2]));
        const float loop = std::max(dc, nyquist) * loopGain_ * kLoopFactor;
        if (loop > kLongestLoopGain) {
            const float scale = kLongestLoopGain / loop;
            c[0] *= scale;
            c[1] *= scale;
        }
        for (int net = 0; net < 2; ++net) {
            DecayFilter& f = filters_[static_cast<size_t>(net * kLines + k)];
            f.b0 = c[0];
            f.b1 = c[1];
            f.a = c[2];
        }
    }
}

void FDNverb::setSampleRate(float hostRate)
{
    prepare(hostRate, longestHostBlock_);
}

void FDNverb::prepare(float hostRate, int maxBlock)
{
    hostRate_ = hostRate;
    longestHostBlock_ = std::max(maxBlock, 1);
    for (FixedRateBridge& b : bridges_)
        b.prepare(hostRate_, kInternalRate, longestHostBlock_);
}

void FDNverb::process_mono(float* in, float* out, int n)
{
    if (hostRate_ == kInternalRate) {
        core_process_mono(in, out, n);
        return;
    }
    for (int done = 0; done < n; done += longestHostBlock_)
        processChannel(0, in + done, out + done, std::min(longestHostBlock_, n - done));
}

void FDNverb::process_echoed(float** work, float* const* echo, float* mono, int n, bool stereo, float** where)
{
    if (stereo) {
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < n; ++i)
                work[c][i] += echo[c][i];
        process_stereo(work, work, n);
        where[0] = work[0];
        where[1] = work[1];
        return;
    }
    for (int i = 0; i < n; ++i)
        mono[i] = work[0][i] + echo[0][i];
    process_mono(mono, mono, n);
    where[0] = mono;
    where[1] = work[1];
}

void FDNverb::process_stereo(float** in, float** out, int n)
{
    if (hostRate_ == kInternalRate) {
        core_process_stereo(in, out, n);
        return;
    }
    for (int done = 0; done < n; done += longestHostBlock_) {
        const int piece = std::min(longestHostBlock_, n - done);
        float* x[2] = {in[0] + done, in[1] + done};
        float* y[2] = {out[0] + done, out[1] + done};
        processBothChannels(x, y, piece);
    }
}

void FDNverb::core_process_mono(float* in, float* out, int n)
{
    runNetworks(0, 1, &in, &out, n);
}

void FDNverb::core_process_stereo(float** in, float** out, int n)
{
    runNetworks(0, 2, in, out, n);
}

void FDNverb::processChannel(int network, float* in, float* out, int n)
{
    FixedRateBridge& bridge = bridges_[static_cast<size_t>(network)];
    const int m = bridge.innerCount(n);
    float* internal = bridge.toInner(in, n);
    if (m > 0)
        runNetworks(network, 1, &internal, &internal, m);
    bridge.fromInner(out, n);
}

void FDNverb::processBothChannels(float** in, float** out, int n)
{
    FixedRateBridge& left = bridges_[0];
    FixedRateBridge& right = bridges_[1];
    // The bridges stand alike unless mono blocks moved the left one alone.
    const int m = left.innerCount(n);
    if (m != right.innerCount(n) || m <= 0) {
        processChannel(0, in[0], out[0], n);
        processChannel(1, in[1], out[1], n);
        return;
    }
    float* internal[2] = {left.toInner(in[0], n), right.toInner(in[1], n)};
    runNetworks(0, 2, internal, internal, m);
    left.fromInner(out[0], n);
    right.fromInner(out[1], n);
}

void FDNverb::runNetworks(int first, int count, const float* const* in, float* const* out, int n)
{
    constexpr int mask = kRingLength - 1;
    const float feedback = loopGain_;
    // Each network's state for the run; its filters padded to whole
    // registers of every set, the padding lanes 0.
    struct Run {
        Line* lines;
        DecayFilter* filters;
        float* rings;
        alignas(64) float b0[kLanePad] = {}, b1[kLanePad] = {}, a[kLanePad] = {}, s[kLanePad] = {};
        alignas(64) float injected[kChunk];
        alignas(64) float written[kLines * kChunk];
        float* rows[kLines];
        int write[kLines], length[kLines];
    };
    Run runs[2];
    DecayChunk chunks[2];
    for (int w = 0; w < count; ++w) {
        const int network = first + w;
        Run& run = runs[w];
        run.lines = lines_.data() + network * kLines;
        run.filters = filters_.data() + network * kLines;
        run.rings = rings_.data() + static_cast<size_t>(network) * kLines * kRingStride;
        for (int k = 0; k < kLines; ++k) {
            run.b0[k] = run.filters[k].b0;
            run.b1[k] = run.filters[k].b1;
            run.a[k] = run.filters[k].a;
            run.s[k] = run.filters[k].s;
            run.write[k] = run.lines[k].write;
            run.length[k] = run.lines[k].length;
        }
    }
    for (int done = 0; done < n; done += kChunk) {
        const int m = std::min(kChunk, n - done);
        for (int w = 0; w < count; ++w) {
            Run& run = runs[w];
            float* reads = reads_.data() + w * kLines * kChunk;
            float* mixed = mixed_.data() + w * kLines * kChunk;
            const float* lineReads[kLines];
            for (int k = 0; k < kLines; ++k) {
                const float* ring = run.rings + k * kRingStride;
                // A value is read exactly a line's length after it was
                // written. (Right after a clear every slot is silent, so the
                // first read, slot 0, gives the same.)
                const int from = (run.write[k] - run.length[k]) & mask;
                // The run of m slots from there, read in place (the mix's
                // last register may reach into the ring's silent padding), or
                // gathered where it wraps around the end of the ring.
                const int before = kRingLength - from;
                if (before >= m) {
                    lineReads[k] = ring + from;
                    continue;
                }
                float* o = reads + k * kChunk;
                std::memcpy(o, ring + from, sizeof(float) * static_cast<size_t>(before));
                std::memcpy(o + before, ring, sizeof(float) * static_cast<size_t>(m - before));
                std::fill(o + m, o + kChunk, 0.0f);
                lineReads[k] = o;
            }
            mixKernel(lineReads, mixed, sums_.data() + w * kChunk, m);
            for (int i = 0; i < m; ++i)
                run.injected[i] = kInputGain * (in[w][done + i] * 0.5f);
            // Each line's chunk straight into its ring, or where it wraps
            // around the ring's end into a row of its own, copied after.
            for (int r = 0; r < kLines; ++r) {
                const int at = run.write[r];
                run.rows[r] =
                    m <= kRingLength - at ? run.rings + r * kRingStride + at : run.written + r * kChunk;
            }
            chunks[w] = DecayChunk{mixed, run.injected, run.rows, run.b0, run.b1, run.a, run.s, feedback, m};
        }
        decayKernel(chunks, count);
        for (int w = 0; w < count; ++w) {
            Run& run = runs[w];
            for (int r = 0; r < kLines; ++r) {
                float* ring = run.rings + r * kRingStride;
                const int at = run.write[r];
                const int before = kRingLength - at;
                if (m <= before)
                    continue;
                const float* row = run.written + r * kChunk;
                std::memcpy(ring + at, row, sizeof(float) * static_cast<size_t>(before));
                std::memcpy(ring, row + before, sizeof(float) * static_cast<size_t>(m - before));
            }
            std::copy_n(sums_.data() + w * kChunk, m, out[w] + done);
            for (int k = 0; k < kLines; ++k)
                run.write[k] = (run.write[k] + m) & mask;
        }
    }
    for (int w = 0; w < count; ++w) {
        Run& run = runs[w];
        for (int k = 0; k < kLines; ++k) {
            run.filters[k].s = run.s[k];
            run.lines[k].write = run.write[k];
            const int r = run.write[k] - run.length[k];
            run.lines[k].read = r < 0 ? r + kRingLength : r;
        }
    }
}
