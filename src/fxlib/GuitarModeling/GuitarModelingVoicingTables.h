#pragma once

#include "Common/filters/FiltBiquad.h"

#include <array>

// The fixed settings of the acoustic and bass voicings.
namespace voicing {

enum class SectionKind { HighPass, LowPass, Peak, LowShelf, HighShelf };

// One equaliser section. For shelves q is the shape (four times the
// cookbook slope); the passes ignore the gain.
struct Section {
    SectionKind kind;
    float gainDb;
    float frequencyHz;
    float q;
};

// Designs section into filter at rate.
void design(FiltBiquad& filter, const Section& section, float rate);

// Acoustic voicing, by acoustic type 0 and 1.
inline constexpr int kAcousticSections = 16;
extern const std::array<std::array<Section, kAcousticSections>, 2> kAcousticEq;
inline constexpr float kAcousticOutputGainDb = 3.0f;
// The normalised parameter values of the first and the second three-band
// compressor, the same for both types and every pickup.
extern const std::array<std::array<float, 17>, 2> kAcousticCompSettings;

// Bass voicing, by bass type (0, 1) and column (0 neck or middle, 1 bridge).
inline constexpr int kBassSections = 7;
struct BassVoicing {
    std::array<Section, kBassSections> sections;
    float outputGainDb;
};
extern const std::array<std::array<BassVoicing, 2>, 2> kBassEq;
// Normalised compressor settings by bass type.
struct BassCompSettings {
    float threshold, ratio, attack, release, outputGain;
};
extern const std::array<BassCompSettings, 2> kBassComp;

} // namespace voicing
