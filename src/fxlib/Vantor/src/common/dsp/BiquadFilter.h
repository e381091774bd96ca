#pragma once

#include <span>

namespace Vantor::Common::DSP {

// A second-order section with the seven designs of the audio-EQ cookbook, run
// per sample in direct form I or over a block in place. A new filter passes
// its input unchanged.
class BiquadFilter {
public:
    enum Type { LowPass = 0, HighPass, BandPass, Notch, Peaking, LowShelf, HighShelf };

    // The stored design: b0, b1, b2, a1 and a2 divided by a0, a0 as designed.
    struct Coefficients {
        float b0, b1, b2, a0, a1, a2;
    };

    BiquadFilter() = default;

    // Clears the signal history; the design stays.
    virtual void reset();
    // Pass-through coefficients; a0 and the history stay.
    virtual void resetCoeff();
    // Designs at freqHz limited to 20 Hz .. 20 kHz and Q limited to 0.1 .. 10,
    // whatever the rate. The history is kept.
    virtual void configure(Type type, float freqHz, float Q, float gainDb, float sampleRate);
    virtual float process(float x);

    // in and out may be the same buffer.
    void processBlock(const float* in, float* out, int n);
    // Sections in series over one buffer in place. The result is that of
    // each section's processBlock in turn; from 32 samples on the sections
    // run side by side, sample by sample, so their recursions overlap.
    static void processChain(std::span<BiquadFilter* const> sections, float* buffer, int n);
    // Two chains (two channels) over a buffer each, with exactly the result
    // and end state of processChain on each. Where both chains filter and
    // pass at the same places, the two run side by side in vector lanes.
    static void processChainPair(std::span<BiquadFilter* const> a, float* bufferA, std::span<BiquadFilter* const> b,
                                 float* bufferB, int n);
    // Linear magnitude of the current design at freqHz.
    float getFrequencyResponse(float freqHz, float sampleRate) const;

    // The design and history of a plain section in locals, for loops that
    // run sections in series sample by sample: step() gives
    // BiquadFilter::process's outputs bit for bit (the sum of recursion()),
    // keep() stores the history back.
    struct Sampler {
        float b0, b1, b2, a1, a2;
        float x1, x2, y1, y2;
        float step(float x)
        {
            const float y = ((b0 * x + b1 * x1) + (b2 * x2 - a2 * y2)) - a1 * y1;
            x2 = x1;
            x1 = x;
            y2 = y1;
            y1 = y;
            return y;
        }
    };
    Sampler sampler() const { return {b0_, b1_, b2_, a1_, a2_, x1_, x2_, y1_, y2_}; }
    void keep(const Sampler& s)
    {
        x1_ = s.x1;
        x2_ = s.x2;
        y1_ = s.y1;
        y2_ = s.y2;
    }

    Coefficients coefficients() const { return {b0_, b1_, b2_, a0_, a1_, a2_}; }
    // Pass-through coefficients: the block path copies.
    bool isPassThrough() const { return b0_ == 1.0f && b1_ == 0.0f && b2_ == 0.0f && a1_ == 0.0f && a2_ == 0.0f; }

protected:
    struct GroupState;

    // processBlock's path for blocks shorter than 32 samples: process() per
    // sample, the history held in locals for the block.
    virtual void processShort(const float* in, float* out, int n);

    // The block path for 32 samples and more: the direct-form-I recursion with
    // the history held in registers, so it needs no scratch space and gives the
    // per-sample result exactly.
    void processBlockVDSP(const float* in, float* out, int n);

    // b0 x + b1 x1 + b2 x2 - a1 y1 - a2 y2, summed so that only the last step
    // waits for the previous output: the block path and the per-sample path
    // use this same order and agree exactly.
    float recursion(float x, float x1, float x2, float y1, float y2) const
    {
        return ((b0_ * x + b1_ * x1) + (b2_ * x2 - a2_ * y2)) - a1_ * y1;
    }

    float b0_ = 1.0f, b1_ = 0.0f, b2_ = 0.0f;
    float a0_ = 1.0f, a1_ = 0.0f, a2_ = 0.0f;
    float x1_ = 0.0f, x2_ = 0.0f; // last input, the one before
    float y1_ = 0.0f, y2_ = 0.0f; // last output, the one before
};

} // namespace Vantor::Common::DSP
