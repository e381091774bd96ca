#pragma once

#include "Common/filters/FiltBiquad.h"
#include "GuitarModeling/fxGuitarToAcousticComp.h"

#include <array>

// Turns a corrected electric-guitar signal into an acoustic guitar's: two
// three-band compressors in series, sixteen fixed equaliser sections chosen
// by the acoustic type (0 or 1; the pickup position is stored but changes
// nothing), then a fixed +3 dB. Mono: the guitar-modelling effect keeps one
// per channel. Nothing is cleared when the type or position changes.
//
// Real time: prepare and setSampleRate run off the audio thread. process
// never allocates for blocks up to the prepared maximum and runs longer
// blocks in pieces; setPickUpPosition and setTargetAcousticType allocate
// nothing either, so the owner may apply them between blocks on the audio
// thread.
class GuitarModelingGuitarToAcoustic {
public:
    static constexpr int kNumSections = 16;

    // Rate 44100, pickup 0, type 1, both compressors on, settings applied,
    // prepared for blocks of 4096.
    GuitarModelingGuitarToAcoustic();

    // Sizes the compressors' work buffers for blocks of up to maxBlock
    // samples (allocates; call it off the audio thread).
    void prepare(int maxBlock);
    // Stores the rate (a rate no effect runs at is ignored), gives it to the
    // compressors and designs everything for it again.
    void setSampleRate(float rate);
    // Designs the sections for the stored rate and the compressors for
    // their own again.
    void onSampleRateChanged();
    // 0 neck, 1 middle, 2 bridge.
    void setPickUpPosition(int position);
    // 0 or 1; any other value keeps the current sections and gain.
    void setTargetAcousticType(int type);
    // One mono block; in may equal out.
    void process(const float* in, float* out, int count);

    float sampleRate() const { return sampleRate_; }
    int pickUpPosition() const { return pickUpPosition_; }
    int acousticType() const { return acousticType_; }
    float outputGainDb() const { return outputGainDb_; }
    const FiltBiquad& section(int index) const { return sections_[static_cast<size_t>(index)]; }
    const fxGuitarToAcousticComp& compressor(int index) const { return comps_[static_cast<size_t>(index)]; }

private:
    void applySettings();

    float sampleRate_ = 44100.0f;
    int pickUpPosition_ = 0;
    int acousticType_ = 1;
    int designedType_ = 1; // the type whose sections are in place
    std::array<FiltBiquad, kNumSections> sections_;
    std::array<fxGuitarToAcousticComp, 2> comps_;
    float outputGainDb_ = 3.0f;
    float outputGain_ = 1.0f;
};
