#include "Delay/TapeLoops.h"

#include "Common/Glide.h"
#include "platform/VectorDispatch.h"
#include "platform/VectorLanes.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace tapeloops {
namespace {

// Every loop's filters in lanes, lane k for loop k; idle lanes hold zeros.
struct Lanes {
    alignas(32) float lpB0[kMaxLoops], lpA1[kMaxLoops], lpY1[kMaxLoops];
    alignas(32) float hpC[kMaxLoops], hpX1[kMaxLoops], hpY1[kMaxLoops];
    alignas(32) float b0[kMaxSections][kMaxLoops], b1[kMaxSections][kMaxLoops], b2[kMaxSections][kMaxLoops],
        a1[kMaxSections][kMaxLoops], a2[kMaxSections][kMaxLoops], z1[kMaxSections][kMaxLoops],
        z2[kMaxSections][kMaxLoops];
};

// V floats, one register of the set whose width that is.
template <int V>
constexpr platform::Isa kSetOf = V == 8 ? platform::Isa::Avx2 : platform::Isa::Baseline;
template <int V>
using Vec = platform::FloatsOf<kSetOf<V>>;

template <int V>
[[gnu::always_inline]] inline Vec<V> load(const float* p)
{
    return platform::loadFloats<kSetOf<V>>(p);
}

template <int V>
[[gnu::always_inline]] inline void store(float* p, Vec<V> v)
{
    platform::storeFloats<kSetOf<V>>(p, v);
}

// One register of V loops' values, loop l's from p + l x plane (the loops'
// planes).
template <int V>
[[gnu::always_inline]] inline Vec<V> fromPlanes(const float* p, int plane)
{
    Vec<V> v;
    for (int l = 0; l < V; ++l)
        v[l] = p[l * plane];
    return v;
}

// V registers of V floats turned rows into columns: r[j][k] becomes r[k][j]
// (V consecutive samples of V planes become V samples of all the planes).
template <int V>
[[gnu::always_inline]] inline void transpose(Vec<V> (&r)[V])
{
    if constexpr (V == 4) {
        const Vec<4> t0 = __builtin_shufflevector(r[0], r[1], 0, 4, 1, 5);
        const Vec<4> t1 = __builtin_shufflevector(r[0], r[1], 2, 6, 3, 7);
        const Vec<4> t2 = __builtin_shufflevector(r[2], r[3], 0, 4, 1, 5);
        const Vec<4> t3 = __builtin_shufflevector(r[2], r[3], 2, 6, 3, 7);
        r[0] = __builtin_shufflevector(t0, t2, 0, 1, 4, 5);
        r[1] = __builtin_shufflevector(t0, t2, 2, 3, 6, 7);
        r[2] = __builtin_shufflevector(t1, t3, 0, 1, 4, 5);
        r[3] = __builtin_shufflevector(t1, t3, 2, 3, 6, 7);
    } else {
        Vec<8> t[8], u[8];
        for (int k = 0; k < 8; k += 2) {
            t[k] = __builtin_shufflevector(r[k], r[k + 1], 0, 8, 1, 9, 4, 12, 5, 13);
            t[k + 1] = __builtin_shufflevector(r[k], r[k + 1], 2, 10, 3, 11, 6, 14, 7, 15);
        }
        for (int k = 0; k < 8; k += 4)
            for (int h = 0; h < 2; ++h) {
                u[k + 2 * h] = __builtin_shufflevector(t[k + h], t[k + h + 2], 0, 1, 8, 9, 4, 5, 12, 13);
                u[k + 2 * h + 1] = __builtin_shufflevector(t[k + h], t[k + h + 2], 2, 3, 10, 11, 6, 7, 14, 15);
            }
        for (int k = 0; k < 4; ++k) {
            r[k] = __builtin_shufflevector(u[k], u[k + 4], 0, 1, 2, 3, 8, 9, 10, 11);
            r[k + 4] = __builtin_shufflevector(u[k], u[k + 4], 4, 5, 6, 7, 12, 13, 14, 15);
        }
    }
}

// The filters of S sections over n samples of count loops' planes (G groups
// of V lanes), with the arithmetic of FiltOnePole's low-pass and high-pass
// samplers and FiltBiquad::Sampler::stepScalar, lane by lane. V samples at a
// time move between the planes and the lanes as one register a plane.
template <int V, int G, int S>
[[gnu::always_inline]] inline void filterLanesOf(Lanes& l, const float* in, float* const* outs, int plane, int n)
{
    Vec<V> lpB0[G], lpA1[G], lpY1[G], hpC[G], hpX1[G], hpY1[G];
    Vec<V> b0[S][G], b1[S][G], b2[S][G], a1[S][G], a2[S][G], z1[S][G], z2[S][G];
    for (int g = 0; g < G; ++g) {
        lpB0[g] = load<V>(l.lpB0 + g * V);
        lpA1[g] = load<V>(l.lpA1 + g * V);
        lpY1[g] = load<V>(l.lpY1 + g * V);
        hpC[g] = load<V>(l.hpC + g * V);
        hpX1[g] = load<V>(l.hpX1 + g * V);
        hpY1[g] = load<V>(l.hpY1 + g * V);
        for (int s = 0; s < S; ++s) {
            b0[s][g] = load<V>(l.b0[s] + g * V);
            b1[s][g] = load<V>(l.b1[s] + g * V);
            b2[s][g] = load<V>(l.b2[s] + g * V);
            a1[s][g] = load<V>(l.a1[s] + g * V);
            a2[s][g] = load<V>(l.a2[s] + g * V);
            z1[s][g] = load<V>(l.z1[s] + g * V);
            z2[s][g] = load<V>(l.z2[s] + g * V);
        }
    }
    // One sample of a group's lanes.
    const auto step = [&](int g, Vec<V> x) {
        lpY1[g] = lpB0[g] * x - lpA1[g] * lpY1[g];
        x = lpY1[g];
        hpY1[g] = hpC[g] * (hpY1[g] + x - hpX1[g]);
        hpX1[g] = x;
        x = hpY1[g];
        for (int s = 0; s < S; ++s) {
            const Vec<V> y = b0[s][g] * x + z1[s][g];
            z1[s][g] = b1[s][g] * x + z2[s][g] - a1[s][g] * y;
            z2[s][g] = b2[s][g] * x - a2[s][g] * y;
            x = y;
        }
        return x;
    };
    int i = 0;
    for (; i + V <= n; i += V)
        for (int g = 0; g < G; ++g) {
            Vec<V> r[V];
            for (int k = 0; k < V; ++k)
                r[k] = load<V>(in + (g * V + k) * plane + i);
            transpose<V>(r);
            for (int j = 0; j < V; ++j)
                r[j] = step(g, r[j]);
            transpose<V>(r);
            // Every lane: the idle ones into planes past count, which the
            // scratch holds and nothing reads.
            for (int k = 0; k < V; ++k)
                store<V>(outs[g * V + k] + i, r[k]);
        }
    for (; i < n; ++i)
        for (int g = 0; g < G; ++g) {
            const Vec<V> y = step(g, fromPlanes<V>(in + g * V * plane + i, plane));
            for (int k = 0; k < V; ++k)
                outs[g * V + k][i] = y[k];
        }
    for (int g = 0; g < G; ++g) {
        store<V>(l.lpY1 + g * V, lpY1[g]);
        store<V>(l.hpX1 + g * V, hpX1[g]);
        store<V>(l.hpY1 + g * V, hpY1[g]);
        for (int s = 0; s < S; ++s) {
            store<V>(l.z1[s] + g * V, z1[s][g]);
            store<V>(l.z2[s] + g * V, z2[s][g]);
        }
    }
}

template <int V, int G>
[[gnu::always_inline]] inline void filterLanesBy(Lanes& l, int sections, const float* in, float* const* outs,
                                                 int plane, int n)
{
    switch (sections) {
    case 1: filterLanesOf<V, G, 1>(l, in, outs, plane, n); break;
    case 2: filterLanesOf<V, G, 2>(l, in, outs, plane, n); break;
    default: filterLanesOf<V, G, 3>(l, in, outs, plane, n); break;
    }
}

// The read distances of the loops' glides: GlidingDelay::step and
// DelayLine::clampDelay, lane by lane.
struct Glides {
    alignas(32) double current[kMaxLoops], aim[kMaxLoops], target[kMaxLoops], coefficient[kMaxLoops],
        snap[kMaxLoops];
    alignas(32) float longest[kMaxLoops];

    // Lanes from .. to - 1 take loop 0's glide: a lane past the loops in use
    // steps a copy of one that runs, so the least distance and the snap
    // tests over all lanes stay true.
    [[gnu::always_inline]] void repeatLoopZero(int from, int to)
    {
        for (int k = from; k < to; ++k) {
            current[k] = current[0];
            aim[k] = aim[0];
            target[k] = target[0];
            coefficient[k] = coefficient[0];
            snap[k] = snap[0];
            longest[k] = longest[0];
        }
    }
};

// The feedback limiter over in + fb x the filtered read before: w[0] from
// last, w[i] from y[i - 1].
template <int V>
[[gnu::always_inline]] inline void feedbackWritesOf(const float* in, const float* y, float fb, float last, float* w,
                                                    int n)
{
    using M = platform::IntsOf<kSetOf<V>>;
    w[0] = limitFeedback(in[0] + fb * last);
    // The sums first, noting whether any passed full scale; the knee (and its
    // division) only over a piece where one did.
    M over{};
    const M magnitudeBits = M{} + 0x7fffffff;
    int i = 1;
    for (; i + V <= n; i += V) {
        const Vec<V> x = load<V>(in + i) + fb * load<V>(y + i - 1);
        over |= (Vec<V>)((M)x & magnitudeBits) > 1.0f;
        store<V>(w + i, x);
    }
    const int vectors = i;
    for (; i < n; ++i)
        w[i] = limitFeedback(in[i] + fb * y[i - 1]);
    if (!platform::LaneOps<kSetOf<V>>::any(over))
        return;
    for (i = 1; i < vectors; i += V) {
        const Vec<V> x = load<V>(w + i);
        const Vec<V> magnitude = x < 0.0f ? -x : x;
        const Vec<V> excess = magnitude - 1.0f;
        const Vec<V> limited = 1.0f + 0.25f * excess / (0.25f + excess);
        store<V>(w + i, magnitude > 1.0f ? (x < 0.0f ? -limited : limited) : x);
    }
}

// The reads of one loop at the distances d, from read first on: read i is
// read(d[i]) right after the (i + 1)th of n pushes still to come, made now
// (every d[i] at least i + 2, so no read meets a cell those pushes write).
struct Reads {
    const float* data;
    int length, write;
    // The distances move one way only (a glide without its snap): they
    // share one whole number of samples if their first and last do.
    bool monotone = false;
};

void readsFrom(const Reads& r, const float* d, float* out, int first, int n)
{
    int write = r.write + first;
    while (write >= r.length)
        write -= r.length;
    for (int i = first; i < n; ++i) {
        if (++write >= r.length)
            write = 0;
        const DelayLine::Position p = DelayLine::split(d[i]);
        int newer = write - p.whole;
        if (newer < 0)
            newer += r.length;
        float v = r.data[newer];
        if (p.fraction != 0.0f) {
            const int older = newer == 0 ? r.length - 1 : newer - 1;
            v = r.data[older] * p.fraction + v * (1.0f - p.fraction);
        }
        out[i] = v;
    }
}

// The reads of a piece whose distances share one whole number of samples
// and whose cells do not wrap (a glide moves the read by far less than a
// sample a piece): one run of cells, each register's older and newer cells
// loaded as two runs, with readsFrom's arithmetic. False (nothing read)
// where the piece is not such a run.
template <platform::Isa isa>
[[gnu::always_inline]] inline bool readRunOf(const Reads& r, const float* d, float* out, int n)
{
    if (r.monotone && static_cast<int>(d[n - 1]) != static_cast<int>(d[0]))
        return false;
    using V = platform::FloatsOf<isa>;
    using M = platform::IntsOf<isa>;
    constexpr int lanes = platform::lanesOf(isa);
    const int whole = static_cast<int>(d[0]);
    int first = r.write + 1 - whole;
    if (first < 0)
        first += r.length;
    else if (first >= r.length)
        first -= r.length;
    if (first < 1 || first + n > r.length)
        return false;
    // int(d[i]) is whole exactly where whole <= d[i] < whole + 1 (the
    // distances are clamped, never negative, and whole + 1 is exact).
    const float low = static_cast<float>(whole), high = static_cast<float>(whole + 1);
    const V lowV = V{} + low, highV = V{} + high;
    if (!r.monotone) {
        M outside{};
        int i = 0;
        for (; i + lanes <= n; i += lanes) {
            const V v = platform::loadFloats<isa>(d + i);
            outside |= ~((v >= lowV) & (v < highV));
        }
        if (platform::LaneOps<isa>::any(outside))
            return false;
        for (; i < n; ++i)
            if (!(d[i] >= low && d[i] < high))
                return false;
    }
    const float* newer = r.data + first;
    int i = 0;
    for (; i + lanes <= n; i += lanes) {
        const V fraction = platform::loadFloats<isa>(d + i) - lowV;
        const V newerCell = platform::loadFloats<isa>(newer + i);
        const V olderCell = platform::loadFloats<isa>(newer + i - 1);
        const V mixed = olderCell * fraction + newerCell * (1.0f - fraction);
        platform::storeFloats<isa>(out + i, fraction != 0.0f ? mixed : newerCell);
    }
    for (; i < n; ++i) {
        const float fraction = d[i] - low;
        out[i] = fraction != 0.0f ? newer[i - 1] * fraction + newer[i] * (1.0f - fraction) : newer[i];
    }
    return true;
}

// The filtered reads of loop k go to outs[k] (kMaxLoops of them).
using FilterLanes = void(Lanes&, int, int, const float*, float* const*, int, int);
using GlideLanes = float(Glides&, int, float*, int, int);
using GlideFree = bool(Glides&, int, float*, int, int);
using ReadLoop = void(const Reads&, const float*, float*, int);
using FeedbackWrites = void(const float*, const float*, float, float, float*, int);

// Up to four loops in one register of four floats, eight in two.
void filterLanesBaseline(Lanes& l, int count, int sections, const float* in, float* const* outs, int plane, int n)
{
    if (count <= 4)
        filterLanesBy<4, 1>(l, sections, in, outs, plane, n);
    else
        filterLanesBy<4, 2>(l, sections, in, outs, plane, n);
}

// D doubles in one register (2 baseline, 4 on AVX2), with the floats and
// masks of the same lane count.
// (typedef, not using: GCC drops a vector_size that depends on D from an
// alias.)
template <int D>
struct GlideVectors {
    typedef double Doubles __attribute__((vector_size(8 * D)));
    typedef long long Longs __attribute__((vector_size(8 * D)));
    typedef float Floats __attribute__((vector_size(4 * D)));
    typedef int Ints __attribute__((vector_size(4 * D)));
};

// G groups of D loops' glides in registers of D doubles, from the lanes: a
// step of GlidingDelay::step's recursion and the distance its snap tests.
template <int D, int G>
struct GlideRegisters {
    using Doubles = typename GlideVectors<D>::Doubles;
    using Longs = typename GlideVectors<D>::Longs;
    Doubles current[G], aim[G], target[G], coefficient[G], snap[G];
    Longs magnitudeBits;

    [[gnu::always_inline]] explicit GlideRegisters(const Glides& g)
    {
        for (int h = 0; h < G; ++h) {
            std::memcpy(&current[h], g.current + D * h, sizeof(Doubles));
            std::memcpy(&aim[h], g.aim + D * h, sizeof(Doubles));
            std::memcpy(&target[h], g.target + D * h, sizeof(Doubles));
            std::memcpy(&coefficient[h], g.coefficient + D * h, sizeof(Doubles));
            std::memcpy(&snap[h], g.snap + D * h, sizeof(Doubles));
        }
        for (int l = 0; l < D; ++l)
            magnitudeBits[l] = 0x7fffffffffffffffLL;
    }
    [[gnu::always_inline]] void step(int h) { current[h] += (aim[h] - current[h]) * coefficient[h]; }
    [[gnu::always_inline]] Doubles distance(int h) const
    {
        return (Doubles)((Longs)(target[h] - current[h]) & magnitudeBits);
    }
    [[gnu::always_inline]] void keep(Glides& g) const
    {
        for (int h = 0; h < G; ++h)
            std::memcpy(g.current + D * h, &current[h], sizeof(Doubles));
    }
};

// G groups of D loops' glides, a register of D doubles a group, the groups'
// recursions overlapping.
template <int D, int G>
[[gnu::always_inline]] inline float glideLanesOf(Glides& g, int count, float* d, int plane, int n)
{
    using Floats = typename GlideVectors<D>::Floats;
    using Ints = typename GlideVectors<D>::Ints;
    Floats longest[G];
    g.repeatLoopZero(count, D * G);
    GlideRegisters<D, G> r(g);
    for (int h = 0; h < G; ++h)
        std::memcpy(&longest[h], g.longest + D * h, sizeof(Floats));
    Floats shortest = longest[0];
    for (int i = 0; i < n; ++i)
        for (int h = 0; h < G; ++h) {
            r.step(h);
            r.current[h] = r.distance(h) < r.snap[h] ? r.target[h] : r.current[h];
            const Floats v = __builtin_convertvector(r.current[h], Floats);
            const Ints nonNegative = v >= 0.0f;
            const Floats c = nonNegative ? (v < longest[h] ? v : longest[h]) : Floats{};
            shortest = c < shortest ? c : shortest;
            for (int l = 0; l < D && D * h + l < count; ++l)
                d[(D * h + l) * plane + i] = c[l];
        }
    r.keep(g);
    float least = shortest[0];
    for (int l = 1; l < D; ++l)
        least = std::min(least, shortest[l]);
    return least;
}

// The same glides for a piece that needs neither the snap nor the clamp
// (freeGlides): the recursion alone carries from sample to sample, the snap
// test runs beside it (where the target may be in reach at all). False, the
// glides untouched, where a lane reached its snap distance: the piece then
// takes glideLanesOf. Every lane is stepped and stored (the lanes past count
// into the planes past count, which the scratch holds).
template <int D, int G, bool mayReachTarget>
[[gnu::always_inline]] inline bool glideFreeOf(Glides& g, float* d, int plane, int n)
{
    using Longs = typename GlideVectors<D>::Longs;
    using Floats = typename GlideVectors<D>::Floats;
    GlideRegisters<D, G> r(g);
    Longs snapped[G] = {};
    for (int i = 0; i < n; ++i)
        for (int h = 0; h < G; ++h) {
            r.step(h);
            if constexpr (mayReachTarget)
                snapped[h] |= (Longs)(r.distance(h) < r.snap[h]);
            const Floats v = __builtin_convertvector(r.current[h], Floats);
            for (int l = 0; l < D; ++l)
                d[(D * h + l) * plane + i] = v[l];
        }
    if constexpr (mayReachTarget) {
        Longs any = snapped[0];
        for (int h = 1; h < G; ++h)
            any |= snapped[h];
        for (int l = 0; l < D; ++l)
            if (any[l] != 0)
                return false;
    }
    r.keep(g);
    return true;
}

// How a piece of the glides can run, and the least distance it can read at.
// A step moves the read toward its aim by at most half the way (coefficients
// 0 .. 0.5), never past it, so without a snap the read moves one way only and
// stays between where it starts and its aim (its target too, for the bound):
// where that span lies within the line, no read needs the clamp (Free), and
// where the target lies more than twice the snap distance outside the span
// (a wow or wander offsets the aim from it), no read can snap either (Far).
enum class GlideRun { Exact, Free, Far };

GlideRun freeGlides(Glides& g, int count, float& least)
{
    least = g.longest[0];
    bool far = true;
    for (int k = 0; k < count; ++k) {
        const double c = g.current[k], a = g.aim[k], t = g.target[k], coefficient = g.coefficient[k];
        if (!(std::isfinite(c) && std::isfinite(a) && std::isfinite(t) && coefficient >= 0.0 && coefficient <= 0.5))
            return GlideRun::Exact;
        const float lo = static_cast<float>(std::min({c, a, t}));
        const float hi = static_cast<float>(std::max({c, a, t}));
        if (!(lo >= 0.0f && hi < g.longest[k]))
            return GlideRun::Exact;
        least = std::min(least, lo);
        // Twice the snap, and a few units of the last place of the target.
        const double margin = 2.0 * g.snap[k] + 1e-15 * std::fabs(t);
        far = far && (t + margin < std::min(c, a) || t - margin > std::max(c, a));
    }
    g.repeatLoopZero(count, kMaxLoops);
    return far ? GlideRun::Far : GlideRun::Free;
}

// Two loops' glides a register of two doubles.
float glideLanesBaseline(Glides& g, int count, float* d, int plane, int n)
{
    switch ((count + 1) / 2) {
    case 1: return glideLanesOf<2, 1>(g, count, d, plane, n);
    case 2: return glideLanesOf<2, 2>(g, count, d, plane, n);
    case 3: return glideLanesOf<2, 3>(g, count, d, plane, n);
    default: return glideLanesOf<2, 4>(g, count, d, plane, n);
    }
}

template <bool mayReachTarget>
bool glideFreeBy(Glides& g, int count, float* d, int plane, int n)
{
    switch ((count + 1) / 2) {
    case 1: return glideFreeOf<2, 1, mayReachTarget>(g, d, plane, n);
    case 2: return glideFreeOf<2, 2, mayReachTarget>(g, d, plane, n);
    case 3: return glideFreeOf<2, 3, mayReachTarget>(g, d, plane, n);
    default: return glideFreeOf<2, 4, mayReachTarget>(g, d, plane, n);
    }
}

bool glideFreeBaseline(Glides& g, int count, float* d, int plane, int n)
{
    return glideFreeBy<true>(g, count, d, plane, n);
}

bool glideFarBaseline(Glides& g, int count, float* d, int plane, int n)
{
    return glideFreeBy<false>(g, count, d, plane, n);
}

// Four reads a step where their cells are a run (loaded as one), one by one
// where the run breaks (the set has no gather).
void readLoopBaseline(const Reads& r, const float* d, float* out, int n)
{
    using Floats = platform::FloatsOf<platform::Isa::Baseline>;
    using Ints = platform::IntsOf<platform::Isa::Baseline>;
    const Ints length = Ints{} + r.length;
    const Ints steps = {0, 1, 2, 3};
    if (readRunOf<platform::Isa::Baseline>(r, d, out, n))
        return;
    int i = 0;
    for (; i + 4 <= n && r.write + i + 4 < r.length * 2; i += 4) {
        const Floats distance = load<4>(d + i);
        const Ints whole = __builtin_convertvector(distance, Ints);
        const Floats fraction = distance - __builtin_convertvector(whole, Floats);
        Ints write = steps + (r.write + i + 1);
        write = write >= length ? write - length : write;
        Ints newer = write - whole;
        newer = newer < Ints{} ? newer + length : newer;
        const int first = newer[0];
        const Ints broken = newer != steps + first;
        if (first >= 1 && first + 3 < r.length && !platform::LaneOps<platform::Isa::Baseline>::any(broken)) {
            const Floats newerCell = load<4>(r.data + first);
            const Floats olderCell = load<4>(r.data + first - 1);
            const Floats mixed = olderCell * fraction + newerCell * (1.0f - fraction);
            store<4>(out + i, fraction != 0.0f ? mixed : newerCell);
        } else {
            readsFrom(r, d, out, i, i + 4);
        }
    }
    readsFrom(r, d, out, i, n);
}

void feedbackWritesBaseline(const float* in, const float* y, float fb, float last, float* w, int n)
{
    feedbackWritesOf<4>(in, y, fb, last, w, n);
}

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"

[[gnu::target("avx2"), gnu::flatten]] void filterLanesAvx2(Lanes& l, int count, int sections, const float* in,
                                                           float* const* outs, int plane, int n)
{
    if (count <= 4)
        filterLanesBy<4, 1>(l, sections, in, outs, plane, n);
    else
        filterLanesBy<8, 1>(l, sections, in, outs, plane, n);
}

[[gnu::target("avx2"), gnu::flatten]] float glideLanesAvx2(Glides& g, int count, float* d, int plane, int n)
{
    return count <= 4 ? glideLanesOf<4, 1>(g, count, d, plane, n) : glideLanesOf<4, 2>(g, count, d, plane, n);
}

[[gnu::target("avx2"), gnu::flatten]] bool glideFreeAvx2(Glides& g, int count, float* d, int plane, int n)
{
    return count <= 4 ? glideFreeOf<4, 1, true>(g, d, plane, n) : glideFreeOf<4, 2, true>(g, d, plane, n);
}

[[gnu::target("avx2"), gnu::flatten]] bool glideFarAvx2(Glides& g, int count, float* d, int plane, int n)
{
    return count <= 4 ? glideFreeOf<4, 1, false>(g, d, plane, n) : glideFreeOf<4, 2, false>(g, d, plane, n);
}

// Eight reads a step, each register's cells gathered from the line.
[[gnu::target("avx2"), gnu::flatten]] void readLoopAvx2(const Reads& r, const float* d, float* out, int n)
{
    using Floats = platform::FloatsOf<platform::Isa::Avx2>;
    using Ints = platform::IntsOf<platform::Isa::Avx2>;
    const Ints length = {r.length, r.length, r.length, r.length, r.length, r.length, r.length, r.length};
    const Ints zero = {};
    if (readRunOf<platform::Isa::Avx2>(r, d, out, n))
        return;
    int i = 0;
    for (; i + 8 <= n && r.write + i + 8 < r.length * 2; i += 8) {
        // Registers move by memcpy here: no wide value crosses into a
        // function built for another set (clang refuses that).
        Floats distance;
        std::memcpy(&distance, d + i, sizeof distance);
        const Ints whole = __builtin_convertvector(distance, Ints);
        const Floats fraction = distance - __builtin_convertvector(whole, Floats);
        const int base = r.write + i + 1;
        Ints write = Ints{0, 1, 2, 3, 4, 5, 6, 7} + base;
        write = write >= length ? write - length : write;
        Ints newer = write - whole;
        newer = newer < zero ? newer + length : newer;
        Floats newerCell, olderCell;
        const int first = newer[0];
        const Ints run = Ints{0, 1, 2, 3, 4, 5, 6, 7} + first;
        const Ints broken = newer != run;
        if (first >= 1 && first + 7 < r.length && !platform::LaneOps<platform::Isa::Avx2>::any(broken)) {
            // A glide moves the read by far less than a sample in eight: the
            // cells are mostly a run, loaded as one.
            std::memcpy(&newerCell, r.data + first, sizeof newerCell);
            std::memcpy(&olderCell, r.data + first - 1, sizeof olderCell);
        } else {
            const Ints older = newer == zero ? length - 1 : newer - 1;
            platform::LaneOps<platform::Isa::Avx2>::gather(newerCell, r.data, newer);
            platform::LaneOps<platform::Isa::Avx2>::gather(olderCell, r.data, older);
        }
        const Floats mixed = olderCell * fraction + newerCell * (1.0f - fraction);
        const Floats value = fraction != 0.0f ? mixed : newerCell;
        std::memcpy(out + i, &value, sizeof value);
    }
    readsFrom(r, d, out, i, n);
}

[[gnu::target("avx2"), gnu::flatten]] void feedbackWritesAvx2(const float* in, const float* y, float fb, float last,
                                                              float* w, int n)
{
    feedbackWritesOf<8>(in, y, fb, last, w, n);
}

#pragma GCC diagnostic pop

const platform::Kernel<FilterLanes> filterLanes("TapeLoops.filters", filterLanesBaseline, filterLanesAvx2, nullptr);
const platform::Kernel<GlideLanes> glideLanes("TapeLoops.glides", glideLanesBaseline, glideLanesAvx2, nullptr);
const platform::Kernel<GlideFree> glideFree("TapeLoops.freeGlides", glideFreeBaseline, glideFreeAvx2, nullptr);
const platform::Kernel<GlideFree> glideFar("TapeLoops.farGlides", glideFarBaseline, glideFarAvx2, nullptr);
const platform::Kernel<ReadLoop> readLoop("TapeLoops.reads", readLoopBaseline, readLoopAvx2, nullptr);
const platform::Kernel<FeedbackWrites> feedbackWrites("TapeLoops.writes", feedbackWritesBaseline, feedbackWritesAvx2,
                                                      nullptr);

// One loop sample by sample, the read distances given: the loop as it runs
// alone, for pieces whose reads reach into the piece's own writes.
void runAlone(const Loop& loop, const Options& options, const float* delays, int n)
{
    float fb = *loop.feedback;
    float last = *loop.last;
    FiltOnePole::LowPassSampler lowPass = loop.lowPass->lowPassSampler();
    FiltOnePole::HighPassSampler highPass = loop.highPass->highPassSampler();
    std::array<FiltBiquad::Sampler, kMaxSections> sections;
    for (int s = 0; s < options.sections; ++s)
        sections[static_cast<size_t>(s)] = loop.sections[static_cast<size_t>(s)]->tickSampler();
    for (int i = 0; i < n; ++i) {
        if (options.glides)
            fb += (loop.feedbackTarget - fb) * options.glide;
        loop.line->push(limitFeedback(loop.in[i] + fb * last));
        const float raw = loop.line->read(delays[i]);
        float y = highPass.step(lowPass.step(raw));
        for (int s = 0; s < options.sections; ++s)
            y = sections[static_cast<size_t>(s)].stepScalar(y);
        last = y;
        loop.out[i] = options.unfiltered ? raw : last;
    }
    *loop.feedback = fb;
    *loop.last = last;
    loop.lowPass->keepState(lowPass);
    loop.highPass->keepState(highPass);
    for (int s = 0; s < options.sections; ++s)
        loop.sections[static_cast<size_t>(s)]->keepState(sections[static_cast<size_t>(s)]);
}

} // namespace

// The passes of a piece, in the order run() takes them; Piece takes them
// with the caller's work between the reads and the writes.
struct Passes {
    // The glides into the distances' planes; true where the reads lie
    // beyond the piece's writes (the passes can run).
    static bool beginPiece(Loop* loops, int count, Scratch& scratch, int n);
    static void runPieceAlone(Loop* loops, int count, const Options& options, Scratch& scratch, int n);
    // The reads and the filters, the filters' state kept.
    static void readPasses(Loop* loops, int count, const Options& options, Scratch& scratch, int n);
    // The inputs plus the feedback into the lines.
    static void writePasses(Loop* loops, int count, const Options& options, Scratch& scratch, int n);
    // The heard reads to the outputs that readPasses could not write directly.
    static void copyHeard(Loop* loops, int count, const Options& options, Scratch& scratch, int n);
};

bool Passes::beginPiece(Loop* loops, int count, Scratch& scratch, int n)
{
    const int plane = scratch.plane;
    float* delays = scratch.at(0);
    Glides glides{};
    for (int k = 0; k < count; ++k) {
        const GlidingDelay& g = *loops[k].delay;
        glides.current[k] = g.current();
        glides.aim[k] = static_cast<double>(g.target()) + static_cast<double>(g.offset());
        glides.target[k] = g.target();
        glides.coefficient[k] = g.coefficient();
        glides.snap[k] = g.snap();
        glides.longest[k] = loops[k].line->longestDelay();
    }
    // The shortest read, or a bound below it: the passes need only know
    // that no read reaches the piece's writes.
    float shortest = 0.0f;
    const GlideRun how = freeGlides(glides, count, shortest);
    const bool free = (how == GlideRun::Far && glideFar(glides, count, delays, plane, n)) ||
                      (how == GlideRun::Free && glideFree(glides, count, delays, plane, n));
    if (!free)
        shortest = glideLanes(glides, count, delays, plane, n);
    for (int k = 0; k < count; ++k)
        loops[k].delay->setCurrent(glides.current[k]);
    scratch.monotone = free;
    // Side by side only where no read reaches a cell the piece writes: read i
    // at least i + 2 samples back, which every read n + 1 back or more is.
    return shortest >= static_cast<float>(n + 1);
}

void Passes::runPieceAlone(Loop* loops, int count, const Options& options, Scratch& scratch, int n)
{
    for (int k = 0; k < count; ++k)
        runAlone(loops[k], options, scratch.at(0) + k * scratch.plane, n);
}

void Passes::readPasses(Loop* loops, int count, const Options& options, Scratch& scratch, int n)
{
    const int plane = scratch.plane;
    const float* delays = scratch.at(0);
    float* raw = scratch.at(1);
    float* filtered = scratch.at(2);
    Lanes lanes{};
    for (int k = 0; k < count; ++k) {
        const Loop& loop = loops[k];
        DelayLine& line = *loop.line;
        readLoop(Reads{line.data(), line.length(), line.writeIndex(), scratch.monotone}, delays + k * plane,
                 raw + k * plane, n);
        lanes.lpB0[k] = loop.lowPass->b0;
        lanes.lpA1[k] = loop.lowPass->a1;
        lanes.lpY1[k] = loop.lowPass->y1;
        lanes.hpC[k] = loop.highPass->hpCoeff;
        lanes.hpX1[k] = loop.highPass->x1;
        lanes.hpY1[k] = loop.highPass->y1;
        for (int s = 0; s < options.sections; ++s) {
            const FiltBiquad& f = *loop.sections[static_cast<size_t>(s)];
            lanes.b0[s][k] = f.b0;
            lanes.b1[s][k] = f.b1;
            lanes.b2[s][k] = f.b2;
            lanes.a1[s][k] = f.a1;
            lanes.a2[s][k] = f.a2;
            lanes.z1[s][k] = f.s1;
            lanes.z2[s][k] = f.s2;
        }
    }
    // The idle lanes of the last register read silence.
    for (int k = count; k < (count <= 4 ? 4 : kMaxLoops); ++k)
        std::fill_n(raw + k * plane, n, 0.0f);
    // The filtered reads go straight to the outputs where they are heard and
    // no output meets an input or another output (the writes read them).
    const auto meet = [n](const float* a, const float* b) {
        const auto x = reinterpret_cast<std::uintptr_t>(a), y = reinterpret_cast<std::uintptr_t>(b);
        const std::uintptr_t bytes = sizeof(float) * static_cast<std::uintptr_t>(n);
        return x < y + bytes && y < x + bytes;
    };
    bool direct = !options.unfiltered;
    for (int k = 0; k < count && direct; ++k)
        for (int j = 0; j < count && direct; ++j)
            direct = !meet(loops[k].out, loops[j].in) && (j == k || !meet(loops[k].out, loops[j].out));
    scratch.direct = direct;
    std::array<float*, kMaxLoops> outs;
    for (int k = 0; k < kMaxLoops; ++k)
        outs[static_cast<size_t>(k)] = direct && k < count ? loops[k].out : filtered + k * plane;
    filterLanes(lanes, count, options.sections, raw, outs.data(), plane, n);
    for (int k = 0; k < count; ++k) {
        const Loop& loop = loops[k];
        loop.lowPass->y1 = lanes.lpY1[k];
        loop.highPass->x1 = lanes.hpX1[k];
        loop.highPass->y1 = lanes.hpY1[k];
        for (int s = 0; s < options.sections; ++s) {
            loop.sections[static_cast<size_t>(s)]->s1 = lanes.z1[s][k];
            loop.sections[static_cast<size_t>(s)]->s2 = lanes.z2[s][k];
        }
    }
}

void Passes::writePasses(Loop* loops, int count, const Options& options, Scratch& scratch, int n)
{
    const int plane = scratch.plane;
    float* writes = scratch.at(3);
    // Every loop's writes before any output: an output may be an input.
    for (int k = 0; k < count; ++k) {
        const Loop& loop = loops[k];
        const float* y = scratch.direct ? loop.out : scratch.at(2) + k * plane;
        float* w = writes + k * plane;
        float fb = *loop.feedback;
        // A settled glide leaves the feedback as it is (but for -0, which
        // a step makes +0).
        const bool steady = !options.glides || (glide::settled(fb, loop.feedbackTarget, options.glide) &&
                                                 !(fb == 0.0f && std::signbit(fb)));
        if (steady) {
            feedbackWrites(loop.in, y, fb, *loop.last, w, n);
        } else {
            float last = *loop.last;
            for (int i = 0; i < n; ++i) {
                fb += (loop.feedbackTarget - fb) * options.glide;
                w[i] = limitFeedback(loop.in[i] + fb * last);
                last = y[i];
            }
        }
        *loop.feedback = fb;
        *loop.last = y[n - 1];
    }
    for (int k = 0; k < count; ++k) {
        DelayLine& line = *loops[k].line;
        line.writeBlock(writes + k * plane, n);
        // The next piece writes on into cells last written a whole line
        // (seconds) ago, long gone from the caches: fetch them now, so the
        // writes do not wait for them.
        for (int c = 0; c < n + 16; c += 16) {
            int cell = line.writeIndex() + c;
            if (cell >= line.length())
                cell -= line.length();
            __builtin_prefetch(line.data() + cell, 1, 3);
        }
    }
}

void Passes::copyHeard(Loop* loops, int count, const Options& options, Scratch& scratch, int n)
{
    if (scratch.direct)
        return;
    const float* heard = options.unfiltered ? scratch.at(1) : scratch.at(2);
    for (int k = 0; k < count; ++k)
        std::copy_n(heard + k * scratch.plane, n, loops[k].out);
}

void Scratch::reserve(int capacity)
{
    plane = std::max(plane, capacity);
    // Planes of whole cache lines, regions one line more.
    plane = (plane + 15) / 16 * 16;
    region = plane * kMaxLoops + 16;
    regions.reserve(4 * region);
    regions.resizeForOverwrite(4 * region);
}

void run(Loop* loops, int count, const Options& options, Scratch& scratch, int n)
{
    if (n <= 0 || count <= 0 || count > kMaxLoops || scratch.plane <= 0)
        return;
    const int plane = scratch.plane;
    if (n > plane) {
        // Past the reserve: in parts of it.
        for (int done = 0; done < n; done += plane) {
            const int part = std::min(plane, n - done);
            std::array<Loop, kMaxLoops> parts;
            for (int k = 0; k < count; ++k) {
                parts[static_cast<size_t>(k)] = loops[k];
                parts[static_cast<size_t>(k)].in += done;
                parts[static_cast<size_t>(k)].out += done;
            }
            run(parts.data(), count, options, scratch, part);
        }
        return;
    }
    if (!Passes::beginPiece(loops, count, scratch, n)) {
        Passes::runPieceAlone(loops, count, options, scratch, n);
        return;
    }
    Passes::readPasses(loops, count, options, scratch, n);
    Passes::writePasses(loops, count, options, scratch, n);
    // Only now: an output may be an input, which the writes read.
    Passes::copyHeard(loops, count, options, scratch, n);
}

bool Piece::begin(Loop* loops, int count, const Options& options, Scratch& scratch, int n)
{
    loops_ = loops;
    count_ = count;
    options_ = options;
    scratch_ = &scratch;
    n_ = n;
    passes_ = false;
    // A piece past the reserve runs whole in finish(), in parts.
    planned_ = n > 0 && count > 0 && count <= kMaxLoops && n <= scratch.plane;
    if (!planned_)
        return false;
    passes_ = Passes::beginPiece(loops, count, scratch, n);
    if (passes_) {
        Passes::readPasses(loops, count, options, scratch, n);
        Passes::copyHeard(loops, count, options, scratch, n);
    }
    return passes_;
}

void Piece::finish()
{
    if (!planned_)
        run(loops_, count_, options_, *scratch_, n_);
    else if (passes_)
        Passes::writePasses(loops_, count_, options_, *scratch_, n_);
    else
        Passes::runPieceAlone(loops_, count_, options_, *scratch_, n_);
}

} // namespace tapeloops
