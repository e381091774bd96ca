#include "Vantor/src/compatibility/tarn_one/PreampAdapter.h"

#include "Common/PairedFade.h"
#include "Common/StringFormat.h"
#include "Vantor/src/compatibility/tarn_one/VantorModels.h"

PreampAdapter::PreampAdapter()
{
    preamp_.setSampleRate(rate());
    setParameter(kModel, 0.0f);
    setParameter(kGain, 0.5f);
}

void PreampAdapter::setParameter(int index, float value)
{
    if (index < 0 || index >= kNumParams)
        return;
    params_[static_cast<size_t>(index)] = value;
    if (index == kModel) {
        preamp_.reset();
        preamp_.applyPreset(qv::vantor::vantorModel(qv::vantor::vantorModelNumber(value)).preampId);
        setParameter(kGain, getParameter(kGain));
    } else {
        preamp_.setGainKnob(value);
    }
}

float PreampAdapter::getParameter(int index)
{
    return index >= 0 && index < kNumParams ? params_[static_cast<size_t>(index)] : 0.0f;
}

std::wstring PreampAdapter::getParameterText(int index)
{
    return wstringWithFormat(L"%1.1f", getParameter(index) * 10.0f);
}

std::wstring PreampAdapter::getParameterText(int index, float value)
{
    const float tenths = value * 10.0f;
    if (index == kModel)
        return wstringWithFormat(L"[Pre:%s] %1.1f", qv::vantor::vantorModel(qv::vantor::vantorModelNumber(value)).name, tenths);
    const char* name = qv::vantor::vantorModel(qv::vantor::vantorModelNumber(params_[kModel])).name;
    if (index == kGain)
        return wstringWithFormat(L"[Pre:%s] Gain %1.1f", name, tenths);
    return wstringWithFormat(L"[Pre:%s] %1.1f", name, tenths);
}

std::wstring PreampAdapter::getCurrentModelName() const
{
    return qv::vantor::wideName(qv::vantor::vantorModel(qv::vantor::vantorModelNumber(params_[kModel])).name);
}

DravikLib::IFxCommon::TypeAndValueList PreampAdapter::getParameterTypeAndValueList(int index)
{
    if (index == kModel)
        return {1, qv::vantor::vantorModelValues()};
    return FxCommon::getParameterTypeAndValueList(index);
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
    for (int i = 0; i < kNumParams; ++i)
        setParameter(i, getParameter(i));
}
