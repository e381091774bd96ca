#pragma once

#include "Vantor/src/common/dsp/BiquadFilter.h"

#include <array>
#include <string_view>

namespace qv::vantor::dsp {

// The filter kind of one section of a gain-knob table.
enum FilterType : int { None = 0, LowPass = 1, HighPass = 2, LowShelf = 3, HighShelf = 4, Peaking = 5 };

// The voicing of a gain knob at N evenly spaced knob points (point i at
// i / (N - 1)): three equaliser sections and an extra gain. Section 3 may
// have null arrays.
struct GainKnobTable {
    int numPoints;
    FilterType kind1, kind2, kind3;
    const float* freq1; // Hz
    const float* gain1; // dB
    const float* q1;
    const float* freq2;
    const float* gain2;
    const float* q2;
    const float* freq3;
    const float* gain3;
    const float* q3;
    const float* extraGainDb;
};

extern const GainKnobTable EVH_5150III_gainKnobTable;
extern const GainKnobTable RECTIFIER_gainKnobTable;
extern const GainKnobTable SLO100_gainKnobTable;
extern const GainKnobTable VH4_gainKnobTable;
extern const GainKnobTable OR30_gainKnobTable;

struct GainKnobRegistryEntry {
    const char* id;
    const GainKnobTable* table;
};
// Curve ids and their tables; constant, so it is complete before any code runs.
extern const std::array<GainKnobRegistryEntry, 10> gainKnobRegistry;
// The table registered under exactly this id (case matters), or null.
const GainKnobTable* findGainKnobTable(std::string_view id);

// Turns a gain-knob position (0 .. 1) into the voicing the knob changes in
// the amplifier, interpolating the current table between knob points.
class GainKnobProcessor {
public:
    using BiquadFilter = Vantor::Common::DSP::BiquadFilter;

    // Stores the rate, clears the sections and sets the "evh_5150iii" curve at knob 0.5.
    void initialise(float sampleRate);
    // Makes the curve current; it takes effect at the next setKnob, reset or
    // setSamplerate. An unknown id is reported and replaced by "evh_5150iii".
    void setCurveById(const char* id);
    // The direct table assignment of a preset; takes effect like setCurveById.
    void setTable(const GainKnobTable* table) { table_ = table; }
    // Stores the knob as given and configures from it limited to 0 .. 1.
    void setKnob(float knob);
    void reset();
    void setSamplerate(float sampleRate);
    float getCurrentExtraGain_dB() const;
    // Filters in in place, then writes in times the extra gain to out.
    void process(float* in, float* out, int n);
    void configureFilter(BiquadFilter& filter, FilterType kind, float gainDb, float freq, float Q);

    float knob() const { return knob_; }
    const GainKnobTable* table() const { return table_; }
    const BiquadFilter& section(int index) const { return sections_[static_cast<size_t>(index)]; }

private:
    std::array<BiquadFilter, 3> sections_;
    float sampleRate_ = 44100.0f;
    float knob_ = 0.5f;
    float extraGain_ = 1.0f; // linear
    const GainKnobTable* table_ = nullptr;
};

} // namespace qv::vantor::dsp
