#include "Vantor/src/compatibility/tarn_one/PowerampAdapter.h"

#include "Common/StringFormat.h"

namespace {

constexpr FxParam kParams[PowerampAdapter::kNumParams] = {
    {.name = "Model", .defaultValue = 0.0f, .choices = qv::vantor::kVantorModelValues},
    {.name = "Master", .defaultValue = 0.5f},
    {.name = "Presence", .defaultValue = 0.0f},
};

} // namespace

PowerampAdapter::PowerampAdapter()
    : ModelAdapter(kParams)
{
    applyDefaults();
}

void PowerampAdapter::applyParameter(int index, float value)
{
    switch (index) {
    case kModel:
        engine_.reset();
        engine_.setSampleRate(rate());
        engine_.applyPreset(qv::vantor::vantorModel(qv::vantor::vantorModelNumber(value)).powerampId);
        reapply({kMaster, kPresence});
        break;
    case kMaster: engine_.setMasterKnob(value); break;
    default: engine_.setPresence(value); break;
    }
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
