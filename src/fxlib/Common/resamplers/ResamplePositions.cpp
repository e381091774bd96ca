/*
 * Splits fixed-length resampling into planning and interpolating. process() reuses the index and
 * fraction tables while both block lengths stay the same, calls plan() when either changes, and
 * hands the cases the tables don't cover to the resampler. The resampler's held sample is read
 * before the outputs are made and replaced after them, so planned and handed-over blocks can
 * follow each other.
 */
#include "Common/resamplers/ResamplePositions.h"

#include "Common/resamplers/BlendRun.h"

#include <algorithm>

void ResamplePositions::reserve(int maxOutputs)
{
    capacity_ = std::max(maxOutputs, 0);
    index_.assign(static_cast<size_t>(capacity_), 0);
    fraction_.assign(static_cast<size_t>(capacity_), 0.0f);
    // No block that reaches the comparison in process() has length -1, so the next one plans
    // afresh.
    inCount_ = outCount_ = -1;
}

// The position arithmetic of Resample::process_fixed_outsize, step by step.
void ResamplePositions::plan(int inCount, int outCount)
{
    const float s = static_cast<float>(inCount) / static_cast<float>(outCount);
    const float last = static_cast<float>(inCount - 1);
    float p = s - 1.00001f;
    int i = 0;
    for (; i < outCount && p < 0.0f; ++i) {
        const float t = static_cast<float>(static_cast<int>(p));
        // The cast rounds toward zero, so p = -0.5 gives t = 0, whole = -1 and fraction 0.5.
        const float whole = t > p ? t - 1.0f : t;
        fraction_[static_cast<size_t>(i)] = p - whole;
        index_[static_cast<size_t>(i)] = static_cast<int>(whole) + 1;
        p += s;
    }
    before_ = i;
    // p stays below inCount - 1 here, so index + 1 is still an input sample.
    for (; i < outCount && p < last; ++i) {
        const int j = static_cast<int>(p);
        index_[static_cast<size_t>(i)] = j;
        fraction_[static_cast<size_t>(i)] = p - static_cast<float>(j);
        p += s;
    }
    inside_ = i;
    inCount_ = inCount;
    outCount_ = outCount;
}

void ResamplePositions::process(Resample& resampler, const float* in, float* out, int inCount, int outCount)
{
    if (inCount <= 0 || outCount <= 0 || inCount == outCount || outCount > capacity_) {
        resampler.process_fixed_outsize(in, out, inCount, outCount);
        return;
    }
    if (inCount != inCount_ || outCount != outCount_)
        plan(inCount, outCount);
    const std::int32_t* __restrict index = index_.data();
    const float* __restrict fraction = fraction_.data();
    const float held = resampler.held;
    int i = 0;
    for (; i < before_; ++i)
        out[i] = (1.0f - fraction[i]) * held + fraction[i] * in[index[i]];
    blendRun(fraction + i, index + i, 0, in, inCount, out + i, inside_ - i);
    for (i = inside_; i < outCount; ++i)
        out[i] = in[inCount - 1];
    resampler.held = in[inCount - 1];
}
