#pragma once

#include "Common/shapers/AudioNonLinearCurve.h"
#include "Common/AutoBuffer.h"
#include "Common/filters/FiltBiquad.h"
#include "Common/filters/FiltOnePole.h"
#include "Common/FxCommon.h"
#include "Common/PairedFx.h"
#include "Common/oscillators/LFO.h"
#include "Common/resamplers/FixedRateBridge.h"

#include <array>

// Bucket-brigade chorus and vibrato. The input passes a 20 Hz high-pass and
// a 12AX7 curve (the dry path); a band-limited copy runs at 11025 Hz through
// a 512-sample line swept around 220.5 samples (20 ms) and comes back
// filtered (the wet path). Their sum, at the output level, also passes a
// twelve-stage all-pass network swept by a slower sine; in Chorus mode the
// network's output is added back. Mono: one instance per channel; a stereo
// pair's two instances run side by side.
class fxBossCE1Chorus : public FxCommon, public DravikLib::PairedFx {
public:
    enum Param {
        kLevel,  // output level, gliding 0.1 % per sample
        kAmount, // Chorus: wet 0.35 v + 0.5, all-pass 0.3 T5(v); Vibrato: wet v, no all-pass
        kDepth,  // Chorus: 1 to 3 ms of sweep; Vibrato: 0.1 to 0.5 ms
        kRate,   // Chorus: 2.7 P(v) + 0.3 Hz; Vibrato: 9 P(v) + 3 Hz; the all-pass at half
        kMode,   // above 0.5 "Chorus", else "Vibrator"
        kNumParams
    };
    static constexpr float kLineRate = 11025.0f;
    static constexpr int kLineLength = 512;
    static constexpr float kCentreDelay = 220.5f; // 20 ms at the line's rate
    static constexpr int kAllPassStages = 12;

    fxBossCE1Chorus();

    int getNumParameters() override { return kNumParams; }
    void setParameter(int index, float value) override;
    float getParameter(int index) override;
    std::wstring getParameterText(int index) override;
    std::wstring getParameterText(int index, float value) override;
    TypeAndValueList getParameterTypeAndValueList(int index) override;
    void reset() override;
    void onSampleRateChanged() override;
    using FxCommon::process;
    void process(float** in, float** out, int numSamples) override;
    bool processPaired(DravikLib::IFxCommon& twin, const ProcessParam& mine, const ProcessParam& theirs) override;

    // The bucket-brigade line at 11025 Hz: count samples in, count out.
    void BBD_process(const float* in, float* out, int count);
    // The all-pass coefficient for an oscillator value at a host rate:
    // -0.71 - 0.15 |osc|, warped from 44.1 kHz to the rate.
    static float allPassCoefficient(float oscillator, float rateHz);

    bool chorusMode() const { return mode_ > 0.5f; }
    float rateHz() const { return rateHz_; }
    float wetTarget() const { return wetTarget_; }
    float allPassAmountTarget() const { return allPassTarget_; }
    float depthTargetSeconds() const { return depthTarget_; }
    // The line's delay for the last sample it took, in samples at 11025 Hz.
    float lastDelay() const { return lastDelay_; }
    const LFO& lineOscillator() const { return lineOsc_; }
    const LFO& allPassOscillator() const { return allPassOsc_; }
    const FixedRateBridge& bridge() const { return bridge_; }

private:
    // The network's stages side by side: stage k's last input and output in
    // lane k (the lanes past the last stage are spare, fed by it, read by none).
    static constexpr int kNetworkLanes = 16;
    using NetworkLanes = std::array<float, kNetworkLanes>;

    // One instance's block, or a pair's (their recursions interleaved), of
    // at most the prepared block length.
    static void block(fxBossCE1Chorus* const* fx, const float* const* in, float* const* out, int count, int n);
    // The line of each of P instances, the first one's sweep reading all.
    template <int P>
    static void lines(fxBossCE1Chorus* const* fx, const float* const* in, float* const* out, int count);
    // Whether the line sweeps of the two stand alike, the same delays to come.
    bool sweepsAlike(const fxBossCE1Chorus& other) const;
    // The sum of the dry and wet paths at the output level into dry_.
    void sum(int n);
    // The all-pass coefficients of n samples in reverse order into
    // reversedCoefficients_ (sample i's at n - 1 - i after its margin).
    void allPassCoefficients(int n);

    std::array<float, kNumParams> params_{};
    float mode_ = 0.0f;
    float rateHz_ = 0.0f;
    float wet_ = 0.0f, wetTarget_ = 0.0f;
    float level_ = 0.0f, levelTarget_ = 0.0f;
    FixedRateBridge bridge_;
    AutoBuffer dry_, wetSignal_, lineOscValues_, allPassOscValues_, reversedCoefficients_;
    AutoBuffer line_;
    int write_ = 0;
    LFO lineOsc_;
    float depth_ = 0.0f, depthTarget_ = 0.0f; // seconds
    float lastDelay_ = kCentreDelay;
    std::array<FiltBiquad, 3> inputFilters_;  // low-pass 5 kHz, high-pass 40 Hz, -25 dB at 10 kHz
    std::array<FiltBiquad, 3> outputFilters_; // the same, after the line
    NetworkLanes allPassInputs_{}, allPassOutputs_{};
    LFO allPassOsc_;
    float allPassAmount_ = 0.0f, allPassTarget_ = 0.0f;
    FiltBiquad allPassLowPass_;
    AudioNonLinearCurve inputCurve_;
    FiltOnePole inputHighPass_;
};
