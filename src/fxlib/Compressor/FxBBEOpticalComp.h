#pragma once

#include "Compressor/CompressorCommon.h"
#include "Compressor/StudioFrame.h"

#include <vector>

// One-knob optical compressor pedal: compression lowers the threshold (0 to
// -36 dB) and raises the ratio (1.78 to 316) together; the gain is a power
// law of the linear envelope with no knee. A -15 dB pad is written into the
// input itself; the ratio is taken once per block.
class fxBBEOpticalComp : public BlockCompressor<fxBBEOpticalComp> {
public:
    enum Param { kOutput, kCompression, kPad, kNumParams };

    fxBBEOpticalComp();
    // An index outside the count reads its value as a knob (held to 0..1);
    // its stored text is empty.
    std::wstring getParameterText(int index, float value) override;
    using StudioFrame::getParameterText;
    void onSampleRateChanged() override;

    float thresholdDb() const { return thresDb_; }
    float thresholdLinear() const { return thresLin_; }
    float ratio() const { return ratio_; }
    float pad() const { return pad_; }
    float outputGain() const { return output_; }
    // The gain of the last sample processed.
    float currentGain() const { return currentGain_; }

private:
    friend compressor::Blocks<fxBBEOpticalComp>;
    void applyParameter(int index, float value) override;
    int capacity() const { return static_cast<int>(envelope_.size()); }
    template <class... Channels>
    static void blocks(int n, const Channels&... channels);

    float pad_ = 1.0f, output_ = 1.0f, smoothedOutput_ = 0.0f;
    float thresLin_ = 1.0f, thresDb_ = 0.0f, glideDb_ = 0.0f, ratio_ = 1.0f;
    float attack_ = 1.0f, release_ = 1.0f;
    float env_ = 0.0f, currentGain_ = 1.0f;
    std::vector<float> envelope_, glide_;
};
