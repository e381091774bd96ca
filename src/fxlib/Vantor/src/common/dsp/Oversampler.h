#pragma once

#include <array>
#include <vector>

namespace Vantor::DSP {

namespace Coeffs {

// A 13th-order elliptic low-pass for the oversampled rate as seven sections
// {b0, b1, b2, a0, a1, a2}: pass band to a quarter of the rate within
// 0.01 dB, 120 dB down from about 0.287 of it. DN has unity gain at DC; UP
// doubles the first numerator to make up for the zero-stuffing.
extern const float (&HB13_SOS_UP)[7][6];
extern const float (&HB13_SOS_DN)[7][6];

} // namespace Coeffs

// Raises a mono block to 2x, 4x or 8x the host rate and brings it back, one
// step of two at a time: zero-stuffing or decimation around the elliptic
// low-pass. Every step keeps its own filter history.
class Oversampler {
public:
    // maxBlockSize is the longest block at the host rate.
    Oversampler(double sampleRate, int maxBlockSize);

    void reset();
    void setSampleRate(double sampleRate);
    int getLatencySamples() const { return 3; }

    // n samples in, 2n out.
    void upsampleTo2x(const float* in, float* out, int n);
    void upsampleFrom2xTo4x(const float* in, float* out, int n);
    void upsampleFrom4xTo8x(const float* in, float* out, int n);
    // n samples in, n/2 out; an odd n does nothing.
    void downsampleFrom2x(const float* in, float* out, int n);
    void downsampleFrom4xTo2x(const float* in, float* out, int n);
    void downsampleFrom8xTo4x(const float* in, float* out, int n);
    // n samples at 8x in, n/8 out through the three down steps; a count that
    // is not a multiple of 8 does nothing.
    void downsampleFrom8xTo1x(const float* in, float* out, int n);

    // The same steps for two oversamplers (two channels) at once, in and out
    // of each its own: each gives exactly what its own call would, the two
    // recursions overlapping where the machine has the lanes.
    static void upsampleTo2x(Oversampler& a, const float* inA, float* outA, Oversampler& b, const float* inB,
                             float* outB, int n);
    static void upsampleFrom2xTo4x(Oversampler& a, const float* inA, float* outA, Oversampler& b, const float* inB,
                                   float* outB, int n);
    static void upsampleFrom4xTo8x(Oversampler& a, const float* inA, float* outA, Oversampler& b, const float* inB,
                                   float* outB, int n);
    static void downsampleFrom2x(Oversampler& a, const float* inA, float* outA, Oversampler& b, const float* inB,
                                 float* outB, int n);
    static void downsampleFrom4xTo2x(Oversampler& a, const float* inA, float* outA, Oversampler& b,
                                     const float* inB, float* outB, int n);
    static void downsampleFrom8xTo4x(Oversampler& a, const float* inA, float* outA, Oversampler& b,
                                     const float* inB, float* outB, int n);

private:
    static constexpr int kSections = 7;

    // The cascade's coefficients b0, b1, b2, a1, a2 in the lane order of the
    // vector path: [coefficient][vector][lane], section k in vector k % 2,
    // lane k / 2; the eighth lane idles on zeros.
    struct Lanes {
        float c[5][2][4];
    };
    // One filter of one step. The vector path keeps the last two inputs and
    // outputs of every section in its lane order: state[0] the input before
    // the last, [1] the last input, [2] the output before the last, [3] the
    // last output.
    struct Instance {
        const float (*coefficients)[6] = nullptr;
        const Lanes* lanes = nullptr;
        float state[4][2][4] = {};
        bool primed = false;
    };
    enum Step { Up2x, Down2x, Up4x, Down4x, Up8x, Down8x, kSteps };

    // The lane order of a coefficient table (HB13_SOS_UP or HB13_SOS_DN).
    static const Lanes& lanesOf(const float (*sos)[6]);

    void upStep(Instance& instance, const float* in, float* out, int n);
    // Both run together only when both are primed on one coefficient set and
    // both work buffers hold the samples; else each runs alone.
    static bool pairable(const Oversampler& a, const Oversampler& b, Step step, long samples);
    static void upStepPair(Oversampler& a, Oversampler& b, Step step, const float* inA, float* outA,
                           const float* inB, float* outB, int n);
    static void downStepPair(Oversampler& a, Oversampler& b, Step step, const float* inA, float* outA,
                             const float* inB, float* outB, int n);
    void downStep(Instance& instance, const float* in, float* out, int n);
    // The cascade per sample in transposed direct form II from a silent state.
    static void processSosBlock(const float (*coefficients)[6], const float* in, float* out, int n);
    // The cascade in direct form I from the instance's history (every section
    // as if run over the whole block); the first call after a reset with two
    // samples or more primes it.
    static void processSosBlockVDSP(Instance& instance, const float* in, float* out, int n);

    double sampleRate_;
    int maxBlockSize_;
    std::vector<float> work_;
    std::vector<float> buffer2x_;
    std::vector<float> buffer4x_;
    std::array<Instance, kSteps> instances_;
};

} // namespace Vantor::DSP
