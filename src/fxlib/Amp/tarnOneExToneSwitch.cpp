/*
 * Turns a type number and a knob value into a fixed set of filters that is either run or bypassed.
 * Both parameters end in setSwitchFilters, which works out the position, loads the matching
 * setting into the slots and records whether the switch is engaged. processBlock and the value
 * text then rely on that record.
 */
#include "Amp/tarnOneExToneSwitch.h"

#include "Amp/AmpTypeValues.h"
#include "Common/DspMath.h"
#include "Common/ParameterIndex.h"
#include "Common/StringFormat.h"

#include <algorithm>

namespace {

constexpr auto kTypeValues = ampTypeValues<kNumExSwitchTypes>();

constexpr FxParam kParams[] = {
    {.name = "Type", .defaultValue = 0.0f, .choices = kTypeValues},
    {.name = "Value", .defaultValue = 0.0f},
};

} // namespace

tarnOneExToneSwitch::tarnOneExToneSwitch()
    : FilterSlotFrame(kParams, Storage::AsGiven)
{
    onSampleRateChanged();
}

void tarnOneExToneSwitch::applyParameter(int index, float value)
{
    if (index == kType) {
        type_ = parameterIndex(value, -1, kNumExSwitchTypes - 1);
        // A setting writes only the slots it lists, so the previous type's filters must be cleared
        // first.
        resetAllFilters();
        setSwitchFilters();
    } else {
        value_ = value;
        setSwitchFilters();
    }
}

int tarnOneExToneSwitch::position() const
{
    // For example 0.2 gives 1, 0.5 gives 2 and 0.8 gives 3.
    if (positionsMode_ == 1)
        return value_ < 0.333f ? 1 : value_ > 0.666f ? 3 : 2;
    return value_ > 0.5f ? 1 : 2;
}

// The type reads as the type in use, whatever value is asked about (the
// value only shows while no type is set); stored presets' texts rely on it.
std::wstring tarnOneExToneSwitch::typeText(float value) const
{
    if (type_ < 0)
        return knobText(value);
    return wstringWithFormat(exSwitchType(type_).name);
}

std::wstring tarnOneExToneSwitch::valueText() const
{
    if (positionsMode_ == 1)
        return wstringWithFormat(L"%d", position());
    if (type_ == 12)
        return engaged_ ? L"Vintage" : L"Modern";
    if (type_ == 10)
        return engaged_ ? L"Jazz" : L"Rock";
    return engaged_ ? L"On" : L"Off";
}

std::wstring tarnOneExToneSwitch::getParameterText(int index, float value)
{
    if (index == kType)
        return typeText(value);
    if (index == kValue)
        return valueText();
    return L"";
}

void tarnOneExToneSwitch::resetAllFilters()
{
    resetSlots();
    outputGain_ = 1.0f;
}

void tarnOneExToneSwitch::setSwitchFilters()
{
    if (type_ < 0 || type_ >= kNumExSwitchTypes)
        return;
    const ExSwitchType& t = exSwitchType(type_);
    // Must be set before position() is called, which reads it to choose between the two threshold
    // rules.
    positionsMode_ = t.threePositions ? 1 : 0;
    const int pos = position();
    const bool on = pos != 2;
    // An off two-position switch still loads the engaged values, but its slots are marked off.
    const ExSwitchSetting& setting = pos == 3 ? t.position3 : pos == 2 && t.threePositions ? t.position2 : t.engaged;
    for (const ExSwitchFilter& f : setting.filters) {
        FilterSlot& s = slots_[static_cast<size_t>(f.slot)];
        s.set(f.gainDb, f.frequencyHz, f.q, f.kind, rate());
        s.on = on;
    }
    outputGain_ = on ? dbToGain(setting.outputDb) : 1.0f;
    engaged_ = on;
}

void tarnOneExToneSwitch::processBlock(const float* in, float* out, int n)
{
    // Bypass leaves the samples unchanged; the copy is skipped when both pointers are the same
    // buffer.
    if (engaged_)
        runSlots(in, out, n, outputGain_);
    else if (in != out)
        std::copy_n(in, n, out);
}
