#pragma once

#include "Vantor/src/common/dsp/BiquadFilter.h"
#include "Vantor/src/common/dsp/DCBlocker.h"
#include "Vantor/src/common/dsp/EnvelopeDetector.h"
#include "Vantor/src/common/dsp/Oversampler.h"
#include "Vantor/src/poweramp/dsp/Bloomy.h"
#include "Vantor/src/poweramp/dsp/PowerTube.h"
#include "Vantor/src/poweramp/presets/PowerampPresets.h"

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace qv::vantor {

// The power amp of the Vantor amp engine: master volume, the power tube at
// 4x the host rate, a presence shelf, a level-dependent sag gain, four
// post-EQ filters, the bloom and a DC blocker, voiced by one preset record.
// Mono; allocates only when built.
class Poweramp {
public:
    // The sag target and gain move once per this many host-rate samples,
    // whatever the host's block length (128: as the engine sounds in
    // 128-sample blocks).
    static constexpr int kDynamicsStep = 128;

    using BiquadFilter = Vantor::Common::DSP::BiquadFilter;

    // maxBlockSize is the longest block processBlock handles in one piece.
    explicit Poweramp(int maxBlockSize);

    // Re-applies the stored preset id; the owner sets the presence again.
    void setSampleRate(double fs);
    // Clears the signal state; preset, master smoother and presence stay.
    void reset();
    void applyPreset(std::string_view id);
    void applyCustomPreset(const poweramp::presets::PowerampPreset& preset);
    // One block; in and out may be the same array. Longer blocks than the
    // maximum run in pieces of the maximum; an empty block moves the sag
    // gain one step and writes nothing.
    void processBlock(const float* in, float* out, int n);
    // Two power amps (two channels) over one block each, as processBlock on
    // each would give, bit for bit; their oversampling filters run side by
    // side.
    static void processBlockPair(Poweramp& a, const float* inA, float* outA, Poweramp& b, const float* inB,
                                 float* outB, int n);

    // Master target = knob limited to 0 .. 1 (NaN as 0), to the power 0.72.
    void setMasterKnob(float knob);
    void setMasterVolume(float gain) { master_.target = gain; }
    // A 4.5 kHz high shelf from -6 dB (0) through flat (0.5) to +6 dB (1);
    // limited to 0 .. 1, NaN as 0.
    void setPresence(float presence);
    void updatePostPresenceFilters();
    void setSagDepth(float dB) { sagDepthDb_ = dB; }
    float getSagDepth() const { return sagDepthDb_; }
    void setBloomyMix(float dB) { bloom_.setWetGainDB(dB); }
    void setPowerTubeType(dsp::PowerTubeType type) { tube_.setType(type); }
    void setPowerTubeModel(dsp::PowerTubeType type) { tube_.setType(type); }
    void setPowerTubePreGain(float gain) { tube_.setPreGain(gain); }
    void setPowerTubePostGain(float gain) { tube_.setPostGain(gain); }
    void setPowerTubeBias(float bias) { tube_.setGridBias(bias); }
    // The sag target step of a block on its own.
    void updateDynamics(int n);
    void configurePostEQFilters(const poweramp::presets::PostEQConfig& config, double fs);
    static void configureFilterFromDef(BiquadFilter* filter, const poweramp::presets::FilterDef& def, float fs);

    const std::string& currentPresetId() const { return presetId_; }
    const dsp::PowerTube& tube() const { return tube_; }
    const dsp::Bloomy& bloom() const { return bloom_; }
    const BiquadFilter& postEQ(int index) const { return postEQ_[static_cast<size_t>(index)]; }
    const BiquadFilter& presenceShelf() const { return presence_; }
    float presence() const { return presenceValue_; }
    float masterGain() const { return master_.current; }
    float masterTarget() const { return master_.target; }
    float sagGain() const { return sagGain_; }
    float sagTarget() const { return sagTarget_; }
    float sagFloor() const { return floor_; }

private:
    struct MasterSmoother {
        float current = 1.0f;
        float target = 1.0f;
        float coefficient = 0.0f;
    };

    void applyRecord(const poweramp::presets::PowerampPreset& record);
    // Part of one sag step: n at most what is left of the step.
    void processSegment(const float* in, float* out, int n);
    // A segment's parts before and after the oversampled tube: the gain into
    // the work buffer, and everything after the return to the host rate.
    void segmentFront(const float* in, int n);
    void segmentBack(float* out, int n);

    int maxBlockSize_;
    dsp::PowerTube tube_;
    Vantor::Common::DSP::DCBlocker dcBlocker_; // 20 Hz
    std::array<BiquadFilter, 4> postEQ_;
    BiquadFilter presence_;
    dsp::Bloomy bloom_;
    float presenceValue_ = 0.4f;
    std::vector<float> work_;
    Vantor::DSP::Oversampler oversampler_; // to 4x and back
    std::vector<float> work2x_;
    std::vector<float> work4x_;
    MasterSmoother master_;
    Vantor::Common::DSP::EnvelopeDetector sagFollower_{1.0f, 80.0f, 44100.0f};
    float headroom_ = 1.0f; // h: 1 minus the output envelope, kept from the last block
    float sagDepthDb_ = 0.0f;
    float floor_ = 0.5f;
    float sagTarget_ = 1.0f;
    float sagGain_ = 1.0f;
    int stepPosition_ = 0; // where the running sag step stands
    float sagCoefficient_ = 0.0f;
    float lowCutFc_ = 0.0f; // the transformer cuts of the preset; no stage filters with them
    float highCutFc_ = 0.0f;
    double sampleRate_ = 44100.0;
    std::string presetId_;
    std::vector<float> side_;
};

} // namespace qv::vantor
