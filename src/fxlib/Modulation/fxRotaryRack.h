#pragma once

#include "Common/shapers/AudioNonLinearCurve.h"
#include "Common/filters/FiltBiquad.h"
#include "Common/FxFrame.h"
#include "Common/oscillators/LFO.h"

#include <array>
#include <vector>

// A rotating-speaker cabinet: a driven tube stage, a crossover into a drum
// (low) and a horn (high) rotor, slow and fast speeds reached with their own
// acceleration, the horn's Doppler shift and tremolo, the drum's tremolo, two
// horn microphones at an adjustable angle for stereo, a tone control and a
// dry/wet mix. Takes every channel: two are summed to mono before the
// cabinet and come out as a stereo pair; one comes out as the left
// microphone.
class fxRotaryRack : public FxFrame {
public:
    enum Param {
        kSpeedSwitch,  // fast from 0.5
        kSpeeds,       // slow and fast rotor speeds, 0.5 to 2.0 Hz and 2.01 to 10 Hz
        kAcceleration, // time constant 500 + 1500 (1 - x) ms, half as long again when slowing
        kBalance,      // drum share 1 - x, horn share x
        kCrossover,    // 400 to 1200 Hz
        kHornTremolo,  // depth 0.2 + 0.6 x
        kMicAngle,     // right microphone a quarter turn ahead at 1
        kDoppler,      // horn swing (0.2 + 0.29 x) ms
        kDrive,        // -3 to +16 dB into the tube stage, shelves -8 x dB before it
        kMix,          // dry 1 and wet 2 x up to 0.5, then dry 2 - 2 x and wet 1
        kTone,         // bass +18 (1 - x) dB at 200 Hz, presence -9 (1 - x) dB at 2 kHz
        kNumParams
    };
    // The rotors, in the order of their oscillators.
    enum Rotor { kLeftHornSine, kLeftHornCosine, kRightHornSine, kRightHornCosine, kDrum, kNumRotors };

    fxRotaryRack();

    using FxFrame::getParameterText;
    // The speeds, crossover and mixes read as what they set.
    std::wstring getParameterText(int index) override;
    void capability(DravikLib::FxCapability& cap) override;
    void reset() override;
    void onSampleRateChanged() override;
    void process(const ProcessParam& param) override;

    const LFO& rotor(Rotor r) const { return rotors_[r]; }
    float dopplerDepthSamples() const { return dopplerDepth_; }

private:
    // One microphone's path from the horn band to its mixed output.
    struct Side {
        FiltBiquad bassPeak, presencePeak;
        std::vector<float> horn, hornSine, hornCosine;
        std::vector<float> ring; // the horn's Doppler line, 5 ms
        int writeIndex = 0;
        std::array<float, 4> tapBase{}; // samples
    };

    void applyParameter(int index, float value) override;
    // The stored values applied in the order the rotor targets need.
    void applyInSetupOrder();
    void updateTargetRate();
    void applyAcceleration();
    void applyTone(float x);
    void processBlock(float* const* in, float* const* out, int channels, int n);
    // Drive, shelves, tube and crossover into the drum and the horn band.
    void cabinet(int n);
    void hornDoppler(Side& side, int n);

    // Both microphones hear one cabinet signal (the two inputs summed), so
    // its stages up to the horn band run once for both.
    FiltBiquad lowShelf_, highShelf_; // -8 x dB each at 800 Hz: together a flat cut
    FiltBiquad crossover_;
    FiltBiquad hornPeak_; // +14 dB at 2 kHz
    std::vector<float> cabinet_, drum_, drumLfo_;
    std::array<Side, 2> sides_;
    float slowHz_ = 0.85f, fastHz_ = 6.7f;
    float targetHz_ = 0.0f, drumTargetHz_ = 0.0f;
    bool fast_ = true;
    std::array<LFO, kNumRotors> rotors_;
    float accelerationMs_ = 1400.0f;
    std::array<float, 4> tapGains_{0.7f, 0.3f, 0.1f, 0.1f};
    float drumShare_ = 0.5f, drumShareTarget_ = 0.5f;
    float hornShare_ = 0.5f, hornShareTarget_ = 0.5f;
    float dry_ = 1.0f, dryTarget_ = 1.0f;
    float wet_ = 1.0f, wetTarget_ = 1.0f;
    float hornTremolo_ = 0.44f;
    float dopplerDepth_ = 0.0f; // samples
    float drumTremoloDb_ = 3.0f;
    float crossoverHz_ = 800.0f;
    float outputGain_ = 0.7079f; // -3 dB
    float driveGain_ = 1.0f, driveTarget_ = 1.0f, driveDb_ = 2.7f;
    AudioNonLinearCurve tube_;
    int ringSize_ = 0;
};
