/*
 * Passes a single channel through a sample rate reducer, with one knob choosing the reduced rate.
 */
#include "Modulation/FxSampleRateChanger.h"

#include "Common/StringFormat.h"

namespace {

constexpr FxParam kParams[] = {
    {.name = "Rate", .defaultValue = 0.0f},
};

} // namespace

FxSampleRateChanger::FxSampleRateChanger()
    : FxFrame(kParams, Storage::AsGiven)
{
    onSampleRateChanged();
    applyDefaults();
}

void FxSampleRateChanger::applyParameter(int, float value)
{
    reducer_.setStep(value);
}

std::wstring FxSampleRateChanger::getParameterText(int index)
{
    // The text shows the rate the reducer has chosen, not the knob value, and ends in a literal f,
    // as in "FS 44100f".
    if (index == kRate)
        return wstringWithFormat(L"FS %1.0ff", reducer_.targetRate());
    return FxFrame::getParameterText(index);
}

void FxSampleRateChanger::reset() {}

void FxSampleRateChanger::onSampleRateChanged()
{
    reducer_.prepare(rate());
    // The step is chosen again once the reducer knows the new host rate.
    reapply({kRate});
}

void FxSampleRateChanger::process(const ProcessParam& param)
{
    processWithFade(param, [this, param] { reducer_.process(param.inputs[0], param.outputs[0], param.iNumSamples); });
}
