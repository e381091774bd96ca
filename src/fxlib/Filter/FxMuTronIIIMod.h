#pragma once

#include "Common/FastMath.h"
#include "Common/filters/FiltBiquad.h"
#include "Common/FxFrame.h"
#include "Common/filters/SweepSection.h"
#include "Common/Taper.h"

#include <array>
#include <vector>

// Envelope filter: a level follower moves the corner of a resonant low-pass,
// band-pass, high-pass or half-wet peak between 100 Hz and 1200 Hz or
// 2800 Hz, up from the bottom or down from the top as the playing gets louder.
class FxMuTronIIIMod : public FxFrame {
public:
    enum Param {
        kMode,      // below 0.35 LP, 0.45 BP, 0.65 HP, from 0.65 the half-wet peak "N"
        kPeak,      // P = 6 v + 1
        kDrive,     // detector gain in dB: 18 v - 5.6 (down), 12.6 v - 3.8 (up)
        kRange,     // upper corner 2800 Hz above 0.5, else 1200 Hz
        kDirection, // down below 0.5, else up; re-applies the drive
        kNumParams
    };
    enum Filter { kLowPass, kBandPass, kHighPass, kHalfWetPeak };

    FxMuTronIIIMod();
    void reset() override;
    void onSampleRateChanged() override;
    void process(float** in, float** out, int numSamples) override;

    // How far the corner moves (0 to 1) at a detector level in dB: up, a
    // straight rise from -36.8 dB to -20 dB; down, a slow start from -57 dB
    // to the knee value 0.06 at -36.8 dB, then the steep knob law to 1.
    // Branch-free, so a loop over a block vectorises.
    static float sweepAmount(float levelDb, bool up)
    {
        using fastmath::select;
        const float rise = (levelDb + 36.8f) / 16.8f;
        const float ramp = 0.06f * (levelDb + 57.0f) / 20.2f;
        const float knee = unit(0.94f * unit(Taper::law(1, rise)) + 0.06f);
        const float down = select(levelDb >= -36.8f, knee, select(levelDb >= -57.0f, ramp, 0.0f));
        return select(up, unit(rise), down);
    }

    float upperHz() const { return upper_; }
    float cornerHz() const { return corner_; }
    float envelope() const { return envelope_; }

private:
    // v held within 0..1 (NaN gives 0), branch-free.
    static float unit(float v)
    {
        return fastmath::select(v > 1.0f, 1.0f, fastmath::select(v > 0.0f, v, 0.0f));
    }
    void applyParameter(int index, float value) override;
    void block(float* x, float* y, int n);

    Filter filter_ = kHighPass;
    float peak_ = 4.72f, drive_ = 1.0f, upper_ = 2800.0f;
    bool up_ = false;
    float attack_ = 0.0f, release_ = 0.0f;
    float envelope_ = 0.0f, corner_ = 100.0f;
    SweepSection section_;
    FiltBiquad highShelf_, lowShelf_;
    std::vector<float> dry_;
};
