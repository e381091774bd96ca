#include "Filter/FxVolume.h"

#include "Common/ParamBounds.h"
#include "Common/Taper.h"

FxVolume::FxVolume() = default;

void FxVolume::setParameter(int index, float value)
{
    if (index != kVolume)
        return;
    volume_ = value;
    // The gain follows the knob's travel: a value outside it (or NaN) from a
    // broken preset never makes a gain beyond the taper's ends.
    target_ = Taper::law(0, boundedUnit(value));
}

float FxVolume::getParameter(int index)
{
    return index == kVolume ? volume_ : 0.0f;
}

void FxVolume::onSampleRateChanged()
{
    setParameter(kVolume, volume_);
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
