#pragma once

#include "Common/AutoBuffer.h"
#include "Common/filters/FiltBiquad.h"
#include "Common/pitch/PvPitchShiftDn.h"
#include "GuitarModeling/SynthComp.h"
#include "Synth/SynthNoiseGate.h"

#include <array>

// Turns a corrected guitar signal into a bass: a noise gate (about
// -92.5 dB), a 6 kHz low-pass, a shift one octave down (switchable), seven
// equaliser sections chosen by the bass type (0 or 1) and the pickup (the
// bridge, 2, has its own; neck and middle share one), a compressor and an
// output gain, mixed with the dry input by a wet share that stays at 1.
// Mono: the guitar-modelling effect keeps one per channel. Type and pickup
// changes keep every filter, envelope and shifter state.
//
// Real time: prepare and setSampleRate run off the audio thread (the
// shifter's rings are sized there). process never allocates for blocks up
// to the prepared maximum and runs longer blocks in pieces; the type, pickup
// and shift setters allocate nothing either, so the owner may apply them
// between blocks on the audio thread.
class GuitarModelingGuitarToBass {
public:
    static constexpr int kNumSections = 8; // the low-pass, then seven voicing sections

    // Octave shift on, rate 44100, type 0, pickup 0, wet share 1, prepared
    // for blocks of 4096.
    GuitarModelingGuitarToBass();

    // Sizes the dry buffer, the gate's, the shifter's and the compressor's
    // buffers for blocks of up to maxBlock samples (allocates; call it off
    // the audio thread).
    void prepare(int maxBlock);
    // Stores the rate and runs onSampleRateChanged (allocates); a rate no
    // effect runs at is ignored.
    void setSampleRate(float rate);
    // Gate, low-pass, shifter (reset, -12 semitones), sections, compressor
    // for the stored rate; wet share back to 1.
    void onSampleRateChanged();
    // 0 neck, 1 middle, 2 bridge.
    void setPickUpPosition(int position);
    // 0 or 1; any other value keeps the sections, gain and compressor.
    void setTargetBass(int type);
    void setDoPitchShift(bool on) { doPitchShift_ = on; }
    // One mono block; in may equal out.
    void process(const float* in, float* out, int count);

    float sampleRate() const { return sampleRate_; }
    int pickUpPosition() const { return pickUpPosition_; }
    int bassType() const { return bassType_; }
    bool doPitchShift() const { return doPitchShift_; }
    float outputGainDb() const { return outputGainDb_; }
    const FiltBiquad& section(int index) const { return sections_[static_cast<size_t>(index)]; }
    const SynthComp& compressor() const { return comp_; }
    int maxBlock() const { return maxBlock_; }

private:
    void applyVoicing();
    void block(const float* in, float* out, int n);

    float sampleRate_ = 44100.0f;
    float wetTarget_ = 1.0f;
    float wet_ = 1.0f;
    std::array<FiltBiquad, kNumSections> sections_;
    float outputGainDb_ = -5.0f;
    float outputGain_ = 1.0f;
    SynthNoiseGate gate_;
    PvPitchShiftDn shifter_;
    bool doPitchShift_ = true;
    AutoBuffer dry_;
    int pickUpPosition_ = 0;
    int bassType_ = 0;
    int designedType_ = 0; // the type whose voicing is in place
    SynthComp comp_;
    int maxBlock_ = 0;
};
