#pragma once

#include "Common/AutoBuffer.h"
#include "Common/filters/FiltBiquad.h"
#include "Common/oscillators/LFO.h"
#include "Common/dynamics/PeakDetector.h"
#include "Reverb/FDNverb/FDNverb.h"
#include "Common/StereoFrame.h"

#include <array>
#include <atomic>
#include <vector>

// An ambient stereo reverb ("Nebula"): the input runs through an octave-up
// grain shimmer, a modulated short delay, an early-reflection cluster and a
// multi-tap echo with a long recirculating delay into the late network; the
// result is shaped by decay-, size- and tone-dependent filters and an
// optional sample-and-interpolate crusher, ducked against the dry signal and
// mixed with it. One or two channels in one instance; offers the peak of its
// wet output to the page. Reset leaves the network ringing.
class FxReverbNebula : public StereoFrame {
public:
    enum Param { kDecay, kSize, kTone, kMix, kShimmer, kModDepth, kModRate, kCrush, kNumParams };
    enum RealtimeItem { kWetPeak }; // one float

    FxReverbNebula();

    void reset() override;
    void onSampleRateChanged() override;
    bool getRealtimeData(int dataId, void* buffer, int bufferSize) override;
    int realtimeDataSize(int dataId) override;

    // The five stages, one block of mode (1 or 2) channels each; in and out
    // may be the same buffers.
    void shimmerProcess(float** in, float** out, int n, int mode);
    void modProcess(float** in, float** out, int n, int mode);
    void earlyProcess(float** in, float** out, int n, int mode);
    void echoProcess(float** in, float** out, int n, int mode);
    void crushProcess(float** in, float** out, int n, int mode);

    // The knob laws.
    static float decayLaw(float v);  // P1
    static float mixLaw(float f);    // P2

    float networkLoopValue() const { return loopValue_; }
    float longDelayGain() const { return loopGainF_; }
    int longDelay() const { return longDelay_; }
    int earlyTap(int k) const { return earlyTaps_[static_cast<size_t>(k)]; }
    float earlyGain(int k) const { return earlyGains_[static_cast<size_t>(k)]; }
    int echoTap(int side, int k) const { return echoTaps_[static_cast<size_t>(side)][static_cast<size_t>(k)]; }
    float shimmerSend() const { return shimmerSend_; }
    int grainLength() const { return grain_; }
    float modRateHz() const { return modRate_; }
    float modDepthScale() const { return depthScale_; }
    float modBaseDelay() const { return modBase_; }
    int holdLength() const { return hold_; }
    bool crushOn() const { return static_cast<double>(crushAmount_) > 0.01; }
    float dryTarget() const { return dryTarget_; }
    float wetTarget() const { return wetTarget_; }
    float duckingDepth() const { return duckDepth_; }
    float duckingScale() const { return duckScale_; }
    float toneValue() const { return tone_; }
    float postHighPassHz() const { return postHighPassHz_; }
    const FDNverb& network() const { return network_; }

private:
    void applyParameter(int index, float value) override;
    struct Ring {
        std::vector<float> data;
        int write = 0;
        void size(int length);
        void clear();
        int length() const { return static_cast<int>(data.size()); }
    };

    void applyDecay(float v);
    void applySize(float v);
    void applyTone();
    void applyLateFilters();
    void block(float** in, float** out, int channels, int n) override;

    float size_ = 0.0f, tone_ = 0.0f, crushAmount_ = 0.0f, crushMix_ = 0.0f;
    FDNverb network_;

    // Shimmer.
    std::array<std::vector<float>, 2> shimmerRing_;
    int shimmerWrite_ = 0, shimmerRead_ = 0, shimmerCounter_ = 0;
    float windowGain_ = 0.0f;
    bool restart_ = true;
    int grain_ = 3600;
    float shimmerSend_ = 0.0f;
    std::array<FiltBiquad, 2> shimmerHighPass_, shimmerLowPass_;

    // Modulation.
    std::array<std::vector<float>, 2> modRing_;
    int modWrite_ = 0;
    float smoothedDepth_ = 0.0f, smoothedLfo_ = 0.0f, modBase_ = 0.0f;
    float depthTarget_ = 0.0f, depthScale_ = 1.0f, modRate_ = 0.0f;
    LFO lfo_;
    AutoBuffer lfoValues_;

    // Early reflections.
    std::array<Ring, 2> earlyRing_;
    std::array<int, 6> earlyTaps_{};
    std::array<float, 6> earlyGains_{};
    std::array<FiltBiquad, 2> earlyShelf_;

    // Echo and long delay.
    std::array<Ring, 2> echoRing_, longRing_;
    std::array<std::array<int, 4>, 2> echoTaps_{};
    std::array<float, 2> recirculated_{};
    std::array<FiltBiquad, 2> loopShelf_, loopPeak_;
    int longDelay_ = 16000;
    float loopGainF_ = 0.0f;
    float loopValue_ = 0.0f;

    // Crush.
    std::array<std::vector<float>, 2> crushRing_;
    std::array<float, 2> crushStart_{}, crushSlope_{};
    int crushWrite_ = 0;
    float crushCounter_ = 0.0f;
    int hold_ = 21;

    // Filter bank.
    std::array<FiltBiquad, 2> late1_, late2_, late3_, late4_, late5_;
    std::array<FiltBiquad, 2> toneShelf_, toneLowPass_, toneLowShelf_, toneTop_;
    std::array<FiltBiquad, 2> postHighPass_, postLowShelf_, postHighShelf_;
    float postHighPassHz_ = 60.0f;

    // Ducking and output.
    float envelope_ = 0.0f, attack_ = 0.0f, release_ = 0.0f;
    float duckDepth_ = 0.0f, duckScale_ = 1.0f;
    float dryGain_ = 0.0f, wetGain_ = 0.0f, dryTarget_ = 1.0f, wetTarget_ = 0.0f;
    PeakDetector meter_;
    std::atomic<float> published_{0.0f};

    // Block scratch.
    AutoBuffer dryL_, dryR_, workL_, workR_, shimmerL_, shimmerR_, earlyL_, earlyR_, echoL_, echoR_, mono_, wetL_,
        wetR_, crushL_, crushR_;
};
