// The dispersion cascade's wave kernels, shared by the units built for each
// instruction set (DispersionCascade.cpp, DispersionCascadeAvx2.cpp,
// DispersionCascadeAvx512.cpp).
#pragma once

#include "Common/filters/FiltBiquad.h"
#include "platform/VectorWaves.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <type_traits>

namespace dispersioncascade {

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"

// The cascade's own waves. Every filter of a cascade takes the vector path
// (direct form I with its carried history), so a wave holds only direct
// forms: filter j of a wave sits in lane first + j (the run in the top
// lanes, the last filter's output always in the top lane) and filters sample
// t - 2 j at step t, its input being what the lane below gave two steps
// before, so a step waits on the previous one only through each lane's own
// recursion.
//
// A lane before its first sample or past its last must not move its state.
// Rather than picking every lane's state at every step of the wave's head
// and tail, the lanes run free there: a lane's state is put back to where it
// started just before its first sample (step 2 j), and taken just after its
// last (step 2 j + n - 1). What a lane computes outside its samples reaches
// only lanes above it at steps outside their own samples, so no output or
// kept state sees it. Each lane does its filter's float operations of
// FiltBiquad::Sampler::stepVector in the same order: the outputs and the end
// states are those of vDSP_process called filter after filter, bit for bit.
constexpr int kSkew = 2;
constexpr int kMostLanes = 16;

// Lane l's mask of a register of up to sixteen lanes: row l, all bits set
// in lane l, none elsewhere.
struct LaneBits {
    alignas(64) std::uint32_t rows[kMostLanes][kMostLanes] = {};
    constexpr LaneBits()
    {
        for (int l = 0; l < kMostLanes; ++l)
            rows[l][l] = ~0u;
    }
};
inline constexpr LaneBits kLaneBits;

// v takes lane l of from, its other lanes kept: a pair of registers picks in
// the one that holds the lane.
template <class L>
[[gnu::always_inline]] inline void takeLane(typename L::V& v, const typename L::V& from, int lane)
{
    if constexpr (std::is_same_v<L, platform::WavePairLanes>) {
        using B = platform::WaveLanes<platform::Isa::Baseline>;
        const B::M m = B::load(reinterpret_cast<const float*>(kLaneBits.rows[lane & 3]));
        if (lane < 4)
            v.lo = B::pick(m, v.lo, from.lo);
        else
            v.hi = B::pick(m, v.hi, from.hi);
    } else if constexpr (std::is_same_v<typename L::M, typename L::V>) {
        v = L::pick(L::load(reinterpret_cast<const float*>(kLaneBits.rows[lane])), v, from);
    } else {
        v = L::pick(L::mask(1u << lane), v, from);
    }
}

// An allpass section has b0 = a2, b1 = a1 and b2 = 1: where every section of
// a wave does, exactly, the wave holds two coefficient registers where it
// would hold five (the same floats multiply the same operands), so that its
// state stays in registers on a set of sixteen.
template <class L, bool mirrored>
struct CascadeWave {
    using V = typename L::V;
    using M = typename L::M;
    static constexpr int W = L::W;

    V c0, c1, c2, c3, c4;
    V x1, x2, y1, y2;
    typename L::I from;
    M entry;
    int first = 0;

    // Rows of lanes (apart from the registers, which then stay out of
    // memory): x[n-1], x[n-2], y[n-1], y[n-2] as the wave started, and the
    // whole state just after each lane's last sample (lane first + j's in
    // end[j]).
    struct Rows {
        alignas(64) float start[4][kMostLanes] = {};
        alignas(64) float end[kMostLanes][4][kMostLanes];
    };

    [[gnu::always_inline]] void put(FiltBiquad* const* filters, int count, Rows& rows)
    {
        auto& start = rows.start;
        alignas(64) float c[5][kMostLanes] = {};
        first = W - count;
        for (int j = 0; j < count; ++j) {
            const FiltBiquad& f = *filters[j];
            const int k = first + j;
            for (int r = 0; r < 5; ++r)
                c[r][k] = f.vectorCoeffs[r];
            start[0][k] = f.vectorHistory[1];
            start[1][k] = f.vectorHistory[0];
            start[2][k] = f.vectorHistory[3];
            start[3][k] = f.vectorHistory[2];
        }
        c0 = L::load(c[0]);
        c1 = L::load(c[1]);
        c2 = mirrored ? L::broadcast(1.0f) : L::load(c[2]);
        c3 = mirrored ? c1 : L::load(c[3]);
        c4 = mirrored ? c0 : L::load(c[4]);
        x1 = L::load(start[0]);
        x2 = L::load(start[1]);
        y1 = L::load(start[2]);
        y2 = L::load(start[3]);
        int up[W];
        for (int k = 0; k < W; ++k)
            up[k] = k == 0 ? 0 : k - 1;
        from = L::fromEither(up, 1u << first);
        entry = L::mask(1u << first);
    }

    [[gnu::always_inline]] void take(FiltBiquad* const* filters, int count, const Rows& rows) const
    {
        for (int j = 0; j < count; ++j) {
            FiltBiquad& f = *filters[j];
            const auto& end = rows.end[j];
            const int k = first + j;
            f.vectorHistory[1] = end[0][k];
            f.vectorHistory[0] = end[1][k];
            f.vectorHistory[3] = end[2][k];
            f.vectorHistory[2] = end[3][k];
        }
    }

    // Every lane's input at a step: the lane below's output of two steps
    // back (older), the fresh sample into the run's first lane.
    template <bool whole>
    [[gnu::always_inline]] V input(V older, float fresh) const
    {
        if constexpr (whole && requires(V v) { L::takeIntoLow(v, 0.0f); })
            return L::takeIntoLow(older, fresh);
        else
            return L::take(older, L::broadcast(fresh), from, entry);
    }

    [[gnu::always_inline]] V output(V x, V xp, V xq, V yp, V yq) const
    {
        const V& a1 = mirrored ? c1 : c3;
        const V& a2 = mirrored ? c0 : c4;
        return L::sub(L::sub(L::add(L::add(L::mul(c0, x), L::mul(c1, xp)), L::mul(c2, xq)), L::mul(a1, yp)),
                      L::mul(a2, yq));
    }

    // Steps t (even) and t + 1: the first puts its input and output where
    // the older ones were, the second puts them back in order, so the state
    // never moves between registers.
    template <bool whole>
    [[gnu::always_inline]] void firstOfPair(float fresh)
    {
        const V x = input<whole>(y2, fresh);
        y2 = output(x, x1, x2, y1, y2);
        x2 = x;
    }
    template <bool whole>
    [[gnu::always_inline]] void secondOfPair(float fresh)
    {
        const V x = input<whole>(y1, fresh);
        y1 = output(x, x2, x1, y2, y1);
        x1 = x;
    }

    // The lane's state back to where it started (before an even step, the
    // state in order).
    [[gnu::always_inline]] void restart(int lane, const Rows& rows)
    {
        takeLane<L>(x1, L::load(rows.start[0]), lane);
        takeLane<L>(x2, L::load(rows.start[1]), lane);
        takeLane<L>(y1, L::load(rows.start[2]), lane);
        takeLane<L>(y2, L::load(rows.start[3]), lane);
    }

    // The state just after filter j's last sample, newer the last step's
    // input and output.
    [[gnu::always_inline]] static void keep(int j, V xNewer, V xOlder, V yNewer, V yOlder, Rows& rows)
    {
        auto& end = rows.end[j];
        L::store(end[0], xNewer);
        L::store(end[1], xOlder);
        L::store(end[2], yNewer);
        L::store(end[3], yOlder);
    }
};

template <class L, bool whole, bool mirrored>
[[gnu::always_inline]] inline void runWaveOf(FiltBiquad* const* filters, int count, const float* in, float* out, int n)
{
    using Wave = CascadeWave<L, mirrored>;
    Wave w;
    typename Wave::Rows rows;
    w.put(filters, count, rows);
    const int lag = kSkew * (count - 1);
    const int steps = n + lag;
    const auto fresh = [in, n](int t) { return t < n ? in[t] : 0.0f; };
    // Lane j starts at step 2 j (to lag) and ends at step 2 j + n - 1 (from
    // n - 1); the pairs of steps between run without either.
    const int first = w.first;
    const auto ends = [n, count](int t) {
        const int ended = t - (n - 1);
        return ended >= 0 && (ended & 1) == 0 && ended / kSkew < count ? ended / kSkew : -1;
    };
    // The first step of a pair from t (even), and the pair, with whatever
    // starts, ends and outputs fall in them.
    const auto anyFirst = [&](int t) __attribute__((always_inline)) {
        if (t <= lag)
            w.restart(first + t / kSkew, rows);
        w.template firstOfPair<whole>(fresh(t));
        if (const int j = ends(t); j >= 0)
            Wave::keep(j, w.x2, w.x1, w.y2, w.y1, rows);
        if (t >= lag)
            out[t - lag] = L::top(w.y2);
    };
    const auto anyPair = [&](int t) __attribute__((always_inline)) {
        anyFirst(t);
        w.template secondOfPair<whole>(fresh(t + 1));
        if (const int j = ends(t + 1); j >= 0)
            Wave::keep(j, w.x1, w.x2, w.y1, w.y2, rows);
        if (t + 1 >= lag)
            out[t + 1 - lag] = L::top(w.y1);
    };
    int t = 0;
    if (n >= lag + 3) {
        // Every lane starts before any ends. The head: a start at each pair's
        // first step, outputs from step lag.
        for (; t < lag; t += 2) {
            w.restart(first + t / kSkew, rows);
            w.template firstOfPair<whole>(in[t]);
            w.template secondOfPair<whole>(in[t + 1]);
        }
        w.restart(first + t / kSkew, rows);
        w.template firstOfPair<whole>(in[t]);
        out[0] = L::top(w.y2);
        w.template secondOfPair<whole>(in[t + 1]);
        out[1] = L::top(w.y1);
        t += 2;
        // Neither starts nor ends; the wave in locals of its own, so that
        // nothing of it is in memory while the pairs run.
        Wave free = w;
        for (; t + 2 <= n - 1; t += 2) {
            free.template firstOfPair<whole>(in[t]);
            out[t - lag] = L::top(free.y2);
            free.template secondOfPair<whole>(in[t + 1]);
            out[t + 1 - lag] = L::top(free.y1);
        }
        w = free;
    }
    for (; t + 2 <= steps; t += 2)
        anyPair(t);
    if (t < steps)
        anyFirst(t); // the last step of an odd count
    w.take(filters, count, rows);
}

template <class L, bool whole>
[[gnu::always_inline]] inline void runCascadeWave(FiltBiquad* const* filters, int count, const float* in, float* out,
                                                  int n)
{
    // The same bits, not only equal values: a zero's sign reaches the sums.
    const auto same = [](float a, float b) {
        return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b);
    };
    const bool mirrored = std::all_of(filters, filters + count, [&same](const FiltBiquad* f) {
        const float* c = f->vectorCoeffs;
        return same(c[2], 1.0f) && same(c[3], c[1]) && same(c[4], c[0]);
    });
    if (mirrored)
        runWaveOf<L, whole, true>(filters, count, in, out, n);
    else
        runWaveOf<L, whole, false>(filters, count, in, out, n);
}

// The cascade in waves of Wide's lanes, a remainder of up to Narrow's lanes
// in Narrow's.
template <class Wide, class Narrow>
[[gnu::always_inline]] inline void runCascade(FiltBiquad* const* filters, int count, const float* in, float* out,
                                              int n)
{
    for (int first = 0; first < count; in = out) {
        const int left = count - first;
        if (left >= Wide::W) {
            runCascadeWave<Wide, true>(filters + first, Wide::W, in, out, n);
            first += Wide::W;
        } else if (left == Narrow::W) {
            runCascadeWave<Narrow, true>(filters + first, left, in, out, n);
            first += left;
        } else if (left < Narrow::W) {
            runCascadeWave<Narrow, false>(filters + first, left, in, out, n);
            first += left;
        } else {
            runCascadeWave<Wide, false>(filters + first, left, in, out, n);
            first += left;
        }
    }
}

#pragma GCC diagnostic pop

void cascadeAvx2(FiltBiquad* const* filters, int count, const float* in, float* out, int n);
void cascadeAvx512(FiltBiquad* const* filters, int count, const float* in, float* out, int n);

} // namespace dispersioncascade
