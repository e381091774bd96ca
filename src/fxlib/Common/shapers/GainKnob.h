#pragma once

#include "Common/AutoBuffer.h"
#include "Common/filters/FiltOnePole.h"

#include <array>

// A knob's five rows (knob 0, 0.25, 0.5, 0.75, 1) of low, mid and high band
// gains and the two crossover coefficients c = 1 - exp(-2 pi fc / fs).
using KnobDataTable = std::array<std::array<float, 5>, 5>;

// A three-band gain stage driven by one knob: two one-pole low-passes split
// the signal into a low, a mid and a high band, each weighted by its gain;
// the gains and crossovers come from the owner's knob-data table,
// interpolated at the knob. With the three gains at 1 the stage passes its
// input unchanged. The gains glide toward the table's values by 2.809298 %
// of the distance each time the owner steps them (once per block), starting
// from 0; the crossovers jump.
class GainKnob {
public:
    // The table in use; it must outlive the stage. Recomputes nothing: the
    // next setKnob does.
    void setKnobData(const KnobDataTable* table) { table_ = table; }
    // Knob 0..1 (held to that range), then the lookup.
    void setKnob(float knob);
    // The lookup at the stored knob; without a table nothing changes.
    void updateParameters();
    // Sizes the band buffers for blocks of up to maxBlock samples.
    void allocateBuffer(unsigned maxBlock);
    // The gains' glide, once per block of the owner's.
    void stepGains();
    // n samples from in to out (out may equal in) at the current gains.
    void process(const float* in, float* out, unsigned n);
    // The crossovers' memories to silence (for an owner's power-cycle
    // reset); the gains keep their glide.
    void clear()
    {
        crossover1_.clearState();
        crossover2_.clearState();
    }

    float knob() const { return knob_; }
    const std::array<float, 3>& targetGains() const { return targets_; }
    const std::array<float, 3>& gains() const { return gains_; }
    const FiltOnePole& crossover1() const { return crossover1_; }
    const FiltOnePole& crossover2() const { return crossover2_; }

private:
    FiltOnePole crossover1_, crossover2_;
    AutoBuffer low_, lowPass2_; // the two crossovers' outputs
    float knob_ = 0.0f;
    std::array<float, 3> targets_{};
    std::array<float, 3> gains_{};
    const KnobDataTable* table_ = nullptr;
};
