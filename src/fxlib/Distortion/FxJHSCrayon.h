#pragma once

#include "Common/filters/FiltBiquad.h"
#include "Common/filters/FiltOnePole.h"
#include "Common/resamplers/OversampledStage.h"
#include "Distortion/DriveCurves.h"
#include "Distortion/DriveFx.h"
#include "Distortion/DriveSections.h"

#include <array>

// The wide-range overdrive: 7 to 49 dB into a soft clipper (twice the rate)
// whose input is shifted by an offset and a slow envelope, two tilt filters,
// a switchable voicing ("200Hz" or "750Hz"), and 5 % of the clean input
// blended back before the level.
class FxJHSCrayon : public DriveFx {
public:
    enum Param { kPreVolume, kTilt, kLevel, kVoicingSwitch, kVoicingKind, kNumParams };

    enum PreVolumeRow { kDriveDb, kEnvelopeFactor, kBias, kShelfDb };
    enum TiltRow { kTilt1Hz, kTilt1Db, kTilt2Hz, kTilt2Db };
    static const KnobVoicing<9, 4> preVolumeVoicing;
    static const KnobVoicing<5, 4> tiltVoicingA;
    static const KnobVoicing<5, 4> tiltVoicingB; // tilt 2 row unused: a fixed 280 Hz peak

    FxJHSCrayon();
    using DriveFx::getParameterText;
    std::wstring getParameterText(int index) override;
    void reset() override;
    void onSampleRateChanged() override;

    float driveTarget() const { return driveTarget_; }
    float levelTarget() const { return levelTarget_; }
    float envelopeFactor() const { return envelopeFactor_; }
    float bias() const { return bias_; }
    float voicingGain() const { return voicingGain_; }
    const FiltBiquad& tilt(int i) const { return tilt_[static_cast<size_t>(i)]; }
    const FiltBiquad& preVolumeShelf() const { return preVolumeShelf_; }
    bool topCutInUse() const { return topCutInUse_; }

private:
    void applyParameter(int index, float value) override;
    void stepControls() override;
    void processBlock(const float* x, float* y, int n) override;
    void updatePreVolKnob();
    void updateTiltKnob();

    DesignedKnob preVolume_{0.5f, 0.5f}, tiltKnob_{0.5f, 0.5f};
    float drive_ = 0.0f, driveTarget_ = 1.0f;
    float level_ = 0.0f, levelTarget_ = 0.0f;
    bool voicingOn_ = false, voicingHigh_ = false;
    float envelopeFactor_ = 0.0f, bias_ = 0.0f;
    float envelope_ = 0.0f, attack_ = 0.0f, release_ = 0.0f;
    float voicingGain_ = 1.0f;
    FiltOnePole dcBlocker_, lowCut_;
    FiltBiquad topCut_;
    bool topCutInUse_ = true;
    std::array<FiltBiquad, 2> tilt_;
    std::array<FiltBiquad, 2> voicing_;
    FiltBiquad preVolumeShelf_;
    OversampledStage stage_;
    Antiderivative<KneeCurve> clipper_;
};
