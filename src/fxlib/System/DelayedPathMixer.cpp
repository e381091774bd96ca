/*
 * Turns six knob values into the gains, pans and delay lengths the derived mixers work with, and
 * into the text shown for them. Applying a parameter stores the display value beside the one used
 * for sound, and the text of a current setting reads that stored value. The text for a proposed
 * value goes through the same level and delay helpers but changes no state.
 */
#include "System/DelayedPathMixer.h"

#include "Common/DspMath.h"
#include "Common/ParamBounds.h"
#include "Common/StringFormat.h"
#include "System/MixerLaws.h"

#include <cmath>

namespace {

// A value that is not a number means nothing: the knob goes to its default.
constexpr FxParam kParams[] = {
    {.name = "Level A", .defaultValue = 0.76f},
    {.name = "Pan A", .defaultValue = 0.5f},
    {.name = "Delay A", .defaultValue = 0.0f},
    {.name = "Level B", .defaultValue = 0.76f},
    {.name = "Pan B", .defaultValue = 0.5f},
    {.name = "Delay B", .defaultValue = 0.0f},
};

} // namespace

DelayedPathMixer::DelayedPathMixer(float levelOffsetDb, bool silentAtZero)
    : DualPathFrame(kParams, Storage::NanAsDefault)
    , level_offset_db(levelOffsetDb), silent_at_zero(silentAtZero)
{
}

float DelayedPathMixer::levelDb(float x) const
{
    return mixerLevelDb(x) + level_offset_db;
}

float DelayedPathMixer::delayMs(float value)
{
    // Presets may carry values outside 0..1 or NaN; bounded, the read stays
    // inside its line.
    return 3.0f * boundedUnit(value);
}

void DelayedPathMixer::applyParameter(int index, float value)
{
    // Relies on the enum order: path A's three parameters all come before kLevelB.
    const bool pathA = index < kLevelB;
    switch (index) {
    case kLevelA:
    case kLevelB: {
        const float db = levelDb(value);
        // Only a knob at exactly 0 is muted. The stored decibels still follow the law, so the text
        // does not depend on the mute.
        const float gain = silent_at_zero && value == 0.0f ? 0.0f : dbToGain(db);
        (pathA ? level_a_db : level_b_db) = db;
        (pathA ? gain_a : gain_b) = gain;
        break;
    }
    case kPanA:
    case kPanB:
        (pathA ? pan_a : pan_b) = value;
        break;
    default: {
        // The cast drops the fraction of a sample: 3 ms at 44100 Hz is 132.3 and becomes 132.
        const float ms = delayMs(value);
        (pathA ? delay_a_ms : delay_b_ms) = ms;
        (pathA ? delay_a_samples : delay_b_samples) = static_cast<int>(ms * rate() * 0.001f);
        break;
    }
    }
}

std::wstring DelayedPathMixer::getParameterText(int index)
{
    switch (index) {
    case kLevelA:
        return levelText(level_a_db);
    case kLevelB:
        return levelText(level_b_db);
    case kPanA:
        return mixerPanText(static_cast<double>(pan_a));
    case kPanB:
        return mixerPanText(static_cast<double>(pan_b));
    case kDelayA:
        return wstringWithFormat(L"%.1fms", delay_a_ms);
    case kDelayB:
        return wstringWithFormat(L"%.1fms", delay_b_ms);
    default:
        return DualPathFrame::getParameterText(index);
    }
}

std::wstring DelayedPathMixer::getParameterText(int index, float value)
{
    // Matches the NanAsDefault storage, so the text shows what setting a NaN would give. The index
    // is checked before it is used for the lookup.
    if (validIndex(index) && std::isnan(value))
        value = param(index).defaultValue;
    switch (index) {
    case kLevelA:
    case kLevelB:
        return levelText(levelDb(value));
    case kPanA:
    case kPanB:
        return mixerPanText(static_cast<double>(value));
    case kDelayA:
    case kDelayB:
        return wstringWithFormat(L"%.1fms", delayMs(value));
    default:
        return DualPathFrame::getParameterText(index, value);
    }
}

void DelayedPathMixer::reset()
{
    for (auto& line : lines)
        line.fill(0.0f);
    // The delay lengths survive a reset; each read position is worked out again from the write
    // position as samples arrive.
    write_a = read_a = write_b = read_b = 0;
}

void DelayedPathMixer::onSampleRateChanged()
{
    write_a = write_b = 0;
    reset();
    // The delays are held in samples, so both must be recomputed for the new rate. Levels and pans
    // do not depend on it.
    reapply({kDelayA, kDelayB});
}
