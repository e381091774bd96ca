#pragma once

#include "Common/AutoBuffer.h"
#include "Common/filters/FiltBiquad.h"
#include "Common/filters/FiltOnePole.h"
#include "Common/filters/FilterSlot.h"
#include "Common/LibCommon.h"

#include <array>
#include <string>

// The master-volume control in front of the classic power amp's tubes. One
// of 14 voicings picks a fixed input EQ and a set of knob laws; the knob then
// sets the drive into the tubes (applied here), a knob-dependent EQ and a
// post gain that the owner applies after its power stage.
class PowerampMasterKnob : public LibCommon {
public:
    static constexpr int kNumTypes = 14;
    static constexpr int kNumSections = 6;

    PowerampMasterKnob();

    // Filters design at the rate stored here; the owner passes its own.
    void setSampleRate(float fs);
    // Makes room for blocks of up to the given samples (when preparing).
    void reserveBlock(int samples);
    void onSampleRateChanged() override;
    float getSampleRate() const { return sampleRate_; }

    // Types above 13 play 13; a negative type is kept but derives nothing.
    void setType(int type);
    int getType() const { return type_; }
    std::wstring getTypeName() const;

    void setMasterKnob(float knob);
    float getMasterKnob() const { return knob_; }
    float getPreGain() const { return preGain_; }
    float getPostGain() const { return postGain_; }

    void updatePreFilter();
    void updateDiffFilter();

    void reset() {}
    // Forgets the filters' signal history (a restart from silence).
    void clearHistory();
    // Input EQ, knob EQ and pre gain; the post gain is the owner's.
    void process(float* in, float* out, int n);

private:
    // A one-pole pair and six sections, each run only while switched on.
    struct FilterBank {
        bool highPassOn = false;
        bool lowPassOn = false;
        FiltOnePole highPass;
        FiltOnePole lowPass;
        std::array<FilterSlot, kNumSections> sections;

        void process(float* x, unsigned n);
        void clearHistory();
    };

    bool knownType() const { return type_ >= 0 && type_ < kNumTypes; }

    int type_ = 1;
    float sampleRate_ = 44100.0f;
    float knob_ = 0.0f;
    float preGain_ = 0.0f;
    float postGain_ = 0.0f;
    AutoBuffer work_;
    FilterBank inputEq_;
    FilterBank knobEq_;
};
