#pragma once

#include "Common/FxFrame.h"

#include <string>

// The frame of a delay whose time knob reads the note value it picks while
// the tempo sync is on, and its free time in whole milliseconds otherwise;
// unsynced, the stored time reads the delay in use (held inside the line).
class SyncedDelayFrame : public FxFrame {
public:
    std::wstring getParameterText(int index) override;
    std::wstring getParameterText(int index, float value) override;

protected:
    SyncedDelayFrame(std::span<const FxParam> params, int timeIndex)
        : FxFrame(params, Storage::AsGiven)
        , timeIndex_(timeIndex)
    {
    }

    // Whether the time texts read note values.
    virtual bool timeTextSynced() const = 0;
    // The free time a knob position in 0..1 sets, in milliseconds.
    virtual float freeTimeMs(float v) const = 0;
    // The delay in use, in milliseconds.
    virtual float timeInUseMs() const = 0;

private:
    int timeIndex_;
};
