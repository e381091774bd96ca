#pragma once

#include "Common/AutoBuffer.h"
#include "Common/FastMath.h"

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
        float* F = integrals_.data;
        float* X = inputs_.data;
        for (int i = 0; i < n; ++i) {
            X[i] = s[i];
            F[i] = curve.integral(s[i]);
        }
        s[0] = mean(curve, x1_, X[0], f1_, F[0]);
        for (int i = 1; i < n; ++i)
            s[i] = mean(curve, X[i - 1], X[i], F[i - 1], F[i]);
        x1_ = X[n - 1];
        f1_ = F[n - 1];
    }

private:
    static float mean(const Curve& curve, float x0, float x1, float f0, float f1)
    {
        const float dx = x1 - x0;
        const float tolerance = 0.01f * (curve.scale() + std::fabs(x1));
        const bool longStep = std::fabs(dx) > tolerance;
        const float quotient = (f1 - f0) / fastmath::select(longStep, dx, 1.0f);
        return fastmath::select(longStep, quotient, curve.value(0.5f * (x0 + x1)));
    }

    AutoBuffer integrals_, inputs_;
    float x1_ = 0.0f, f1_ = 0.0f;
};

// ln(1 + z) for z > -1, branch-free (the fast log's accuracy).
inline float logOnePlus(float z)
{
    return 0.693147181f * fastmath::log2(1.0f + z);
}
