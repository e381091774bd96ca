/*
 * Sets the up- and downsampler to one factor and rate, and makes room for the longest block.
 */
#include "Common/ampLib/OversampledStage.h"

#include <algorithm>

void OversampledStage::prepare(int wantedFactor, int maxBlock, float rate)
{
    up.setUpSampleFactor(wantedFactor, rate);
    down.setUpSampleFactor(wantedFactor, rate);
    const int length = std::max(maxBlock, 1);
    up.reserve(length);
    down.reserve(length);
    // Grows only, after the factor is set: 64 samples at factor 4 need 256.
    if (work.size < length * up.factor)
        work.resizeTo(length * up.factor);
}
