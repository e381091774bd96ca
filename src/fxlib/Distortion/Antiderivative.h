#pragma once

#include "Common/AutoBuffer.h"
#include "Common/FastMath.h"
#include "platform/VectorDispatch.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>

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

// A curve's value as numerator over denominator, for curves that are a
// quotient: the mean then divides once for both of its candidates.
struct Fraction {
    float num, den;
};

// The curve's mean over the step from x0 to x1, whose integrals are f0, f1.
template <class Curve>
[[gnu::always_inline]] inline float mean(const Curve& curve, float x0, float x1, float f0, float f1)
{
    const float dx = x1 - x0;
    const float tolerance = 0.01f * (curve.scale() + std::fabs(x1));
    const bool longStep = std::fabs(dx) > tolerance;
    const float step = fastmath::select(longStep, dx, 1.0f);
    if constexpr (requires { curve.fraction(x0); }) {
        // One reciprocal serves the quotient of integrals and the value.
        const Fraction v = curve.fraction(0.5f * (x0 + x1));
        const float r = 1.0f / (step * v.den);
        return fastmath::select(longStep, (f1 - f0) * (v.den * r), v.num * (step * r));
    } else {
        const float quotient = (f1 - f0) / step;
        return fastmath::select(longStep, quotient, curve.value(0.5f * (x0 + x1)));
    }
}

// The carried state: the previous input, its integral, and (in half steps)
// the last half-step mean.
struct State {
    float x1 = 0.0f, f1 = 0.0f, h2 = 0.0f;
};

// Scratch of n floats each.
struct Scratch {
    float* X;
    float* F;
    float* H;
};

// n samples of s in place, whole steps.
template <class Curve>
[[gnu::always_inline]] inline void run(const Curve& curve, float* s, const Scratch& w, int n, State& state)
{
    float* X = w.X;
    float* F = w.F;
    for (int i = 0; i < n; ++i) {
        X[i] = s[i];
        F[i] = curve.integral(s[i]);
    }
    s[0] = mean(curve, state.x1, X[0], state.f1, F[0]);
    for (int i = 1; i < n; ++i)
        s[i] = mean(curve, X[i - 1], X[i], F[i - 1], F[i]);
    state.x1 = X[n - 1];
    state.f1 = F[n - 1];
}

// n samples of s in place, half steps.
template <class Curve>
[[gnu::always_inline]] inline void runHalves(const Curve& curve, float* s, const Scratch& w, int n, State& state)
{
    float* X = w.X;
    float* F = w.F;
    float* H = w.H;
    for (int i = 0; i < n; ++i) {
        X[i] = s[i];
        F[i] = curve.integral(s[i]);
    }
    // s: each step's first half; H: its second half.
    {
        const float m = 0.5f * (state.x1 + X[0]);
        const float fm = curve.integral(m);
        s[0] = mean(curve, state.x1, m, state.f1, fm);
        H[0] = mean(curve, m, X[0], fm, F[0]);
    }
    for (int i = 1; i < n; ++i) {
        const float m = 0.5f * (X[i - 1] + X[i]);
        const float fm = curve.integral(m);
        s[i] = mean(curve, X[i - 1], m, F[i - 1], fm);
        H[i] = mean(curve, m, X[i], fm, F[i]);
    }
    // The weighting.
    s[0] = 0.25f * state.h2 + 0.5f * s[0] + 0.25f * H[0];
    for (int i = 1; i < n; ++i)
        s[i] = 0.25f * H[i - 1] + 0.5f * s[i] + 0.25f * H[i];
    state.x1 = X[n - 1];
    state.f1 = F[n - 1];
    state.h2 = H[n - 1];
}

template <class Curve>
[[gnu::always_inline]] inline void runEither(const Curve& curve, bool halves, float* s, const Scratch& w, int n,
                                             State& state)
{
    // A copy no store can reach: the curve's constants stay in registers and
    // whatever depends on them alone leaves the loops.
    const Curve c = curve;
    if (halves)
        runHalves(c, s, w, n, state);
    else
        run(c, s, w, n, state);
}

// The loops compiled for each instruction set's registers (every version
// does the same float operations per sample; see platform/VectorDispatch.h).
template <class Curve>
[[gnu::flatten]] void runBaseline(const Curve& c, bool halves, float* s, const Scratch& w, int n, State& state)
{
    runEither(c, halves, s, w, n, state);
}
template <class Curve>
[[gnu::target("avx2"), gnu::flatten]] void runAvx2(const Curve& c, bool halves, float* s, const Scratch& w, int n,
                                                   State& state)
{
    runEither(c, halves, s, w, n, state);
}
template <class Curve>
[[gnu::target("avx512f"), gnu::flatten]] void runAvx512(const Curve& c, bool halves, float* s, const Scratch& w,
                                                        int n, State& state)
{
    runEither(c, halves, s, w, n, state);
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
            if (b->size < maxCount)
                b->resizeTo(maxCount);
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

// ln(1 + z) for z > -1, branch-free (the fast log's accuracy).
inline float logOnePlus(float z)
{
    return 0.693147181f * fastmath::log2(1.0f + z);
}

// ln(1 + z) and ln(1 + w) for z, w > -1, with one division for both: the
// fast log's steps (exponent, mantissa folded into [0.707, 1.414), five odd
// terms of 2 atanh(t)), the two quotients t from one reciprocal, which costs
// a rounding or two more than the fast log.
inline void logOnePlusPair(float z, float w, float& lz, float& lw)
{
    struct Split {
        float exponent, m;
    };
    auto split = [](float x) {
        const auto bits = std::bit_cast<std::uint32_t>(x);
        float exponent = static_cast<float>(static_cast<int>(bits >> 23) - 127);
        float m = std::bit_cast<float>((bits & 0x007fffffu) | 0x3f800000u);
        const bool fold = m > 1.41421356f;
        m = fastmath::select(fold, m * 0.5f, m);
        exponent = fastmath::select(fold, exponent + 1.0f, exponent);
        return Split{exponent, m};
    };
    auto series = [](float t) {
        const float t2 = t * t;
        return t * (2.88539008f + t2 * (0.961796694f + t2 * (0.577078016f + t2 * (0.412198583f + t2 * 0.320598898f))));
    };
    const Split a = split(1.0f + z), b = split(1.0f + w);
    const float da = a.m + 1.0f, db = b.m + 1.0f;
    const float r = 1.0f / (da * db);
    lz = 0.693147181f * (a.exponent + series((a.m - 1.0f) * (db * r)));
    lw = 0.693147181f * (b.exponent + series((b.m - 1.0f) * (da * r)));
}
