#pragma once

#include "Common/AutoBuffer.h"
#include "Common/delaylines/CrystalDelayCore.h"
#include "Common/filters/FiltBiquad.h"
#include "Common/pitch/PvPitchShiftUp.h"
#include "Common/pitch/PvSmoothAttack.h"
#include "Common/ControlSteps.h"
#include "Reverb/ReverbCore/EarlyReflection.h"
#include "Reverb/ReverbCore/LateFieldFDN.h"
#include "Reverb/ReverbCore/PreDelay.h"
#include "Common/StereoFrame.h"

#include <array>
#include <vector>

// A large modulated ambient reverb ("AmbientReverb"): early reflections feed
// the late network; the shimmer types add an octave-up crystal delay, swelled
// in by a spectral attack smoother, and feed the network's tail an octave up
// back into it, kShimmerReturn samples later. Five types: "Plate", "PlateMod" (with chorus), "Shimmer",
// "Shine" (shimmer with chorus) and "Pherb" (with a phaser). The dry input
// is added back at unity. Reset keeps the network and the shimmer ringing.
class fxAmbientReverbX : public StereoFrame {
public:
    enum Param {
        kLevel, // output level 0.75 v
        kTone,  // tone low-pass at 500 + 9500 v Hz
        kDecay, // network loop within the type's range; shimmer feedback 0.15 v
        kType,  // type int(10 v), 0 .. 4
        kNumParams
    };
    enum Type { kPlate, kPlateMod, kShimmer, kShine, kPherb, kNumTypes };
    static constexpr int kChorusRing = 10000;
    // Samples after which the tail's octave comes back into the network (as
    // the reverb sounds in 128-sample blocks, whatever the host's).
    static constexpr int kShimmerReturn = ControlSteps::kLength;
    static constexpr int kPhaserStages = 3;

    fxAmbientReverbX();

    void reset() override;
    void onSampleRateChanged() override;

    static const wchar_t* typeName(float v);
    int type() const { return type_; }
    float outputLevel() const { return level_; }
    float toneHz() const { return toneHz_; }
    float shimmerAmount() const { return shimmerAmount_; }
    float networkLoopValue() const { return loopValue_; }
    float earlyFeed() const { return feed_; }
    const CrystalDelayCore& crystal() const { return crystal_; }
    const PreDelay& outputDelay(int side) const { return delays_[static_cast<size_t>(side)]; }
    const EarlyReflection& earlyReflection() const { return early_; }
    const FiltBiquad& earlyShelf() const { return earlyShelf_; }
    const LateFieldFDN& network() const { return network_; }

private:
    struct Allpass {
        float x1 = 0.0f, y1 = 0.0f;
    };
    void applyParameter(int index, float value) override;
    void selectType(int t);
    // A piece in steps that end where the shimmer return steps end.
    void block(float** in, float** out, int channels, int n) override;
    // n at most what is left of the running shimmer return step.
    void step(float** in, float** out, int channels, int n);
    void chorus(float** out, int channels, int n);
    void phaser(float** out, int channels, int n);
    // Every signal memory back to rest (for an overload only).
    void clearOverload();

    std::array<FiltBiquad, 2> outputShelves_, tones_;
    FiltBiquad earlyShelf_, shimmerPeak_, shimmerLowPass_, shimmerHighPass_;
    // Block buffers: mono reflections, mono input, shimmer, the inputs' copies
    // and the late field's mono sum.
    AutoBuffer earlyMono_, mono_, shimmer_, dryLeft_, dryRight_, late_;
    // X, the shimmer fed back: the last kShimmerReturn samples, each read at
    // its place in the step before the step's new X replaces it.
    std::array<float, kShimmerReturn> shimmerReturn_{};
    ControlSteps returnSteps_;
    // Set by a block whose output went far beyond full scale or not finite.
    bool overloaded_ = false;

    EarlyReflection early_;
    LateFieldFDN network_;
    std::array<PreDelay, 2> delays_;
    CrystalDelayCore crystal_;
    PvSmoothAttack smoother_;
    PvPitchShiftUp octave_;

    float level_ = 0.15f, toneHz_ = 3350.0f;
    float decay_ = 0.4f, shimmerAmount_ = 0.06f;
    int type_ = kShimmer;
    float loopLow_ = 0.6f, loopHigh_ = 0.9f, loopValue_ = 0.72f;
    float feed_ = 0.25f, earlyGain_ = 0.02f, reverbGain_ = 0.97f;

    // Chorus.
    std::array<std::vector<float>, 2> rings_;
    int ringWrite_ = 0;
    int chorusCounter_ = 0;
    float chorusRate_ = 1.2f, chorusDepthFactor_ = 0.002f;
    float centre_ = 0.0f, depthTarget_ = 0.0f, depth_ = 0.0f;

    // Phaser.
    float phaserRate_ = 2.0f, phaserDepth_ = -0.15f, phaserCentre_ = -0.6f, phaserFeedback_ = 0.6f;
    int phaserCounter_ = 0;
    std::array<float, 2> phaserLast_{};
    std::array<std::array<Allpass, 4>, 2> phaserStages_{};
};
