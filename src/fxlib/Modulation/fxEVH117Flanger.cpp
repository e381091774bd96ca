#include "Modulation/fxEVH117Flanger.h"

#include "Common/ParamBounds.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr float kManualLowSeconds = 0.0041f;
constexpr float kGlide = 0.01f;
constexpr float kJointGlide = 0.0005f;
// A gliding value this close to its target lands on it.
constexpr float kSnap = 0.00001f;

float glideAndSnap(float value, float target)
{
    const float next = value + (target - value) * kJointGlide;
    // Values of hundreds of samples stall a few hundredths short of their
    // target, where a step rounds to nothing, far outside the snap distance:
    // a step that no longer moves the value lands it as well.
    return std::fabs(target - next) < kSnap || next == value ? target : next;
}

} // namespace

float fxEVH117Flanger::rateLawHz(float value)
{
    const float x = boundedUnit(value);
    return 0.01f + 4.99f * (1.1044569f * x * x * x * x - 0.25059655f * x * x * x + 0.015714189f * x * x + 0.10472367f * x);
}

fxEVH117Flanger::fxEVH117Flanger()
{
    manualTarget_ = rate() * kManualLowSeconds;
    manualSmoothed_ = manualTarget_;
    values_[kDepth] = 0.0f;
    for (const auto& [index, value] :
         {std::pair{kManual, 0.6f}, {kRate, 0.35f}, {kDepth, 0.6f}, {kFeedback, 0.6f}})
        setParameter(index, value);
}

void fxEVH117Flanger::setParameter(int index, float value)
{
    if (index < 0 || index >= kNumParams)
        return;
    const float x = boundedUnit(value);
    switch (index) {
    case kManual:
        manualTarget_ = (0.004f * x + kManualLowSeconds) * rate();
        break;
    case kDepth:
        depthTarget_ = rate() * 0.004f * x;
        break;
    case kRate:
        rateTarget_ = rateLawHz(x);
        break;
    case kFeedback:
        feedback_ = 0.9f * x;
        break;
    default:
        break;
    }
    values_[static_cast<size_t>(index)] = value;
}

float fxEVH117Flanger::getParameter(int index)
{
    return index >= 0 && index < kNumParams ? values_[static_cast<size_t>(index)] : 0.0f;
}

void fxEVH117Flanger::reset()
{
    std::fill(line_.begin(), line_.end(), 0.0f);
    // The tap of the last sample goes into the line with the next one: part
    // of the tail.
    lastDelayed_ = 0.0f;
}

void fxEVH117Flanger::onSampleRateChanged()
{
    std::fill(line_.begin(), line_.end(), 0.0f);
    write_ = 0;
    for (int i : {kRate, kManual, kDepth})
        setParameter(i, values_[static_cast<size_t>(i)]);
}

void fxEVH117Flanger::process(float** in, float** out, int numSamples)
{
    processWithFade(in, out, numSamples, 1, [&] { processBlock(in[0], out[0], numSamples); });
}

void fxEVH117Flanger::processBlock(const float* in, float* out, int n)
{
    const float fs = rate();
    // Glides in samples of an earlier, higher rate must not leave the line.
    const float longest = static_cast<float>(kLineLength - 2);
    float* line = line_.data();
    for (int t = 0; t < n; ++t) {
        const float x = in[t];
        rateSmoothed_ += (rateTarget_ - rateSmoothed_) * kGlide;
        wetGain_ += (wetGainTarget_ - wetGain_) * kGlide;
        depthSmoothed_ = glideAndSnap(depthSmoothed_, depthTarget_);
        manualSmoothed_ = glideAndSnap(manualSmoothed_, manualTarget_);
        const float sweep = std::cos(LibCommon::twoPi * rateSmoothed_ * static_cast<float>(counter_) / fs);
        const float v = std::clamp(depthSmoothed_ * sweep + manualSmoothed_, 1.0f, longest);
        counter_ = static_cast<float>(counter_ + 1) * rateSmoothed_ >= fs ? 0 : counter_ + 1;
        const float p = static_cast<float>(write_) - v;
        const float whole = std::floor(p);
        const float f = p - whole;
        int j = static_cast<int>(whole);
        if (j < 0)
            j += kLineLength;
        const int next = j + 1 >= kLineLength ? 0 : j + 1;
        line[write_] = feedback_ * lastDelayed_ + inputGain_ * x;
        write_ = write_ + 1 == kLineLength ? 0 : write_ + 1;
        const float y = (1.0f - f) * line[j] + f * line[next];
        lastDelayed_ = y;
        out[t] = wetGain_ * y + x;
    }
}
