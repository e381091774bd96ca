#pragma once

#include "Vantor/src/compatibility/tarn_one/UniversalAdapters.h"
#include "Vantor/src/preamp/Preamp.h"
#include "Vantor/src/preamp/presets/PreampPresets.h"

// "Amp.UniversalPreampX": the Vantor preamp with its whole voicing open to
// editing. Every parameter is one field of a working preset record (or the
// gain knob), in physical units; an edit marks the record and the next block
// applies it whole. One mono instance per channel.
class UniversalPreampAdapter : public qv::vantor::universal::Adapter<qv::vantor::Preamp, qv::vantor::presets::PreampPreset> {
public:
    enum Param {
        kGainKnob = 0,       // 0 .. 1, acts at once
        kGainKnobModel = 1,  // whole part: 0 EVH 5150III, 1 Rectifier, 2 SLO100, 3 VH4, 4 OR30
        kStage1 = 2,         // stages 1 to 3, eight fields each: type, preGain, postGain, bias,
        kStageFields = 8,    //   biasShiftMax, fuzzCeiling, fuzzMode, fuzzKnee
        kFilters = 26,       // fourteen filters, five fields each: type, order, fc (Hz), Q, gain (dB)
        kFilterFields = 5,
        kNumFilters = 14,
        kDynamics = 96,      // sagDepth_dB .. expanderRelease_ms, one field each
        kNumParams = 114
    };

    UniversalPreampAdapter();

    void onSampleRateChanged() override;

    // Edits of the working record by field name; each marks it changed.
    void updateGainKnobParameter(const char* name, float value);
    void updateStageParameter(int stage, const char* name, float value);
    // key: a section and a filter number, as "stage2Post[1]".
    void updateFilterParameter(const char* key, const char* name, float value);
    void updateDynamicResponseParameter(const char* name, float value);
    void applyWorkingPreset() override;
    void createDefaultWorkingPreset();

private:
    void applyParameter(int index, float value) override;
};
