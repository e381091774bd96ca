#include "Modulation/fxEVH117Flanger.h"

#include "Common/FastMath.h"
#include "Common/ParamBounds.h"
#include "Common/Taper.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr float kManualLowSeconds = 0.0041f;
constexpr float kGlide = 0.01f;
constexpr float kJointGlide = 0.0005f;
// A gliding delay this close to its target, in samples, lands on it.
constexpr float kSnapSamples = 0.00001f;

float glideAndSnap(float value, float target, float snap)
{
    const float next = value + (target - value) * kJointGlide;
    // A glide stalls where a step rounds to nothing, for delays of hundreds
    // of samples a few hundredths short of the target, far outside the snap
    // distance: a step that no longer moves the value lands it as well.
    return std::fabs(target - next) < snap || next == value ? target : next;
}

constexpr FxParam kParams[] = {
    {.name = "Manual", .defaultValue = 0.6f},
    {.name = "Depth", .defaultValue = 0.6f},
    {.name = "Rate", .defaultValue = 0.35f},
    {.name = "Feedback", .defaultValue = 0.6f},
};

} // namespace

float fxEVH117Flanger::rateLawHz(float value)
{
    const float x = boundedUnit(value);
    return 0.01f + 4.99f * Taper::lawFromTop(1, x);
}

fxEVH117Flanger::fxEVH117Flanger()
    : MonoFrame(kParams, Storage::AsGiven)
{
    manualTarget_ = kManualLowSeconds;
    manualSmoothed_ = manualTarget_;
    applyDefaults();
}

void fxEVH117Flanger::applyParameter(int index, float value)
{
    const float x = boundedUnit(value);
    switch (index) {
    case kManual:
        manualTarget_ = 0.004f * x + kManualLowSeconds;
        break;
    case kDepth:
        depthTarget_ = 0.004f * x;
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
    reapply({kRate, kManual, kDepth});
}

void fxEVH117Flanger::processBlock(const float* in, float* out, int n)
{
    for (int done = 0; done < n; done += kChunk)
        processChunk(in + done, out + done, std::min(kChunk, n - done));
}

void fxEVH117Flanger::processChunk(const float* in, float* out, int n)
{
    // The glides and the counter first (a recurrence), then the cosines on
    // their own (several at a time), then the line.
    std::array<float, kChunk> delays, wetGains;
    const float fs = rate();
    const float snap = kSnapSamples / fs;
    float rate = rateSmoothed_, wet = wetGain_, depth = depthSmoothed_, manual = manualSmoothed_;
    int counter = counter_;
    std::array<float, kChunk> rates, depths, manuals;
    std::array<int, kChunk> counters;
    for (int t = 0; t < n; ++t) {
        rate += (rateTarget_ - rate) * kGlide;
        wet += (wetGainTarget_ - wet) * kGlide;
        depth = glideAndSnap(depth, depthTarget_, snap);
        manual = glideAndSnap(manual, manualTarget_, snap);
        rates[t] = rate;
        wetGains[t] = wet;
        depths[t] = depth;
        manuals[t] = manual;
        counters[t] = counter;
        counter = static_cast<float>(counter + 1) * rate >= fs ? 0 : counter + 1;
    }
    rateSmoothed_ = rate;
    wetGain_ = wet;
    depthSmoothed_ = depth;
    manualSmoothed_ = manual;
    counter_ = counter;
    // The delays glide in seconds, so a new rate neither stretches them nor
    // depends on the rate an instance was built at; they become samples
    // here, held inside the line for any value.
    const float longest = static_cast<float>(kLineLength - 2);
    for (int t = 0; t < n; ++t) {
        const float sweep = fastmath::cos(LibCommon::twoPi * rates[t] * static_cast<float>(counters[t]) / fs);
        delays[t] = std::clamp((depths[t] * sweep + manuals[t]) * fs, 1.0f, longest);
    }

    float* line = line_.data();
    int write = write_;
    float last = lastDelayed_;
    const float feedback = feedback_, inputGain = inputGain_;
    for (int t = 0; t < n; ++t) {
        const float x = in[t];
        // The tap lies between whole + 1 and whole samples behind the write
        // position (read after the write, as the sample enters first).
        const float v = delays[t];
        const int whole = static_cast<int>(v);
        const float fraction = v - static_cast<float>(whole);
        int older = write - whole - 1;
        if (older < 0)
            older += kLineLength;
        const int newer = older + 1 >= kLineLength ? 0 : older + 1;
        line[write] = feedback * last + inputGain * x;
        write = write + 1 == kLineLength ? 0 : write + 1;
        const float y = fraction * line[older] + (1.0f - fraction) * line[newer];
        last = y;
        out[t] = wetGains[t] * y + x;
    }
    write_ = write;
    lastDelayed_ = last;
}
