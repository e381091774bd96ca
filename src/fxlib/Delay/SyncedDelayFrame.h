#pragma once

#include "Common/FxFrame.h"

#include <array>
#include <string>

// The labels of a delay's tempo sync switch.
inline constexpr const wchar_t* kTempoSyncLabels[] = {L"OFF", L"ON"};

// The "Tempo Sync" switch row of a delay's parameter table.
constexpr FxParam tempoSyncParam(float defaultValue)
{
    return switchParam("Tempo Sync", defaultValue, kTempoSyncLabels);
}

// How a delay's time knobs and sync switch read, declared once in the
// delay's source beside its parameter table.
struct SyncedTime {
    using SecondsLaw = float (*)(float v);
    using MillisecondsText = std::wstring (*)(float ms);

    // The time knobs (a second one for a stereo pair; -1: none).
    std::array<int, 2> knobs = {-1, -1};
    // The switch that puts the knobs on note values at the tempo.
    int syncSwitch = -1;
    // The free time in seconds of a knob position in 0..1 (null for a delay
    // whose free time is not in seconds: it gives freeTimeMs itself).
    SecondsLaw freeSeconds = nullptr;
    // The switch is on below 0.5 (a time-mode switch that reads "ON" for
    // milliseconds), else above.
    bool onBelowHalf = false;
    // Whether exactly 0.5 counts as on for the times, and for the texts.
    // Each delay keeps where it put the middle: stored presets read that way.
    // A tempo change is followed only strictly away from 0.5.
    bool timesSyncedAtHalf = false;
    bool textsSyncedAtHalf = false;
    MillisecondsText millisecondsText = nullptr; // null: whole milliseconds
};

// The frame of a delay whose time knob reads the note value it picks while
// the tempo sync is on, and its free time in milliseconds otherwise;
// unsynced, a stored time reads the delay in use (held inside the line).
class SyncedDelayFrame : public FxFrame {
public:
    std::wstring getParameterText(int index) override;
    std::wstring getParameterText(int index, float value) override;

protected:
    SyncedDelayFrame(std::span<const FxParam> params, const SyncedTime& time)
        : FxFrame(params, Storage::AsGiven)
        , time_(time)
    {
    }

    // A time knob moves its delay and the sync switch moves every knob's;
    // any other parameter goes to applyOtherParameter.
    void applyParameter(int index, float value) final;
    // Moves the delay behind one time knob to what timeSeconds(knob) (or
    // the delay's own law) now asks for.
    virtual void applyTime(int knob) = 0;
    virtual void applyOtherParameter(int index, float value) = 0;
    // Every time knob's delay moved again (after a tempo change).
    void applyTimes();

    // Whether the time knobs pick note values.
    bool timeSynced() const { return switchOn(time_.timesSyncedAtHalf); }
    // Whether a tempo change moves the delay.
    bool followsTempo() const { return switchOn(false); }
    // The seconds a time knob's stored value asks for: the note value at the
    // tempo while synced, else the free time (for a delay that gave
    // freeSeconds).
    float timeSeconds(int knob);

    // Whether the time texts read note values.
    bool timeTextSynced() const { return switchOn(time_.textsSyncedAtHalf); }
    // The free time a knob position in 0..1 sets, in milliseconds.
    virtual float freeTimeMs(float v) const;
    // The delay in use, in milliseconds.
    virtual float timeInUseMs() const = 0;
    // The delay in use behind one of the time knobs.
    virtual float timeInUseMs(int knob) const;

private:
    bool isTimeKnob(int index) const { return index >= 0 && (index == time_.knobs[0] || index == time_.knobs[1]); }
    bool switchOn(bool atHalf) const;
    std::wstring millisecondsText(float ms) const;

    SyncedTime time_;
};
