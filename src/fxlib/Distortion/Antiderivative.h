#pragma once

#include "Common/AutoBuffer.h"
#include "Common/FastMath.h"
#include "Common/LaneMath.h"
#include "platform/VectorDispatch.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <type_traits>

// First-order antiderivative anti-aliasing of a memoryless curve. Each output
// is the curve's mean over the straight line from the previous input to this
// one, (F(x) - F(x1)) / (x - x1) with F the curve's integral: a drive pushed
// far past its knee turns a sine into a near-square whose sharp corners reach
// far above even an oversampled rate and fold back into the band; averaging
// the curve over each step treats those corners as a continuous signal
// would, so what folds back shrinks with its distance from the sampling rate
// (by 20 to 40 dB where it lands in the band). The cost is half a sample of
// delay at the stage's rate and a gentle sinc roll-off (0.2 dB at 20 kHz at
// four times 44.1 kHz).
//
// In half steps, each step is cut at its midpoint, the curve averaged over
// both halves, and the half-step means weighted 1/4, 1/2, 1/4 around the
// first half of each step: the result is what averaging at twice the rate,
// low-passing and dropping every other sample would give, so what folds back
// from near the stage's rate falls by the square of the ratio instead, for
// the cost of a second curve evaluation and none of a doubled stage (the
// delay grows to three quarters of a sample, the roll-off to 0.5 dB at
// 20 kHz at four times 44.1 kHz).
//
// A Curve provides value(x) and integral(x) (any constant), both free of
// branches so the loops vectorise, and scale(): below about a hundredth of it
// (or of |x|) a step is too short for the difference of integrals to keep its
// float precision, and the curve at the step's midpoint serves instead.
namespace antiderivative {

// The steps of the curves and of the loops below, on a float or on each lane
// of a register of floats (FloatsOf<isa>): every lane takes the float's
// steps, so every register width computes the same floats.
namespace lane {

template <class T>
inline constexpr bool kFloat = std::is_same_v<T, float>;

// What a comparison of two T gives: bool, or a lane mask.
template <class T>
using Mask = decltype(T{} < T{});

template <class T>
[[gnu::always_inline]] inline T select(Mask<T> choose, T a, T b)
{
    if constexpr (kFloat<T>)
        return fastmath::select(choose, a, b);
    else
        return lanes::select<T>(choose, a, b);
}

template <class T>
[[gnu::always_inline]] inline T min(T a, T b)
{
    return select<T>(b < a, b, a);
}

template <class T>
[[gnu::always_inline]] inline T max(T a, T b)
{
    return select<T>(a < b, b, a);
}

// v in every lane, bit for bit (-0 stays -0).
template <class T>
[[gnu::always_inline]] inline T splat(float v)
{
    if constexpr (kFloat<T>)
        return v;
    else
        return reinterpret_cast<T>(Mask<T>{} + std::bit_cast<std::int32_t>(v));
}

template <class T>
[[gnu::always_inline]] inline T abs(T x)
{
    if constexpr (kFloat<T>)
        return std::fabs(x);
    else
        return reinterpret_cast<T>(reinterpret_cast<Mask<T>>(x) & 0x7fffffff);
}

template <class T>
[[gnu::always_inline]] inline T load(const float* p)
{
    if constexpr (kFloat<T>) {
        return *p;
    } else {
        T v;
        std::memcpy(&v, p, sizeof v);
        return v;
    }
}

template <class T>
[[gnu::always_inline]] inline void store(float* p, T v)
{
    if constexpr (kFloat<T>)
        *p = v;
    else
        std::memcpy(p, &v, sizeof v);
}

// fastmath::log2's first steps: x's exponent (its sign bit included, as
// there) and its mantissa folded into [0.707, 1.414).
template <class T>
[[gnu::always_inline]] inline void split(T x, T& exponent, T& m)
{
    if constexpr (kFloat<T>) {
        const auto bits = std::bit_cast<std::uint32_t>(x);
        exponent = static_cast<float>(static_cast<int>(bits >> 23) - 127);
        m = std::bit_cast<float>((bits & 0x007fffffu) | 0x3f800000u);
    } else {
        const Mask<T> bits = reinterpret_cast<Mask<T>>(x);
        exponent = __builtin_convertvector(((bits >> 23) & 0x1ff) - 127, T);
        m = reinterpret_cast<T>((bits & 0x007fffff) | 0x3f800000);
    }
    const Mask<T> fold = m > 1.41421356f;
    m = select<T>(fold, m * 0.5f, m);
    exponent = select<T>(fold, exponent + 1.0f, exponent);
}

// fastmath::log2, step for step.
template <class T>
[[gnu::always_inline]] inline T log2(T x)
{
    T exponent, m;
    split(x, exponent, m);
    return exponent + fastmath::log2Series((m - 1.0f) / (m + 1.0f));
}

// Each index of [from, n) once: a register of the set's width at a time,
// the last few one by one. step(type, i) gets std::type_identity of the
// float or register type to work with at i.
template <platform::Isa isa, class Step>
[[gnu::always_inline]] inline void each(int from, int n, Step&& step)
{
    constexpr int W = platform::lanesOf(isa);
    int i = from;
    for (; i + W <= n; i += W)
        step(std::type_identity<platform::FloatsOf<isa>>{}, i);
    for (; i < n; ++i)
        step(std::type_identity<float>{}, i);
}

} // namespace lane

// A curve's value as numerator over denominator, for curves that are a
// quotient: the mean then divides once for both of its candidates.
template <class T>
struct FractionOf {
    T num, den;
};
using Fraction = FractionOf<float>;

// The curve's mean over the step from x0 to x1, whose integrals are f0, f1.
template <class Curve, class T>
[[gnu::always_inline]] inline T mean(const Curve& curve, T x0, T x1, T f0, T f1)
{
    const T dx = x1 - x0;
    const T tolerance = 0.01f * (curve.scale() + lane::abs(x1));
    const lane::Mask<T> longStep = lane::abs(dx) > tolerance;
    const T step = lane::select<T>(longStep, dx, lane::splat<T>(1.0f));
    if constexpr (requires { curve.fraction(x0); }) {
        // One reciprocal serves the quotient of integrals and the value.
        const FractionOf<T> v = curve.fraction(0.5f * (x0 + x1));
        const T r = 1.0f / (step * v.den);
        return lane::select<T>(longStep, (f1 - f0) * (v.den * r), v.num * (step * r));
    } else {
        const T quotient = (f1 - f0) / step;
        return lane::select<T>(longStep, quotient, curve.value(0.5f * (x0 + x1)));
    }
}

// The carried state: the previous input, its integral, and (in half steps)
// the last half-step mean.
struct State {
    float x1 = 0.0f, f1 = 0.0f, h2 = 0.0f;
};

// Scratch of n + 1 floats each: element 0 carries the state in (the
// previous input, its integral, the last half-step mean), the block's follow.
struct Scratch {
    float* X;
    float* F;
    float* H;
};

// The inputs into X and their integrals into F from element 1 on, the state
// into element 0, so that each step reads its two ends at i and i + 1.
template <platform::Isa isa, class Curve>
[[gnu::always_inline]] inline void integrals(const Curve& curve, const float* s, const Scratch& w, int n,
                                             const State& state)
{
    w.X[0] = state.x1;
    w.F[0] = state.f1;
    float* X = w.X + 1;
    float* F = w.F + 1;
    lane::each<isa>(0, n, [&](auto type, int i) __attribute__((always_inline)) {
        using T = typename decltype(type)::type;
        const T x = lane::load<T>(s + i);
        lane::store(X + i, x);
        lane::store(F + i, curve.integral(x));
    });
}

// n samples of s in place, whole steps.
template <platform::Isa isa, class Curve>
[[gnu::always_inline]] inline void run(const Curve& curve, float* s, const Scratch& w, int n, State& state)
{
    integrals<isa>(curve, s, w, n, state);
    const float* X = w.X;
    const float* F = w.F;
    lane::each<isa>(0, n, [&](auto type, int i) __attribute__((always_inline)) {
        using T = typename decltype(type)::type;
        lane::store(s + i, mean(curve, lane::load<T>(X + i), lane::load<T>(X + i + 1), lane::load<T>(F + i),
                                lane::load<T>(F + i + 1)));
    });
    state.x1 = X[n];
    state.f1 = F[n];
}

// n samples of s in place, half steps.
template <platform::Isa isa, class Curve>
[[gnu::always_inline]] inline void runHalves(const Curve& curve, float* s, const Scratch& w, int n, State& state)
{
    integrals<isa>(curve, s, w, n, state);
    const float* X = w.X;
    const float* F = w.F;
    float* H = w.H;
    H[0] = state.h2;
    // s: each step's first half; H from element 1: its second half.
    lane::each<isa>(0, n, [&](auto type, int i) __attribute__((always_inline)) {
        using T = typename decltype(type)::type;
        const T x0 = lane::load<T>(X + i), x1 = lane::load<T>(X + i + 1);
        const T f0 = lane::load<T>(F + i), f1 = lane::load<T>(F + i + 1);
        const T m = 0.5f * (x0 + x1);
        const T fm = curve.integral(m);
        lane::store(s + i, mean(curve, x0, m, f0, fm));
        lane::store(H + i + 1, mean(curve, m, x1, fm, f1));
    });
    // The weighting.
    lane::each<isa>(0, n, [&](auto type, int i) __attribute__((always_inline)) {
        using T = typename decltype(type)::type;
        lane::store(s + i, 0.25f * lane::load<T>(H + i) + 0.5f * lane::load<T>(s + i) +
                               0.25f * lane::load<T>(H + i + 1));
    });
    state.x1 = X[n];
    state.f1 = F[n];
    state.h2 = H[n];
}

template <platform::Isa isa, class Curve>
[[gnu::always_inline]] inline void runEither(const Curve& curve, bool halves, float* s, const Scratch& w, int n,
                                             State& state)
{
    // A copy no store can reach: the curve's constants stay in registers and
    // whatever depends on them alone leaves the loops.
    const Curve c = curve;
    if (halves)
        runHalves<isa>(c, s, w, n, state);
    else
        run<isa>(c, s, w, n, state);
}

// The loops for each instruction set's registers. Flattened, so that every
// step of the curves is inlined into the function built for the set.
template <class Curve>
[[gnu::flatten]] void runBaseline(const Curve& c, bool halves, float* s, const Scratch& w, int n, State& state)
{
    runEither<platform::Isa::Baseline>(c, halves, s, w, n, state);
}
template <class Curve>
[[gnu::target("avx2"), gnu::flatten]] void runAvx2(const Curve& c, bool halves, float* s, const Scratch& w, int n,
                                                   State& state)
{
    runEither<platform::Isa::Avx2>(c, halves, s, w, n, state);
}
template <class Curve>
[[gnu::target("avx512f"), gnu::flatten]] void runAvx512(const Curve& c, bool halves, float* s, const Scratch& w,
                                                        int n, State& state)
{
    runEither<platform::Isa::Avx512>(c, halves, s, w, n, state);
}

inline const platform::Isa isa =
    platform::registerKernel("Antiderivative", {platform::Isa::Avx2, platform::Isa::Avx512});

} // namespace antiderivative

template <class Curve>
class Antiderivative {
public:
    // Room for blocks of up to maxCount samples; whole or half steps.
    void prepare(int maxCount, bool halfSteps = false)
    {
        halves_ = halfSteps;
        for (AutoBuffer* b : {&integrals_, &inputs_, &halfMeans_})
            if (b->size < maxCount + 1)
                b->resizeTo(maxCount + 1);
    }
    // Starts again from rest (the previous input 0); the first block after
    // construction does so by itself.
    void clear(const Curve& curve)
    {
        state_ = {0.0f, curve.integral(0.0f), curve.value(0.0f)};
        started_ = true;
    }
    // n samples in place (n up to the prepared count).
    void process(const Curve& curve, float* s, int n)
    {
        if (n <= 0)
            return;
        if (!started_)
            clear(curve);
        const antiderivative::Scratch w{inputs_.data, integrals_.data, halfMeans_.data};
        switch (antiderivative::isa) {
        case platform::Isa::Avx512:
            antiderivative::runAvx512(curve, halves_, s, w, n, state_);
            break;
        case platform::Isa::Avx2:
            antiderivative::runAvx2(curve, halves_, s, w, n, state_);
            break;
        default:
            antiderivative::runBaseline(curve, halves_, s, w, n, state_);
            break;
        }
    }

private:
    AutoBuffer integrals_, inputs_, halfMeans_;
    antiderivative::State state_;
    bool halves_ = false;
    bool started_ = false;
};

// ln(1 + z) for z > -1, branch-free (the fast log's accuracy); z a float or
// a register of floats.
template <class T>
[[gnu::always_inline]] inline T logOnePlus(T z)
{
    return 0.693147181f * antiderivative::lane::log2(1.0f + z);
}

// ln(1 + z) and ln(1 + w) for z, w > -1, with one division for both: the
// fast log's steps (exponent, mantissa folded into [0.707, 1.414), five odd
// terms of 2 atanh(t)), the two quotients t from one reciprocal, which costs
// a rounding or two more than the fast log.
template <class T>
[[gnu::always_inline]] inline void logOnePlusPair(T z, T w, T& lz, T& lw)
{
    using namespace antiderivative::lane;
    T ea, ma, eb, mb;
    split(1.0f + z, ea, ma);
    split(1.0f + w, eb, mb);
    const T da = ma + 1.0f, db = mb + 1.0f;
    const T r = 1.0f / (da * db);
    lz = 0.693147181f * (ea + fastmath::log2Series((ma - 1.0f) * (db * r)));
    lw = 0.693147181f * (eb + fastmath::log2Series((mb - 1.0f) * (da * r)));
}
