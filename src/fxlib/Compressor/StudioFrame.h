#pragma once

#include "Common/FxFrame.h"

#include <string>

// The frame of the studio compressors. A knob stores what the host sets and
// each law reads it held to 0..1, so no value gives a ratio below 1 or a
// time of zero or less; the texts read the value held to 0..1 as well, and
// an index outside the count reads as no text.
class StudioFrame : public FxFrame {
public:
    std::wstring getParameterText(int index) override;
    std::wstring getParameterText(int index, float value) override;

protected:
    explicit StudioFrame(std::span<const FxParam> params) : FxFrame(params, Storage::AsGiven) {}

    // The stored value held to 0..1.
    float unitValue(int index) const;
};

namespace compressor {

// "%1.1f:1".
std::wstring ratioText(float ratio);
// The texts of the shared knob laws (CompressorCommon.h) at x in 0..1.
std::wstring twoSlopeThresholdText(float x);
std::wstring studioRatioText(float x);
std::wstring studioAttackText(float x);
std::wstring studioReleaseText(float x);

} // namespace compressor
