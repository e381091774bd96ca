#pragma once

#include "Common/AutoBuffer.h"
#include "Common/dynamics/Dynamics.h"
#include "Common/filters/FiltBiquad.h"
#include "Common/MonoFrame.h"
#include "Common/shapers/NonLinearPushPull.h"

#include <array>

// The resonance and saturation character of one speaker in its cabinet.
struct CabProfile {
    float bloomFrequencyHz;   // centre of the bloom peak
    float bloomResonance;     // base Q of the bloom peak
    float cabinetPeakGainDb;
    float cabinetPeakFrequencyHz;
    float cabinetPeakQ;
    float dynamicBiasGain;    // of the push-pull stage, before the envelope term
    float feedbackScale;      // largest share of the cabinet peak in the blend
};

// One compiled-in speaker profile with its name and its parameter text.
struct CabProfileRow {
    const char* record;
    const wchar_t* text;
    CabProfile profile;
};

// vintage_4x12, modern_4x12, open_back_2x12, bass_cabinet.
extern const std::array<CabProfileRow, 4> kCabProfiles;

// The low-frequency bloom of a guitar speaker in its cabinet: a resonant peak
// near the speaker's resonance that widens with the level of the 70..150 Hz
// band, a cabinet resonance blended in, and a push-pull soft saturation whose
// bias moves with the level, mixed with the dry signal. Mono.
class FxSpeakerBloom : public MonoFrame {
public:
    enum Param {
        kBloom,          // v: wet share, and 6 v dB of bloom-peak gain
        kFrequency,      // 50 v + 80 Hz
        kResonance,      // 2.5 v + 0.5, the bloom peak's Q at rest
        kFeedback,       // v times the profile's feedback scale
        kSpeakerProfile, // row int(v * 3.99); selecting one sets frequency and resonance
        kNumParams
    };

    FxSpeakerBloom();
    using FxFrame::getParameterText;
    // The knobs read in their units and the profile by its name; the text of
    // a value the host asks about is the plain knob text.
    std::wstring getParameterText(int index) override;
    void reset() override;
    void onSampleRateChanged() override;

    // A row outside the table is ignored.
    void setSpeakerProfile(int row);
    // Plays a profile of the caller's; the selected row and the stored
    // speaker-profile parameter stay as they were.
    void loadCabProfile(const CabProfile& profile);

private:
    void applyParameter(int index, float value) override;
    void applyProfile();
    void processBlock(const float* in, float* out, int n) override;

    float bloomAmount_ = 1.0f;
    float bloomFrequencyHz_ = 110.0f;
    float bloomResonance_ = 2.0f;
    float envelopeToQ_ = 1.0f;
    float feedbackAmount_ = 0.2f;
    int selectedProfile_ = 0;
    dynamics::PeakFollower follower_{.attackSeconds = 0.001f, .releaseSeconds = 0.05f};
    // 70 Hz high-passes and 150 Hz low-passes, in series: the level detector.
    std::array<FiltBiquad, 2> detectorHighPass_;
    std::array<FiltBiquad, 2> detectorLowPass_;
    FiltBiquad bloomPeak_;
    FiltBiquad cabinetPeak_;
    NonLinearPushPull pushPull_;
    CabProfile profile_;
    AutoBuffer detector_;
};
