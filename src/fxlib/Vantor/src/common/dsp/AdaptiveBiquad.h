#pragma once

#include "Vantor/src/common/dsp/BiquadFilter.h"

namespace Vantor::Common::DSP {

// A BiquadFilter that can also be an exact first-order low-pass or high-pass
// section (the bilinear transform of a one-pole filter).
class AdaptiveBiquad : public BiquadFilter {
public:
    void reset() override;
    // Leaves first-order mode and designs a second-order section.
    void configure(Type type, float freqHz, float Q, float gainDb, float sampleRate) override;
    // Low-pass and high-pass become first-order sections; any other type a
    // second-order section at Q 0.707 and 0 dB.
    void configureFirstOrder(Type type, float freqHz, float sampleRate);
    // Order 1 as configureFirstOrder (Q and gain unused), any other order as configure.
    void configureFromOrder(Type type, int order, float freqHz, float Q, float gainDb, float sampleRate);
    float process(float x) override;

    bool isFirstOrder() const { return firstOrder_; }

protected:
    void processShort(const float* in, float* out, int n) override;

private:
    bool firstOrder_ = false;
};

} // namespace Vantor::Common::DSP
