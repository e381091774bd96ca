#pragma once

#include "Common/filters/FiltBiquad.h"
#include "Common/filters/FiltOnePole.h"
#include "Common/filters/FilterSeries.h"
#include "Common/filters/FilterSlot.h"
#include "Common/resamplers/OversampledStage.h"
#include "Distortion/DriveCurves.h"
#include "Distortion/DriveSections.h"
#include "Distortion/VoicedDriveFx.h"

#include <array>

// The transparent blues overdrive whose drive knob moves a whole voicing of
// filters before and after a soft clipper (twice the rate) along polylines,
// with a two-position gain switch and a switchable 3 kHz low-pass. The
// output is inverted.
class FxJHSMorningGloryV4 : public VoicedDriveFx {
public:
    enum Param { kDrive, kTone, kVolume, kGainSwitch, kLowPassSwitch, kNumParams };

    // Rows of the voicing tables.
    enum DriveRow { kLowShelf55Db, kShelf1Db, kShelf1Hz, kShelf2Db, kShelf2Hz, kPeak150Db };
    enum GainRow { kInputGainDb, kOutputGainDb, kClipperShelfDb, kOutputShelf60Db, kDrivePeak100Db };
    enum ToneRow { kShelf1000Db, kToneShelfDb, kToneShelfHz };
    static const KnobVoicing<9, 6> driveVoicing;
    static const KnobVoicing<6, 5> gainVoicing;
    static const KnobVoicing<9, 3> toneVoicing;

    FxJHSMorningGloryV4();
    using VoicedDriveFx::getParameterText;
    std::wstring getParameterText(int index) override;
    void reset() override;
    void onSampleRateChanged() override;

    float inputGainTarget() const { return inputGain_.target; }
    float outputGainTarget() const { return outputGain_.target; }
    float levelTarget() const { return level_.target; }
    float driveTarget() const { return drive_.target; }

private:
    void applyParameter(int index, float value) override;
    void processBlock(const float* x, float* y, int n) override;
    void updateDriveKnob() override;
    void updateToneKnob() override;

    SampleGlide inputGain_, outputGain_, level_; // 1 % per sample
    float gainOffsetDb_ = 0.0f;
    bool lowPassOn_ = false;
    RectifiedMean envelope_;
    float envelopeCoeff_ = 0.0f;
    // shelf 250 Hz, shelf 6000 Hz, shelf 80 Hz, drive peak 100 Hz
    std::array<FiltBiquad, 4> inputVoicing_;
    // high-pass 22 Hz, low shelf 55 Hz, high shelf 1, high shelf 2, peak 150 Hz
    std::array<FiltBiquad, 5> driveVoicing_;
    FiltBiquad clipperShelf_;
    FiltBiquad dcBlocker_; // as a first-order section
    FiltOnePole lowPass_, highPass_;
    // shelf 20 Hz, shelf 1000 Hz, tone shelf
    std::array<FiltBiquad, 3> toneFilters_;
    // low shelf 60 Hz, shelf 8000 Hz; then the 12500 Hz peak (left out
    // where the rate cannot carry it)
    std::array<FiltBiquad, 2> outputVoicing_;
    FilterSlot topPeak_;
    OversampledStage stage_;
    Antiderivative<KneeCurve> clipper_;
};
