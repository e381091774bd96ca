#pragma once

#include "Common/FxFrame.h"
#include "Common/PairedFx.h"
#include "Compressor/CompressorCommon.h"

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

// process() and processPaired() of a mono compressor Fx whose blocks run
// through compressor::Blocks<Fx>, on the frame Frame.
template <class Fx, class Frame = StudioFrame>
class BlockCompressor : public Frame, public DravikLib::PairedFx {
public:
    void process(float** in, float** out, int numSamples) override
    {
        compressor::Blocks<Fx>::process(static_cast<Fx&>(*this), in, out, numSamples);
    }
    // With a twin of the same compressor.
    bool processPaired(DravikLib::IFxCommon& twin, const FxCommon::ProcessParam& mine,
                       const FxCommon::ProcessParam& theirs) override
    {
        return compressor::Blocks<Fx>::processPaired(static_cast<Fx&>(*this), twin, mine, theirs);
    }

protected:
    using Frame::Frame;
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
