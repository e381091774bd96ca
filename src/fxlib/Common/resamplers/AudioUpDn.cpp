/*
 * Changes the rate by whole factors without filtering: at factor 4 one sample becomes four equal
 * ones, and the fourth of each group is kept coming back.
 */
#include "Common/resamplers/AudioUpDn.h"

#include <cstddef>

void AudioUpDn::upSample(const float* in, float* out, unsigned factor, unsigned inCount)
{
    for (size_t i = 0; i < inCount; ++i)
        for (size_t j = 0; j < factor; ++j)
            out[i * factor + j] = in[i];
}

void AudioUpDn::dnSample(const float* in, float* out, unsigned factor, unsigned outCount)
{
    // A zero factor would wrap the unsigned index below zero.
    if (factor == 0)
        return;
    for (size_t i = 0; i < outCount; ++i)
        out[i] = in[i * factor + factor - 1];
}
