#pragma once

#include "Common/AutoBuffer.h"
#include "Common/filters/FiltBiquad.h"
#include "Common/FxFrame.h"
#include "Common/pitch/PvGetSynthInfo.h"
#include "Common/ControlSteps.h"
#include "Common/resamplers/Resample.h"
#include "Synth/SynthMod.h"
#include "Synth/SynthNoiseGate.h"
#include "Synth/WaveGenerator.h"
#include "Synth/WaveGeneratorBank.h"

#include <array>

// Guitar-synth pedal by spectral resynthesis: the gated, band-limited guitar,
// decimated by two, feeds the spectral analyser, and each of its bins 1 to 55
// drives a pair of oscillators at the bin's true frequency (the first an
// octave down or at unison, the second an octave up), scaled by the bin's
// smoothed magnitude. The sum is filtered, levelled, run through two
// modulation stages and a tone shelf. No dry signal. Mono. The oscillators
// take the analyser's bins once per step of 128 samples, whatever the host's
// block lengths.
class FxBossSY1Synth : public FxFrame {
public:
    enum Param {
        kMode,       // round(2 x): "Lead", "String", "Pad"
        kTone,       // high shelf, Q 4: -55 dB at 500 Hz up to 0 dB at 5 kHz
        kLevel,      // gain 10^x (0 to 20 dB), gliding 1 % per sample
        kModDepth,   // both modulators' depth level; below 0.01 both mixes 0
        kAttack,     // analyser attack 10^(-4 x) per hop, 1 to 0.0001
        kNumParams
    };
    enum Mode { Lead, String, Pad };
    static constexpr int kVoices = 55;
    static constexpr int kBins = kVoices + 1;
    static constexpr int kDecimation = 2;

    FxBossSY1Synth();

    // Stored texts read the mode and level in use; a value's text is the
    // plain knob's.
    std::wstring getParameterText(int index) override;
    using FxFrame::getParameterText;
    // Keeps the sound's state (as a power cycle should); only a recursion
    // left without a number by broken input starts again from silence.
    void reset() override;
    void onSampleRateChanged() override;
    using FxFrame::process;
    void process(float** in, float** out, int numSamples) override;

    // Mode 0 to 2 of the table; another value changes nothing.
    void updateSynthParameter(int mode);
    // The analyser part of the attack: 10^(-4 x) within 0.0001 .. 1, decay 0.1.
    void setAttack(float x);
    void setWaveForm(int typeFirst, float dutyFirst, int typeSecond, float dutySecond);
    void setWavePitch(float multiplierFirst, float multiplierSecond);

    int mode() const { return mode_; }
    const WaveGenerator& first(int voice) const { return generators_[static_cast<size_t>(voice)]; }
    const WaveGenerator& second(int voice) const { return generators_[static_cast<size_t>(kVoices + voice)]; }
    float multiplierFirst() const { return multiplierFirst_; }
    float multiplierSecond() const { return multiplierSecond_; }
    float gainFirst() const { return gainFirst_; }
    float gainSecond() const { return gainSecond_; }
    const SynthMod& modulator(int which) const { return which == 0 ? modFirst_ : modSecond_; }
    const FiltBiquad& toneShelf() const { return tone_; }
    const PvGetSynthInfo& analyser() const { return analyser_; }
    float levelTarget() const { return levelTarget_; }

private:
    void applyParameter(int index, float value) override;
    void block(const float* in, float* out, int n);
    // The oscillators follow the analyser's bins as they stand.
    void takeBins();
    void applyMode(float value);
    void applyTone(float x);
    void applyModDepth(float x);

    AutoBuffer work_;
    SynthNoiseGate gate_;
    FiltBiquad inLowPass_, inShelfA_, inShelfB_, inHighPass_, inLowShelf_;
    float inputGain_ = 0.0f;
    Resample decimator_;
    AutoBuffer decimated_;
    PvGetSynthInfo analyser_;
    ControlSteps binSteps_;
    std::array<float, kBins> magnitudes_{};
    std::array<float, kBins> trueFreqs_{};
    // Voices 1 to 55: first generators at 0 .. 54, second ones at 55 .. 109.
    std::array<WaveGenerator, 2 * kVoices> generators_;
    std::array<WaveGenerator*, 2 * kVoices> bankOrder_{};
    std::array<float, 2 * kVoices> bankGains_{};
    WaveGeneratorBank bank_;
    float multiplierFirst_ = 0.5f, multiplierSecond_ = 2.0f;
    float gainFirst_ = 1.0f, gainSecond_ = 1.0f;
    FiltBiquad outPeak_, outHighPass_;
    float levelTarget_ = 1.0f, level_ = 0.0f;
    SynthMod modFirst_, modSecond_;
    FiltBiquad tone_;
    int mode_ = Lead;
    float attackValue_ = 0.5f;
};
