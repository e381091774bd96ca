#pragma once

#include "Common/filters/FilterSeries.h"

// Each channel's filter series over its own block (in and out per channel,
// in place where they are the same): two channels run as a pair, their
// recursions sharing the processor's steps, with exactly the output and end
// state of one process call per channel.
inline void processChannels(FilterSeries* series, float* const* in, float* const* out, int channels, int n)
{
    if (channels == 2 && FilterSeries::processPair(series[0], in[0], out[0], series[1], in[1], out[1], n))
        return;
    for (int c = 0; c < channels; ++c)
        series[c].process(in[c], out[c], n);
}
