#pragma once

#include "Common/AutoBuffer.h"
#include "Common/filters/FiltBiquad.h"
#include "Common/filters/FiltOnePole.h"
#include "Common/StereoFrame.h"
#include "Common/pitch/PvPitchShiftDn.h"
#include "Common/pitch/PvPitchShiftUp.h"
#include "Common/pitch/PvSmoothAttack.h"

#include <array>

// Polyphonic octave generator: the dry voice and four shifted voices (two
// and one octave down, one and two octaves up), each at its own level,
// shaped by resonant low-passes, fixed high-passes and shelves, a spectral
// attack smoother that softens onsets, and a detune voice (the upper voices
// through a short delay swinging at 2 Hz). The mode chooses how much of the
// treatment the dry voice gets. Reads channel 0 only; a second channel gets
// a copy. The dry voice is not delayed to the shifters' latency.
class fxPOG2PolyOctaver : public StereoFrame {
public:
    enum Param {
        kDryLevel,       // linear gain
        kTwoDownLevel,   // linear gain
        kOneDownLevel,   // linear gain
        kOneUpLevel,     // linear gain
        kTwoUpLevel,     // linear gain
        kMode,           // below 0.2 "BYPASS", 0.5 "ATTACK", 0.8 "ATTACK+LP", else "ATTACK+LP+DETUNE"
        kFilterQ,        // below 0.2 Q 0.7, 0.5 Q 1, 0.8 Q 2, else Q 4
        kAttack,         // smoother attack clamp(10^(-4 v), 1e-4, 1); makeup 10^((20 v - 10) / 20), 1 at 0
        kFilterFrequency, // low-pass cutoff 1000 + 3000 v Hz
        kDetune,         // modulation depth 0.002 v seconds around a 2.1 ms delay
        kNumParams
    };
    enum Mode { bypass, attack, attackLowPass, attackLowPassDetune };

    fxPOG2PolyOctaver();

    using StereoFrame::getParameterText;
    // The stored filter Q reads "Q:" and the Q in use, its value texts the
    // Q with a trailing "f".
    std::wstring getParameterText(int index) override;
    void reset() override;
    void onSampleRateChanged() override;

    int mode() const { return mode_; }
    float filterQ() const { return q_; }
    float filterCutoffHz() const;
    float attackGain() const { return attackGain_; }
    float detuneTargetSamples() const { return detuneTarget_; }
    const PvSmoothAttack& smoother() const { return smoother_; }
    const PvPitchShiftDn& oneDownShifter() const { return oneDown_; }
    const PvPitchShiftDn& twoDownShifter() const { return twoDown_; }
    const PvPitchShiftUp& oneUpShifter() const { return oneUp_; }
    const PvPitchShiftUp& twoUpShifter() const { return twoUp_; }

    static constexpr int kDetuneLine = 10000;

private:
    void applyParameter(int index, float value) override;
    void block(float** in, float** out, int channels, int n) override;
    void setLowPasses();
    void detuneVoice(const float* dry, const float* oneUp, const float* twoUp, float* detune, int n);

    AutoBuffer dry_, twoDownVoice_, oneDownVoice_, oneUpVoice_, twoUpVoice_, detuneVoice_;
    std::array<float, 5> levels_{}; // dry, two down, one down, one up, two up
    PvPitchShiftDn oneDown_, twoDown_;
    PvPitchShiftUp oneUp_, twoUp_;
    int mode_ = bypass;

    std::array<float, kDetuneLine> detuneLine_{};
    float detuneTarget_ = 0.0f;
    int writeIndex_ = 0;
    float baseDelay_ = 0.0f;
    float smoothedDepth_ = 0.0f;
    int phaseCounter_ = 0;
    AutoBuffer swing_;

    std::array<FiltBiquad, 5> lowPass_; // dry, two down, one down, one up, two up
    float q_ = 0.7f;
    PvSmoothAttack smoother_;
    AutoBuffer smoothed_;
    float attackGain_ = 1.0f;
    FiltBiquad oneUpShelf_, twoUpShelf_;
    FiltOnePole oneDownHighPass_, twoDownHighPass_;
};
