#pragma once

#include "Common/AutoBuffer.h"
#include "Common/filters/FiltBiquad.h"
#include "Common/FxFrame.h"
#include "Modulation/stereoChorusCore.h"

#include <array>

// Chorus and vibrato voiced for acoustic guitar. Chorus: a two-voice stereo
// chorus core (left at the rate, right at a tenth of it) gives the modulated
// signal; Vibrato: the dry signal swung in level by a squared cosine. Either
// passes a fixed voicing EQ (80 Hz high-pass, dips at 251 Hz and 1.6 kHz, a
// lift at 774 Hz) and bass and treble shelves, and is added to the dry
// signal at the level; in Vibrato the dry signal falls to 40 % as the level
// rises. One instance takes both channels.
class FxAcousticChorus : public FxFrame {
public:
    enum Param {
        kLevel,  // level of the modulated signal, gliding 1 % per sample
        kBass,   // low shelf at 200 Hz, 24 v - 12 dB
        kTreble, // high shelf at 3 kHz, 24 v - 12 dB
        kRate,   // Chorus: 5.92 P(v) + 0.08 Hz (the right side a tenth); Vibrato: 6 P(v) + 4 Hz
        kDepth,  // Chorus: 0 to 2 ms of sweep; Vibrato: depth of the swing
        kMode,   // above 0.5 "Chorus", else "Vibrato" (the chorus path already runs at 0.5)
        kNumParams
    };
    static constexpr int kVoicingSections = 4;

    FxAcousticChorus();

    void reset() override;
    void onSampleRateChanged() override;
    void capability(DravikLib::FxCapability& cap) override { cap.channelMode = 2; }
    using FxFrame::process;
    void process(const ProcessParam& param) override;

    const stereoChorusCore& chorus() const { return core_; }
    float vibratoRateTarget() const { return vibratoRateTarget_; }
    float vibratoDepthTarget() const { return vibratoDepthTarget_; }
    const FiltBiquad& voicing(int channel, int section) const
    {
        return voicing_[static_cast<size_t>(channel)][static_cast<size_t>(section)];
    }

private:
    void applyParameter(int index, float value) override;
    void processBlock(float** in, float** out, int n, int channels);
    void vibrato(const float* inL, const float* inR, float* workL, float* workR, int n);

    float vibratoRate_ = 0.08f;
    float vibratoDepth_ = 0.0f;
    float vibratoRateTarget_ = 0.0f;
    float vibratoDepthTarget_ = 0.0f;
    int vibratoCounter_ = 0;
    std::array<AutoBuffer, 2> work_;
    std::array<AutoBuffer, 2> dry_; // the input, kept for a host that hands one buffer as input and output
    float mode_ = 1.0f;
    float level_ = 0.0f;
    std::array<FiltBiquad, 2> bass_;
    std::array<FiltBiquad, 2> treble_;
    std::array<std::array<FiltBiquad, kVoicingSections>, 2> voicing_;
    stereoChorusCore core_;
};
