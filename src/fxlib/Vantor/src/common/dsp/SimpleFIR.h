#pragma once

#include <array>
#include <span>

namespace qv::vantor::dsp {

// A direct-form FIR filter of up to 256 taps. All storage is fixed, so
// loading taps and filtering never allocate.
class SimpleFIR {
public:
    static constexpr int kMaxTaps = 256;

    void init(float sampleRate);
    // False before init, for no taps or for more than kMaxTaps.
    bool loadIR(std::span<const float> taps);
    void reset();
    // Block convolution carrying the last L - 1 inputs; a copy before init or
    // without taps. in and out may be the same array.
    void processBlock(const float* in, float* out, int n);
    // Per-sample convolution over a ring of the inputs; not to be mixed with
    // processBlock on one object.
    float process(float x);
    // A pure delay of L / 4 samples.
    float processFlat(float x);

    int length() const { return length_; }
    bool initialised() const { return initialised_; }

private:
    static constexpr int kChunk = 256;

    float sampleRate_ = 44100.0f;
    std::array<float, kMaxTaps> taps_{};
    int length_ = 0;
    std::array<float, kMaxTaps> ring_{};
    int ringPosition_ = 0;
    std::array<float, kMaxTaps / 4> delay_{};
    int delayLength_ = 0;
    int delayPosition_ = 0;
    // The last L - 1 inputs, then one chunk of new ones.
    std::array<float, kMaxTaps - 1 + kChunk> work_{};
    bool initialised_ = false;
};

} // namespace qv::vantor::dsp
