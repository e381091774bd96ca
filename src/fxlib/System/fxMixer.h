#pragma once

#include "System/DelayedPathMixer.h"

// Joins the two paths of a dual-path section: each path gets a level, a pan
// and a delay of up to 3 ms, is summed to mono and panned linearly. With one
// channel per path the pans are not applied and only the left output is
// written. Knob 0.76 is -6 dB, 0 still passes at -100 dB.
class fxMixer final : public DelayedPathMixer {
public:
    fxMixer();
    void process(const ProcessParam& param) override;

protected:
    std::wstring levelText(float db) const override;
};
