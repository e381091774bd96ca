/*
 * Sizes the two filters and the work buffer together for one oversampling factor and block length.
 */
#include "Common/resamplers/OversampledStage.h"

#include <algorithm>

int OversampledStage::factorForRate(int wantedFactor, float rate)
{
    // Asked for 8, the stage takes 4 at 96 kHz and 2 at 192 kHz.
    const int above48k = rate > 144000.0f ? 4 : (rate > 72000.0f ? 2 : 1);
    return std::max(2, wantedFactor / above48k);
}

void OversampledStage::prepare(int wantedFactor, int maxBlock, float rate)
{
    const int factor = factorForRate(wantedFactor, rate);
    up.setUpSampleFactor(factor, rate);
    down.setUpSampleFactor(factor, rate);
    const int length = std::max(maxBlock, 1);
    up.reserveBlock(length);
    down.reserveBlock(length);
    // Uses the factor the filter settled on, so it must follow setUpSampleFactor.
    work.reserve(length * up.factor);
    work.resizeTo(length * up.factor);
    longest = length;
}
