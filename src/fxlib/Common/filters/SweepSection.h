#pragma once

#include <vector>

// A second-order section redesigned at every sample, as sweeping filters
// (wahs, envelope filters) need. The owner writes a block's per-sample
// frequency, Q and gain first (its control never depends on the filter's
// output), design() computes the block's coefficients in vector lanes with
// the audio-EQ-cookbook formulas, and run() filters sample by sample in
// transposed direct form II.
class SweepSection {
public:
    enum class Shape {
        LowPass,  // b = A (1 - cos w) / (2 a0), A (1 - cos w) / a0, ...; a0 = 1 + alpha
        HighPass, // b = A (1 + cos w) / (2 a0), -A (1 + cos w) / a0, ...; a0 = 1 + alpha
        BandPass, // b = A alpha / a0, 0, -A alpha / a0; a0 = 1 + alpha (peak A)
        Peak,     // b = (1 + alpha A) / a0, ...; a0 = 1 + alpha / A (peak A^2, A = 10^(dB / 40))
    };

    // Sizes the per-sample arrays for blocks of up to maxBlock samples; call
    // it when preparing, never while audio runs.
    void prepare(int maxBlock);
    // The longest block design() and run() take.
    int capacity() const { return capacity_; }

    // Per-sample inputs of the next design: frequency in Hz, Q and the linear
    // gain A (each capacity() long).
    float* frequency() { return input(0); }
    float* quality() { return input(1); }
    float* gain() { return input(2); }

    // Designs samples 0 .. n-1 at the given rate; every b coefficient is
    // multiplied by scale. Frequencies are held within 20 Hz .. 0.49 rate and
    // Q within 1e-4 .. 1000 (NaN takes the low ends), so no input makes a
    // section that divides by zero, runs past Nyquist or puts a pole on the
    // unit circle in single precision.
    void design(Shape shape, float scale, float rate, int n);
    // Filters n samples (in may equal out) with the block's designs.
    void run(const float* in, float* out, int n);

    // The section held in locals, for a loop that runs it in series with
    // other filters sample by sample (see FiltBiquad::Sampler): step(k, x)
    // filters sample k of the block as run() does; keepState() stores the
    // state back.
    struct Stepper {
        const float *b0, *b1, *b2, *a1, *a2;
        float z1, z2;
        float step(int k, float x)
        {
            const float y = b0[k] * x + z1;
            z1 = b1[k] * x + z2 - a1[k] * y;
            z2 = b2[k] * x - a2[k] * y;
            return y;
        }
    };
    Stepper stepper() const { return {array(3), array(4), array(5), array(6), array(7), s1, s2}; }
    void keepState(const Stepper& stepper)
    {
        s1 = stepper.z1;
        s2 = stepper.z2;
    }

    void clear() { s1 = s2 = 0.0f; }
    void clearIfNonFinite();

    // The design of sample k of the last block, for tests and meters.
    struct Coefficients {
        float b0, b1, b2, a1, a2;
    };
    Coefficients coefficients(int k) const;

    float s1 = 0.0f, s2 = 0.0f;

private:
    float* input(int which) { return arrays_.data() + which * stride_; }
    const float* array(int which) const { return arrays_.data() + which * stride_; }

    // Three inputs, then b0, b1, b2, a1, a2.
    std::vector<float> arrays_;
    int stride_ = 0;
    int capacity_ = 0;
};

// Block helpers for the controls of sweeping filters, in vector lanes; the
// last samples of a block that fill no whole register take the same lane
// arithmetic, so a sample's result never depends on where a block starts.
namespace sweep {

// out = 2^(scale in) (10^(dB / 40) with scale = log2(10) / 40).
void exp2(const float* in, float scale, float* out, int n);
// out = log2(in) for positive in (0 gives about -127).
void log2(const float* in, float* out, int n);
// out = cos(2 pi in), in in turns.
void cosTurns(const float* in, float* out, int n);

} // namespace sweep
