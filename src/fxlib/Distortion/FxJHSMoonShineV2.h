#pragma once

#include "Common/filters/FiltBiquad.h"
#include "Common/filters/FiltOnePole.h"
#include "Common/resamplers/OversampledStage.h"
#include "Distortion/DriveCurves.h"
#include "Distortion/DriveSections.h"
#include "Distortion/VoicedDriveFx.h"

#include <array>

// The voiced overdrive with a clean blend: drive and tone move filters and
// gains along polylines around a soft clipper (twice the rate), a switch
// ("+" / "-") sets the clipper's bias and level and the clean share mixed in
// after it, and a blend knob crossfades with the clean input. The output is
// inverted.
class FxJHSMoonShineV2 : public VoicedDriveFx {
public:
    enum Param { kDrive, kTone, kVolume, kBlend, kVoicing, kNumParams };

    enum DriveRow { kInputGainDb, kPreClipDb, kLowShelfDb, kLowShelfHz, kLowShelfSlope, kHighShelfDb, kHighShelfHz,
                    kHighShelfSlope };
    enum ToneRow { kToneShelfDb, kToneShelfHz, kShelf1000Db, kPeakDb, kPeakHz };
    static const KnobVoicing<8, 8> driveVoicing;
    static const KnobVoicing<8, 5> toneVoicing;

    FxJHSMoonShineV2();
    using VoicedDriveFx::getParameterText;
    std::wstring getParameterText(int index) override;
    void reset() override;
    void onSampleRateChanged() override;

    float driveTarget() const { return drive_.target; }
    float levelTarget() const { return levelTarget_; }
    float processedTarget() const { return processedTarget_; }
    float cleanTarget() const { return cleanTarget_; }
    bool minusPosition() const { return minus_; }

private:
    void applyParameter(int index, float value) override;
    void processBlock(const float* x, float* y, int n) override;
    void updateDriveKnob() override;
    void updateToneKnob() override;

    float inputGain_ = 0.0f, inputGainTarget_ = 0.0f;
    float preClipGain_ = 1.0f;
    float level_ = 0.0f, levelTarget_ = 0.0f;
    float processed_ = 0.0f, processedTarget_ = 0.0f;
    float clean_ = 0.0f, cleanTarget_ = 0.0f;
    bool minus_ = false;
    float clipperLevel_ = 0.15848932f, clipperBias_ = 0.0f;
    RectifiedMean envelope_;
    float envelopeCoeff_ = 0.0f;
    FiltOnePole inputDcBlocker_, outputDcBlocker_;
    // high-pass 22 Hz, low shelf, high shelf
    std::array<FiltBiquad, 3> driveVoicing_;
    // high shelf, high shelf 1000 Hz, peak
    std::array<FiltBiquad, 3> toneFilters_;
    FiltBiquad plusPeak_;
    OversampledStage stage_;
    Antiderivative<KneeCurve> clipper_;
};
