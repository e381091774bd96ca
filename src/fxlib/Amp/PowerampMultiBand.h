#pragma once

#include "Amp/BandSplit.h"
#include "Common/dynamics/Dynamics.h"
#include "Common/AutoBuffer.h"
#include "Common/filters/FiltBiquad.h"
#include "Common/filters/FilterSlot.h"
#include "Common/LibCommon.h"

#include <array>

// Three-band dynamics after the classic power amp's tubes: ten pre filters,
// a split into low, mid and high bands by two low-passes and subtraction,
// feed-forward expanders and compressors on the low and mid bands, a level
// per band and ten post filters.
class PowerampMultiBand : public LibCommon {
public:
    static constexpr int kNumFilterSlots = 10;

    PowerampMultiBand();

    // Filters design at the rate stored here; the owner passes its own. A
    // rate change puts the crossover back to 100 Hz and the high cut to 8 kHz.
    void setSampleRate(float fs);
    // Makes room for blocks of up to the given samples (when preparing).
    void reserveBlock(int samples);
    float getSampleRate() const { return sampleRate_; }
    void onSampleRateChanged() override;

    void setLowComp(float thresholdDb, float ratio, float attackSeconds, float releaseSeconds, float kneeDb,
                    float makeupDb);
    void setMidComp(float thresholdDb, float ratio, float attackSeconds, float releaseSeconds, float kneeDb,
                    float makeupDb);
    // Upward: raises the low band above the threshold.
    void setLowExpd(float thresholdDb, float ratio, float attackSeconds, float releaseSeconds, float kneeDb);
    // Downward: lowers the mid band below the threshold.
    void setMidExpd(float thresholdDb, float ratio, float attackSeconds, float releaseSeconds, float kneeDb);
    void setLowCompON(bool on) { lowComp_.on = on; }
    void setLowExpdON(bool on) { lowExpd_.on = on; }
    void setMidCompON(bool on) { midComp_.on = on; }
    void setMidExpdON(bool on) { midExpd_.on = on; }

    void setSubbandLowPassFreq(float freqHz);
    void setSubbandHighCutFreq(float freqHz);
    float getSubbandLowPassFreq() const { return lowCrossoverHz_; }
    float getSubbandHighCutFreq() const { return highCutHz_; }
    bool isLowExpdOn() const { return lowExpd_.on; }
    float getLowExpdRatio() const { return lowExpd_.ratio; }
    void setLowBandLevel(float level) { lowLevel_ = level; }
    void setMidBandLevel(float level) { midLevel_ = level; }
    void setHighBandLevel(float level) { highLevel_ = level; }

    // Slots 0..9; other slots are ignored.
    void setPreFilters(int slot, float gainDb, float freqHz, float q, int kind, bool on);
    void setPostFilters(int slot, float gainDb, float freqHz, float q, int kind, bool on);
    void resetAllFilters();

    // Clears the envelopes; filter states carry on.
    void reset();
    // Clears the filter states as well (a restart from silence).
    void clearHistory();
    void process(float* in, float* out, int n);
    // process of two units (two channels of one amp), with each unit's
    // output bit for bit; their band splits share one loop where their
    // expanders are alike. Neither output may overlap the other's input.
    static void processPair(PowerampMultiBand& a, float* inA, float* outA, PowerampMultiBand& b, float* inB,
                            float* outB, int n);

private:
    // A feed-forward level detector with its gain law's settings.
    struct Dynamics {
        bool on = false;
        float envelope = 0.0f;
        float attackSeconds = 0.0f;
        float releaseSeconds = 0.0f;
        float attack = 0.0f;
        float release = 0.0f;
        float ratio = 1.0f;
        float thresholdDb = 0.0f;
        float kneeDb = 0.0f;
        float upperDb = 0.0f;
        float lowerDb = 0.0f;
        float makeup = 1.0f;

        void set(float thresholdDb, float ratio, float attackSeconds, float releaseSeconds, float kneeDb, float fs);
        void recompute(float fs);
    };

    // process's steps before the band split (the pre filters; the pass to
    // run) and after it (the dynamics, the levels and the post filters).
    BandSplitPass splitPass(const float* in, int n);
    void bandsOut(const BandSplitPass& split, float* out, int n);
    // Slot 0..9 of a bank; other slots are ignored.
    void setSlot(std::array<FilterSlot, kNumFilterSlots>& bank, int slot, float gainDb, float freqHz, float q,
                 int kind, bool on);

    // Per sample: the envelope step (release, then attack when the input is
    // above it), then the gain of the law (dynamics::GainComputer: a
    // compressor or an expander, upward or downward) times makeup.
    template <dynamics::GainLaw law>
    static void applyDynamics(Dynamics& unit, const dynamics::GainComputer<law>& gainLaw, float* x, int n,
                              float makeup);
    template <dynamics::GainLaw law>
    static dynamics::GainComputer<law> gainLawOf(const Dynamics& unit);

    float sampleRate_ = 44100.0f;
    Dynamics midExpd_;
    Dynamics midComp_;
    Dynamics lowComp_;
    Dynamics lowExpd_;
    // Their gain laws, set with them.
    dynamics::GainComputer<dynamics::GainLaw::DownwardExpander> midExpdGain_;
    dynamics::GainComputer<dynamics::GainLaw::Compressor> midCompGain_, lowCompGain_;
    dynamics::GainComputer<dynamics::GainLaw::UpwardExpander> lowExpdGain_;
    float lowCrossoverHz_ = 100.0f;
    float highCutHz_ = 8000.0f;
    FiltBiquad crossover_;
    FiltBiquad highCut_;
    AutoBuffer low_;
    AutoBuffer mid_;
    AutoBuffer high_;
    AutoBuffer full_;
    AutoBuffer midEnvelope_, lowEnvelope_;
    float lowLevel_ = 1.0f;
    float midLevel_ = 1.0f;
    float highLevel_ = 1.0f;
    std::array<FilterSlot, kNumFilterSlots> pre_;
    std::array<FilterSlot, kNumFilterSlots> post_;
};
