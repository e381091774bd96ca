#include "Vantor/src/compatibility/tarn_one/PowerampAdapter.h"

#include "Common/PairedFade.h"
#include "Common/StringFormat.h"
#include "Vantor/src/compatibility/tarn_one/VantorModels.h"

namespace {

constexpr FxParam kParams[PowerampAdapter::kNumParams] = {
    {.name = "Model", .defaultValue = 0.0f, .choices = qv::vantor::kVantorModelValues},
    {.name = "Master", .defaultValue = 0.5f},
    {.name = "Presence", .defaultValue = 0.0f},
};

const char* modelName(float modelValue)
{
    return qv::vantor::vantorModel(qv::vantor::vantorModelNumber(modelValue)).name;
}

} // namespace

PowerampAdapter::PowerampAdapter()
    : FxFrame(kParams, Storage::AsGiven)
{
    poweramp_.setSampleRate(rate());
    applyDefaults();
}

void PowerampAdapter::applyParameter(int index, float value)
{
    switch (index) {
    case kModel:
        poweramp_.reset();
        poweramp_.setSampleRate(rate());
        poweramp_.applyPreset(qv::vantor::vantorModel(qv::vantor::vantorModelNumber(value)).powerampId);
        reapply({kMaster, kPresence});
        break;
    case kMaster: poweramp_.setMasterKnob(value); break;
    default: poweramp_.setPresence(value); break;
    }
}

std::wstring PowerampAdapter::getParameterText(int index)
{
    return knobText(value(index));
}

std::wstring PowerampAdapter::getParameterText(int index, float value)
{
    const float tenths = value * 10.0f;
    if (index == kModel)
        return wstringWithFormat(L"[PA:%s] %1.1f", modelName(value), tenths);
    const char* name = modelName(this->value(kModel));
    switch (index) {
    case kMaster: return wstringWithFormat(L"[PA:%s] Master %1.1f", name, tenths);
    case kPresence: return wstringWithFormat(L"[PA:%s] Presence %1.1f", name, tenths);
    default: return wstringWithFormat(L"[PA:%s] %1.1f", name, tenths);
    }
}

std::wstring PowerampAdapter::getCurrentModelName() const
{
    return qv::vantor::wideName(modelName(value(kModel)));
}

void PowerampAdapter::process(float** in, float** out, int numSamples)
{
    // A mono instance writes its own channel only; the wrapper runs one per channel.
    processWithFade(in, out, numSamples, 1, [&] { poweramp_.processBlock(in[0], out[0], numSamples); });
}

void PowerampAdapter::process(const ProcessParam& param)
{
    process(param.inputs, param.outputs, param.iNumSamples);
}

bool PowerampAdapter::processPaired(DravikLib::IFxCommon& twin, const ProcessParam& mine, const ProcessParam& theirs)
{
    return processTwinWithFade(
        *this, twin, mine, theirs,
        [](PowerampAdapter& a, float* inA, float* outA, PowerampAdapter& b, float* inB, float* outB, int n) { qv::vantor::Poweramp::processBlockPair(a.poweramp_, inA, outA, b.poweramp_, inB, outB, n); },
        [](PowerampAdapter& x, float* in, float* out, int n) { x.poweramp_.processBlock(in, out, n); });
}

void PowerampAdapter::reset()
{
    poweramp_.reset();
    onSampleRateChanged();
}

void PowerampAdapter::onSampleRateChanged()
{
    poweramp_.setSampleRate(static_cast<double>(rate()));
    reapplyAll();
}
