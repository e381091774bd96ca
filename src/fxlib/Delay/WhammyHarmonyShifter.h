/*
 * Lets code written against HarmonyShifter drive a PvPitchShiftWhammy: it owns one shifter and
 * hands each call on with its arguments unchanged.
 */
#pragma once

#include "Common/spectral/PvPitchShiftWhammy.h"
#include "Delay/HarmonyShifter.h"

// A harmonizer delay voice on the full-range phase-vocoder shifter in its
// harmonizer role.
class WhammyHarmonyShifter : public HarmonyShifter {
public:
    void prepare(float rateHz, int maxBlockSamples) override
    {
        // Rate and block size go in first, so the reset that follows acts on a shifter already set
        // up for them.
        shifter_.setSampleRate(rateHz);
        shifter_.setMaxBlockSize(maxBlockSamples);
        shifter_.reset();
    }
    void reset() override { shifter_.reset(); }
    void setHarmonizerMode(int role) override { shifter_.setHarmonizerMode(role); }
    void setHarmonizer(int key, int scale, int interval, int octave, float threshold) override
    {
        shifter_.setHarmonizer(key, scale, interval, octave, threshold);
    }
    void setHarmonizerSlaveFreq(float hz) override { shifter_.setHarmonizerSlaveFreq(hz); }
    float getHarmonizerMasterFreq() const override { return shifter_.getHarmonizerMasterFreq(); }
    void process(float* in, float* out, int n) override { shifter_.process(in, out, n); }

    // Gives direct access to the owned shifter; the reference must not outlive this object.
    PvPitchShiftWhammy& shifter() { return shifter_; }

private:
    PvPitchShiftWhammy shifter_;
};
