#include "Vantor/src/compatibility/tarn_one/PreampAdapter.h"

#include "Common/StringFormat.h"

namespace {

constexpr FxParam kParams[PreampAdapter::kNumParams] = {
    {.name = "Model", .defaultValue = 0.0f, .choices = qv::vantor::kVantorModelValues},
    {.name = "Gain", .defaultValue = 0.5f},
};

} // namespace

PreampAdapter::PreampAdapter()
    : ModelAdapter(kParams)
{
    applyDefaults();
}

void PreampAdapter::applyParameter(int index, float value)
{
    if (index == kModel) {
        engine_.reset();
        engine_.applyPreset(qv::vantor::vantorModel(qv::vantor::vantorModelNumber(value)).preampId);
        reapply({kGain});
    } else {
        engine_.setGainKnob(value);
    }
}

std::wstring PreampAdapter::getParameterText(int index, float value)
{
    const float tenths = value * 10.0f;
    if (index == kModel)
        return wstringWithFormat(L"[Pre:%s] %1.1f", modelName(value), tenths);
    const char* name = modelName(this->value(kModel));
    if (index == kGain)
        return wstringWithFormat(L"[Pre:%s] Gain %1.1f", name, tenths);
    return wstringWithFormat(L"[Pre:%s] %1.1f", name, tenths);
}
