#include "Reverb/ReverbCore/TapEcho.h"

#include "Reverb/ReverbCore/TapRing.h"
#include "platform/VectorDispatch.h"

#include <algorithm>
#include <cstring>

namespace {

// Samples taken at once: at most the long line's delay, so that a piece
// never reads what it writes there.
constexpr int kPiece = 256;

// The path the input filters take: none, the vector path's direct form,
// tick's scalar path, or each its own (channels that differ).
enum class InPath { None, Vector, Scalar, Either };

template <InPath path>
[[gnu::always_inline]] inline float stepInput(FiltBiquad::Sampler& f, float x)
{
    if constexpr (path == InPath::Vector)
        return f.stepVector(x);
    else if constexpr (path == InPath::Scalar)
        return f.stepScalar(x);
    else
        return f.step(x);
}

// The filtered returns of a piece for Channels channels side by side:
// zs[i][c] = peak(shelf(back[c][i])), each channel's chain from sample to
// sample, the channels' chains independent of each other; and, with a path,
// the piece's inputs x[c] through their own filters in place, chains of
// their own too.
template <int Channels, InPath path>
void filterReturns(FiltBiquad::Sampler* shelf, FiltBiquad::Sampler* peak, const float* const* back,
                   float (*zs)[2], FiltBiquad::Sampler* inShelf, float* const* x, int m)
{
    for (int i = 0; i < m; ++i)
        for (int c = 0; c < Channels; ++c) {
            zs[i][c] = peak[c].stepScalar(shelf[c].stepScalar(back[c][i]));
            if constexpr (path != InPath::None)
                x[c][i] = stepInput<path>(inShelf[c], x[c][i]);
        }
}

template <int Channels>
void filterReturnsOn(InPath path, FiltBiquad::Sampler* shelf, FiltBiquad::Sampler* peak,
                     const float* const* back, float (*zs)[2], FiltBiquad::Sampler* inShelf,
                     float* const* x, int m)
{
    switch (path) {
    case InPath::None: filterReturns<Channels, InPath::None>(shelf, peak, back, zs, inShelf, x, m); break;
    case InPath::Vector: filterReturns<Channels, InPath::Vector>(shelf, peak, back, zs, inShelf, x, m); break;
    case InPath::Scalar: filterReturns<Channels, InPath::Scalar>(shelf, peak, back, zs, inShelf, x, m); break;
    case InPath::Either: filterReturns<Channels, InPath::Either>(shelf, peak, back, zs, inShelf, x, m); break;
    }
}

// The returns' filters of up to two channels in the four lanes of a register
// (one lane a filter: the channels' shelves in lanes 0 and 1, their peaks in
// 2 and 3), each lane with tick's float operations in tick's order. A peak
// takes its shelf's output one step later, so a piece of m samples takes
// m + 1 steps: at the first the peaks keep their state, at the last the
// shelves keep theirs. The inputs' filters, where they take the vector path,
// run the same way in the low lanes of a register of their own. Four lanes
// are four filters on every set: the wider sets' registers would only add
// idle lanes.
using Four = platform::FloatsOf<platform::Isa::Baseline>;

struct ReturnLanes {
    // Returns: b0, b1, b2, a1, a2, z1, z2 of the scalar path, lane per
    // filter. Inputs: the vector path's b0 .. a2 and x[n-1], x[n-2],
    // y[n-1], y[n-2].
    Four r[7];
    Four q[9];
    // The shelves' outputs of the last step, moved up to the peaks' lanes
    // at the next.
    Four y;
};

[[gnu::always_inline]] inline Four returnStep(ReturnLanes& l, Four x)
{
    Four* r = l.r;
    const Four y = r[0] * x + r[5];
    r[5] = r[1] * x + r[6] - r[3] * y;
    r[6] = r[2] * x - r[4] * y;
    return y;
}

[[gnu::always_inline]] inline Four inputStep(ReturnLanes& l, Four x)
{
    Four* q = l.q;
    const Four y = q[0] * x + q[1] * q[5] + q[2] * q[6] - q[3] * q[7] - q[4] * q[8];
    q[6] = q[5];
    q[5] = x;
    q[8] = q[7];
    q[7] = y;
    return y;
}

struct ReturnRun {
    FiltBiquad::Sampler* shelf;
    FiltBiquad::Sampler* peak;
    FiltBiquad::Sampler* inShelf; // null: no input filters
    const float* const* back;
    float (*zs)[2];
    float* const* x;
    int channels;
    int m;
};

template <bool inputs, int channels>
[[gnu::always_inline]] inline void returnLanesOf(const ReturnRun& run)
{
    ReturnLanes l{};
    for (int c = 0; c < channels; ++c) {
        const FiltBiquad::Sampler* f[2] = {&run.shelf[c], &run.peak[c]};
        for (int k = 0; k < 2; ++k) {
            const int lane = c + 2 * k;
            l.r[0][lane] = f[k]->b0;
            l.r[1][lane] = f[k]->b1;
            l.r[2][lane] = f[k]->b2;
            l.r[3][lane] = f[k]->a1;
            l.r[4][lane] = f[k]->a2;
            l.r[5][lane] = f[k]->z1;
            l.r[6][lane] = f[k]->z2;
        }
        if constexpr (inputs) {
            const FiltBiquad::Sampler& g = run.inShelf[c];
            const float v[9] = {g.b0, g.b1, g.b2, g.a1, g.a2, g.z1, g.z2, g.z3, g.z4};
            for (int k = 0; k < 9; ++k)
                l.q[k][c] = v[k];
        }
    }
    // The run's pointers in locals: the samples written cannot alias them.
    const float* back[2] = {run.back[0], run.back[1]};
    float(*const zs)[2] = run.zs;
    float* const x0 = inputs ? run.x[0] : nullptr;
    float* const x1 = inputs && channels > 1 ? run.x[1] : nullptr;
    const int m = run.m;
    const Four shelves = {-1.0f, -1.0f, 0.0f, 0.0f};
    const auto shelfLanes = shelves < 0.0f;
    // The line's input filters at sample i, a step behind the returns.
    const auto filterInput = [&l, x0, x1](int i) {
        const Four v = inputStep(l, Four{x0[i], channels > 1 ? x1[i] : 0.0f, 0.0f, 0.0f});
        x0[i] = v[0];
        if (channels > 1)
            x1[i] = v[1];
    };
    // Step 0: the shelves take sample 0, the peaks wait.
    {
        const Four held5 = l.r[5], held6 = l.r[6];
        l.y = returnStep(l, Four{back[0][0], channels > 1 ? back[1][0] : 0.0f, 0.0f, 0.0f});
        l.r[5] = shelfLanes ? l.r[5] : held5;
        l.r[6] = shelfLanes ? l.r[6] : held6;
    }
    for (int i = 1; i < m; ++i) {
        const Four in = {back[0][i], channels > 1 ? back[1][i] : 0.0f, 0.0f, 0.0f};
        const Four y = returnStep(l, __builtin_shufflevector(in, l.y, 0, 1, 4, 5));
        std::memcpy(zs[i - 1], reinterpret_cast<const float*>(&y) + 2, 2 * sizeof(float));
        l.y = y;
        if constexpr (inputs)
            filterInput(i - 1);
    }
    // Step m: the peaks take the last shelf outputs, the shelves wait.
    {
        const Four held5 = l.r[5], held6 = l.r[6];
        const Four y = returnStep(l, __builtin_shufflevector(Four{}, l.y, 0, 1, 4, 5));
        l.r[5] = shelfLanes ? held5 : l.r[5];
        l.r[6] = shelfLanes ? held6 : l.r[6];
        std::memcpy(zs[m - 1], reinterpret_cast<const float*>(&y) + 2, 2 * sizeof(float));
        if constexpr (inputs)
            filterInput(m - 1);
    }
    for (int c = 0; c < channels; ++c) {
        FiltBiquad::Sampler* f[2] = {&run.shelf[c], &run.peak[c]};
        for (int k = 0; k < 2; ++k) {
            f[k]->z1 = l.r[5][c + 2 * k];
            f[k]->z2 = l.r[6][c + 2 * k];
        }
        if constexpr (inputs) {
            FiltBiquad::Sampler& g = run.inShelf[c];
            g.z1 = l.q[5][c];
            g.z2 = l.q[6][c];
            g.z3 = l.q[7][c];
            g.z4 = l.q[8][c];
        }
    }
}

void returnLanesBaseline(const ReturnRun& run)
{
    const bool inputs = run.inShelf != nullptr;
    if (run.channels == 2)
        inputs ? returnLanesOf<true, 2>(run) : returnLanesOf<false, 2>(run);
    else
        inputs ? returnLanesOf<true, 1>(run) : returnLanesOf<false, 1>(run);
}

const platform::Kernel<void(const ReturnRun&)> returnLanes{"TapEcho.returns", returnLanesBaseline, nullptr, nullptr};

} // namespace

// Per piece: the long line's returns, which lie a delay back, first; then
// the returns through their filters (and the inputs through theirs); then
// the four-tap ring's sums for every sample (no sample of the ring reads
// what the piece writes: the taps are longer than a piece, or the ring goes
// sample by sample), and last the long line's inputs and the outputs. Every
// sample's floats are those of the one-sample order: input filter, sum,
// ring, line input, return, output, filtered return.
void runTapEcho(TapEchoChannel* channels, int count, float loopGain, int delay, int n)
{
    count = std::clamp(count, 0, 2);
    if (count == 0)
        return;
    FiltBiquad::Sampler shelf[2], peak[2], inShelf[2];
    const bool shelved = channels[0].inShelf != nullptr;
    bool vector = shelved, scalar = shelved;
    for (int c = 0; c < count; ++c) {
        shelf[c] = channels[c].shelf->tickSampler();
        peak[c] = channels[c].peak->tickSampler();
        if (shelved) {
            inShelf[c] = channels[c].inShelf->sampler();
            vector = vector && !inShelf[c].scalarPath;
            scalar = scalar && inShelf[c].scalarPath;
        }
    }
    const InPath path = !shelved ? InPath::None
                        : vector ? InPath::Vector
                        : scalar ? InPath::Scalar
                                 : InPath::Either;
    float sums[2][kPiece], gathered[2][kPiece], zs[kPiece][2];
    const float* back[2] = {};
    const int piece = std::clamp(delay, 1, kPiece);
    for (int done = 0; done < n; done += piece) {
        const int m = std::min(piece, n - done);
        float* x[2] = {};
        for (int c = 0; c < count; ++c) {
            TapEchoChannel& e = channels[c];
            x[c] = e.in + done;
            int at = e.lineWrite - delay;
            if (at < 0)
                at += e.lineLength;
            // The returns read in place (the piece writes the line only
            // after it has read them, and no nearer than the delay), or
            // gathered where they wrap around the line's end.
            const int before = e.lineLength - at;
            if (before >= m) {
                back[c] = e.line + at;
                continue;
            }
            std::copy_n(e.line + at, before, gathered[c]);
            std::copy_n(e.line, m - before, gathered[c] + before);
            back[c] = gathered[c];
        }
        if (path == InPath::None || path == InPath::Vector)
            returnLanes(ReturnRun{shelf, peak, path == InPath::Vector ? inShelf : nullptr, back, zs, x, count, m});
        else if (count == 2)
            filterReturnsOn<2>(path, shelf, peak, back, zs, inShelf, x, m);
        else
            filterReturnsOn<1>(path, shelf, peak, back, zs, inShelf, x, m);
        for (int c = 0; c < count; ++c) {
            TapEchoChannel& e = channels[c];
            e.ringWrite = runTapRing(e.ring, e.ringLength, e.ringWrite, e.taps, e.gains, kTapEchoRecirculation,
                                     e.in + done, sums[c], m);
        }
        for (int c = 0; c < count; ++c) {
            TapEchoChannel& e = channels[c];
            const float* sum = sums[c];
            const float* returned = back[c];
            float* y = e.out + done;
            for (int i = 0; i < m; ++i)
                y[i] = returned[i] + sum[i];
            // The line's inputs as one run, or two where it wraps; z is the
            // previous sample's filtered return.
            int write = e.lineWrite;
            float* line = e.line;
            line[write] = (sum[0] + e.fedBack) * loopGain;
            const int before = std::min(m, e.lineLength - write);
            for (int i = 1; i < before; ++i)
                line[write + i] = (sum[i] + zs[i - 1][c]) * loopGain;
            for (int i = std::max(before, 1); i < m; ++i)
                line[write + i - e.lineLength] = (sum[i] + zs[i - 1][c]) * loopGain;
            write += m;
            if (write >= e.lineLength)
                write -= e.lineLength;
            e.lineWrite = write;
            e.fedBack = zs[m - 1][c];
        }
    }
    for (int c = 0; c < count; ++c) {
        channels[c].shelf->keepState(shelf[c]);
        channels[c].peak->keepState(peak[c]);
        if (shelved)
            channels[c].inShelf->keepState(inShelf[c]);
    }
}
