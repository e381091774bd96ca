#pragma once

#include "System/DelayedPathMixer.h"

// Joins the two paths of a dual-path section into a stereo pair: each path
// gets a level, a pan and a delay of up to 3 ms. Two mono paths become a
// panned stereo pair; stereo paths are summed to mono, panned and halved.
// Knob 0.76 is unity, 0 passes nothing.
class fxMixerStereoOut final : public DelayedPathMixer {
public:
    fxMixerStereoOut();
    void process(const ProcessParam& param) override;

protected:
    std::wstring levelText(float db) const override;
};
