#pragma once

#include <cmath>

// Linear-interpolation resampling of mono blocks. process() streams with a
// fractional read position carried across blocks; process_fixed_outsize()
// maps each block onto a fixed number of outputs, joining blocks through the
// held last sample; process_endpoint_inclusive() is stateless and keeps both
// end points (for whole impulse responses). In and out must be distinct.
class Resample {
public:
    Resample() = default;

    // Index 1: ratio (output rate / input rate); other indices change nothing
    // processing reads.
    void setParameter(int index, float value);
    void reset();

    // At most ceil(inCount * ratio) + 1 outputs; their number goes to *outCount.
    void process(const float* in, float* out, int inCount, int* outCount);
    void process_fixed_outsize(const float* in, float* out, int inCount, int outCount);
    void process_endpoint_inclusive(const float* in, float* out, int inCount, int outCount);

    float ratio = 1.0f;
    float step = 1.0f;     // input samples per output sample
    float held = 0.0f;     // last input sample of the previous block
    float position = 0.0f; // relative to the next block's first sample; may lie in [-1, 0)
};
