/*
 * Connects a model choice and a gain knob to the preamp engine, with a model change clearing the
 * engine before its preset loads.
 */
#include "Vantor/src/compatibility/tarn_one/PreampAdapter.h"

namespace {

constexpr FxParam kParams[PreampAdapter::kNumParams] = {
    {.name = "Model", .defaultValue = 0.0f, .choices = qv::vantor::kVantorModelValues},
    {.name = "Gain", .defaultValue = 0.5f},
};

} // namespace

PreampAdapter::PreampAdapter()
    : ModelAdapter(kParams, "Pre")
{
    applyDefaults();
}

void PreampAdapter::applyParameter(int index, float value)
{
    if (index == kModel) {
        engine_.reset();
        engine_.applyPreset(qv::vantor::vantorModel(qv::vantor::vantorModelNumber(value)).preampId);
        // Gain follows the preset so the knob's value applies to the new model.
        reapply({kGain});
    } else {
        engine_.setGainKnob(value);
    }
}
