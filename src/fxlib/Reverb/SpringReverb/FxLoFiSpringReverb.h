#pragma once

#include "Common/AutoBuffer.h"
#include "Common/filters/FiltBiquad.h"
#include "Common/filters/FiltOnePole.h"
#include "Common/filters/FiltAliasing.h"
#include "Reverb/FDNverb/FDNverb.h"
#include "Common/StereoFrame.h"
#include "Reverb/SpringReverb/SpringCore.h"

#include <array>
#include <vector>

// A lo-fi spring reverb behind an overdriven input stage
// ("OverDrivenResonance"): the input is driven through a two-times
// oversampled asymmetric clipper; a spring at 22050 Hz with its own network
// tail colours it; early reflections, a four-tap echo with a long feedback
// echo and a second network build the tail; a two-way tone switch shapes
// it, the dry signal's envelope ducks it, and it is mixed with the untouched
// dry input. One or two channels in one instance. Reset leaves the spring
// and the network tails ringing.
class FxLoFiSpringReverb : public StereoFrame {
public:
    enum Param { kDecay, kSize, kTone, kMix, kDrive, kHold, kNumParams };

    FxLoFiSpringReverb();

    void reset() override;
    void onSampleRateChanged() override;

    float echoLoopGain() const { return echoGain_; }
    float tailLoopValue() const { return tailLoop_; }
    float springLoopValue() const { return springLoop_; }
    float duckingDepth() const { return duckDepth_; }
    float dryTarget() const { return dryTarget_; }
    float wetTarget() const { return wetTarget_; }
    float duckingScale() const { return duckScale_; }
    float driveLevel() const { return driveLevel_; }
    float preGain() const { return preGain_; }
    float clipHigh() const { return hi_; }
    float clipLow() const { return lo_; }
    int earlyTap(int k) const { return earlyTaps_[static_cast<size_t>(k)]; }
    int echoTap(int side, int k) const { return echoTaps_[static_cast<size_t>(side)][static_cast<size_t>(k)]; }
    int longEchoDelay() const { return longDelay_; }
    bool holdOn() const { return hold_; }
    const FDNverb& tail() const { return tail_; }
    SpringCore& spring() { return spring_; }
    // The clipper's curve on one (pre-gained) sample.
    float clip(float y) const;

private:
    struct Line {
        std::vector<float> data;
        int write = 0;
    };

    void applyParameter(int index, float value) override;
    void applyDecay(float v);
    void applySize(float v);
    void applyTone(float v);
    void applyDrive(float v);
    void initSpring();
    void initPreamp();
    void preampProcess(float** x, int n, int channels);
    void earlyProcess(float** in, float** out, int n, int channels);
    void echoProcess(float** in, float** out, int n, int channels);
    void block(float** in, float** out, int channels, int n) override;

    float lastSize_ = 0.0f;
    bool hold_ = false;

    // Drive stage.
    std::array<FiltOnePole, 2> inHighPass_, outHighPass_;
    std::array<FiltBiquad, 2> driveLowShelf_, driveHighShelf_;
    std::array<FiltAliasing, 2> upFilter_, downFilter_;
    AutoBuffer oversampled_;
    float preGain_ = 1.0f;
    float hi_ = 10.0f, lo_ = -10.0f, l_ = 9.9f, o_ = -9.9f;
    float ka_ = 0.1f, kb_ = 0.1f, kc_ = 1.0f, kd_ = 0.1f, ke_ = 0.1f, kf_ = 1.0f;

    // Spring path.
    SpringCore spring_;
    float driveLevel_ = 1.0f;
    float springLoop_ = 0.3f;

    // Early reflections and echoes.
    std::array<Line, 2> early_, echo_, longEcho_;
    std::array<int, 6> earlyTaps_{};
    std::array<std::array<int, 4>, 2> echoTaps_{};
    std::array<FiltBiquad, 2> earlyShelf_, echoShelf_, echoPeak_;
    std::array<float, 2> fedBack_{};
    int longDelay_ = 16000;
    float echoGain_ = 0.0f;

    // Tail and output.
    FDNverb tail_;
    float tailLoop_ = 0.0f;
    std::array<std::array<FiltBiquad, 5>, 2> tailFilters_;
    std::array<std::array<FiltBiquad, 4>, 2> toneFilters_;
    std::array<FiltBiquad, 2> outputHighPass_;
    float envelope_ = 0.0f, attack_ = 0.0f, release_ = 0.0f;
    float duckDepth_ = 0.0f, duckScale_ = 1.0f;
    float dryTarget_ = 1.0f, wetTarget_ = 0.0f, dryGain_ = 0.0f, wetGain_ = 0.0f;

    AutoBuffer dryL_, dryR_, mainL_, mainR_, wetL_, wetR_, tailIn_, earlyL_, earlyR_, echoL_, echoR_, springIn_,
        springOut_;
};
