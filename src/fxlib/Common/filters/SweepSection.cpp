/*
 * Designs a separate biquad for each sample of a block and runs the input through them, so corner,
 * quality and gain can move at audio rate. After prepare, the caller fills the first three arrays,
 * design turns them into five coefficient arrays, and run steps through those with the state
 * carried between blocks. The design and the sweep functions share one block loop, built once per
 * instruction set and reached through kernels.
 */
#include "Common/filters/SweepSection.h"

#include "Common/LaneMath.h"
#include "platform/VectorDispatch.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

using platform::Isa;
using Shape = SweepSection::Shape;

constexpr int kWidest = 16; // floats in the widest register

// Runs op(from, to) over whole registers of the block, then once over the
// rest copied into registers of its own (ins and outs are arrays of `Ins`
// and `Outs` block pointers), so every sample takes the same lane arithmetic.
template <int Lanes, int Ins, int Outs, class Op>
[[gnu::always_inline]] inline void overBlock(const float* const (&ins)[Ins], float* const (&outs)[Outs], int n, Op op)
{
    // With 8 lanes and n 21, two whole registers cover 16 samples and the copied registers take
    // the last 5.
    const int whole = n - n % Lanes;
    for (int i = 0; i < whole; i += Lanes) {
        const float* in[Ins];
        float* out[Outs];
        for (int k = 0; k < Ins; ++k)
            in[k] = ins[k] + i;
        for (int k = 0; k < Outs; ++k)
            out[k] = outs[k] + i;
        op(in, out);
    }
    const int rest = n - whole;
    if (rest == 0)
        return;
    // The padding lanes hold zeros, so a peak design divides by a zero gain there; those results
    // are never copied out.
    float inCopy[Ins][Lanes] = {};
    float outCopy[Outs][Lanes];
    const float* in[Ins];
    float* out[Outs];
    for (int k = 0; k < Ins; ++k) {
        std::memcpy(inCopy[k], ins[k] + whole, sizeof(float) * static_cast<size_t>(rest));
        in[k] = inCopy[k];
    }
    for (int k = 0; k < Outs; ++k)
        out[k] = outCopy[k];
    op(in, out);
    // Only rest floats go back, so nothing past n is written in the caller's arrays.
    for (int k = 0; k < Outs; ++k)
        std::memcpy(outs[k] + whole, outCopy[k], sizeof(float) * static_cast<size_t>(rest));
}

// All a design needs in one argument, so the kernels share one plain signature. The coefficient
// pointers are in the order b0, b1, b2, a1, a2, with a0 already divided out.
struct DesignJob {
    Shape shape;
    const float* frequency;
    const float* quality;
    const float* gain;
    float* coefficients[5];
    float scale;
    float rate;
    int n;
};

// The shape is a template argument, so its branches are settled at compile time and the lane loop
// holds just one shape's arithmetic.
template <Isa isa, Shape shape>
[[gnu::always_inline]] inline void designShape(const DesignJob& job)
{
    using V = platform::FloatsOf<isa>;
    constexpr int lanes = platform::lanesOf(isa);
    const float perSample = 1.0f / job.rate;
    // Frequencies are handled as turns per sample. At 48000 Hz the bounds are 20 / 48000, about
    // 0.00042, and 0.49, which is 23520 Hz; staying off 0 and 0.5 keeps sin w, and with it alpha,
    // above zero.
    const float lowest = 20.0f * perSample;
    const float scale = job.scale;
    const float* const ins[3] = {job.frequency, job.quality, job.gain};
    overBlock<lanes>(ins, job.coefficients, job.n, [perSample, lowest, scale](const float* const* in, float* const* out) {
        const V x = lanes::bounded(platform::loadFloats<isa>(in[0]) * perSample, lowest, 0.49f);
        // The lower bound also keeps the division by 2q finite.
        const V q = lanes::bounded(platform::loadFloats<isa>(in[1]), 1.0e-4f, 1000.0f);
        const V A = platform::loadFloats<isa>(in[2]);
        V sinw, cosw;
        lanes::sinCosHalfTurn(x, sinw, cosw);
        const V alpha = sinw / (2.0f * q);
        // One division per design: the rest multiply by 1 / a0.
        V b0, b1, b2, a1, a2;
        // A raises the numerator and lowers the denominator, so the gain at the centre is A
        // squared: A = 2 gives 4. With A = 1 the numerator equals the denominator and, before
        // scale, the signal passes unchanged.
        if constexpr (shape == Shape::Peak) {
            const V alphaOverA = alpha / A;
            const V inv = 1.0f / (1.0f + alphaOverA);
            b0 = (1.0f + alpha * A) * inv;
            b1 = -2.0f * cosw * inv;
            b2 = (1.0f - alpha * A) * inv;
            a1 = b1;
            a2 = (1.0f - alphaOverA) * inv;
        } else {
            const V inv = 1.0f / (1.0f + alpha);
            if constexpr (shape == Shape::LowPass) {
                // 1 - cos w as 2 sin^2(w / 2): no cancellation at low corners.
                const V half = lanes::sinQuarterTurn(0.5f * x);
                // At DC the numerator sums to 4 b0 and the denominator to 4 sin^2(w / 2) * inv, so
                // the passband gain is A itself, not its square as at the peak's centre.
                b0 = A * (half * half) * inv;
                b1 = 2.0f * b0;
                b2 = b0;
            } else if constexpr (shape == Shape::HighPass) {
                // 1 + cos w as 2 cos^2(w / 2).
                const V half = lanes::sinQuarterTurn(0.25f - 0.5f * x);
                // A quarter turn less w / 2 turns the sine into the cosine. The alternating signs
                // of b0, b1, b2 cancel at DC.
                b0 = A * (half * half) * inv;
                b1 = -2.0f * b0;
                b2 = b0;
            } else {
                // b0 and b2 are opposite and b1 is zero, so DC and half the sample rate are both
                // blocked, while the centre has gain A.
                b0 = A * alpha * inv;
                b1 = V{};
                b2 = -b0;
            }
            a1 = -2.0f * cosw * inv;
            a2 = (1.0f - alpha) * inv;
        }
        // Scale goes on the feedforward terms alone: it changes the output level and leaves the
        // poles where they are.
        platform::storeFloats<isa>(out[0], b0 * scale);
        platform::storeFloats<isa>(out[1], b1 * scale);
        platform::storeFloats<isa>(out[2], b2 * scale);
        platform::storeFloats<isa>(out[3], a1);
        platform::storeFloats<isa>(out[4], a2);
    });
}

// Turns the run-time shape into the compile-time one, once per block instead of once per sample.
template <Isa isa>
[[gnu::always_inline]] inline void designBody(const DesignJob& job)
{
    switch (job.shape) {
    case Shape::LowPass:
        designShape<isa, Shape::LowPass>(job);
        break;
    case Shape::HighPass:
        designShape<isa, Shape::HighPass>(job);
        break;
    case Shape::BandPass:
        designShape<isa, Shape::BandPass>(job);
        break;
    case Shape::Peak:
        designShape<isa, Shape::Peak>(job);
        break;
    }
}

void designBaseline(const DesignJob& job)
{
    designBody<Isa::Baseline>(job);
}
// The bodies are always inlined, so they are compiled with the instruction set named on the
// function that calls them.
[[gnu::target("avx2")]] void designAvx2(const DesignJob& job)
{
    designBody<Isa::Avx2>(job);
}
[[gnu::target("avx512f")]] void designAvx512(const DesignJob& job)
{
    designBody<Isa::Avx512>(job);
}

const platform::Kernel<void(const DesignJob&)> designKernel{"SweepSection.design", designBaseline, designAvx2,
                                                            designAvx512};

// One lane function over a block: out = fn(in, parameter).
enum class LaneFn { Exp2, Log2, CosTurns };

// Only Exp2 reads parameter; the other two functions are handed 0 to keep a common signature.
template <Isa isa, LaneFn fn>
[[gnu::always_inline]] inline void laneBody(const float* in, float parameter, float* out, int n)
{
    using V = platform::FloatsOf<isa>;
    const float* const ins[1] = {in};
    float* const outs[1] = {out};
    overBlock<platform::lanesOf(isa)>(ins, outs, n, [parameter](const float* const* i, float* const* o) {
        const V x = platform::loadFloats<isa>(i[0]);
        if constexpr (fn == LaneFn::Exp2)
            platform::storeFloats<isa>(o[0], lanes::exp2(x * parameter));
        else if constexpr (fn == LaneFn::Log2)
            platform::storeFloats<isa>(o[0], lanes::log2(x));
        else
            platform::storeFloats<isa>(o[0], lanes::cosTurns(x));
    });
}

using LaneKernelFn = void(const float*, float, float*, int);

template <LaneFn fn>
void laneBaseline(const float* in, float p, float* out, int n)
{
    laneBody<Isa::Baseline, fn>(in, p, out, n);
}
template <LaneFn fn>
[[gnu::target("avx2")]] void laneAvx2(const float* in, float p, float* out, int n)
{
    laneBody<Isa::Avx2, fn>(in, p, out, n);
}
template <LaneFn fn>
[[gnu::target("avx512f")]] void laneAvx512(const float* in, float p, float* out, int n)
{
    laneBody<Isa::Avx512, fn>(in, p, out, n);
}

const platform::Kernel<LaneKernelFn> exp2Kernel{"sweep.exp2", laneBaseline<LaneFn::Exp2>, laneAvx2<LaneFn::Exp2>,
                                                laneAvx512<LaneFn::Exp2>};
const platform::Kernel<LaneKernelFn> log2Kernel{"sweep.log2", laneBaseline<LaneFn::Log2>, laneAvx2<LaneFn::Log2>,
                                                laneAvx512<LaneFn::Log2>};
const platform::Kernel<LaneKernelFn> cosKernel{"sweep.cosTurns", laneBaseline<LaneFn::CosTurns>,
                                               laneAvx2<LaneFn::CosTurns>, laneAvx512<LaneFn::CosTurns>};

} // namespace

// The same capacity again returns early and leaves the arrays as they are; a new one zeroes them
// all, so the inputs must be filled and designed afresh.
void SweepSection::prepare(int maxBlock)
{
    const int capacity = std::max(maxBlock, 1);
    if (capacity == capacity_)
        return;
    // Each array starts on a whole register.
    stride_ = (capacity + kWidest - 1) / kWidest * kWidest;
    // Eight arrays: three inputs, then five coefficients. A block of 100 gives a stride of 112 and
    // 896 floats.
    arrays_.assign(static_cast<size_t>(8 * stride_), 0.0f);
    capacity_ = capacity;
}

// Overwrites the coefficient arrays from the input arrays, so the first n inputs must be filled
// beforehand. A count above the prepared capacity is cut to it.
void SweepSection::design(Shape shape, float scale, float rate, int n)
{
    DesignJob job{shape, input(0), input(1), input(2), {input(3), input(4), input(5), input(6), input(7)},
                  scale, rate, std::min(n, capacity_)};
    designKernel(job);
}

// Sample k uses the k-th design, so design must have covered at least n samples. The recursion
// works on a local stepper, and its state reaches the section only through keepState. Each input
// is read before its output is written, so out may equal in.
void SweepSection::run(const float* in, float* out, int n)
{
    Stepper section = stepper();
    n = std::min(n, capacity_);
    for (int k = 0; k < n; ++k)
        out[k] = section.step(k, in[k]);
    keepState(section);
}

// The state feeds back into itself, so one NaN or infinity would otherwise spoil the blocks that
// follow.
void SweepSection::clearIfNonFinite()
{
    if (!std::isfinite(s1) || !std::isfinite(s2))
        clear();
}

// The set for sample k as design stored it, with scale already in b0, b1 and b2.
SweepSection::Coefficients SweepSection::coefficients(int k) const
{
    return {array(3)[k], array(4)[k], array(5)[k], array(6)[k], array(7)[k]};
}

namespace sweep {

// Scale multiplies the exponent, not the result: an input of 12 with scale 1 / 12 gives 2.
void exp2(const float* in, float scale, float* out, int n)
{
    exp2Kernel(in, scale, out, n);
}

void log2(const float* in, float* out, int n)
{
    log2Kernel(in, 0.0f, out, n);
}

void cosTurns(const float* in, float* out, int n)
{
    cosKernel(in, 0.0f, out, n);
}

} // namespace sweep
