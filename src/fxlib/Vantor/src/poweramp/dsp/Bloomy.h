#pragma once

#include "Vantor/src/common/dsp/BiquadFilter.h"
#include "Vantor/src/common/dsp/EnvelopeDetector.h"
#include "Vantor/src/common/dsp/SimpleFIR.h"

#include <array>
#include <vector>

namespace qv::vantor::dsp {

// The bloom settings a power-amp preset hands over.
struct DynamicParams {
    float wet = 0.0f;            // single-band mix: out = dry + wet x bloom signal
    float thumpGain_dB = 0.0f;   // amount of the thump path (fast envelope)
    float shelfGain_dB = 0.0f;   // amount of the shelf path (slow envelope)
    float dipGain_dB = 0.0f;     // amount of the dip path (slow envelope)
    float slowRelease_ms = 450.0f;
    int thumpSemitone = 0;       // moves the thump peak from 62 Hz
};

// The power amp's bloom: a low-frequency swell that follows the playing.
// Mode 1 mixes three fixed resonant filters into the dry signal by amounts
// two envelope followers of the side chain open; mode 0 splits at 320 Hz
// and replaces the low band by its convolution with a 256-tap kernel.
class Bloomy {
public:
    using BiquadFilter = Vantor::Common::DSP::BiquadFilter;
    using EnvelopeDetector = Vantor::Common::DSP::EnvelopeDetector;

    explicit Bloomy(int maxBlockSize);

    void setSampleRate(float sampleRate);
    void ensureInitialized();
    void reset();
    void setDynamicParams(const DynamicParams& params);
    // Any non-zero value selects the single-band mode.
    void setBloomMode(int mode) { mode_ = mode != 0 ? 1 : 0; }
    // The wet gain of the split-band mode; -50 dB and below is off.
    void setWetGainDB(float gainDb) { wetGainDb_ = gainDb; }
    // Exactly 256 taps load as given; anything else loads a unit impulse.
    bool loadIR(const float* data, int length);
    // At most the maximum block size of samples; in and out may be the same
    // array. The side chain drives the single-band mode only.
    void processBlock(const float* in, float* out, const float* side, int n);
    void setUseDynamicBloom(bool) {}

    int mode() const { return mode_; }
    const DynamicParams& dynamicParams() const { return params_; }

private:
    void processSingleBand(const float* in, float* out, const float* side, int n);
    void processSplitBand(const float* in, float* out, int n);
    void configureThump();

    static constexpr int kHighDelay = 64; // samples the high band is delayed by

    float wetGainDb_ = 0.0f;
    float sampleRate_ = 44100.0f;
    int maxBlockSize_;
    bool initialised_ = false;
    int mode_ = 1;
    DynamicParams params_;

    BiquadFilter thump_; // peaking, 62 Hz moved by semitones, Q 0.8, +6 dB
    BiquadFilter shelf_; // low shelf 80 Hz, Q 1.5, +4 dB
    BiquadFilter dip_;   // peaking 200 Hz, Q 1.2, -3 dB
    EnvelopeDetector fast_{4.0f, 60.0f, 44100.0f};
    EnvelopeDetector slow_{50.0f, 450.0f, 44100.0f};
    float thumpAmount_ = 0.0f;
    float shelfAmount_ = 0.0f;
    float dipAmount_ = 0.0f;
    std::vector<float> rectified_;
    std::vector<float> fastEnvelope_;
    std::vector<float> slowEnvelope_;

    std::array<BiquadFilter, 2> lowPass_;  // 320 Hz crossover, in series
    std::array<BiquadFilter, 2> highPass_;
    SimpleFIR fir_;
    std::array<float, kHighDelay> highDelay_{};
    int highDelayPosition_ = 0;
    std::vector<float> low_;
    std::vector<float> highDelayed_;
    std::vector<float> firLow_;
};

} // namespace qv::vantor::dsp
