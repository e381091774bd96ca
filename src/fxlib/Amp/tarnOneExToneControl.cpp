#include "Amp/tarnOneExToneControl.h"

#include "Amp/AmpTypeValues.h"
#include "Common/DspMath.h"
#include "Common/ParameterIndex.h"
#include "Common/StringFormat.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr auto kTypeValues = ampTypeValues<kNumExToneTypes>();

constexpr FxParam kParams[] = {
    {.name = "Type", .defaultValue = 0.0f, .choices = kTypeValues},
    {.name = "Value", .defaultValue = 0.5f},
};

} // namespace

tarnOneExToneControl::tarnOneExToneControl()
    : FilterSlotFrame(kParams, Storage::AsGiven)
{
    onSampleRateChanged();
}

void tarnOneExToneControl::applyParameter(int index, float value)
{
    if (index == kType) {
        type_ = parameterIndex(value, -1, kNumExToneTypes - 1);
        resetAllFilters();
        reapply({kValue});
    } else {
        value_ = value;
        updateToneFilters();
    }
}

// The type reads as the type in use, whatever value is asked about (the
// value only shows while no type is set); stored presets' texts rely on it.
std::wstring tarnOneExToneControl::typeText(float value) const
{
    if (type_ < 0)
        return knobText(value);
    return wstringWithFormat(exToneType(type_).name);
}

std::wstring tarnOneExToneControl::getParameterText(int index, float value)
{
    if (index == kType)
        return typeText(value);
    return knobText(value);
}

void tarnOneExToneControl::resetAllFilters()
{
    resetSlots();
    outputGain_ = 1.0f;
}

void tarnOneExToneControl::updateToneFilters()
{
    if (type_ < 0 || type_ >= kNumExToneTypes)
        return;
    const ExToneType& t = exToneType(type_);
    // The tables cover the knob's travel only; a value outside it (or NaN)
    // reads the nearest end instead of extrapolating into unstable designs.
    const float v = std::fmax(0.0f, std::fmin(1.0f, value_));
    const float x = t.xOffset + t.xScale * v;
    const auto& rows = t.rows;
    size_t seg = 0;
    while (seg + 2 < rows.size() && !(x <= rows[seg + 1].x))
        ++seg;
    const ExToneRow& a = rows[seg];
    const ExToneRow& b = rows[seg + 1];
    const float f = (x - a.x) / (b.x - a.x);
    auto lerp = [f](float from, float to) { return from + (to - from) * f; };
    for (size_t k = 0; k < t.kinds.size(); ++k) {
        FilterSlot& s = slots_[k];
        s.set(lerp(a.slots[k][0], b.slots[k][0]), lerp(a.slots[k][1], b.slots[k][1]),
              lerp(a.slots[k][2], b.slots[k][2]), t.kinds[k], rate());
        s.on = true;
    }
    outputGain_ = dbToGain(lerp(a.outputDb, b.outputDb));
}

void tarnOneExToneControl::processBlock(const float* in, float* out, int n)
{
    runSlots(in, out, n, outputGain_);
}
