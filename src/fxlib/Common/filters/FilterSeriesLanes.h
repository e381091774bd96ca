#pragma once

// The kernels of FilterSeries: the links (one filter each) and the ways a
// series of them runs over a block, written once. The baseline's versions
// are compiled in FilterSeries.cpp, the wider sets' in FilterSeriesAvx2.cpp
// and FilterSeriesAvx512.cpp; each version has every step inlined, so no
// register of a wider set crosses a call.
#include "Common/filters/FilterSeries.h"
#include "platform/VectorWaves.h"

#include <algorithm>
#include <array>

namespace filterseries {

// The kinds of filter a link holds.
struct LinkKinds {
    enum Kind : unsigned char { LowPass, HighPass, BiquadScalar, BiquadVector, Gain };
};

// One filter held in locals: its coefficients and state under one layout,
// with the arithmetic of the filter's own sampler (FiltOnePole's low-pass and
// high-pass samplers, FiltBiquad::Sampler's two paths), on floats (Link) or
// on vectors whose lanes are channels' filters of one kind (PairLink).
//
// No member has an initialiser, so that an array of links costs nothing until
// its links are made (setLink writes every field).
template <class T>
struct LinkOf : LinkKinds {
    Kind kind;
    T c0, c1, c2, c3, c4;
    T z1, z2, z3, z4;

    [[gnu::always_inline]] T step(T x)
    {
        switch (kind) {
        case LowPass: // y = b0 x - a1 y[n-1]
            z1 = c0 * x - c1 * z1;
            return z1;
        case HighPass: // y = hpCoeff (y[n-1] + x - x[n-1])
            z1 = c0 * (z1 + x - z2);
            z2 = x;
            return z1;
        case Gain:
            return c0 * x;
        case BiquadScalar: {
            const T y = c0 * x + z1;
            z1 = c1 * x + z2 - c3 * y;
            z2 = c2 * x - c4 * y;
            return y;
        }
        default: {
            // The sections of BiquadStep.h, written out here: through them
            // the group kernels run about 1 % more instructions.
            const T y = c0 * x + c1 * z1 + c2 * z2 - c3 * z3 - c4 * z4;
            z2 = z1;
            z1 = x;
            z4 = z3;
            z3 = y;
            return y;
        }
        }
    }
};

using Link = LinkOf<float>;

// N links in locals over the block.
template <int N>
[[gnu::always_inline]] inline void runLinks(Link* links, const float* in, float* out, int n)
{
    std::array<Link, N> l;
    std::copy_n(links, N, l.begin());
    for (int i = 0; i < n; ++i) {
        float v = in[i];
        // Unrolled, so that every link's state can live in registers.
#pragma GCC unroll 8
        for (int k = 0; k < N; ++k)
            v = l[static_cast<size_t>(k)].step(v);
        out[i] = v;
    }
    std::copy_n(l.begin(), N, links);
}

// Up to six links run together; a longer series runs in groups of six, one
// group over the whole block after the other, which orders every filter's
// arithmetic the same way.
constexpr int kGroup = 6;

[[gnu::always_inline]] inline void runGroupOf(Link* links, int count, const float* in, float* out, int n)
{
    switch (count) {
    case 1: runLinks<1>(links, in, out, n); break;
    case 2: runLinks<2>(links, in, out, n); break;
    case 3: runLinks<3>(links, in, out, n); break;
    case 4: runLinks<4>(links, in, out, n); break;
    case 5: runLinks<5>(links, in, out, n); break;
    default: runLinks<6>(links, in, out, n); break;
    }
}

// With vector registers a run of links goes as a wavefront: link k sits in
// a lane of its own and, at step t, filters sample t - k, which link k - 1
// finished at step t - 1. A step moves each lane's output on to the next
// link's lane, feeds sample t into the first link's lane and steps every lane
// at once, so a sample leaves the last of L links L - 1 steps after it
// entered, and the block takes n + L - 1 steps instead of n L link steps one
// after another. Lanes before their first sample or past their last keep
// their state. Each lane does its link's own float operations in its own
// order, so the output is the scalar loop's, bit for bit.
//
// The lane types pass between functions that are all inlined into the
// kernels compiled for their instruction set, so no call ever crosses the
// ABI GCC warns about.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"

// The lanes of each set, from the dispatch layer: one register of the
// set's width, and the baseline's waves of one run in a pair of registers.
using Avx512Lanes = platform::WaveLanes<platform::Isa::Avx512>;
using Avx2Lanes = platform::WaveLanes<platform::Isa::Avx2>;
using BaselineLanes = platform::WaveLanes<platform::Isa::Baseline>;
using BaselinePairLanes = platform::WavePairLanes;

// Lanes lo to hi as mask bits (none when lo > hi).
inline unsigned laneRange(int lo, int hi)
{
    if (lo > hi)
        return 0u;
    return ((2u << hi) - 1u) & ~((1u << lo) - 1u);
}

// The kinds of link a run holds besides direct forms, as bits: a run steps
// only the arithmetic and the picks of the kinds it holds.
enum KindBits : unsigned { kTransposed = 1, kLowPass = 2, kHighPass = 4, kGainStage = 8, kAllKinds = 16 };

inline unsigned kindBitsOf(const Link& l)
{
    switch (l.kind) {
    case Link::BiquadScalar: return kTransposed;
    case Link::LowPass: return kLowPass;
    case Link::HighPass: return kHighPass;
    case Link::Gain: return kGainStage;
    default: return 0u;
    }
}

// Links in the lanes of a vector, lane k holding one link's coefficients,
// state and kind; the kernels below fill it, step it and give the state back.
// Every lane does its own link's float operations of Link::step in the same
// order, so each lane's outputs are that link's, bit for bit. Kinds holds
// the kind bits of every lane that was put; lanes not put (all coefficients
// and state 0) step as direct forms and stay at 0.
// Link l's coefficients and state into lane k of lanes laid out in rows
// (c: five rows of coefficients, z: four of state), and its kind into their
// kind bits.
template <class Lanes>
[[gnu::always_inline]] inline void putLink(Lanes& s, int k, const Link& l)
{
    const auto i = static_cast<size_t>(k);
    s.c[0][i] = l.c0;
    s.c[1][i] = l.c1;
    s.c[2][i] = l.c2;
    s.c[3][i] = l.c3;
    s.c[4][i] = l.c4;
    s.z[0][i] = l.z1;
    s.z[1][i] = l.z2;
    s.z[2][i] = l.z3;
    s.z[3][i] = l.z4;
    const unsigned bit = 1u << k;
    s.transposedBits |= l.kind == Link::BiquadScalar ? bit : 0u;
    s.lowPassBits |= l.kind == Link::LowPass ? bit : 0u;
    s.highPassBits |= l.kind == Link::HighPass ? bit : 0u;
    s.gainBits |= l.kind == Link::Gain ? bit : 0u;
}

// A lane state's next value: in every lane, or with Masked only in the
// lanes of valid (the others keep theirs).
template <class L, bool Masked>
[[gnu::always_inline]] inline void moveOn(typename L::V& state, typename L::V next, typename L::M valid)
{
    if constexpr (Masked)
        state = L::pick(valid, state, next);
    else
        state = next;
}

template <class L, unsigned Kinds>
struct LaneLinks {
    using V = typename L::V;
    using M = typename L::M;
    static constexpr int W = L::W;
    static constexpr bool hasTransposed = (Kinds & kTransposed) != 0;
    static constexpr bool hasLowPass = (Kinds & kLowPass) != 0;
    static constexpr bool hasHighPass = (Kinds & kHighPass) != 0;
    static constexpr bool hasGain = (Kinds & kGainStage) != 0;

    // Left unset until clear(): a run that starts from a held network never
    // reads them, and a block's runs clear them in registers, where a
    // compiler's zeroing of the whole object would go through a string
    // store whose start-up costs as much as a short wave's steps.
    float c[5][W], z[4][W];
    unsigned transposedBits, lowPassBits, highPassBits, gainBits;
    V c0, c1, c2, c3, c4, z1, z2, z3, z4, y;
    M transposed, lowPass, highPass, onePole, gain;

    // Every lane an idle link (all coefficients and state 0), before the
    // lanes' links are put.
    [[gnu::always_inline]] void clear()
    {
        const V zero = L::broadcast(0.0f);
        for (int r = 0; r < 5; ++r)
            L::store(c[r], zero);
        for (int r = 0; r < 4; ++r)
            L::store(z[r], zero);
        transposedBits = lowPassBits = highPassBits = gainBits = 0;
    }

    [[gnu::always_inline]] void put(int k, const Link& l) { putLink(*this, k, l); }

    // Into the vectors, once every lane is put; every lane's output is 0.
    [[gnu::always_inline]] void start() { startFrom(*this); }

    // Into the vectors from a held network's lanes; every lane's output is 0.
    [[gnu::always_inline]] void start(const FilterSeries::HeldBranches& net) { startFrom(net); }

    // The state back into a held network's lanes.
    [[gnu::always_inline]] void finish(FilterSeries::HeldBranches& net) const { finishInto(net); }

    // From (into) lanes laid out as these are: this object's own or a held
    // network's.
    template <class Lanes>
    [[gnu::always_inline]] void startFrom(const Lanes& s)
    {
        c0 = L::load(s.c[0]);
        c1 = L::load(s.c[1]);
        c2 = L::load(s.c[2]);
        c3 = L::load(s.c[3]);
        c4 = L::load(s.c[4]);
        z1 = L::load(s.z[0]);
        z2 = L::load(s.z[1]);
        z3 = L::load(s.z[2]);
        z4 = L::load(s.z[3]);
        transposed = L::mask(s.transposedBits);
        lowPass = L::mask(s.lowPassBits);
        highPass = L::mask(s.highPassBits);
        gain = L::mask(s.gainBits);
        onePole = L::either(lowPass, highPass);
        y = L::broadcast(0.0f);
    }
    template <class Lanes>
    [[gnu::always_inline]] void finishInto(Lanes& s) const
    {
        L::store(s.z[0], z1);
        L::store(s.z[1], z2);
        L::store(s.z[2], z3);
        L::store(s.z[3], z4);
    }

    // One step of every lane on its input x; the outputs land in y. With
    // masked, only the lanes in valid take their new state.
    template <bool masked>
    [[gnu::always_inline]] void step(V x, M valid)
    {
        const V p0 = L::mul(c0, x);
        const V c1z1 = L::mul(c1, z1);
        const V df = L::sub(L::sub(L::add(L::add(p0, c1z1), L::mul(c2, z2)), L::mul(c3, z3)), L::mul(c4, z4));
        // The kinds are disjoint, so the order of the picks changes no value;
        // it puts the fewest picks on what a lane's next step waits on (the
        // high-pass's output, the one-poles' new state).
        V out = df, n1 = x, n2 = z1;
        if constexpr (hasGain)
            out = L::pick(gain, out, p0);
        if constexpr (hasTransposed) {
            const V ty = L::add(p0, z1);
            const V t1 = L::sub(L::add(L::mul(c1, x), z2), L::mul(c3, ty));
            const V t2 = L::sub(L::mul(c2, x), L::mul(c4, ty));
            out = L::pick(transposed, out, ty);
            n1 = L::pick(transposed, n1, t1);
            n2 = L::pick(transposed, n2, t2);
        }
        if constexpr (hasLowPass) {
            out = L::pick(lowPass, out, L::sub(p0, c1z1));
            n2 = L::pick(lowPass, n2, z2);
        }
        if constexpr (hasHighPass) {
            out = L::pick(highPass, out, L::mul(c0, L::sub(L::add(z1, x), z2)));
            n2 = L::pick(highPass, n2, x);
        }
        if constexpr (hasLowPass || hasHighPass)
            n1 = L::pick(onePole, n1, out);
        y = out;
        // Every lane keeps its last two outputs in z3 and z4; only the direct
        // forms read them, and the other kinds give back z1 and z2 alone.
        moveOn<L, masked>(z4, z3, valid);
        moveOn<L, masked>(z3, y, valid);
        moveOn<L, masked>(z2, n2, valid);
        moveOn<L, masked>(z1, n1, valid);
    }

    // Out of the vectors, before the lanes' state is taken.
    [[gnu::always_inline]] void finish() { finishInto(*this); }

    [[gnu::always_inline]] void take(int k, Link& l) const
    {
        l.z1 = z[0][k];
        l.z2 = z[1][k];
        l.z3 = z[2][k];
        l.z4 = z[3][k];
    }
};

// The run sits in the top lanes, its last link in lane W - 1, so that the
// output is always read from the same lane; lane first takes the input. The
// lanes below are idle gain stages of 0, whose outputs reach only each other.
//
// Link j of the run filters sample t - kSkew j at step t: its input is what
// link j - 1 gave kSkew steps before, not one step before, so a step waits on
// the previous one only through each lane's own recursion (about half the
// path from a link's input through its arithmetic and on to the next lane),
// and the processor overlaps consecutive steps. The block takes
// n + kSkew (L - 1) steps.
constexpr int kSkew = 2;

// The steps of a wave of direct forms that fills its lanes, from t to end,
// where every lane has its sample: each step is the direct-form step of
// LaneLinks::step, but the state lives in four named vectors per wave (the
// last two inputs and outputs of every lane) and two steps a turn swap their
// roles instead of moving them, so that the state stays in registers on a
// set of sixteen. A lane's output two steps back is its z4, and that of one
// step back its z3: the lane below takes it from there. Waves says how many
// independent waves (channels) step together, each with its own input and
// output.
template <class L>
struct DirectWave {
    using V = typename L::V;
    V c0, c1, c2, c3, c4;
    V x1, x2, y1, y2;
    const float* in;
    float* out;

    template <class Lanes>
    [[gnu::always_inline]] void from(const Lanes& lanes, const float* input, float* output)
    {
        c0 = lanes.c0;
        c1 = lanes.c1;
        c2 = lanes.c2;
        c3 = lanes.c3;
        c4 = lanes.c4;
        x1 = lanes.z1;
        x2 = lanes.z2;
        y1 = lanes.z3;
        y2 = lanes.z4;
        in = input;
        out = output;
    }
    // The state back, with the last two steps' outputs.
    template <class Lanes>
    [[gnu::always_inline]] void into(Lanes& lanes, V& older, V& newer) const
    {
        lanes.z1 = x1;
        lanes.z2 = x2;
        lanes.z3 = y1;
        lanes.z4 = y2;
        lanes.y = y1;
        older = y2;
        newer = y1;
    }
    // A step's output on its input x, the last two inputs (p the newer) and
    // the last two outputs.
    [[gnu::always_inline]] V output(V x, V xp, V xq, V yp, V yq) const
    {
        return L::sub(L::sub(L::add(L::add(L::mul(c0, x), L::mul(c1, xp)), L::mul(c2, xq)), L::mul(c3, yp)),
                      L::mul(c4, yq));
    }
    // The state after a step on x that gave y; with Masked, only the lanes
    // in valid move on.
    template <bool Masked = false>
    [[gnu::always_inline]] void advance(V x, V y, typename L::M valid = typename L::M())
    {
        moveOn<L, Masked>(x2, x1, valid);
        moveOn<L, Masked>(x1, x, valid);
        moveOn<L, Masked>(y2, y1, valid);
        moveOn<L, Masked>(y1, y, valid);
    }
};

// The steps before every lane has its sample (0 to lag - 1), where lanes 0
// to t / 2 have theirs at step t and the others keep their state: lane k
// takes from lane k - 1 only when that lane had its samples at both steps
// before, so its z4 is still its output two steps back. The block must be
// lag samples long at least.
template <class L, int Waves>
[[gnu::always_inline]] inline void runDirectHead(std::array<DirectWave<L>, Waves>& w, int lag)
{
    using V = typename L::V;
    using M = typename L::M;
    for (int t = 0; t < lag; t += 2) {
        const M valid = L::mask(laneRange(0, t / kSkew));
        for (int u = t; u < t + 2; ++u) {
#pragma GCC unroll 2
            for (auto& d : w) {
                const V x = L::takeIntoLow(d.y2, d.in[u]);
                d.template advance<true>(x, d.output(x, d.x1, d.x2, d.y1, d.y2), valid);
            }
        }
    }
}

// The steps from t to end where every lane has its sample, two a turn; at
// step t each wave d hands its outputs to each(d, t, y), and then all waves
// to done(t, y), y the member of a wave that holds them.
template <class L, int Waves, class Each, class Done>
[[gnu::always_inline]] inline void stepDirectFull(std::array<DirectWave<L>, Waves>& w, int t, int end, Each&& each,
                                                  Done&& done)
{
    using V = typename L::V;
    for (; t + 2 <= end; t += 2) {
        // Step t: x2 and y2 take the new input and output.
#pragma GCC unroll 2
        for (auto& d : w) {
            const V x = L::takeIntoLow(d.y2, d.in[t]);
            d.y2 = d.output(x, d.x1, d.x2, d.y1, d.y2);
            d.x2 = x;
            each(d, t, &DirectWave<L>::y2);
        }
        done(t, &DirectWave<L>::y2);
        // Step t + 1: x1 and y1 take them, which puts the pairs back in order.
#pragma GCC unroll 2
        for (auto& d : w) {
            const V x = L::takeIntoLow(d.y1, d.in[t + 1]);
            d.y1 = d.output(x, d.x2, d.x1, d.y2, d.y1);
            d.x1 = x;
            each(d, t + 1, &DirectWave<L>::y1);
        }
        done(t + 1, &DirectWave<L>::y1);
    }
}

// The full steps with each wave's top lane, its last link's output, stored.
template <class L, int Waves>
[[gnu::always_inline]] inline void runDirectFull(std::array<DirectWave<L>, Waves>& w, int t, int end, int lag)
{
    stepDirectFull<L, Waves>(
        w, t, end,
        [lag](DirectWave<L>& d, int u, auto y) __attribute__((always_inline)) { d.out[u - lag] = L::top(d.*y); },
        [](int, auto) __attribute__((always_inline)) {});
}

template <class L, unsigned Kinds>
[[gnu::always_inline]] inline void runWave(Link* links, int count, const float* in, float* out, int n)
{
    using V = typename L::V;
    using M = typename L::M;
    constexpr int W = L::W;
    const int first = W - count;
    LaneLinks<L, Kinds> lanes;
    lanes.clear();
    for (int j = 0; j < count; ++j)
        lanes.put(first + j, links[j]);
    lanes.start();
    const M entry = L::mask(1u << first);
    int up[W];
    for (int k = 0; k < W; ++k)
        up[k] = k == 0 ? 0 : k - 1;
    const typename L::I from = L::fromEither(up, 1u << first);
    const int lag = kSkew * (count - 1); // steps from a sample's entry to its exit

    // The outputs of the last two steps, older first.
    static_assert(kSkew == 2, "the steps keep the outputs of two steps back");
    V older = lanes.y, newer = lanes.y;
    // Step t; masked steps keep the state of the lanes whose sample is
    // outside the block (before the first or after the last).
    auto stepAt = [&]<bool masked>(int t) {
        const V fresh = L::broadcast(t < n ? in[t] : 0.0f);
        const V x = L::take(older, fresh, from, entry);
        M valid{};
        if constexpr (masked) {
            // Link j has a sample when 0 <= t - kSkew j < n.
            const int lo = t - n + 1 > 0 ? (t - n + kSkew) / kSkew : 0;
            const int hi = t / kSkew;
            valid = L::mask(laneRange(first + lo, first + std::min(count - 1, hi)));
        }
        lanes.template step<masked>(x, valid);
        older = newer;
        newer = lanes.y;
        if (t >= lag)
            out[t - lag] = L::top(lanes.y);
    };
    // Every link has a sample from step lag to step n - 1.
    const int steps = n + lag;
    const int fullFrom = lag, fullTo = n;
    int t = 0;
    if constexpr (Kinds == 0 && requires(V v) { L::takeIntoLow(v, 0.0f); }) {
        if (count == W && n - lag >= 2) {
            std::array<DirectWave<L>, 1> w;
            w[0].from(lanes, in, out);
            runDirectHead<L, 1>(w, lag);
            runDirectFull<L, 1>(w, lag, n, lag);
            w[0].into(lanes, older, newer);
            t = lag + ((n - lag) & ~1);
        }
    }
    for (; t < std::min(fullFrom, steps); ++t)
        stepAt.template operator()<true>(t);
    for (; t < fullTo; ++t)
        stepAt.template operator()<false>(t);
    for (; t < steps; ++t)
        stepAt.template operator()<true>(t);

    lanes.finish();
    for (int j = 0; j < count; ++j)
        lanes.take(first + j, links[j]);
}

// Two channels' runs of like links (at most half the lanes each) as one
// wave: channel a's run in the top lanes of the low half, b's in the top
// lanes of the high half, each half stepped as runWave steps its run. The
// lane above a's last link is b's first, which takes b's input, so nothing
// passes between the halves; the idle lanes below each run reach only each
// other. Each lane does its link's float operations in runWave's order, so
// each channel's output and state are its own run's, bit for bit.
template <class L, unsigned Kinds>
[[gnu::always_inline]] inline void runWavePair(Link* linksA, Link* linksB, int count, const float* inA, float* outA,
                                               const float* inB, float* outB, int n)
{
    using V = typename L::V;
    using M = typename L::M;
    constexpr int W = L::W;
    constexpr int H = W / 2;
    const int firstA = H - count, firstB = W - count;
    LaneLinks<L, Kinds> lanes;
    lanes.clear();
    for (int j = 0; j < count; ++j) {
        lanes.put(firstA + j, linksA[j]);
        lanes.put(firstB + j, linksB[j]);
    }
    lanes.start();
    const unsigned entryBits = (1u << firstA) | (1u << firstB);
    const M entry = L::mask(entryBits);
    int up[W];
    for (int k = 0; k < W; ++k)
        up[k] = k == 0 ? 0 : k - 1;
    const typename L::I from = L::fromEither(up, entryBits);
    const int lag = kSkew * (count - 1);

    V older = lanes.y, newer = lanes.y;
    auto stepAt = [&]<bool masked>(int t) {
        const V fresh = t < n ? L::halves(inA[t], inB[t]) : L::broadcast(0.0f);
        const V x = L::take(older, fresh, from, entry);
        M valid{};
        if constexpr (masked) {
            const int lo = t - n + 1 > 0 ? (t - n + kSkew) / kSkew : 0;
            const int hi = std::min(count - 1, t / kSkew);
            valid = L::mask(laneRange(firstA + lo, firstA + hi) | laneRange(firstB + lo, firstB + hi));
        }
        lanes.template step<masked>(x, valid);
        older = newer;
        newer = lanes.y;
        if (t >= lag) {
            outA[t - lag] = L::lowTop(lanes.y);
            outB[t - lag] = L::top(lanes.y);
        }
    };
    const int steps = n + lag;
    int t = 0;
    for (; t < std::min(lag, steps); ++t)
        stepAt.template operator()<true>(t);
    for (; t < n; ++t)
        stepAt.template operator()<false>(t);
    for (; t < steps; ++t)
        stepAt.template operator()<true>(t);

    lanes.finish();
    for (int j = 0; j < count; ++j) {
        lanes.take(firstA + j, linksA[j]);
        lanes.take(firstB + j, linksB[j]);
    }
}

// One direct-form link of two channels in one register laid out as
// L::halves lays it (channel a in the low two lanes, b in the high two),
// stepped on what a twin wave's last lanes give: where a series is one link
// longer than a full wave, that link's recursion runs inside the wave's
// steps, whose own recursions fill its waits, instead of over the block
// alone after them. Each lane does Link::step's direct-form operations in
// its order.
template <class L>
struct DirectTrail : DirectWave<L> {
    using V = typename L::V;
    using DirectWave<L>::c0, DirectWave<L>::c1, DirectWave<L>::c2, DirectWave<L>::c3, DirectWave<L>::c4;
    using DirectWave<L>::x1, DirectWave<L>::x2, DirectWave<L>::y1, DirectWave<L>::y2;

    [[gnu::always_inline]] void from(const Link& a, const Link& b)
    {
        c0 = L::halves(a.c0, b.c0);
        c1 = L::halves(a.c1, b.c1);
        c2 = L::halves(a.c2, b.c2);
        c3 = L::halves(a.c3, b.c3);
        c4 = L::halves(a.c4, b.c4);
        x1 = L::halves(a.z1, b.z1);
        x2 = L::halves(a.z2, b.z2);
        y1 = L::halves(a.z3, b.z3);
        y2 = L::halves(a.z4, b.z4);
    }
    [[gnu::always_inline]] void into(Link& a, Link& b) const
    {
        a.z1 = L::lane0(x1);
        a.z2 = L::lane0(x2);
        a.z3 = L::lane0(y1);
        a.z4 = L::lane0(y2);
        b.z1 = L::top(x1);
        b.z2 = L::top(x2);
        b.z3 = L::top(y1);
        b.z4 = L::top(y2);
    }
    [[gnu::always_inline]] V step(V x)
    {
        const V y = this->output(x, x1, x2, y1, y2);
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        return y;
    }
    [[gnu::always_inline]] void stepInto(V x, float* outA, float* outB, int i)
    {
        const V y = step(x);
        outA[i] = L::lane0(y);
        outB[i] = L::top(y);
    }
};

// The full steps of two waves whose outputs go into a trail, not to memory.
template <class L>
[[gnu::always_inline]] inline void runDirectFullTrailed(std::array<DirectWave<L>, 2>& w, DirectTrail<L>& trail,
                                                        int t, int end, int lag)
{
    float* outA = w[0].out;
    float* outB = w[1].out;
    stepDirectFull<L, 2>(
        w, t, end, [](DirectWave<L>&, int, auto) __attribute__((always_inline)) {},
        [&](int u, auto y) __attribute__((always_inline)) {
            trail.stepInto(L::tops(w[0].*y, w[1].*y), outA, outB, u - lag);
        });
}

// As runWaveTwinFrom drives a trail: its full steps from t to end, and after
// the wave the outputs from first on, which the wave left in memory.
template <class L>
[[gnu::always_inline]] inline void runTrailFull(std::array<DirectWave<L>, 2>& w, DirectTrail<L>& trail, int t,
                                                int end, int lag)
{
    runDirectFullTrailed<L>(w, trail, t, end, lag);
}

template <class L>
[[gnu::always_inline]] inline void runTrailRest(DirectTrail<L>& trail, float* outA, float* outB, int first, int n)
{
    for (int i = first; i < n; ++i)
        trail.stepInto(L::halves(outA[i], outB[i]), outA, outB, i);
}

// Two direct-form links of two channels in one register, channel a's first
// link in lane 0, b's in lane 1, a's second in lane 2 and b's in lane 3: a
// wave of its own on what a twin wave's top lanes give, its second links two
// steps behind the first, as a wave's lanes are. Where a series is two links
// longer than a full wave, their recursions run inside the wave's steps
// instead of over the block in a register alone after them. Each lane does
// Link::step's direct-form operations in its order.
template <class L>
struct DirectTrailPair : DirectWave<L> {
    using V = typename L::V;
    using M = typename L::M;
    using DirectWave<L>::c0, DirectWave<L>::c1, DirectWave<L>::c2, DirectWave<L>::c3, DirectWave<L>::c4;
    using DirectWave<L>::x1, DirectWave<L>::x2, DirectWave<L>::y1, DirectWave<L>::y2;

    static_assert(L::W == 4, "a register holds two links of each channel");

    // Links a[0], a[1] of channel a and b[0], b[1] of channel b.
    void from(const Link* a, const Link* b)
    {
        auto lanes = [&](float Link::*f) {
            alignas(16) const float v[4] = {a[0].*f, b[0].*f, a[1].*f, b[1].*f};
            return L::load(v);
        };
        c0 = lanes(&Link::c0);
        c1 = lanes(&Link::c1);
        c2 = lanes(&Link::c2);
        c3 = lanes(&Link::c3);
        c4 = lanes(&Link::c4);
        x1 = lanes(&Link::z1);
        x2 = lanes(&Link::z2);
        y1 = lanes(&Link::z3);
        y2 = lanes(&Link::z4);
    }
    void into(Link* a, Link* b) const
    {
        auto put = [&](float Link::*f, V v) {
            alignas(16) float lane[4];
            L::store(lane, v);
            a[0].*f = lane[0];
            b[0].*f = lane[1];
            a[1].*f = lane[2];
            b[1].*f = lane[3];
        };
        put(&Link::z1, x1);
        put(&Link::z2, x2);
        put(&Link::z3, y1);
        put(&Link::z4, y2);
    }
    // A step on the wave's outputs of a and b (their top lanes), the second
    // links taking the first ones' outputs from behind (two steps back, or
    // one where the first ones stood still the step before); with Masked,
    // only the lanes in valid take their new state.
    template <bool Masked = false, bool OneBack = false>
    [[gnu::always_inline]] V step(V a, V b, M valid = M())
    {
        const V x = L::topsOver(a, b, OneBack ? y1 : y2);
        const V y = this->output(x, x1, x2, y1, y2);
        this->template advance<Masked>(x, y, valid);
        return y;
    }
    // Step i: the first links filter sample i, the second ones sample i - 2,
    // which goes out.
    [[gnu::always_inline]] void stepInto(V a, V b, float* outA, float* outB, int i)
    {
        const V y = step(a, b);
        outA[i - 2] = L::lane2(y);
        outB[i - 2] = L::top(y);
    }
};

// The first turn of full steps goes to memory and from there into the
// trail's first links alone (its second links have no sample yet), so that
// every later turn steps all its lanes.
template <class L>
[[gnu::always_inline]] inline void runTrailFull(std::array<DirectWave<L>, 2>& w, DirectTrailPair<L>& trail, int t,
                                                int end, int lag)
{
    using V = typename L::V;
    float* outA = w[0].out;
    float* outB = w[1].out;
    runDirectFull<L, 2>(w, t, t + 2, lag);
    const typename L::M first = L::mask(3u);
    for (int i = 0; i < 2; ++i)
        trail.template step<true>(L::broadcast(outA[i]), L::broadcast(outB[i]), first);
    stepDirectFull<L, 2>(
        w, t + 2, end, [](DirectWave<L>&, int, auto) __attribute__((always_inline)) {},
        [&](int u, auto y) __attribute__((always_inline)) {
            const V a = w[0].*y, b = w[1].*y;
            trail.stepInto(a, b, outA, outB, u - lag);
        });
}

// The outputs from first on, then two steps of the second links alone.
template <class L>
[[gnu::always_inline]] inline void runTrailRest(DirectTrailPair<L>& trail, float* outA, float* outB, int first,
                                                int n)
{
    for (int i = first; i < n; ++i)
        trail.stepInto(L::broadcast(outA[i]), L::broadcast(outB[i]), outA, outB, i);
    const typename L::M second = L::mask(12u);
    const typename L::V idle = L::broadcast(0.0f);
    typename L::V y = trail.template step<true>(idle, idle, second);
    outA[n - 2] = L::lane2(y);
    outB[n - 2] = L::top(y);
    // The first links stood still at the step before: their output for the
    // last sample is still the newer of their two.
    y = trail.template step<true, true>(idle, idle, second);
    outA[n - 1] = L::lane2(y);
    outB[n - 1] = L::top(y);
}

// Two channels' runs of like links, each a whole wave of its own (too long
// to share one), stepped in one loop: a wave's step waits on the one before
// through its lanes' recursions, so the two independent waves fill each
// other's waits. Each wave is runWave's, lane for lane, so each channel's
// output and state are its own run's, bit for bit.
//
// Where the run fills the lanes and the set can (the baseline), its lane 0
// takes the input by a move of one float instead of a pick by mask: the
// same lanes, fewer instructions on the path every step takes.
//
// Trailed, with a full wave of direct forms, the trail's link follows the
// wave's last lanes (see runWaveTwinTrailed).
template <class L, unsigned Kinds, bool EntryLow, bool Trailed = false, class Trail = DirectTrail<L>>
[[gnu::always_inline]] inline void runWaveTwinFrom(Link* linksA, Link* linksB, int count, const float* inA,
                                                   float* outA, const float* inB, float* outB, int n,
                                                   Trail* trail = nullptr)
{
    using V = typename L::V;
    using M = typename L::M;
    constexpr int W = L::W;
    const int first = W - count;
    LaneLinks<L, Kinds> lanesA, lanesB;
    lanesA.clear();
    lanesB.clear();
    for (int j = 0; j < count; ++j) {
        lanesA.put(first + j, linksA[j]);
        lanesB.put(first + j, linksB[j]);
    }
    lanesA.start();
    lanesB.start();
    const M entry = L::mask(1u << first);
    int up[W];
    for (int k = 0; k < W; ++k)
        up[k] = k == 0 ? 0 : k - 1;
    const typename L::I from = L::fromEither(up, 1u << first);
    const int lag = kSkew * (count - 1);

    V olderA = lanesA.y, newerA = lanesA.y, olderB = lanesB.y, newerB = lanesB.y;
    auto stepAt = [&]<bool masked>(int t) {
        V xA, xB;
        if constexpr (EntryLow) {
            xA = L::takeIntoLow(olderA, t < n ? inA[t] : 0.0f);
            xB = L::takeIntoLow(olderB, t < n ? inB[t] : 0.0f);
        } else {
            xA = L::take(olderA, L::broadcast(t < n ? inA[t] : 0.0f), from, entry);
            xB = L::take(olderB, L::broadcast(t < n ? inB[t] : 0.0f), from, entry);
        }
        M valid{};
        if constexpr (masked) {
            const int lo = t - n + 1 > 0 ? (t - n + kSkew) / kSkew : 0;
            const int hi = t / kSkew;
            valid = L::mask(laneRange(first + lo, first + std::min(count - 1, hi)));
        }
        lanesA.template step<masked>(xA, valid);
        lanesB.template step<masked>(xB, valid);
        olderA = newerA;
        newerA = lanesA.y;
        olderB = newerB;
        newerB = lanesB.y;
        if (t >= lag) {
            outA[t - lag] = L::top(lanesA.y);
            outB[t - lag] = L::top(lanesB.y);
        }
    };
    const int steps = n + lag;
    int t = 0;
    // The outputs from trailed on reach the trail after the wave.
    int trailed = 0;
    // The lanes filled (lane 0 the entry): each wave's z4 and z3 are its
    // last two outputs in every lane the lane above takes from.
    if constexpr (Kinds == 0 && EntryLow) {
        if (n - lag >= 2) {
            std::array<DirectWave<L>, 2> w;
            w[0].from(lanesA, inA, outA);
            w[1].from(lanesB, inB, outB);
            runDirectHead<L, 2>(w, lag);
            if constexpr (Trailed)
                runTrailFull<L>(w, *trail, lag, n, lag);
            else
                runDirectFull<L, 2>(w, lag, n, lag);
            w[0].into(lanesA, olderA, newerA);
            w[1].into(lanesB, olderB, newerB);
            t = lag + ((n - lag) & ~1);
            trailed = t - lag;
        }
    }
    for (; t < std::min(lag, steps); ++t)
        stepAt.template operator()<true>(t);
    for (; t < n; ++t)
        stepAt.template operator()<false>(t);
    for (; t < steps; ++t)
        stepAt.template operator()<true>(t);
    if constexpr (Trailed)
        runTrailRest<L>(*trail, outA, outB, trailed, n);

    lanesA.finish();
    lanesB.finish();
    for (int j = 0; j < count; ++j) {
        lanesA.take(first + j, linksA[j]);
        lanesB.take(first + j, linksB[j]);
    }
}

template <class L, unsigned Kinds>
[[gnu::always_inline]] inline void runWaveTwin(Link* linksA, Link* linksB, int count, const float* inA, float* outA,
                                               const float* inB, float* outB, int n)
{
    if constexpr (requires(typename L::V y) { L::takeIntoLow(y, 0.0f); }) {
        if (count == L::W) {
            runWaveTwinFrom<L, Kinds, true>(linksA, linksB, count, inA, outA, inB, outB, n);
            return;
        }
    }
    runWaveTwinFrom<L, Kinds, false>(linksA, linksB, count, inA, outA, inB, outB, n);
}

// Two channels' runs of W + 1 direct forms: a full twin wave of the first
// W links, as runWaveTwinFrom steps it, with the last link trailing it
// (DirectTrail) through the steps where every lane has its sample; the few
// outputs of the steps before and after reach the last link after the
// wave, in their order. False, having run nothing, for a block too short
// for those steps (the caller runs the wave and the link apart).
template <class L>
[[gnu::always_inline]] inline bool runWaveTwinTrailed(Link* linksA, Link* linksB, const float* inA, float* outA,
                                                      const float* inB, float* outB, int n)
{
    constexpr int W = L::W;
    if (n - kSkew * (W - 1) < 2)
        return false;
    DirectTrail<L> trail;
    trail.from(linksA[W], linksB[W]);
    runWaveTwinFrom<L, 0, true, true>(linksA, linksB, W, inA, outA, inB, outB, n, &trail);
    trail.into(linksA[W], linksB[W]);
    return true;
}

// Two channels' runs of W + 2 direct forms: the full twin wave of the first
// W links with the last two trailing it (DirectTrailPair), as
// runWaveTwinTrailed runs one. False, having run nothing, for a block too
// short for the wave's full steps.
template <class L>
[[gnu::always_inline]] inline bool runWaveTwinTrailedPair(Link* linksA, Link* linksB, const float* inA, float* outA,
                                                          const float* inB, float* outB, int n)
{
    constexpr int W = L::W;
    if (n - kSkew * (W - 1) < 2)
        return false;
    DirectTrailPair<L> trail;
    trail.from(linksA + W, linksB + W);
    runWaveTwinFrom<L, 0, true, true>(linksA, linksB, W, inA, outA, inB, outB, n, &trail);
    trail.into(linksA + W, linksB + W);
    return true;
}

// Two channels' two branches of up to Stages links, both branches of a
// channel on that channel's input, and each channel's weighted sum of its
// branches: stage j of the four branches (a's first and second, b's first
// and second) in the lanes of one register, so that a sample passes the
// stages one after the other in the lanes, which need no moves between
// them, and the four recursions of a stage share its steps. Each lane does
// Link::step's operations in its order, and the sum is w1 y1 + w2 y2 as a
// loop over the two branches' outputs gives it. branches[j] holds stage j's
// links, lane by lane, in the order above.
template <class L, unsigned Kinds, int Stages>
[[gnu::always_inline]] inline void runBranchStages(std::array<Link, 4>* branches, const float* weights,
                                                   const float* inA, float* outA, const float* inB, float* outB,
                                                   int n)
{
    using V = typename L::V;
    static_assert(L::W == 4, "a stage of both channels' two branches fills a register");
    std::array<LaneLinks<L, Kinds>, Stages> s;
    for (int j = 0; j < Stages; ++j) {
        auto& stage = s[static_cast<size_t>(j)];
        stage.clear();
        for (int k = 0; k < 4; ++k)
            stage.put(k, branches[j][static_cast<size_t>(k)]);
        stage.start();
    }
    const V w = L::load(weights);
    for (int i = 0; i < n; ++i) {
        V x = L::halves(inA[i], inB[i]);
#pragma GCC unroll 8
        for (int j = 0; j < Stages; ++j) {
            s[static_cast<size_t>(j)].template step<false>(x, typename L::M());
            x = s[static_cast<size_t>(j)].y;
        }
        const V sums = L::pairSums(L::mul(x, w));
        outA[i] = L::lane0(sums);
        outB[i] = L::lowTop(sums);
    }
    for (int j = 0; j < Stages; ++j) {
        auto& stage = s[static_cast<size_t>(j)];
        stage.finish();
        for (int k = 0; k < 4; ++k)
            stage.take(k, branches[j][static_cast<size_t>(k)]);
    }
}

template <class L, unsigned K = 0>
[[gnu::always_inline]] inline void runWaveTwinOf(unsigned kinds, Link* linksA, Link* linksB, int count,
                                                 const float* inA, float* outA, const float* inB, float* outB, int n)
{
    if constexpr (K < kAllKinds) {
        if (kinds == K)
            runWaveTwin<L, K>(linksA, linksB, count, inA, outA, inB, outB, n);
        else
            runWaveTwinOf<L, K + 1>(kinds, linksA, linksB, count, inA, outA, inB, outB, n);
    }
}

template <class L, unsigned K = 0>
[[gnu::always_inline]] inline void runWavePairOf(unsigned kinds, Link* linksA, Link* linksB, int count,
                                                 const float* inA, float* outA, const float* inB, float* outB, int n)
{
    if constexpr (K < kAllKinds) {
        if (kinds == K)
            runWavePair<L, K>(linksA, linksB, count, inA, outA, inB, outB, n);
        else
            runWavePairOf<L, K + 1>(kinds, linksA, linksB, count, inA, outA, inB, outB, n);
    }
}

// The kind bits of the links.
template <class Links>
[[gnu::always_inline]] inline unsigned kindsOf(const Links& links, int count)
{
    unsigned kinds = 0;
    for (int k = 0; k < count; ++k)
        kinds |= kindBitsOf(links[k]);
    return kinds;
}

// The run stepped for the kinds it holds (K counts up to them).
template <class L, unsigned K = 0>
[[gnu::always_inline]] inline void runWaveOf(unsigned kinds, Link* links, int count, const float* in, float* out,
                                             int n)
{
    if constexpr (K < kAllKinds) {
        if (kinds == K)
            runWave<L, K>(links, count, in, out, n);
        else
            runWaveOf<L, K + 1>(kinds, links, count, in, out, n);
    }
}

// A common run of links that splits into two runs of equal length (the
// shorter padded with gain stages of 1, which change no sample), mixed at
// their ends: out = wa a + wb b. Lane k takes the previous step's output of
// the lane it comes from (or the input) and lags the input by depth[k]
// samples; the branches' last lanes are ends[0] and ends[1], at depth last.
using Branches = FilterSeries::HeldBranches;

// The kind bits of a held network's lanes.
inline unsigned kindsOf(const Branches& net)
{
    return (net.transposedBits != 0 ? kTransposed : 0u) | (net.lowPassBits != 0 ? kLowPass : 0u) |
           (net.highPassBits != 0 ? kHighPass : 0u) | (net.gainBits != 0 ? kGainStage : 0u);
}

template <class L, unsigned Kinds>
[[gnu::always_inline]] inline void runBranches(Branches& net, const float* in, float* out, int n)
{
    using V = typename L::V;
    using M = typename L::M;
    using I = typename L::I;
    LaneLinks<L, Kinds> lanes;
    lanes.start(net);
    const M entry = L::mask(net.entryBits);
    const I source = L::source(net.from, net.fromOrEntry), depth = L::indices(net.depth),
            ends = L::indices(net.ends);
    const float wa = net.wa, wb = net.wb;
    const int last = net.last;

    auto stepAt = [&]<bool masked>(int t) {
        const V fresh = L::broadcast(t < n ? in[t] : 0.0f);
        const V x = L::take(lanes.y, fresh, source, entry);
        M valid{};
        if constexpr (masked)
            valid = L::valid(depth, t, n);
        lanes.template step<masked>(x, valid);
        if (t >= last) {
            const V ab = L::permute(lanes.y, ends);
            out[t - last] = wa * L::lane0(ab) + wb * L::lane1(ab);
        }
    };
    // Every lane has a sample from step last to step n - 1.
    const int steps = n + last;
    int t = 0;
    for (; t < std::min(last, steps); ++t)
        stepAt.template operator()<true>(t);
    for (; t < n; ++t)
        stepAt.template operator()<false>(t);
    for (; t < steps; ++t)
        stepAt.template operator()<true>(t);

    lanes.finish(net);
}

template <class L, unsigned K = 0>
[[gnu::always_inline]] inline void runBranchesOf(unsigned kinds, Branches& net, const float* in, float* out, int n)
{
    if constexpr (K < kAllKinds) {
        if (kinds == K)
            runBranches<L, K>(net, in, out, n);
        else
            runBranchesOf<L, K + 1>(kinds, net, in, out, n);
    }
}

// Two channels' networks of one shape (the same sources and depths), each
// runBranches' lane for lane, stepped in one loop so that each fills the
// other's waits on its recursions: each channel's output and state are its
// own network's, bit for bit.
template <class L, unsigned Kinds>
[[gnu::always_inline]] inline void runBranchesTwin(Branches& netA, Branches& netB, const float* inA, float* outA,
                                                   const float* inB, float* outB, int n)
{
    using V = typename L::V;
    using M = typename L::M;
    using I = typename L::I;
    LaneLinks<L, Kinds> lanesA, lanesB;
    lanesA.start(netA);
    lanesB.start(netB);
    const M entry = L::mask(netA.entryBits);
    const I source = L::source(netA.from, netA.fromOrEntry), depth = L::indices(netA.depth),
            ends = L::indices(netA.ends);
    const float waA = netA.wa, wbA = netA.wb, waB = netB.wa, wbB = netB.wb;
    const int last = netA.last;

    auto stepAt = [&]<bool masked>(int t) {
        const V freshA = L::broadcast(t < n ? inA[t] : 0.0f);
        const V freshB = L::broadcast(t < n ? inB[t] : 0.0f);
        const V xA = L::take(lanesA.y, freshA, source, entry);
        const V xB = L::take(lanesB.y, freshB, source, entry);
        M valid{};
        if constexpr (masked)
            valid = L::valid(depth, t, n);
        lanesA.template step<masked>(xA, valid);
        lanesB.template step<masked>(xB, valid);
        if (t >= last) {
            const V abA = L::permute(lanesA.y, ends);
            const V abB = L::permute(lanesB.y, ends);
            outA[t - last] = waA * L::lane0(abA) + wbA * L::lane1(abA);
            outB[t - last] = waB * L::lane0(abB) + wbB * L::lane1(abB);
        }
    };
    const int steps = n + last;
    int t = 0;
    for (; t < std::min(last, steps); ++t)
        stepAt.template operator()<true>(t);
    for (; t < n; ++t)
        stepAt.template operator()<false>(t);
    for (; t < steps; ++t)
        stepAt.template operator()<true>(t);

    lanesA.finish(netA);
    lanesB.finish(netB);
}

template <class L, unsigned K = 0>
[[gnu::always_inline]] inline void runBranchesTwinOf(unsigned kinds, Branches& netA, Branches& netB,
                                                     const float* inA, float* outA, const float* inB, float* outB,
                                                     int n)
{
    if constexpr (K < kAllKinds) {
        if (kinds == K)
            runBranchesTwin<L, K>(netA, netB, inA, outA, inB, outB, n);
        else
            runBranchesTwinOf<L, K + 1>(kinds, netA, netB, inA, outA, inB, outB, n);
    }
}

#pragma GCC diagnostic pop

// Two channels' groups of like links side by side: channel a in lane 0 and
// b in lane 1 of one vector, each lane doing its link's float operations of
// Link::step in the same order, so each channel gets its own group's output
// bit for bit while the two recursions share every instruction.
using Pair = platform::FloatsOf<platform::Isa::Baseline>;

using PairLink = LinkOf<Pair>;

template <int N>
[[gnu::always_inline]] inline void runPairLinks(Link* a, Link* b, const float* inA, float* outA, const float* inB,
                                                float* outB, int n)
{
    std::array<PairLink, N> l;
    for (int k = 0; k < N; ++k) {
        const Link& p = a[k];
        const Link& q = b[k];
        PairLink& d = l[static_cast<size_t>(k)];
        d.kind = p.kind;
        d.c0 = Pair{p.c0, q.c0, 0.0f, 0.0f};
        d.c1 = Pair{p.c1, q.c1, 0.0f, 0.0f};
        d.c2 = Pair{p.c2, q.c2, 0.0f, 0.0f};
        d.c3 = Pair{p.c3, q.c3, 0.0f, 0.0f};
        d.c4 = Pair{p.c4, q.c4, 0.0f, 0.0f};
        d.z1 = Pair{p.z1, q.z1, 0.0f, 0.0f};
        d.z2 = Pair{p.z2, q.z2, 0.0f, 0.0f};
        d.z3 = Pair{p.z3, q.z3, 0.0f, 0.0f};
        d.z4 = Pair{p.z4, q.z4, 0.0f, 0.0f};
    }
    for (int i = 0; i < n; ++i) {
        Pair v = Pair{inA[i], inB[i], 0.0f, 0.0f};
#pragma GCC unroll 8
        for (int k = 0; k < N; ++k)
            v = l[static_cast<size_t>(k)].step(v);
        outA[i] = v[0];
        outB[i] = v[1];
    }
    for (int k = 0; k < N; ++k) {
        const PairLink& d = l[static_cast<size_t>(k)];
        a[k].z1 = d.z1[0];
        a[k].z2 = d.z2[0];
        a[k].z3 = d.z3[0];
        a[k].z4 = d.z4[0];
        b[k].z1 = d.z1[1];
        b[k].z2 = d.z2[1];
        b[k].z3 = d.z3[1];
        b[k].z4 = d.z4[1];
    }
}

[[gnu::always_inline]] inline void runPairGroupOf(Link* a, Link* b, int count, const float* inA, float* outA,
                                                  const float* inB, float* outB, int n)
{
    switch (count) {
    case 1: runPairLinks<1>(a, b, inA, outA, inB, outB, n); break;
    case 2: runPairLinks<2>(a, b, inA, outA, inB, outB, n); break;
    case 3: runPairLinks<3>(a, b, inA, outA, inB, outB, n); break;
    case 4: runPairLinks<4>(a, b, inA, outA, inB, outB, n); break;
    case 5: runPairLinks<5>(a, b, inA, outA, inB, outB, n); break;
    default: runPairLinks<6>(a, b, inA, outA, inB, outB, n); break;
    }
}

// Two channels' runs of like links on a wider set: a wave each, stepped in
// one loop, or a pair group.
template <class L>
[[gnu::always_inline]] inline void runPairRunOf(Link* linksA, Link* linksB, int count, bool wave, const float* inA,
                                                float* outA, const float* inB, float* outB, int n)
{
    if (wave)
        runWaveTwinOf<L>(kindsOf(linksA, count) | kindsOf(linksB, count), linksA, linksB, count, inA, outA, inB,
                         outB, n);
    else
        runPairGroupOf(linksA, linksB, count, inA, outA, inB, outB, n);
}

// One set's versions of the kernels FilterSeries.cpp registers (null
// where the set has none), each with every step inlined: the wider sets'
// are defined in FilterSeriesAvx2.cpp and FilterSeriesAvx512.cpp.
using GroupFn = void(Link* links, int count, const float* in, float* out, int n);
// Two channels' runs of like links; wave says the run goes as a wavefront.
using PairRunFn = void(Link* linksA, Link* linksB, int count, bool wave, const float* inA, float* outA,
                       const float* inB, float* outB, int n);
using BranchesFn = void(Branches& net, const float* in, float* out, int n);
using BranchesTwinFn = void(Branches& netA, Branches& netB, const float* inA, float* outA, const float* inB,
                            float* outB, int n);

struct SetKernels {
    GroupFn* group;
    GroupFn* wave;
    PairRunFn* pairRun;
    BranchesFn* branches;
    BranchesTwinFn* branchesTwin;
};

// Constant-initialised, so that the kernels' registration at start-up finds
// them filled in whatever order the units start.
extern const SetKernels avx2Kernels;
extern const SetKernels avx512Kernels;

// Two channels' runs of this many links and more go as waves sooner than
// they step as a pair group: one AVX2 wave for both, twin baseline waves.
constexpr int kShortestPairWave = 2;

} // namespace filterseries
