#include "Modulation/FxFlangerPro.h"

#include "Common/ParamBounds.h"
#include "Common/Taper.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr float kLineSeconds = 0.02f;
constexpr float kGlide = 0.00025f;
constexpr float kLfoGlide = 0.01f;

bool isOdd(float mode)
{
    return mode < 0.5f;
}

constexpr const wchar_t* kModeLabels[] = {L"Odd", L"Even"};

constexpr FxParam kParams[] = {
    {.name = "Rate", .defaultValue = 0.4f},
    {.name = "Depth", .defaultValue = 0.26f},
    {.name = "Manual", .defaultValue = 0.7f},
    {.name = "Feedback", .defaultValue = 0.6f},
    switchParam("Mode", 0.0f, kModeLabels, LabelRule::FromHalf),
};

} // namespace

float FxFlangerPro::rateLawHz(float value)
{
    const float x = boundedUnit(value);
    if (x < 0.5f)
        return 0.04f + 2.0f * x * 0.28f;
    if (x < 0.75f)
        return 0.32f + 4.0f * (x - 0.5f) * 0.83f;
    return 1.15f + 4.0f * (x - 0.75f) * 6.85f;
}

FxFlangerPro::FxFlangerPro()
    : FxFrame(kParams, Storage::AsGiven)
{
    manualSmoothed_ = 0.004f;
    manualTarget_ = manualSmoothed_;
    onSampleRateChanged();
    applyDefaults();
}

void FxFlangerPro::applyParameter(int index, float value)
{
    const float x = boundedUnit(value);
    switch (index) {
    case kRate:
        lfo_.setRate(rateLawHz(x));
        break;
    case kDepth:
        depthTarget_ = Taper::lawFromTop(5, x) * manualTarget_ * 0.99f;
        break;
    case kManual:
        manualTarget_ = 0.006f * x + 0.0001f;
        reapply({kDepth});
        break;
    case kFeedback:
        feedback_ = 0.9f * x;
        break;
    default:
        break;
    }
}

void FxFlangerPro::reset()
{
    std::fill(line_.begin(), line_.end(), 0.0f);
}

void FxFlangerPro::onSampleRateChanged()
{
    const int length = boundedIndex(rate() * kLineSeconds, 4, 1 << 24);
    if (static_cast<int>(line_.size()) != length)
        line_.assign(static_cast<size_t>(length), 0.0f);
    std::fill(line_.begin(), line_.end(), 0.0f);
    write_ = 0;
    lfo_.reset();
    lfo_.setSampleRate(rate());
    lfo_.setType(LFO::triangle);
    lfo_.setDepth(1.0f);
    reapply({kRate, kManual, kDepth});
}

void FxFlangerPro::process(float** in, float** out, int numSamples)
{
    processWithFade(in, out, numSamples, 1, [&] {
        for (int done = 0; done < numSamples; done += kChunk)
            processChunk(in[0] + done, out[0] + done, std::min(kChunk, numSamples - done));
    });
}

void FxFlangerPro::processChunk(const float* in, float* out, int n)
{
    // The oscillator's values first, then the glides (a recurrence from
    // sample to sample) into delays, then the line, each loop on its own.
    std::array<float, kChunk> sweeps, delays;
    lfo_.getVector(sweeps.data(), n);

    // The delays glide in seconds, so a new rate neither stretches them nor
    // depends on the rate an instance was built at; they become samples
    // here. Held inside the line (and at least one sample behind) for any
    // value.
    const int length = static_cast<int>(line_.size());
    const float longest = static_cast<float>(length - 2);
    const float fs = rate();
    const float manualTarget = manualTarget_, depthTarget = depthTarget_;
    float manual = manualSmoothed_, depth = depthSmoothed_, sweep = lfoSmoothed_;
    for (int t = 0; t < n; ++t) {
        manual += (manualTarget - manual) * kGlide;
        depth += (depthTarget - depth) * kGlide;
        sweep += (sweeps[t] - sweep) * kLfoGlide;
        delays[t] = std::clamp((sweep * depth + manual) * fs, 1.0f, longest);
    }
    manualSmoothed_ = manual;
    depthSmoothed_ = depth;
    lfoSmoothed_ = sweep;
    // Read back rather than carried out of the loop, which cost GCC a
    // register copy per sample.
    if (n > 0)
        lastDelay_ = delays[static_cast<size_t>(n - 1)];

    const float sign = isOdd(value(kMode)) ? -1.0f : 1.0f;
    const float feedback = feedback_;
    int write = write_;
    float* line = line_.data();
    for (int t = 0; t < n; ++t) {
        const float x = in[t];
        // The read lies between whole + 1 and whole samples behind the write
        // position.
        const float d = delays[t];
        const int whole = static_cast<int>(d);
        const float fraction = d - static_cast<float>(whole);
        int older = write - whole - 1;
        if (older < 0)
            older += length;
        const int newer = older + 1 == length ? 0 : older + 1;
        const float y = fraction * line[older] + (1.0f - fraction) * line[newer];
        line[write] = feedback * sign * y + x;
        write = write + 1 == length ? 0 : write + 1;
        out[t] = 0.5f * x + 0.5f * sign * y;
    }
    write_ = write;
}
