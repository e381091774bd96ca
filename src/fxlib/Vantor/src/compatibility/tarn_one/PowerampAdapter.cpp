/*
 * Connects three host parameters to the power amp engine; picking a model resets the engine, loads
 * that model's preset and then sends both knobs again.
 */
#include "Vantor/src/compatibility/tarn_one/PowerampAdapter.h"

namespace {

constexpr FxParam kParams[PowerampAdapter::kNumParams] = {
    {.name = "Model", .defaultValue = 0.0f, .choices = qv::vantor::kVantorModelValues},
    {.name = "Master", .defaultValue = 0.5f},
    {.name = "Presence", .defaultValue = 0.0f},
};

} // namespace

PowerampAdapter::PowerampAdapter()
    : ModelAdapter(kParams, "PA")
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
        // This comes after the preset so that the current knob values act on the newly chosen
        // model.
        reapply({kMaster, kPresence});
        break;
    case kMaster: engine_.setMasterKnob(value); break;
    default: engine_.setPresence(value); break;
    }
}
