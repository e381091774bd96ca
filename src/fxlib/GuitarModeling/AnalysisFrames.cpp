/*
 * Converts host-rate blocks to an analyser's fixed rate, using the ratio and buffer that prepare
 * sets up before resample is called.
 */
#include "GuitarModeling/AnalysisFrames.h"

#include <cmath>

namespace {

int resampledCount(int count, float ratio)
{
    return static_cast<int>(std::lround(static_cast<float>(count) * ratio));
}

} // namespace

void AnalysisRateFront::prepare(float hostRate, float analysisRate, int maxBlock)
{
    const float ratio = analysisRate / hostRate;
    resampler_.setParameter(0, 0.0f);
    resampler_.setParameter(1, ratio);
    if (hostRate > 0.0f)
        resampled_.reserve(resampledCount(maxBlock, ratio));
}

const float* AnalysisRateFront::resample(const float* samples, int count, int& outCount)
{
    // For example, 1024 samples from 48 kHz to 44.1 kHz make 940.8, so 941 come out.
    outCount = resampledCount(count, resampler_.ratio);
    float* out = resampled_.resizeTo(outCount);
    resampler_.process_fixed_outsize(samples, out, count, outCount);
    return out;
}
