#pragma once

#include "Distortion/DriveFx.h"
#include "Distortion/DriveSections.h"
#include "Distortion/FuzzFamily.h"

#include <string>

// The frame of the fuzz pedals with volume, gain and a three-position sag
// switch: the sag texts and value list, the per-sample volume glide and the
// oversampled core. reset clears the envelope, the bias and the volume glide.
class FuzzMember : public DriveFx {
public:
    enum Param { kVolume, kGain, kSag, kNumParams };

    using DriveFx::getParameterText;
    std::wstring getParameterText(int index) override;
    std::wstring getParameterText(int index, float value) override;
    TypeAndValueList getParameterTypeAndValueList(int index) override;
    void reset() override;

    int sag() const { return sag_; }
    float volumeTarget() const { return volume_.target; }

protected:
    FuzzMember()
        : DriveFx(kNumParams)
    {
    }

    int sag_ = 0;
    SampleGlide volume_;
    fuzz::Core core_;
};
