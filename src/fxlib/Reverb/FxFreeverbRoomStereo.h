#pragma once

#include "Common/AutoBuffer.h"
#include "Common/filters/FiltBiquad.h"
#include "Common/filters/FiltOnePole.h"
#include "Common/FxFrame.h"
#include "Reverb/revmodel.h"

#include <array>

// The cabinet's room microphone: a small room's pre-delay, early reflections
// and Freeverb tail on the room signal, filtered, widened and mixed with it.
// Stereo in one instance; always reads and writes channels 0 and 1.
class FxFreeverbRoomStereo : public FxFrame {
public:
    enum Param {
        kLevel,      // reverb level, linear
        kDamping,    // comb damping cutoff, fixed at 2433 Hz
        kDryWet,     // dry-sum gain 10^((2 - 4x)/20), wet gain 10^((8x - 4)/20)
        kRoomSize,   // room-microphone size law of 0.999 x
        kHighPass,   // 60 + 340 x Hz
        kLowPass,    // 1000 + 7000 (1 - x) Hz
        kWidth,      // side +12x dB, mid -12x dB, trim -3.6x dB
        kPreDelay,   // round(rate / 44100 x 1000 x) samples, at least 5
        kNumParams
    };

    FxFreeverbRoomStereo();
    // The stored texts read the settings in use.
    std::wstring getParameterText(int index) override;
    using FxFrame::getParameterText;
    void capability(DravikLib::FxCapability& cap) override { cap.channelMode = 2; }
    void reset() override;
    void onSampleRateChanged() override;
    void process(const ProcessParam& param) override;

    // With the direct sound off the output is the room alone (pre-delay,
    // reflections and tail), without the input mixed in. On when built.
    void setDirectSound(bool on) { direct_ = on ? 1.0f : 0.0f; }

    int preDelaySamples() const { return preDelay_; }
    int preDelayCapacity() const { return preDelayLength_; }
    int tapDelay(int k) const { return taps_[static_cast<size_t>(k)]; }
    int haasLength() const { return haasRing_.size; }
    int haasDelay() const { return haasDelay_; }
    float midGain() const { return midGain_; }
    float sideGain() const { return sideGain_; }
    float outputTrim() const { return trim_; }
    float dryGainTarget() const { return drySumTarget_; }
    float wetGainTarget() const { return wetTarget_; }
    const revmodel& reverb() const { return reverb_; }

private:
    void applyParameter(int index, float value) override;
    void block(float** in, float** out, int n);
    void mixOut(float* outL, float* outR, const float* dryL, const float* dryR, float* delayed, int n);
    void applyPreDelay(float value);

    FiltBiquad erHighShelf_;
    std::array<FiltBiquad, 2> lowShelf_, lowPass_, highPass_;
    revmodel reverb_;
    std::array<FiltOnePole, 2> dcBlock_;

    AutoBuffer erRing_;
    int erWrite_ = 0;
    std::array<int, 6> taps_{};
    std::array<AutoBuffer, 2> preDelayRing_;
    int preDelayLength_ = 3000;
    int preDelayWrite_ = 0;
    int preDelay_ = 5;
    AutoBuffer haasRing_;
    int haasWrite_ = 0;
    int haasDelay_ = 0;

    AutoBuffer erSum_, preLeft_, preRight_, dryLeft_, dryRight_;

    float levelTarget_ = 0.0f, level_ = 0.0f;
    float drySumTarget_ = 0.0f, drySum_ = 0.0f;
    float wetTarget_ = 0.0f, wet_ = 0.0f;
    float sideGain_ = 1.0f, midGain_ = 1.0f, trim_ = 1.0f;
    float direct_ = 1.0f; // 1: the input is mixed into the output, 0: not
    float lowPassHz_ = 8000.0f, highPassHz_ = 60.0f;
};
