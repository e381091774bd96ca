#pragma once

#include "Common/AutoBuffer.h"
#include "Common/filters/FiltBiquad.h"
#include "Common/FxFrame.h"
#include "Common/pitch/PvPitchDetector.h"
#include "Common/ControlSteps.h"
#include "Synth/WaveGenerator.h"

#include <array>

// Three-voice monophonic synth played by the guitar: the pitch detector
// follows the note on the first input channel, three oscillators play it,
// each shifted by its own semitones and cents, with its own wave, duty,
// low-pass, level and pan, and an envelope follower on the guitar shapes
// their loudness. Mixed with the dry input by separate dry and wet levels.
// One instance serves both channels (stereo out for a stereo block). The
// voices take the detected note once per step of 128 samples, whatever the
// host's block lengths.
class FxGuitarSynth : public FxFrame {
public:
    enum Param {
        kAttack,  // 0.1 to 1 s: 0.9 x + 0.1
        kRelease, // 0.02 to 1 s: 0.98 x + 0.02
        kDry,     // dry level x, gliding 1 % per sample
        kWet,     // wet level x, gliding 1 % per sample
        kFirstVoice,
        kNumParams = 34
    };
    // Offsets within a voice's ten parameters (voice v starts at 4 + 10 v).
    enum VoiceParam {
        kWave,      // min(floor(6 x), 5): Sine, Triangle, Square, White Noise, Pink Noise, Random Level
        kMode,      // always "ENV + PITCH": the voice follows the detected note and the envelope
        kFixedFreq, // 1980 T(x) + 20 Hz, for display only (T the default knob taper)
        kShift,     // round(48 x - 24) semitones
        kDetune,    // 100 x - 50 cents
        kDuty,      // generator duty 0.2 + 0.6 x
        kCutoff,    // low-pass 15950 c(x) + 50 Hz (c the reverse taper)
        kQ,         // low-pass Q 19.99 c(x) + 0.01
        kLevel,     // voice level x
        kPan,       // 0 left .. 1 right
        kVoiceParams
    };
    static constexpr int kVoices = 3;
    static constexpr int kEnvModePitch = 2;

    FxGuitarSynth();

    // Stored texts read what is in use; a value's text is the plain knob's.
    std::wstring getParameterText(int index) override;
    using FxFrame::getParameterText;
    void capability(DravikLib::FxCapability& cap) override { cap.channelMode = 2; }
    void reset() override;
    void onSampleRateChanged() override;
    using FxFrame::process;
    void process(const ProcessParam& param) override;

    struct Voice {
        WaveGenerator generator;
        FiltBiquad lowPass;
        int wave = 0;
        int mode = kEnvModePitch;
        float fixedHz = 0.0f;
        float shift = 0.0f;  // semitones
        float detune = 0.0f; // cents
        float transpose = 1.0f, fineTune = 1.0f;
        float cutoffHz = 0.0f;
        float q = 0.0f;
        float level = 0.0f;
        float pan = 0.0f;
    };
    const Voice& voice(int v) const { return voices_[static_cast<size_t>(v)]; }
    const PvPitchDetector& detector() const { return detector_; }
    float envelope() const { return envelope_; }
    float attackSeconds() const { return attackTime_; }
    float releaseSeconds() const { return releaseTime_; }

private:
    void applyParameter(int index, float value) override;
    void block(float* const* in, float* const* out, int channels, int n);
    void setVoiceParameter(Voice& v, int which, float x);
    void designLowPass(Voice& v);

    PvPitchDetector detector_;
    ControlSteps noteSteps_;
    FiltBiquad detectorHighPass_, detectorLowPass_;
    AutoBuffer analysis_, detectorInput_, envelopeBuffer_, left_, right_;
    std::array<AutoBuffer, kVoices> voiceBuffers_;
    float attackTime_ = 0.1f, releaseTime_ = 0.02f;
    float attackCoeff_ = 0.0f, releaseCoeff_ = 0.0f;
    float envelope_ = 0.0f;
    std::array<Voice, kVoices> voices_;
    float dryTarget_ = 0.0f, dry_ = 0.0f;
    float wetTarget_ = 0.0f, wet_ = 0.0f;
    float master_ = 0.0f;
};
