/*
 * Turns time knobs and a sync switch into delay times and their texts, by note value at the tempo
 * or by the delay's own free law. One switch test serves the times, the texts and the tempo
 * following, which differ only in how they take exactly 0.5.
 */
#include "Delay/SyncedDelayFrame.h"

#include "Common/tempo/DelayBPM.h"
#include "Common/ParamBounds.h"

std::wstring SyncedDelayFrame::getParameterText(int index)
{
    // Only the stored value's text shows the delay in use; the overload below, given a value,
    // shows what that position would ask for.
    if (isTimeKnob(index) && !timeTextSynced())
        return millisecondsText(timeInUseMs(index));
    return getParameterText(index, getParameter(index));
}

std::wstring SyncedDelayFrame::getParameterText(int index, float value)
{
    if (!isTimeKnob(index))
        return FxFrame::getParameterText(index, value);
    const float v = boundedUnit(value);
    return timeTextSynced() ? DelayBPM::getBPMName(v) : millisecondsText(freeTimeMs(v));
}

void SyncedDelayFrame::applyParameter(int index, float value)
{
    if (isTimeKnob(index))
        applyTime(index);
    else if (index == time_.syncSwitch)
        applyTimes();
    else
        applyOtherParameter(index, value);
}

void SyncedDelayFrame::applyTimes()
{
    for (int knob : time_.knobs)
        if (knob >= 0)
            applyTime(knob);
}

float SyncedDelayFrame::timeSeconds(int knob)
{
    const float v = boundedUnit(value(knob));
    return timeSynced() ? DelayBPM::getBPMTime(v, bpm()) : time_.freeSeconds(v);
}

float SyncedDelayFrame::freeTimeMs(float v) const
{
    return time_.freeSeconds != nullptr ? time_.freeSeconds(v) * 1000.0f : 0.0f;
}

float SyncedDelayFrame::timeInUseMs(int) const
{
    return timeInUseMs();
}

bool SyncedDelayFrame::switchOn(bool atHalf) const
{
    // The switch as the delay applied it (held to 0..1, NaN as 0).
    const float v = boundedUnit(value(time_.syncSwitch));
    // The middle is settled first, so onBelowHalf has no say there; followsTempo passes false and
    // so stays off at 0.5.
    if (v == 0.5f)
        return atHalf;
    return time_.onBelowHalf ? v < 0.5f : v > 0.5f;
}

std::wstring SyncedDelayFrame::millisecondsText(float ms) const
{
    return time_.millisecondsText != nullptr ? time_.millisecondsText(ms) : DelayBPM::millisecondsText(ms);
}
