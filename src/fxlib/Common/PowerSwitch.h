#pragma once

#include "Common/AutoBuffer.h"

// The power switch of an effect or of a stage of one: switching it fades the
// output out over 3 ms, then (the owner resets there) fades the effect back
// in, or leaves it bypassed, its input copied to its output. It starts off
// and bypassed. A block runs input(), the body where input() says so, then
// output().
class PowerSwitch {
public:
    // The ramp for the library's rate at the moment.
    PowerSwitch();

    // The ramp for a rate: 3 ms, at least one sample. A fade-out under way
    // starts again from the full level.
    void prepare(float rate);
    void powerOn(bool on);
    bool isOn() const { return on_; }
    // Samples of one fade.
    float fadeLength() const { return fadeLength_; }

    // Copies the input to the output while bypassed and returns false (no
    // body); otherwise applies a running fade-in to the input and returns
    // true.
    // A switch at rest (on, no fade running) answers inline: most blocks.
    bool input(float** in, float** out, int numSamples, int channels)
    {
        if (!bypassed_ && !inFadeIn_)
            return true;
        return fadeInput(in, out, numSamples, channels);
    }
    // The output side: src faded into dst. True where the owner is to reset
    // now, at the end of a fade-out.
    bool output(float** src, float** dst, int numSamples, int channels)
    {
        if (!fadeOutPending_ && !outFadeIn_)
            return false;
        return fadeOutput(src, dst, numSamples, channels);
    }

private:
    bool fadeInput(float** in, float** out, int numSamples, int channels);
    bool fadeOutput(float** src, float** dst, int numSamples, int channels);

    bool on_ = false;
    bool bypassed_ = true;
    bool outFadeIn_ = false;
    bool fadeOutPending_ = false;
    int outFadePos_ = 0;
    bool inFadeIn_ = false;
    int inFadePos_ = 0;
    bool resetPending_ = false;
    float fadeLength_ = 0.0f;
    AutoBuffer ramp_;
};
