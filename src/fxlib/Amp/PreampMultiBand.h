#pragma once

#include "Amp/BandSplit.h"

#include "Common/dynamics/Dynamics.h"
#include "Common/AutoBuffer.h"
#include "Common/filters/FiltBiquad.h"

#include <array>

// The classic preamp's three-band dynamics: six shaping biquads, a
// complementary split into low, mid and high band, a downward expander and
// a compressor on the mid band, an upward expander and a compressor on the
// low band, the sum, and six more biquads. The high band passes untouched.
class FilterSeries;

class PreampMultiBand {
public:
    // One envelope follower with a soft-knee gain computer.
    struct DynamicsUnit {
        bool on = false;
        float envelope = 0.0f;
        float attackTime = 0.0f, releaseTime = 0.0f;
        float attackCoef = 1.0f, releaseCoef = 1.0f;
        float ratio = 1.0f;
        float thresDb = 0.0f;
        float kneeDb = 0.0f;
        float kneeHigh = 0.0f, kneeLow = 0.0f;
        float makeup = 1.0f; // compressors only
    };

    // A unit that follows its band (x) into its per-sample envelopes.
    struct Followed {
        DynamicsUnit* unit;
        const float* x;
        float* envelopes;
    };

    // Filter type codes of the twelve slots.
    enum FilterType { kPeak, kLowShelf, kHighShelf, kLowPass, kHighPass };

    PreampMultiBand();

    void setSampleRate(float sr);
    // Makes room for blocks of up to the given samples (when preparing).
    void reserveBlock(int samples);
    float getSampleRate() const { return sampleRate; }
    void onSampleRateChanged();

    void setSubbandLowPassFreq(float hz);
    void setSubbandHighCutFreq(float hz);
    void setLowComp(float thresDb, float ratio, float attackSec, float releaseSec, float kneeDb, float makeupDb);
    void setMidComp(float thresDb, float ratio, float attackSec, float releaseSec, float kneeDb, float makeupDb);
    void setLowExpd(float thresDb, float ratio, float attackSec, float releaseSec, float kneeDb);
    void setMidExpd(float thresDb, float ratio, float attackSec, float releaseSec, float kneeDb);
    void setLowCompON(bool on) { lowComp.on = on; }
    void setLowExpdON(bool on) { lowExpd.on = on; }
    void setMidCompON(bool on) { midComp.on = on; }
    void setMidExpdON(bool on) { midExpd.on = on; }
    // Slot 0..5; a type outside 0..4 keeps the slot's previous design.
    void setPreFilters(int slot, float gainDb, float hz, float q, int type, bool on);
    void setPostFilters(int slot, float gainDb, float hz, float q, int type, bool on);
    void resetAllFilters();

    // Clears the envelopes; filter histories stay.
    void reset();
    // Forgets the filter histories and the envelopes; settings stay.
    void clearHistory();
    void process(float* in, float* out, int n);
    // a.process(inA, outA, n) then b.process(inB, outB, n) (two channels of
    // one preamp), bit for bit, their filters and band splits side by side.
    static void processPair(PreampMultiBand& a, float* inA, float* outA, PreampMultiBand& b, float* inB, float* outB,
                            int n);

    const DynamicsUnit& getMidExpd() const { return midExpd; }
    const DynamicsUnit& getMidComp() const { return midComp; }
    const DynamicsUnit& getLowComp() const { return lowComp; }
    const DynamicsUnit& getLowExpd() const { return lowExpd; }

private:
    struct FilterSlot {
        float gainDb = 0.0f, freq = 100.0f, q = 0.7f;
        int type = kPeak;
        bool on = false;
        FiltBiquad filter;
    };

    // process's steps: the band buffers, the shaping series before and
    // after, the split over bandIn, and the bands' dynamics and sum.
    void resizeBands(int n);
    void addPre(FilterSeries& series);
    void addPost(FilterSeries& series);
    BandSplitPass splitPass(int n);
    void bands(const BandSplitPass& split, float* out, int n);
    // bands of two channels, a's then b's results, bit for bit.
    static void bandsPair(PreampMultiBand& a, const BandSplitPass& splitA, float* outA, PreampMultiBand& b,
                          const BandSplitPass& splitB, float* outB, int n);
    // bands' steps: the split's state back and the expanders' gains; the
    // compressors that are on as followers (their count); their gains and
    // the bands' sum.
    void expand(const BandSplitPass& split, int n);
    int compressorsTo(Followed* f);
    void compressAndSum(float* out, int n);

    void setSlot(FilterSlot& slot, float gainDb, float hz, float q, int type, bool on);
    void setUnit(DynamicsUnit& unit, float thresDb, float ratio, float attackSec, float releaseSec, float kneeDb);

    float sampleRate = 44100.0f;
    DynamicsUnit midExpd, midComp, lowComp, lowExpd;
    // Their gain laws, set with them.
    dynamics::GainComputer<dynamics::GainLaw::DownwardExpander> midExpdGain;
    dynamics::GainComputer<dynamics::GainLaw::Compressor> midCompGain, lowCompGain;
    dynamics::GainComputer<dynamics::GainLaw::UpwardExpander> lowExpdGain;
    float subbandLowPassFreq = 100.0f;
    float subbandHighCutFreq = 8000.0f;
    FiltBiquad lowPass, highCut;
    AutoBuffer bandLow, bandMid, bandHigh, bandIn;
    AutoBuffer envelopeMid, envelopeLow; // per-sample envelopes of the unit running on each band
    std::array<FilterSlot, 6> pre, post;
};
