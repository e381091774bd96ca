/*
 * Passes the two knobs, the sample rate and the first channel's audio on to one RecordingNoise and
 * does no signal work of its own.
 */
#include "Modulation/fxNoiseGenerator.h"

namespace {

constexpr FxParam kParams[] = {
    {.name = "Gain", .defaultValue = 0.5f},
    {.name = "Threshold", .defaultValue = 0.5f},
};

} // namespace

fxNoiseGenerator::fxNoiseGenerator()
    : FxFrame(kParams, Storage::AsGiven)
{
    applyDefaults();
    onSampleRateChanged();
}

void fxNoiseGenerator::applyParameter(int index, float value)
{
    // An index other than kGain lands on the threshold.
    if (index == kGain)
        noise_.setGainKnob(value);
    else
        noise_.setThresholdKnob(value);
}

void fxNoiseGenerator::onSampleRateChanged()
{
    noise_.prepare(rate(), maxBlockSize());
}

void fxNoiseGenerator::process(float** in, float** out, int numSamples)
{
    processWithFade(in, out, numSamples, 1, [&] { noise_.process(in[0], out[0], numSamples); });
}
