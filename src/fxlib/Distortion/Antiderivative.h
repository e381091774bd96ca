#pragma once

#include "Common/AutoBuffer.h"
#include "Common/FastMath.h"
#include "platform/VectorDispatch.h"

#include <algorithm>
#include <cmath>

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

// The curve's mean over the step from x0 to x1, whose integrals are f0, f1.
template <class Curve>
[[gnu::always_inline]] inline float mean(const Curve& curve, float x0, float x1, float f0, float f1)
{
    const float dx = x1 - x0;
    const float tolerance = 0.01f * (curve.scale() + std::fabs(x1));
    const bool longStep = std::fabs(dx) > tolerance;
    const float quotient = (f1 - f0) / fastmath::select(longStep, dx, 1.0f);
    return fastmath::select(longStep, quotient, curve.value(0.5f * (x0 + x1)));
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
    float* M;
    float* FM;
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
    float* M = w.M;
    float* FM = w.FM;
    float* H = w.H;
    for (int i = 0; i < n; ++i) {
        X[i] = s[i];
        F[i] = curve.integral(s[i]);
    }
    M[0] = 0.5f * (state.x1 + X[0]);
    for (int i = 1; i < n; ++i)
        M[i] = 0.5f * (X[i - 1] + X[i]);
    for (int i = 0; i < n; ++i)
        FM[i] = curve.integral(M[i]);
    // H: each step's second half; s: its first half, then the weighting.
    s[0] = mean(curve, state.x1, M[0], state.f1, FM[0]);
    for (int i = 1; i < n; ++i)
        s[i] = mean(curve, X[i - 1], M[i], F[i - 1], FM[i]);
    for (int i = 0; i < n; ++i)
        H[i] = mean(curve, M[i], X[i], FM[i], F[i]);
    s[0] = 0.25f * state.h2 + 0.5f * s[0] + 0.25f * H[0];
    for (int i = 1; i < n; ++i)
        s[i] = 0.25f * H[i - 1] + 0.5f * s[i] + 0.25f * H[i];
    state.x1 = X[n - 1];
    state.f1 = F[n - 1];
    state.h2 = H[n - 1];
}

template <class Curve>
[[gnu::always_inline]] inline void runEither(const Curve& c, bool halves, float* s, const Scratch& w, int n,
                                             State& state)
{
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
        for (AutoBuffer* b : {&integrals_, &inputs_, &mids_, &midIntegrals_, &halfMeans_})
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
        const antiderivative::Scratch w{inputs_.data, integrals_.data, mids_.data, midIntegrals_.data,
                                        halfMeans_.data};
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
    AutoBuffer integrals_, inputs_, mids_, midIntegrals_, halfMeans_;
    antiderivative::State state_;
    bool halves_ = false;
    bool started_ = false;
};

// ln(1 + z) for z > -1, branch-free (the fast log's accuracy).
inline float logOnePlus(float z)
{
    return 0.693147181f * fastmath::log2(1.0f + z);
}
