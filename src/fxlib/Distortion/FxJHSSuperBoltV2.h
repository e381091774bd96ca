#pragma once

#include "Common/filters/FiltBiquad.h"
#include "Common/filters/FiltOnePole.h"
#include "Common/resamplers/OversampledStage.h"
#include "Distortion/DriveCurves.h"
#include "Distortion/DriveSections.h"
#include "Distortion/VoicedDriveFx.h"

#include <array>

// The two-stage overdrive: two soft clippers in series, each at twice the
// rate with its own anti-alias pair, a high-pass and a drive-dependent gain
// between them; drive and tone move gains and filters along polylines. The
// signal is inverted at the input.
class FxJHSSuperBoltV2 : public VoicedDriveFx {
public:
    enum Param { kDrive, kTone, kVolume, kGainSwitch, kNumParams };

    enum DriveRow { kInputGainDb, kShelf1Db, kShelf1Hz, kShelf2Db, kShelf2Hz };
    enum ToneRow { kShelf2000Db, kToneLevelDb };
    enum LowShelfRow { kLowShelfHz, kLowShelfDb };
    static const KnobVoicing<9, 5> driveVoicing;
    static const KnobVoicing<7, 2> toneVoicing;
    static const KnobVoicing<8, 2> lowShelfVoicing;

    FxJHSSuperBoltV2();
    using VoicedDriveFx::getParameterText;
    std::wstring getParameterText(int index) override;
    void reset() override;
    void onSampleRateChanged() override;

    float inputGainTarget() const { return inputGain_.target; }
    float stageGainTarget() const { return stageGain_.target; }
    float outputGainTarget() const { return outputGain_.target; }
    float levelTarget() const { return level_.target; }
    const FiltBiquad& clipperShelf() const { return clipperShelf_; }
    const FiltBiquad& driveShelf() const { return output_[0]; }

private:
    // One clipper stage: its envelope and its factor on the offset.
    struct Clipper {
        RectifiedMean envelope;
        float factor = 0.0f;
        Antiderivative<KneeCurve> curve;
        void process(float* s, int m, float coeff);
    };

    void applyParameter(int index, float value) override;
    void processBlock(const float* x, float* y, int n) override;
    void updateDriveKnob() override;
    void updateToneKnob() override;

    // Gains gliding 1 % per sample: the input, the tone's second input gain,
    // between the clippers, after them, the tone's level and the volume.
    SampleGlide inputGain_, toneGain_, stageGain_, outputGain_, toneLevel_, level_;
    float gainOffsetDb_ = 0.0f;
    float envelopeCoeff_ = 0.0f;
    Clipper first_{{}, 0.5f, {}}, second_{{}, 0.2f, {}};
    // high-pass 24 Hz, low shelf 55 Hz, high shelf 1, high shelf 2
    std::array<FiltBiquad, 4> input_;
    FiltOnePole stageHighPass_;
    FiltBiquad clipperShelf_;
    // low tone shelf, high shelf 2000 Hz
    std::array<FiltBiquad, 2> toneFilters_;
    FiltOnePole outputHighPass_;
    // drive shelf 10000 Hz, peak 120 Hz, peak 80 Hz, shelf 5000 Hz, shelf 10000 Hz
    std::array<FiltBiquad, 5> output_;
    FiltBiquad dcBlocker_; // as a first-order section
    OversampledStage firstStage_, secondStage_;
};
