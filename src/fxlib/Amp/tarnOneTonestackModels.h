#pragma once

#include <array>
#include <span>

// The data of the classic tone stack's 60 amplifier models: name, topology,
// voicing (the fixed filters of the baseline section) and knob map (how the
// knobs set the filters and levels of the knob bands).

enum ToneTopology : int {
    kBMT1 = 0, // bass and treble in series, two mid paths crossfaded
    kBMT2 = 1, // bass, mid and treble in series
    kBT = 2,   // bass and treble only
};

enum class ToneKnob : int { bass, mid, treble };
enum class ToneBand : int { bass, mid1, mid2, treble };

// A fixed filter of a voicing (kind as in FilterKind).
struct ToneFilter {
    int kind;
    float gainDb;
    float frequencyHz;
    float q;
};

// A voicing: optional one-pole stages (0 Hz: not used) and 1 to 8 biquads,
// entry k in baseline slot k.
struct ToneVoicing {
    float highPassHz;
    float lowPassHz;
    std::span<const ToneFilter> filters;
};

// One slot of a band as a function of the knob: each of gain, frequency and
// q holds one value per breakpoint of the band, or a single constant.
struct ToneSlotCurve {
    int slot;
    int kind;
    std::span<const float> gainDb;
    std::span<const float> frequencyHz;
    std::span<const float> q;
};

// The slots and level (dB, empty: none) of a band over the band's breakpoints.
struct ToneBandTable {
    std::span<const ToneSlotCurve> slots;
    std::span<const float> levelDb;
};

enum class ToneBlend : int {
    none,
    linear,  // weight 2 |b - 0.5|
    quartic, // the fitted quartic of the Mark-style treble band
};

// The knob map of one band. Breakpoints rise from 0 to 1; a position written
// twice is a step, and the breakpoint itself takes the lower segment's end.
// A coupled band also follows a second knob: its values move from `table`
// towards `whenSecondLow` or `whenSecondHigh` by the blend weight of that
// knob's (tapered) position.
struct ToneBandMap {
    ToneBand band;
    ToneKnob knob;
    std::span<const float> positions;
    ToneBandTable table;
    ToneKnob secondKnob = ToneKnob::bass;
    ToneBlend blend = ToneBlend::none;
    ToneBandTable whenSecondLow = {};
    ToneBandTable whenSecondHigh = {};
};

// A piecewise-linear reshaping of a knob before its tables are read (empty:
// none).
struct ToneTaper {
    std::span<const float> positions;
    std::span<const float> values;
};

// How the BMT1 mid path weights follow a knob (mix1 = 1 - mix2).
enum class ToneMixRule : int {
    none,
    trebleAboveHalf, // mix2 = 0 up to treble 0.5, then 2 (treble - 0.5)
    trebleTable,     // mix2 from the treble knob by `positions` / `values`
    bassBelowHalf,   // mix2 = 2 (0.5 - bass) below bass 0.5, else 0
    mid1Only,        // mix1 = 1, mix2 = 0
};

struct ToneMix {
    ToneMixRule rule = ToneMixRule::none;
    std::span<const float> positions = {};
    std::span<const float> values = {};
};

struct ToneKnobMap {
    std::span<const ToneBandMap> bands;
    std::array<ToneTaper, 3> tapers; // by ToneKnob
    ToneMix mix;
};

struct ToneStackModel {
    const wchar_t* name;
    ToneTopology topology;
    int noMid;
    const ToneVoicing* voicing;
    const ToneKnobMap* map;
};

inline constexpr int kNumToneStackModels = 60;
// The model of an index in 0..59.
const ToneStackModel& toneStackModel(int index);

// Breakpoint-table evaluation shared by the maps, tapers and mix tables.
// values holds one entry per position, or a single constant.
float toneTableValue(std::span<const float> positions, std::span<const float> values, float x);
