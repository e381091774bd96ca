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
// A Curve provides value(x) and integral(x) (any constant), both free of
// branches so the loops vectorise, and scale: below about a hundredth of it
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

// n samples of s in place; X and F hold n floats of scratch; x1 and f1 carry
// the previous input and its integral from call to call.
template <class Curve>
[[gnu::always_inline]] inline void run(const Curve& curve, float* s, float* X, float* F, int n, float& x1, float& f1)
{
    for (int i = 0; i < n; ++i) {
        X[i] = s[i];
        F[i] = curve.integral(s[i]);
    }
    s[0] = mean(curve, x1, X[0], f1, F[0]);
    for (int i = 1; i < n; ++i)
        s[i] = mean(curve, X[i - 1], X[i], F[i - 1], F[i]);
    x1 = X[n - 1];
    f1 = F[n - 1];
}

// The loops compiled for each instruction set's registers (every version
// does the same float operations per sample; see platform/VectorDispatch.h).
template <class Curve>
[[gnu::flatten]] void runBaseline(const Curve& c, float* s, float* X, float* F, int n, float& x1, float& f1)
{
    run(c, s, X, F, n, x1, f1);
}
template <class Curve>
[[gnu::target("avx2"), gnu::flatten]] void runAvx2(const Curve& c, float* s, float* X, float* F, int n, float& x1,
                                                   float& f1)
{
    run(c, s, X, F, n, x1, f1);
}
template <class Curve>
[[gnu::target("avx512f"), gnu::flatten]] void runAvx512(const Curve& c, float* s, float* X, float* F, int n,
                                                        float& x1, float& f1)
{
    run(c, s, X, F, n, x1, f1);
}

inline const platform::Isa isa =
    platform::registerKernel("Antiderivative", {platform::Isa::Avx2, platform::Isa::Avx512});

} // namespace antiderivative

template <class Curve>
class Antiderivative {
public:
    // Room for blocks of up to maxCount samples.
    void prepare(int maxCount)
    {
        for (AutoBuffer* b : {&integrals_, &inputs_})
            if (b->size < maxCount)
                b->resizeTo(maxCount);
    }
    // Starts again from rest (the previous input 0).
    void clear(const Curve& curve)
    {
        x1_ = 0.0f;
        f1_ = curve.integral(0.0f);
    }
    // n samples in place (n up to the prepared count).
    void process(const Curve& curve, float* s, int n)
    {
        if (n <= 0)
            return;
        switch (antiderivative::isa) {
        case platform::Isa::Avx512:
            antiderivative::runAvx512(curve, s, inputs_.data, integrals_.data, n, x1_, f1_);
            break;
        case platform::Isa::Avx2:
            antiderivative::runAvx2(curve, s, inputs_.data, integrals_.data, n, x1_, f1_);
            break;
        default:
            antiderivative::runBaseline(curve, s, inputs_.data, integrals_.data, n, x1_, f1_);
            break;
        }
    }

private:
    AutoBuffer integrals_, inputs_;
    float x1_ = 0.0f, f1_ = 0.0f;
};

// ln(1 + z) for z > -1, branch-free (the fast log's accuracy).
inline float logOnePlus(float z)
{
    return 0.693147181f * fastmath::log2(1.0f + z);
}
