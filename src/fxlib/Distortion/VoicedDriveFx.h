#pragma once

#include "Distortion/DriveFx.h"
#include "Distortion/DriveSections.h"

// The frame of a drive whose drive and tone knobs each move a whole voicing
// (gains and filters designed from the knob's glided position): every control
// step both knobs glide, and the designs that follow a knob that moved are
// made again, the tone's first.
class VoicedDriveFx : public DriveFx {
protected:
    VoicedDriveFx(std::span<const FxParam> params, DesignedKnob drive = {}, DesignedKnob tone = {})
        : DriveFx(params), drive_(drive), tone_(tone)
    {
    }

    void stepControls() final
    {
        if (tone_.step())
            updateToneKnob();
        if (drive_.step())
            updateDriveKnob();
    }
    // The designs that follow drive_.value, and those that follow tone_.value.
    virtual void updateDriveKnob() = 0;
    virtual void updateToneKnob() = 0;

    DesignedKnob drive_, tone_;
};
