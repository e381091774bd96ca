#pragma once

#include "Distortion/DriveFx.h"
#include "Distortion/DriveSections.h"
#include "Distortion/FuzzFamily.h"

#include <array>

// The frame of the fuzz pedals with volume, gain and a three-position sag
// switch: the sag texts and value list, the per-sample volume glide and the
// oversampled core. reset clears the envelope, the bias and the volume glide.
class FuzzMember : public DriveFx {
public:
    enum Param { kVolume, kGain, kSag, kNumParams };

    // A member's table: its volume and gain defaults, the sag switch at "No Sag".
    static constexpr std::array<FxParam, kNumParams> params(float volume, float gain, TextLaw sagText = fuzz::sagLaw)
    {
        return {{{.name = "Volume", .defaultValue = volume},
                 {.name = "Gain", .defaultValue = gain},
                 {.name = "Sag", .text = sagText, .choices = kSagValues}}};
    }

    void reset() override;

    int sag() const { return sag_; }
    float volumeTarget() const { return volume_.target; }

private:
    static constexpr float kSagValues[] = {0.0f, 0.5f, 1.0f};

protected:
    explicit FuzzMember(std::span<const FxParam> table)
        : DriveFx(table)
    {
    }

    int sag_ = 0;
    SampleGlide volume_;
    fuzz::Core core_;
};
