/*
 * Scales channel 0 by a linear gain derived from two dB parameters. Parameter writes recompute the
 * gain, so process only multiplies, directly or through a glide.
 */
#include "VolNormalization/GainCompensate.h"

#include "Common/DspMath.h"

namespace {

constexpr float kMaxGain = 3.981072f; // +12 dB

constexpr FxParam kParams[] = {
    {.name = "Measured dB"},
    {.name = "Target dB"},
    {.name = "Smoothing"},
    {.name = "Gain Readout"},
};

} // namespace

GainCompensate::GainCompensate()
    : FxFrame(kParams, Storage::AsGiven)
{
}

void GainCompensate::applyParameter(int index, float value)
{
    if (index == kMeasuredDb)
        measured_db = value;
    else if (index == kTargetDb)
        target_db = value;
    else if (index == kSmoothing)
        smoothing = value != 0.0f;

    // Only boosts are limited: a preset far louder than the target is turned down as far as it needs.
    const float d = target_db - measured_db;
    // Target -14 and measured -20 give +6 dB, a gain of about 1.995; measured -40 would need +26
    // dB and gets kMaxGain.
    gain = d > 12.0f ? kMaxGain : dbToGain(d);

    if (index == kGainReadout)
        storeValue(kGainReadout, gain);
}

void GainCompensate::reset()
{
    setParameter(kSmoothing, 0.0f);
    smoothed_gain = 0.0f;
}

void GainCompensate::process(float** in, float** out, int numSamples)
{
    processWithFade(in, out, numSamples, 1, [&] {
        const float* x = in[0];
        float* y = out[0];
        if (!smoothing) {
            for (int i = 0; i < numSamples; ++i)
                y[i] = gain * x[i];
            return;
        }
        for (int i = 0; i < numSamples; ++i) {
            // Closes 1 % of the remaining gap per sample: from 0, where reset leaves it, towards 1
            // it reaches about 0.63 after 100 samples.
            smoothed_gain += (gain - smoothed_gain) * 0.01f;
            y[i] = smoothed_gain * x[i];
        }
    });
}
