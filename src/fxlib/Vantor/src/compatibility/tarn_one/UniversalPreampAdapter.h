#pragma once

#include "Common/AutoBuffer.h"
#include "Common/FxCommon.h"
#include "Vantor/src/preamp/Preamp.h"
#include "Vantor/src/preamp/presets/PreampPresets.h"

#include <array>
#include <string>

// "Amp.UniversalPreampX": the Vantor preamp with its whole voicing open to
// editing. Every parameter is one field of a working preset record (or the
// gain knob), in physical units; an edit marks the record and the next block
// applies it whole. One mono instance per channel.
class UniversalPreampAdapter : public FxCommon {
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

    int getNumParameters() override { return kNumParams; }
    void setParameter(int index, float value) override;
    float getParameter(int index) override;
    std::wstring getParameterText(int index) override;
    std::wstring getParameterText(int index, float value) override;
    TypeAndValueList getParameterTypeAndValueList(int index) override;
    void process(float** in, float** out, int numSamples) override;
    void process(const ProcessParam& param) override;
    void reset() override;
    void onSampleRateChanged() override;

    // Edits of the working record by field name; each marks it changed.
    void updateGainKnobParameter(const char* name, float value);
    void updateStageParameter(int stage, const char* name, float value);
    // key: a section and a filter number, as "stage2Post[1]".
    void updateFilterParameter(const char* key, const char* name, float value);
    void updateDynamicResponseParameter(const char* name, float value);
    void applyWorkingPreset();
    void createDefaultWorkingPreset();

    const qv::vantor::presets::PreampPreset& workingPreset() const { return preset_; }
    bool presetChanged() const { return presetChanged_; }
    const qv::vantor::Preamp& engine() const { return preamp_; }

private:
    // The field a parameter edits, as its value reads back.
    float fieldValue(int index) const;
    // One block of channels channels: the engine on channel 0, mirrored to a second.
    void processBlock(float** in, float** out, int numSamples, int channels);

    static constexpr int kMaxBlock = 4096;

    qv::vantor::Preamp preamp_{kMaxBlock};
    std::array<float, kNumParams> params_{};
    AutoBuffer scratch_; // the engine's output, sized once to the longest block it takes
    qv::vantor::presets::PreampPreset preset_{};
    bool presetChanged_ = false;
};
