#pragma once

#include "Distortion/DriveFx.h"
#include "Distortion/DriveSections.h"
#include "Distortion/FuzzFamily.h"

#include <array>

// A sag position's settings: the core's bias offset and envelope gain, the
// clipping and output gains, and the member's own filter setting (a shelf
// gain in dB or a low-pass corner in Hz).
struct SagSettings {
    float offset, envelopeGain, clipGain, outputGain, filter;
};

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

    // Takes the sag position v names; its settings become sagNow_.
    const SagSettings& selectSag(float v, const std::array<SagSettings, 3>& modes)
    {
        sag_ = fuzz::sagMode(v);
        sagNow_ = modes[static_cast<size_t>(sag_)];
        return sagNow_;
    }

    int sag_ = 0;
    SagSettings sagNow_{};
    SampleGlide volume_;
    fuzz::Core core_;
};
