#pragma once

#include "Common/AutoBuffer.h"
#include "Common/resamplers/Resample.h"

#include <cmath>

// The pieces the phasers and vibes share: the first-order all-pass stage, the
// law from a modulator value to the stage coefficient, the counter sine, and
// one channel of the 48 kHz frame the phasers run in whatever the host rate.

// First-order all-pass (a + z^-1) / (1 + a z^-1); the coefficient is passed
// per sample, since every stage of a chain follows the same sweep.
struct AllpassStage {
    float x1 = 0.0f; // previous input
    float y1 = 0.0f; // previous output

    float step(float a, float x)
    {
        const float y = a * x + x1 - a * y1;
        x1 = x;
        y1 = y;
        return y;
    }
    void clear() { x1 = y1 = 0.0f; }
};

namespace phaser {

inline constexpr float kInternalRate = 48000.0f;

// The stage coefficient for a modulator value m in -1..+1: base + scale (0.5
// + 0.5 m). A more negative coefficient moves the stages' -90 degree point
// down (7084 Hz at -0.6, 2426 Hz at -0.95 at 48 kHz).
inline float coefficient(float base, float scale, float m)
{
    return base + scale * (0.5f + 0.5f * m);
}

// A sine read from an integer sample counter at the internal rate; the
// counter starts over when n r reaches 48000.
struct CounterSine {
    int n = 0;

    float value(float rateHz) const
    {
        return std::sin(6.2831855f * rateHz * static_cast<float>(n) / kInternalRate);
    }
    void advance(float rateHz)
    {
        ++n;
        if (static_cast<float>(n) * rateHz >= kInternalRate)
            n = 0;
    }
};

} // namespace phaser

// One channel of the phaser frame: a host block of n samples becomes
// round(n 48000 / fs) internal samples, each turned into an output sample by
// the model's step, and the result is converted back to n samples.
class PhaserChannel {
public:
    // Ratios for the host rate, and room for blocks up to maxBlock samples so
    // that a change of block length allocates nothing.
    void prepare(float hostRate, int maxBlock);
    // The resamplers' histories to silence.
    void reset();
    // Internal samples for a host block of n: roundf, halves away from zero.
    int internalLength(int n) const { return static_cast<int>(std::roundf(static_cast<float>(n) * upRatio_)); }
    float upRatio() const { return upRatio_; }

    // prepare(x, m) may work on the whole internal input block in place first;
    // step(x) gives the internal output of one internal input sample.
    template <class Prepare, class Step>
    void process(const float* in, float* out, int n, Prepare&& prepareBlock, Step&& step)
    {
        const int m = internalLength(n);
        float* x = in_.resizeTo(m);
        float* y = out_.resizeTo(m);
        if (n <= 0 || m <= 0)
            return;
        up_.process_fixed_outsize(in, x, n, m);
        prepareBlock(x, m);
        for (int i = 0; i < m; ++i)
            y[i] = step(x[i]);
        down_.process_fixed_outsize(y, out, m, n);
    }
    template <class Step>
    void process(const float* in, float* out, int n, Step&& step)
    {
        process(in, out, n, [](float*, int) {}, step);
    }

    // Two channels' blocks of n samples, each with exactly the output of its
    // own process call, in one loop over the internal samples so that the
    // two models' recursions overlap in the processor: stepBoth(xA, xB, yA,
    // yB) does what stepA(xA) and stepB(xB) would (and runs alone where the
    // two channels' internal lengths differ).
    template <class PrepareA, class PrepareB, class StepBoth, class StepA, class StepB>
    static void processPair(PhaserChannel& a, const float* inA, float* outA, PrepareA&& prepareA, PhaserChannel& b,
                            const float* inB, float* outB, PrepareB&& prepareB, int n, StepBoth&& stepBoth,
                            StepA&& stepA, StepB&& stepB)
    {
        const int m = a.internalLength(n);
        if (b.internalLength(n) != m) {
            a.process(inA, outA, n, prepareA, stepA);
            b.process(inB, outB, n, prepareB, stepB);
            return;
        }
        float* xA = a.in_.resizeTo(m);
        float* yA = a.out_.resizeTo(m);
        float* xB = b.in_.resizeTo(m);
        float* yB = b.out_.resizeTo(m);
        if (n <= 0 || m <= 0)
            return;
        a.up_.process_fixed_outsize(inA, xA, n, m);
        b.up_.process_fixed_outsize(inB, xB, n, m);
        prepareA(xA, m);
        prepareB(xB, m);
        for (int i = 0; i < m; ++i)
            stepBoth(xA[i], xB[i], yA[i], yB[i]);
        a.down_.process_fixed_outsize(yA, outA, m, n);
        b.down_.process_fixed_outsize(yB, outB, m, n);
    }

private:
    Resample up_, down_;
    AutoBuffer in_, out_;
    float upRatio_ = 1.0f; // 48000 / host rate
};
