/*
 * Multiplies the input by an output level and a periodic gain. applyParameter only sets targets,
 * apart from the shape, which takes effect with the next block; process glides level, rate and
 * depth toward them by 1% per sample. The glides and the sample counter that carries the phase are
 * kept in members between blocks.
 */
#include "Modulation/FxTremoloStereo.h"

#include "Common/ParamBounds.h"
#include "Common/Taper.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr FxParam kParams[] = {
    {.name = "Depth", .defaultValue = 0.4f},
    {.name = "Shape", .defaultValue = 0.7f},
    {.name = "Rate", .defaultValue = 0.7f},
    {.name = "Level", .defaultValue = 0.6f},
};

} // namespace

float FxTremoloStereo::depthLaw(float v)
{
    return Taper::law(4, v);
}

// The default 0.6 gives 30 * 0.6 - 15 = 3 dB, a factor of about 1.41.
float FxTremoloStereo::levelLaw(float v)
{
    return std::pow(10.0f, (30.0f * v - 15.0f) / 20.0f);
}

FxTremoloStereo::FxTremoloStereo()
    : BothChannelsFrame(kParams, Storage::AsGiven)
{
    applyDefaults();
}

void FxTremoloStereo::applyParameter(int index, float value)
{
    const float v = boundedUnit(value);
    switch (index) {
    case kDepth: depthTarget_ = depthLaw(v); break;
    case kShape: shape_ = v; break;
    case kRate: rateTarget_ = 6.9f * v + 0.1f; break;
    default: levelTarget_ = levelLaw(v); break;
    }
}

void FxTremoloStereo::process(const ProcessParam& param)
{
    processWithFade(param, [this, &param] {
        const int n = param.iNumSamples;
        if (param.iChannels < 1)
            return;
        const bool stereo = param.iChannels >= 2;
        const float fs = rate(), w = shape_;
        float level = level_, r = rate_, depth = depth_;
        int count = counter_;
        for (int i = 0; i < n; ++i) {
            level += (levelTarget_ - level) * 0.01f;
            r += (rateTarget_ - r) * 0.01f;
            depth += (depthTarget_ - depth) * 0.01f;
            const float c = std::cos(6.2831855f * static_cast<float>(count) * r / fs);
            // Flat wherever the cosine is beyond 0.25 either way, with steep but continuous edges
            // between.
            const float s = std::clamp(4.0f * c, -1.0f, 1.0f);
            ++count;
            // Starts over after one period, every 9600 samples at 5 Hz and 48 kHz. This keeps the
            // count small enough for exact float arithmetic.
            if (static_cast<float>(count) * r >= fs)
                count = 0;
            const float m = w * s + (1.0f - w) * c;
            // The modulator only lowers the gain: m = -1 gives 1 and m = 1 gives 1 - depth, so
            // depth 0.5 swings between 1 and 0.5.
            const float gain = 1.0f - 0.5f * depth * (1.0f + m);
            param.outputs[0][i] = param.inputs[0][i] * level * gain;
            if (stereo)
                param.outputs[1][i] = param.inputs[1][i] * level * gain;
        }
        level_ = level;
        rate_ = r;
        depth_ = depth;
        counter_ = count;
    });
}

