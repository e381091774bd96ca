#pragma once

#include "Amp/tarnOneTonestackModels.h"
#include "Common/AutoBuffer.h"
#include "Common/filters/FiltOnePole.h"
#include "Common/filters/FilterSeries.h"
#include "Common/filters/FilterSlot.h"
#include "Common/FxFrame.h"
#include "Common/PairedFx.h"

#include <array>

// A chain of one-pole low-pass, one-pole high-pass and N biquad slots, each
// switched on or off; a knob band also has an output gain.
template <size_t N>
struct ToneSection {
    float highPassHz = 10.0f;
    float lowPassHz = 10000.0f;
    bool lowPassOn = false;
    bool highPassOn = false;
    FiltOnePole lowPass;
    FiltOnePole highPass;
    std::array<FilterSlot, N> slots;
    float outputGain = 1.0f;
    // The rate every design uses: the one the owning effect was made at (as
    // its FxCommon's), then the one it is prepared at.
    float rateHz = LibCommon::sampleRate;

    void resetToNeutral();
    void setFilter(int slot, float gainDb, float frequencyHz, float q, int kind, bool on);
    void setHighPass(float cutoffHz, bool on);
    void setLowPass(float cutoffHz, bool on);
    void run(float* buffer, int numSamples); // the filters, not the output gain
    // The filters that are on, in run's order, then the output gain when it
    // is not exactly 1 (times 1 leaves every sample as it is).
    void addTo(FilterSeries& series, bool withGain);
    void clearHistory();
};

// The classic amplifier tone stack: a model's fixed voicing followed by bass,
// mid and treble bands wired in the model's topology (one of 60 models).
class tarnOneTonestack : public FxFrame, public DravikLib::PairedFx {
public:
    enum Param { kModel, kBass, kMid, kTreble, kTone, kNumParams };
    enum BinaryData { kNoMidFlag = 0 };

    tarnOneTonestack();
    using FxFrame::getParameterText;
    std::wstring getParameterText(int index) override;
    int getBinaryDataSize(int dataId) override;
    bool getBinaryData(int dataId, void* buffer, int bufferSize) override;
    void process(float** in, float** out, int numSamples) override;
    bool processPaired(DravikLib::IFxCommon& twin, const ProcessParam& mine, const ProcessParam& theirs) override;
    void reset() override;
    void onSampleRateChanged() override;

    void setToneStackModel(int model);
    void setToneStackBMT(float bass, float mid, float treble);
    void setToneStackBT(float bass, float treble);

    // Section setters: slot values and one-pole stages of the baseline and bands.
    void setBaselineFilters(int slot, float gainDb, float frequencyHz, float q, int kind, bool on);
    void setBaselineHPF(float cutoffHz, bool on) { baselineSection().setHighPass(cutoffHz, on); }
    void setBaselineLPF(float cutoffHz, bool on) { baselineSection().setLowPass(cutoffHz, on); }
    void setBassFilters(int slot, float g, float f, float q, int kind, bool on) { setBand(ToneBand::bass, slot, g, f, q, kind, on); }
    void setBassHPF(float cutoffHz, bool on) { bandSection(ToneBand::bass).setHighPass(cutoffHz, on); }
    void setBassLPF(float cutoffHz, bool on) { bandSection(ToneBand::bass).setLowPass(cutoffHz, on); }
    void setMid1Filters(int slot, float g, float f, float q, int kind, bool on) { setBand(ToneBand::mid1, slot, g, f, q, kind, on); }
    void setMid1HPF(float cutoffHz, bool on) { bandSection(ToneBand::mid1).setHighPass(cutoffHz, on); }
    void setMid1LPF(float cutoffHz, bool on) { bandSection(ToneBand::mid1).setLowPass(cutoffHz, on); }
    void setMid2Filters(int slot, float g, float f, float q, int kind, bool on) { setBand(ToneBand::mid2, slot, g, f, q, kind, on); }
    void setMid2HPF(float cutoffHz, bool on) { bandSection(ToneBand::mid2).setHighPass(cutoffHz, on); }
    void setMid2LPF(float cutoffHz, bool on) { bandSection(ToneBand::mid2).setLowPass(cutoffHz, on); }
    void setTrebleFilters(int slot, float g, float f, float q, int kind, bool on) { setBand(ToneBand::treble, slot, g, f, q, kind, on); }
    void setTrebleHPF(float cutoffHz, bool on) { bandSection(ToneBand::treble).setHighPass(cutoffHz, on); }
    void setTrebleLPF(float cutoffHz, bool on) { bandSection(ToneBand::treble).setLowPass(cutoffHz, on); }

    // The filters' settings; their memories are current only between
    // blocks of a topology whose network is not held in lanes.
    int model() const { return model_; }
    ToneTopology topology() const { return topology_; }
    const ToneSection<8>& baseline() const { return baseline_; }
    const ToneSection<6>& band(ToneBand b) const { return bands_[static_cast<size_t>(b)]; }
    float mix1() const { return mix1_; }
    float mix2() const { return mix2_; }

private:
    // The sections for a change: the held network lets them go first.
    ToneSection<6>& bandSection(ToneBand b)
    {
        releaseNetwork();
        return bands_[static_cast<size_t>(b)];
    }
    ToneSection<8>& baselineSection()
    {
        releaseNetwork();
        return baseline_;
    }
    void setBand(ToneBand band, int slot, float gainDb, float frequencyHz, float q, int kind, bool on)
    {
        bandSection(band).setFilter(slot, gainDb, frequencyHz, q, kind, on);
    }
    // The block's filters as series: common, then for the mixed topology the
    // two mid paths that branch off it.
    void buildSeries(FilterSeries& common, FilterSeries& first, FilterSeries& second);
    // The whole network in one pass where it can; false where the mixed
    // topology's branches must run as separate series.
    bool runBranches(FilterSeries& common, FilterSeries& first, FilterSeries& second, const float* in, float* out,
                     int numSamples);
    // The mixed topology's network held in lanes (true), held already or
    // taken now; false where it cannot be held until the next change.
    bool holdNetwork();
    // The held network's state back to the filters; every change to the
    // filters, the weights or the topology comes after it.
    void releaseNetwork();
    // out = mix1 path1 + mix2 path2 over the mid paths' buffers.
    void mixPaths(float* out, int numSamples);
    void runBlock(const float* in, float* out, int numSamples);
    // Two instances' blocks (two channels), their series side by side where
    // the two hold filters of the same kinds.
    static void runBlockPair(tarnOneTonestack& a, const float* inA, float* outA, tarnOneTonestack& b,
                             const float* inB, float* outB, int numSamples);
    void applyParameter(int index, float value) override;
    void recomputeKnobs();
    void applyKnobMap(bool withMid);
    void applyBand(const ToneKnobMap& map, const ToneBandMap& band);
    void applyMix(const ToneMix& mix);
    bool knobChanged(ToneKnob k) const;
    float taperedKnob(const ToneKnobMap& map, ToneKnob k) const;
    void resetAllFilters();
    void InitToneStackBaseline();

    std::array<float, 4> knobs_ = {0.5f, 0.5f, 0.5f, 0.5f};        // bass, mid, treble, tone
    std::array<float, 4> lastApplied_ = {-1.0f, -1.0f, -1.0f, -1.0f}; // -1: not yet applied
    int noMid_ = 0;
    int model_ = 0;
    ToneTopology topology_ = kBMT1;
    AutoBuffer work_;
    AutoBuffer mid1Path_;
    AutoBuffer mid2Path_;
    float mix1_ = 0.0f;
    float mix2_ = 0.0f;
    ToneSection<8> baseline_;
    std::array<ToneSection<6>, 4> bands_; // by ToneBand
    enum class Held { notYet, yes, no };
    Held held_ = Held::notYet;
    FilterSeries::HeldBranches network_;
};
