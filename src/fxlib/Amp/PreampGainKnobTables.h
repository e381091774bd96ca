#pragma once

#include <array>
#include <cstdint>

// The 86 gain-knob voicings as data: a fixed pre filter per type and, per
// type, knob-dependent curves for the diff filter and the two gains.
namespace preampvoicing {

inline constexpr int kNumTypes = 86;
inline constexpr int kPreStages = 7;
inline constexpr int kDiffStages = 6;
inline constexpr int kMaxBreakPoints = 12;
inline constexpr int kMaxRemapPoints = 6;

enum class Design : std::uint8_t { Off, LowShelf, HighShelf, Peak, LowPass, HighPass };

struct BiquadDesign {
    Design design = Design::Off;
    float gainDb = 0.0f;
    float freqHz = 100.0f;
    float q = 0.7f;
};

// A cutoff of 0 leaves that one-pole stage off.
struct PreFilterRow {
    float highPassHz = 0.0f;
    float lowPassHz = 0.0f;
    std::array<BiquadDesign, kPreStages> stages{};
};

// Values of one curve at the break points of its row.
using Curve = std::array<float, kMaxBreakPoints>;

struct DiffStage {
    Design design = Design::Off; // LowShelf, HighShelf or Peak; Off: unused
    Curve gainDb{};
    Curve freqHz{};
    Curve q{};
};

// Piecewise-linear knob remap fixed at 0 and 1; no points: identity.
struct KnobRemap {
    int points = 0;
    std::array<float, kMaxRemapPoints> knob{};
    std::array<float, kMaxRemapPoints> value{};
};

struct DiffFilterRow {
    KnobRemap remap;
    int points = 0;
    Curve knob{};
    std::array<DiffStage, kDiffStages> stages{};
    Curve preGainDb{};
    Curve postGainDb{};
};

extern const std::array<PreFilterRow, kNumTypes> kPreFilterRows;
extern const std::array<DiffFilterRow, kNumTypes> kDiffFilterRows;
extern const std::array<const wchar_t*, kNumTypes> kVoicingNames;

} // namespace preampvoicing
