#pragma once

#include "Vantor/src/common/dsp/BiquadFilter.h"

#include <array>
#include <cstdint>

// The settings of a low shelf, a peaking filter and a high shelf over a grid
// of bass, middle and treble knob positions (ascending). Element
// (b * nMid + m) * nTreb + t belongs to bass point b, middle point m and
// treble point t. Gains in dB, frequencies in Hz.
struct ToneStackTable {
    int32_t nBass;
    int32_t nMid;
    int32_t nTreb;
    const float* kBass;
    const float* kMid;
    const float* kTreb;
    const float* gainLS;
    const float* fcLS;
    const float* qLS;
    const float* gainPK;
    const float* fcPK;
    const float* qPK;
    const float* gainHS;
    const float* fcHS;
    const float* qHS;
};

extern const ToneStackTable EVH_5150III_Table;
extern const ToneStackTable Rectifier_Table;
extern const ToneStackTable SLO100_Table;
extern const ToneStackTable Mark_IV_Table;
extern const ToneStackTable Orange_rockverb_Table;
extern const ToneStackTable PRS_Archon_Table;
extern const ToneStackTable VH4_Table;
extern const ToneStackTable SwitchBlade_Table;

// The bass, middle and treble controls of a Vantor amplifier: three
// equaliser sections in series whose settings are interpolated linearly
// along the three knob axes of the current table.
class ToneStackRuntime {
public:
    using BiquadFilter = Vantor::Common::DSP::BiquadFilter;

    // Stores the rate, clears the filters and sets all three knobs to 0.5.
    void initialise(float sampleRate);
    void setSampleRate(float sampleRate);
    // Stores the knobs as given, then designs from them limited to 0 .. 1.
    void setKnobs(float bass, float mid, float treble);
    // in and out may be the same array.
    void process(const float* in, float* out, int n);
    // Clears the filters' history.
    void reset();

    // The owner sets the table; setting it designs nothing by itself.
    const ToneStackTable* table = nullptr;

    const BiquadFilter& lowShelf() const { return filters_[0]; }
    const BiquadFilter& peak() const { return filters_[1]; }
    const BiquadFilter& highShelf() const { return filters_[2]; }
    float bass() const { return bass_; }
    float mid() const { return mid_; }
    float treble() const { return treble_; }

private:
    std::array<BiquadFilter, 3> filters_; // low shelf, peaking, high shelf, in that order
    float sampleRate_ = 44100.0f;
    float bass_ = 0.5f;
    float mid_ = 0.5f;
    float treble_ = 0.5f;
};
