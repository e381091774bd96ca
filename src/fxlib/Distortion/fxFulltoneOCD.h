#pragma once

#include "Common/filters/FiltBiquad.h"
#include "Common/filters/FiltOnePole.h"
#include "Common/filters/FilterSlot.h"
#include "Common/resamplers/OversampledStage.h"
#include "Distortion/DriveCurves.h"
#include "Distortion/DriveFx.h"

#include <array>

// The two-mode overdrive: a five-point drive table of pre gain (13.25 to
// 45 dB) into an asymmetric rational clipper at twice the rate between fixed
// pre- and de-emphasis, a five-point tone table moving five filters, and an
// "HP"/"LP" switch that adds four sections in "LP".
class fxFulltoneOCD : public DriveFx {
public:
    enum Param { kLevel, kTone, kDrive, kHpLpSwitch, kNumParams };

    enum ToneRow { kTone1Db, kTone1Hz, kTone1Q, kTone2Db, kTone2Hz, kTone2Q, kTone3Db, kTone3Hz, kTone3Q, kTone4Db,
                   kTone4Hz, kTone4Q, kTone5Gain, kTone5Hz, kTone5Q };
    static const KnobVoicing<5, 1> driveTable; // pre gain, dB
    static const KnobVoicing<5, 15> toneTable;

    fxFulltoneOCD();
    using DriveFx::getParameterText;
    // "none" for an index outside the count.
    std::wstring getParameterText(int index) override;
    using DriveFx::process;
    void process(const ProcessParam& param) override;
    void reset() override;
    void onSampleRateChanged() override;

    // The clipper before its output gain.
    static float clip(float w);
    float preGainDb() const { return preGainDb_; }
    const FiltBiquad& toneFilter(int i) const { return tone_[static_cast<size_t>(i)]; }
    const FilterSlot& postSection(int i) const { return post_[static_cast<size_t>(i)]; }
    const FiltBiquad& driveShelf() const { return driveShelf_; }

private:
    void applyParameter(int index, float value) override;
    void stepControls() override;
    void processBlock(const float* x, float* y, int n) override;
    void updateToneKnob();
    void updateDriveKnob();
    void mapDriveToPregain();

    float drive_ = 0.5f, driveTarget_ = 0.5f;
    float toneKnob_ = 0.5f, toneTarget_ = 0.5f;
    float level_ = 0.5f, levelTarget_ = 0.5f;
    float switch_ = 0.0f;
    float preGainDb_ = 31.0f, preGain_ = 35.48134f;
    // pre 1 (low shelf 40 Hz), pre 2 (high shelf 8500 Hz), pre 3 (peak 90 Hz)
    std::array<FiltBiquad, 3> pre_;
    FiltBiquad driveShelf_;
    FiltBiquad dcBlocker_; // as a first-order section
    // post 1 to post 7 (posts 3, 6 and 7 lie above Nyquist at 22.05 kHz)
    std::array<FilterSlot, 7> post_;
    // the four sections of the "LP" position
    std::array<FiltBiquad, 4> lowPassMode_;
    // tone 1 to 5 (the tone low-pass held below Nyquist as it moves)
    std::array<FiltBiquad, 5> tone_;
    OversampledStage stage_;
    Antiderivative<AsymmetricKneeCurve> clipper_;
};
