#include "Vantor/src/compatibility/tarn_one/PreampAdapter.h"

#include "Common/PairedFade.h"
#include "Common/StringFormat.h"
#include "Vantor/src/compatibility/tarn_one/VantorModels.h"

namespace {

constexpr FxParam kParams[PreampAdapter::kNumParams] = {
    {.name = "Model", .defaultValue = 0.0f, .choices = qv::vantor::kVantorModelValues},
    {.name = "Gain", .defaultValue = 0.5f},
};

const char* modelName(float modelValue)
{
    return qv::vantor::vantorModel(qv::vantor::vantorModelNumber(modelValue)).name;
}

} // namespace

PreampAdapter::PreampAdapter()
    : FxFrame(kParams, Storage::AsGiven)
{
    preamp_.setSampleRate(rate());
    applyDefaults();
}

void PreampAdapter::applyParameter(int index, float value)
{
    if (index == kModel) {
        preamp_.reset();
        preamp_.applyPreset(qv::vantor::vantorModel(qv::vantor::vantorModelNumber(value)).preampId);
        reapply({kGain});
    } else {
        preamp_.setGainKnob(value);
    }
}

std::wstring PreampAdapter::getParameterText(int index)
{
    return knobText(value(index));
}

std::wstring PreampAdapter::getParameterText(int index, float value)
{
    const float tenths = value * 10.0f;
    if (index == kModel)
        return wstringWithFormat(L"[Pre:%s] %1.1f", modelName(value), tenths);
    if (index == kGain)
        return wstringWithFormat(L"[Pre:%s] Gain %1.1f", modelName(this->value(kModel)), tenths);
    return wstringWithFormat(L"[Pre:%s] %1.1f", modelName(this->value(kModel)), tenths);
}

std::wstring PreampAdapter::getCurrentModelName() const
{
    return qv::vantor::wideName(modelName(value(kModel)));
}

void PreampAdapter::process(float** in, float** out, int numSamples)
{
    // A mono instance writes its own channel only; the wrapper runs one per channel.
    processWithFade(in, out, numSamples, 1, [&] { preamp_.processBlock(in[0], out[0], numSamples); });
}

void PreampAdapter::process(const ProcessParam& param)
{
    process(param.inputs, param.outputs, param.iNumSamples);
}

bool PreampAdapter::processPaired(DravikLib::IFxCommon& twin, const ProcessParam& mine, const ProcessParam& theirs)
{
    return processTwinWithFade(
        *this, twin, mine, theirs,
        [](PreampAdapter& a, float* inA, float* outA, PreampAdapter& b, float* inB, float* outB, int n) { qv::vantor::Preamp::processBlockPair(a.preamp_, inA, outA, b.preamp_, inB, outB, n); },
        [](PreampAdapter& x, float* in, float* out, int n) { x.preamp_.processBlock(in, out, n); });
}

void PreampAdapter::reset()
{
    preamp_.reset();
    onSampleRateChanged();
}

void PreampAdapter::onSampleRateChanged()
{
    preamp_.setSampleRate(static_cast<double>(rate()));
    reapplyAll();
}
