#include "Filter/FxVolume.h"

#include "Common/ParamBounds.h"
#include "Common/Taper.h"

namespace {

constexpr FxParam kParams[] = {{.name = "Volume", .defaultValue = 1.0f}};

} // namespace

FxVolume::FxVolume()
    : FxFrame(kParams, Storage::AsGiven)
{
    applyDefaults();
}

void FxVolume::applyParameter(int, float value)
{
    // The gain follows the knob's travel: a value outside it (or NaN) from a
    // broken preset never makes a gain beyond the taper's ends.
    target_ = Taper::law(0, boundedUnit(value));
}

void FxVolume::onSampleRateChanged()
{
    reapply({kVolume});
}

void FxVolume::process(const ProcessParam& param)
{
    processWithFade(param, [&] {
        const float* x = param.inputs[0];
        float* y = param.outputs[0];
        float g = gain_;
        const float target = target_;
        for (int k = 0; k < param.iNumSamples; ++k) {
            g = g + (target - g) * 0.001f;
            y[k] = g * x[k];
        }
        gain_ = g;
    });
}
