#pragma once

#include "Vantor/src/common/dsp/AdaptiveBiquad.h"
#include "Vantor/src/common/dsp/EnvelopeDetector.h"
#include "Vantor/src/common/dsp/Oversampler.h"
#include "Vantor/src/preamp/dsp/TubeStage.h"
#include "Vantor/src/preamp/dsp/gainknob/GainKnobProcessor.h"
#include "Vantor/src/preamp/presets/PreampPresets.h"

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace qv::vantor {

// The preamp of the Vantor amp engine: fixed equaliser sections around three
// tube stages run at 2x, 4x and 8x the host rate, the gain-knob voicing, and
// first-order filters whose corners follow the signal's own sag and grid
// envelopes. One preset record sets all of it. Mono; allocates only when built.
class Preamp {
public:
    // The envelopes, the bias and corner targets and the stages' sag move
    // once per this many host-rate samples, whatever the host's block length
    // (128: as the engine sounds in 128-sample blocks).
    static constexpr int kDynamicsStep = 128;
    // The gain knob's pot before stage 2: full level at the top of the
    // knob's travel, this many dB down at the bottom (linear in dB). The
    // knob's voicing table alone moves the drive by 13 dB over the top 90 %
    // of the travel, which the saturated stages after it do not hear.
    static constexpr float kGainPotRangeDb = 40.0f;
    // The pot's linear gain at a knob position.
    static float gainPotGain(float knob);

    using AdaptiveBiquad = Vantor::Common::DSP::AdaptiveBiquad;
    using EnvelopeDetector = Vantor::Common::DSP::EnvelopeDetector;

    // A first-order section whose corner moves with an envelope. Corners are
    // quantised to steps of about 2.9 % so the section is only redesigned
    // when a step is crossed.
    struct DynamicSection {
        DynamicSection(float q, int kind) : Q(q), kind(kind) {}
        // Requests a corner; requests within 0.3 % of the last are ignored.
        void setCorner(float freqHz);
        // Redesigns when dirty.
        void prepare();
        // prepare(), then filters the buffer in place.
        void run(float* buffer, int n);

        float sampleRate = 44100.0f;
        float lastRequested = -1.0f;
        float quantised = -1.0f; // Hz
        bool dirty = true;
        int index = -999;
        float Q;
        int kind; // 0 low-pass, else high-pass
        int order = 1;
        AdaptiveBiquad filter;
    };

    // maxBlockSize is the longest block processBlock handles in one piece.
    explicit Preamp(int maxBlockSize);

    // Re-applies the current preset; the gain knob returns to 0.5.
    void setSampleRate(double rate);
    // The compiled-in record for id (the default one for an unknown id).
    void applyPreset(std::string_view id);
    // A record handed over whole; the current preset id stays and the
    // dynamic sections keep their history.
    void applyCustomPreset(const presets::PreampPreset& preset);
    void loadPreset();
    void setGainKnob(float knob);
    void setGainKnobModel(const std::string& id);
    // One block at the host rate; in and out may be the same buffer. Blocks
    // of any length run in pieces that end where a dynamics step ends.
    void processBlock(const float* in, float* out, int n);
    // Two preamps (two channels) over one block each, as processBlock on each
    // would give, bit for bit; their oversampling filters run side by side.
    static void processBlockPair(Preamp& a, const float* inA, float* outA, Preamp& b, const float* inB, float* outB,
                                 int n);
    void reset();

    // A downward expander at 4x over n host-rate steps, driven by a rectified
    // copy of the 4x signal. The block chain does not run it.
    void runExpanderModel(float* io, const float* rectified, int n, bool);

    const std::string& currentPresetId() const { return presetId_; }
    const dsp::TubeStage& stage(int index) const { return stages_[static_cast<size_t>(index)]; }
    const dsp::GainKnobProcessor& gainKnob() const { return gainKnob_; }
    const DynamicSection& gridHighPass() const { return gridHP_; }
    const DynamicSection& millerLowPass() const { return millerLP_; }
    const DynamicSection& earlyMillerLowPass() const { return earlyMillerLP_; }
    float sagEnvelope() const { return sagEnvelope_; }
    float gridEnvelope() const { return gridEnvelope_; }
    float sagGain() const { return sagGain_; }
    float biasTarget(int stage) const { return biasTargets_[static_cast<size_t>(stage)]; }
    float expanderGain() const { return expanderGain_; }

private:
    void applyRecord(const presets::PreampPreset& record, bool custom);
    // Part of one step of the dynamics: n at most what is left of the step.
    void processSegment(const float* in, float* out, int n);
    static void processSegmentPair(Preamp& a, const float* inA, float* outA, Preamp& b, const float* inB,
                                   float* outB, int n);
    // The parts of a segment between its oversampling steps.
    void segmentAtHostRate(const float* in, float* out, int n);
    void segmentAt2x(int n);
    void segmentAt4x(int n);
    void segmentAt8x(int n);
    void segmentEnd(float* out, int n);
    // Pieces of those: the step's start, the gain knob and pot at 2x, the
    // step's levels.
    void segmentStart();
    void segmentAt2xGain(int n);
    void segmentLevels(int n);
    // At the start of every step: sag, grid envelope, bias targets, corners.
    void updateDynamics();
    static void configureFilterFromDef(AdaptiveBiquad* section, const presets::FilterDef& def, float sampleRate);

    int maxBlockSize_;
    std::array<dsp::TubeStage, 3> stages_;
    dsp::GainKnobProcessor gainKnob_;
    Vantor::DSP::Oversampler oversampler_;
    std::vector<float> buffer2x_;
    std::vector<float> buffer4x_;
    std::vector<float> buffer8x_;

    DynamicSection gridHP_{0.7f, 1};
    DynamicSection millerLP_{0.707f, 0};
    DynamicSection earlyMillerLP_{0.707f, 0};

    std::array<AdaptiveBiquad, 2> stage1Pre_;  // host rate
    std::array<AdaptiveBiquad, 2> stage1Post_; // 2x
    std::array<AdaptiveBiquad, 2> stage2Pre_;  // 4x
    std::array<AdaptiveBiquad, 3> stage2Post_; // 4x
    std::array<AdaptiveBiquad, 2> stage3Pre_;  // 8x
    std::array<AdaptiveBiquad, 3> postEQ_;     // host rate

    // Stepped once per step of kDynamicsStep samples, at coefficients for
    // that step rate.
    EnvelopeDetector sagFollower_{1.0f, 80.0f, 44100.0f};
    EnvelopeDetector gridFollower_{0.3f, 5.0f, 44100.0f};
    EnvelopeDetector expanderFollower_{1.0f, 90.0f, 44100.0f};
    float expanderGain_ = 1.0f;
    float potGain_ = 1.0f; // the gain knob's pot

    float sagEnvelope_ = 1.0f; // 1: no sag
    float gridEnvelope_ = 0.0f;
    float sagDepthDb_ = 0.0f;
    float sagGain_ = 1.0f;
    std::array<float, 3> biasShiftDepths_{};
    std::array<float, 3> biasTargets_{};

    float millerIdleHz_ = 0.0f;
    float millerLog2Range_ = 0.0f; // log2(max / idle)
    float earlyLog2Range_ = 0.0f;
    float earlyIdleHz_ = 0.0f;
    float gridIdleHz_ = 0.0f;
    float gridRangeHz_ = 0.0f; // max - idle
    bool millerLP_dyn_ = false;
    bool earlyMiller_dyn_ = false;
    bool gridHP_dyn_ = false;

    float expanderThreshDb_ = 0.0f;
    float expanderRatio_ = 1.0f;
    float expanderAttackMs_ = 1.0f;
    float expanderReleaseMs_ = 90.0f;

    double sampleRate_ = 44100.0;
    std::string presetId_;

    std::vector<float> rectified4x_;
    std::vector<float> rectified1x_;
    std::vector<float> expanderGains_;
    int holdCounter_ = 0;

    // Where the running step stands, and its levels so far.
    int stepPosition_ = 0;
    std::array<double, 4> sagSquares_{};  // stage 3's output at 8x
    std::array<double, 4> gridSquares_{}; // the output at 2x
    double gridMeanSquare_ = 0.0; // the last whole step's output at 2x
};

} // namespace qv::vantor
