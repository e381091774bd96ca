/*
 * Runs a one-pole low-pass over one channel, its corner set by a single knob and the sample rate.
 */
#include "Filter/FxNoiseFilterBasic.h"

#include "Common/ParamBounds.h"

#include <algorithm>

namespace {

constexpr float kLowestHz = 1500.0f;
constexpr float kHighestHz = 5000.0f;

constexpr FxParam kParams[] = {{.name = "Amount", .defaultValue = 0.6f}};

} // namespace

FxNoiseFilterBasic::FxNoiseFilterBasic()
    : FxFrame(kParams, Storage::AsGiven)
{
    applyDefaults();
}

float FxNoiseFilterBasic::cornerHz(float value)
{
    // The default 0.6 gives 0.4 * 3500 + 1500 = 2900 Hz, the same as the last argument.
    return boundedValue((1.0f - value) * 3500.0f + kLowestHz, kLowestHz, kHighestHz, 2900.0f);
}

void FxNoiseFilterBasic::applyParameter(int, float value)
{
    filter_.setLPF(cornerHz(value), rate());
}

void FxNoiseFilterBasic::onSampleRateChanged()
{
    // The coefficients depend on the rate.
    reapply({kAmount});
}

void FxNoiseFilterBasic::reset()
{
    filter_.y1 = 0.0f;
}

void FxNoiseFilterBasic::process(float** in, float** out, int numSamples)
{
    // A negative count would become huge as unsigned.
    processWithFade(in, out, numSamples, 1,
                    [&] { filter_.process(in[0], out[0], static_cast<unsigned>(std::max(numSamples, 0))); });
}
