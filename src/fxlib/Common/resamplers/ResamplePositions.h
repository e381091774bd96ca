#pragma once

#include "Common/resamplers/Resample.h"

#include <cstdint>
#include <vector>

// The read positions of Resample::process_fixed_outsize for one pair of
// block lengths, kept between calls. The positions are a running sum that
// depends only on the two lengths, and a block of steady length (a host
// adapter, a hop at a settled pitch) asks for the same ones every time:
// worked out once, they leave a loop of independent interpolations instead
// of a chain of additions. The outputs and the held sample are the
// resampler's own, bit for bit.
class ResamplePositions {
public:
    // Room for blocks of up to maxOutputs outputs (allocates: call it when
    // preparing). Longer blocks go through the resampler as they are.
    void reserve(int maxOutputs);

    // resampler.process_fixed_outsize(in, out, inCount, outCount).
    void process(Resample& resampler, const float* in, float* out, int inCount, int outCount);

private:
    void plan(int inCount, int outCount);

    int capacity_ = 0;
    int inCount_ = -1, outCount_ = -1;
    // Outputs [0, before) interpolate from the held sample toward in[next[i]],
    // [before, inside) between in[index[i]] and in[index[i] + 1], and the rest
    // repeat the last input.
    int before_ = 0, inside_ = 0;
    std::vector<std::int32_t> index_;
    std::vector<float> fraction_;
};
