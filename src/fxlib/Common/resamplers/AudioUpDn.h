#pragma once

#include "Common/LibCommon.h"

// The oversampler's rate changer: up by holding each sample factor times (a
// zero-order hold with gain 1 at 0 Hz), down by keeping the last sample of
// every group. The anti-alias filtering is FiltAliasing's.
class AudioUpDn : public LibCommon {
public:
    // out[i * factor + j] = in[i]; in and out distinct.
    void upSample(const float* in, float* out, unsigned factor, unsigned inCount);
    // out[i] = in[i * factor + factor - 1]; may run in place.
    void dnSample(const float* in, float* out, unsigned factor, unsigned outCount);
};
