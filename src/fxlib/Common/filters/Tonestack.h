#pragma once

#include "Common/AutoBuffer.h"
#include "Common/filters/FiltOnePole.h"
#include "Common/LibCommon.h"
#include "Common/filters/TonestackTables.h"

#include <array>

// The bass / mid / treble response of a passive amplifier tone stack, fitted
// per amplifier type: two one-pole low-passes split the signal into three
// bands, each with its own gain, the gains and corners interpolated
// trilinearly on a 5 x 5 x 5 grid of knob nodes. The grid's coefficients
// c = 1 - exp(-2 pi fc / fs) are those of the table rate: the rate itself
// when it is 22.05, 32, 44.1, 48, 88.2 or 96 kHz, else the nearest of those.
class Tonestack : public LibCommon {
public:
    static constexpr int kNumTypes = 14;

    // Type 1 ("JCM800"), knobs 0, at the library rate.
    Tonestack();

    // Selects the grid of the type at the rate (the library rate when none
    // is given); the gains and filters change at the next setKnobs. A type
    // without a grid (outside 0..13, or 10 to 13 at 22.05 kHz) keeps the grid
    // in use. At 22.05 kHz type 8 uses type 7's grid.
    void setType(int type) { setType(type, sampleRate); }
    void setType(int type, float rate);
    // Knob positions 0..1 (held to that range); recomputes the filters and gains.
    void setKnobs(float bass, float mid, float treble);
    void updateParameters();
    // Sizes the work buffers for blocks of up to maxBlock samples.
    void allocateBuffer(unsigned maxBlock);
    void releaseBuffer();
    // n samples from in to out (out may equal in); a block longer than the
    // buffers makes them grow.
    void process(const float* in, float* out, unsigned n);
    // The filters' memories to silence (for an owner's power-cycle reset).
    void clear()
    {
        filterA_.clearState();
        filterB_.clearState();
    }
    // The name of the type in use.
    const char* getName() const;

    int type() const { return type_; }
    float tableRate() const { return tableRate_; }
    float lowGain() const { return gains_[0]; }
    float midGain() const { return gains_[1]; }
    float highGain() const { return gains_[2]; }
    const FiltOnePole& filterA() const { return filterA_; }
    const FiltOnePole& filterB() const { return filterB_; }

private:
    FiltOnePole filterA_, filterB_;
    int type_ = 1;
    const TonestackEntry* entry_ = nullptr;
    float tableRate_ = 44100.0f;
    float bass_ = 0.0f, mid_ = 0.0f, treble_ = 0.0f;
    std::array<float, 3> gains_{};
    // The grid at the table rate: five values per node (gains, cA, cB).
    std::array<float, 625> grid_{};
    AutoBuffer low_, midBand_, high_;
};
