#pragma once

#include "Common/AutoBuffer.h"
#include "Common/filters/FiltBiquad.h"
#include "Common/FxFrame.h"
#include "Common/PowerSwitch.h"
#include "Common/oscillators/Random31.h"
#include "Modulation/RecordingNoise.h"
#include "Modulation/SampleRateReducer.h"

#include <array>
#include <cstdint>
#include <vector>

// The sound of a worn video-tape copy: per channel the signal is reduced in
// sample rate, wobbled by a slow random wow and a fast random flutter (a
// short delay swept by raised-cosine segments toward random targets),
// band-limited and coloured by fixed and adjustable filters, optionally
// given tape noise, and mixed with the dry signal at -8 dB. One instance
// takes both channels, each with its own blocks; the parameters are shared.
class fxGenerationLoss : public FxFrame {
public:
    enum Param {
        kWow,     // rate 0.35 + 0.65 v Hz to v = 0.25, 1 + 4 (v - 0.25) to 0.75, 3 + 10 (v - 0.75) above; off below 0.01
        kFlutter, // rate 50 v Hz; off below 0.01
        kMix,     // wet share, gliding 1 % per sample
        kRateReduction, // the reducer's step, 44100 Hz down to 2000 Hz
        kTone1,         // a low-pass and a peak
        kTone2,         // a high-pass, a peak and a shelf at 12 kHz
        kNoise,         // 0.5 or more: tape noise on ("Filter on")
        kNumParams
    };
    static constexpr float kWetGain = 0.3981072f; // -8 dB
    static constexpr float kWowDepthSeconds = 0.0045f;
    static constexpr float kFlutterDepthSeconds = 0.0009f;
    static constexpr float kCentreDelaySeconds = 0.00465f;
    static constexpr int kMinLineLength = 1000;

    // A random walk of raised-cosine segments: each moves the value from
    // where it was to a random target in [low, high] over one period of the
    // rate in use; a change of rate holds the value while the rate glides.
    struct Wander {
        float value = 0.0f;
        float start = 0.0f;
        float target = 0.0f;
        int counter = 0;
        float rate = 0.4f;       // in use, Hz
        float rateTarget = 0.4f; // Hz
        float low = -1.0f, high = 1.0f;
        // sampleRate / rate, kept while the rate rests.
        float period = 0.0f;
        float periodRate = 0.0f, periodSampleRate = 0.0f;

        // One sample's value; the counter advances separately. ahead, where
        // not null, holds the values of the samples from this one on as the
        // segment stands (it moves on a sample, and goes null where the rate
        // or the segment changes).
        template <class Unit>
        float step(float sampleRate, Unit&& unit, const float*& ahead);
    };

    // The filter settings of a tone knob.
    struct Tone1 {
        float lowPassHz, lowPassQ, peakDb, peakHz;
    };
    struct Tone2 {
        float shelfDb, highPassHz, peakDb, peakHz;
    };
    static Tone1 tone1(float value);
    static Tone2 tone2(float value);
    static float wowRateHz(float value);

    fxGenerationLoss();

    void reset() override;
    void onSampleRateChanged() override;
    void capability(DravikLib::FxCapability& cap) override { cap.channelMode = 2; }
    using FxFrame::process;
    void process(const ProcessParam& param) override;

    // Seeds the generators of the wow and flutter targets and of the noise
    // beds, one of each per channel: the same seed, the same sound.
    void seedRandom(std::uint64_t seed);

    int lineLength() const { return lineLength_; }
    float centreDelaySamples() const { return centreDelay_; }
    const Wander& wow(int channel) const { return channels_[static_cast<size_t>(channel)].wow; }
    const Wander& flutter(int channel) const { return channels_[static_cast<size_t>(channel)].flutter; }
    const SampleRateReducer& reducer(int channel) const { return channels_[static_cast<size_t>(channel)].reducer; }
    bool noiseOn() const { return noiseOn_; }

private:
    void applyParameter(int index, float value) override;
    // The reducer and the noise each keep the power switch they had as
    // effects of their own: switched on with this effect, they fade in when
    // they first run (the noise when it is first switched on).
    struct Channel {
        SampleRateReducer reducer;
        PowerSwitch reducerSwitch;
        Wander wow, flutter;
        std::vector<float> line;
        int write = 0;
        // High-pass 22 Hz, peak 267 Hz, low-pass 6200 Hz; tone 1's low-pass
        // and peak; tone 2's high-pass, peak and shelf: in this order.
        std::array<FiltBiquad, 8> filters;
        RecordingNoise noise;
        PowerSwitch noiseSwitch;
        Random31 random; // the wow's and flutter's targets
        AutoBuffer work;
        float mix = 0.5f;
    };
    enum FilterSlot { kHighPass22, kPeak267, kLowPass6200, kTone1LowPass, kTone1Peak, kTone2HighPass, kTone2Peak,
                      kTone2Shelf };

    void processChannel(Channel& ch, const float* in, float* out, int n);

    std::array<Channel, 2> channels_;
    float wowDepth_ = 0.0f, flutterDepth_ = 0.0f; // samples
    float centreDelay_ = 0.0f;                     // samples
    int lineLength_ = kMinLineLength;
    float mixTarget_ = 0.6f;
    bool noiseOn_ = false;
};
