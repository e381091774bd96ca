#include "Vantor/src/compatibility/tarn_one/PowerampAdapter.h"

#include "Common/PairedFade.h"
#include "Common/StringFormat.h"
#include "Vantor/src/compatibility/tarn_one/VantorModels.h"

PowerampAdapter::PowerampAdapter()
{
    poweramp_.setSampleRate(rate());
    setParameter(kModel, 0.0f);
    setParameter(kMaster, 0.5f);
    setParameter(kPresence, 0.0f);
}

void PowerampAdapter::setParameter(int index, float value)
{
    if (index < 0 || index >= kNumParams)
        return;
    params_[static_cast<size_t>(index)] = value;
    switch (index) {
    case kModel:
        poweramp_.reset();
        poweramp_.setSampleRate(rate());
        poweramp_.applyPreset(qv::vantor::vantorModel(qv::vantor::vantorModelNumber(value)).powerampId);
        setParameter(kMaster, getParameter(kMaster));
        setParameter(kPresence, getParameter(kPresence));
        break;
    case kMaster: poweramp_.setMasterKnob(value); break;
    default: poweramp_.setPresence(value); break;
    }
}

float PowerampAdapter::getParameter(int index)
{
    return index >= 0 && index < kNumParams ? params_[static_cast<size_t>(index)] : 0.0f;
}

std::wstring PowerampAdapter::getParameterText(int index)
{
    return wstringWithFormat(L"%1.1f", getParameter(index) * 10.0f);
}

std::wstring PowerampAdapter::getParameterText(int index, float value)
{
    const float tenths = value * 10.0f;
    if (index == kModel)
        return wstringWithFormat(L"[PA:%s] %1.1f", qv::vantor::vantorModel(qv::vantor::vantorModelNumber(value)).name, tenths);
    const char* name = qv::vantor::vantorModel(qv::vantor::vantorModelNumber(params_[kModel])).name;
    switch (index) {
    case kMaster: return wstringWithFormat(L"[PA:%s] Master %1.1f", name, tenths);
    case kPresence: return wstringWithFormat(L"[PA:%s] Presence %1.1f", name, tenths);
    default: return wstringWithFormat(L"[PA:%s] %1.1f", name, tenths);
    }
}

std::wstring PowerampAdapter::getCurrentModelName() const
{
    return qv::vantor::wideName(qv::vantor::vantorModel(qv::vantor::vantorModelNumber(params_[kModel])).name);
}

DravikLib::IFxCommon::TypeAndValueList PowerampAdapter::getParameterTypeAndValueList(int index)
{
    if (index == kModel)
        return {1, qv::vantor::vantorModelValues()};
    return FxCommon::getParameterTypeAndValueList(index);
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
    for (int i = 0; i < kNumParams; ++i)
        setParameter(i, getParameter(i));
}
