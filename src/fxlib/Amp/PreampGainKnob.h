#pragma once

#include "Common/AutoBuffer.h"
#include "Common/filters/FiltBiquad.h"
#include "Common/filters/FiltOnePole.h"
#include "Common/filters/FilterSeries.h"

#include <array>
#include <string>

// The classic preamp's gain control voiced after one of 86 amplifiers: a
// fixed pre filter per type, a diff filter and a drive (pre) gain that follow
// the knob, and a compensating post gain the owner applies after its tube
// stages. Types and curves are in PreampGainKnobTables.cpp.
class PreampGainKnob {
public:
    PreampGainKnob();

    // Writes rate into LibCommon::sampleRate, then redesigns type and knob.
    void setSampleRate(float rate);
    // Makes room for blocks of up to the given samples (when preparing).
    void reserveBlock(int samples);
    void onSampleRateChanged();
    float getSampleRate() const { return sampleRate; }

    // Above 85 selects 85; a negative type is kept and leaves the filters as
    // they are, with both gains at 1.
    void setType(int newType);
    int getType() const { return type; }
    // Not clamped: the end segments of the curves extend linearly.
    void setGainKnob(float knob);
    float getGainKnob() const { return gainKnob; }
    float getPreGain() const { return preGain; }
    float getPostGain() const { return postGain; }

    std::wstring getFullName() const;
    std::wstring getStatusText() const;

    // Filter memories carry on across every change; there is nothing to clear.
    void reset() {}
    // Forgets every filter memory; the voicing stays.
    void clearHistory();
    void process(float* in, float* out, int n);
    // a.process(inA, outA, n) then b.process(inB, outB, n) (two channels of
    // one preamp), bit for bit, their filter series side by side.
    static void processPair(PreampGainKnob& a, float* inA, float* outA, PreampGainKnob& b, float* inB, float* outB,
                            int n);

private:
    // The filters that are on, in process's order.
    void addTo(FilterSeries& series);
    // The series held from block to block (true), held already or taken
    // now; false where it cannot be held.
    bool holdSeries();
    // The held series' state back to the filters; every change to the
    // filters or to which of them are on comes after it.
    void releaseSeries();
    // The filters from in to out, held where they can be.
    void runSeries(const float* in, float* out, int n);
    void updatePreFilter();
    void updateDiffFilter();

    int type = 0;
    float sampleRate = 44100.0f;
    float gainKnob = 0.0f;
    float preGain = 1.0f;
    float postGain = 1.0f;
    AutoBuffer work;

    bool preHighPassOn = false, preLowPassOn = false;
    FiltOnePole preHighPass, preLowPass;
    std::array<bool, 7> preStageOn{};
    std::array<FiltBiquad, 7> preStages;

    // No voicing configures the diff one-pole stages; every diff update
    // switches them off.
    bool diffHighPassOn = false, diffLowPassOn = false;
    FiltOnePole diffHighPass, diffLowPass;
    std::array<bool, 6> diffStageOn{};
    std::array<FiltBiquad, 6> diffStages;

    bool held = false;
    FilterSeries::HeldSeries series;
};
