#pragma once

#include "Common/AutoBuffer.h"

// The synth's modulation stage: a 30 ms delay line whose read position a
// sine sweeps around a centre delay, with feedback, its output added to the
// dry signal (which always stays at unity; the mix scales only the delayed
// copy). Five preset modes load rate, centre delay, sweep depth, mix and
// feedback at once; mode 0 passes the signal through unchanged. Mono.
class SynthMod {
public:
    SynthMod();

    // Resizes and clears the line (allocates: call it when preparing).
    void setSampleRate(float fs);
    void onSampleRateChanged();

    // 0 bypass; 1 0.5 Hz, 0.35 ms +- 0.3 ms, mix 0.4; 2 0.3 Hz, 2 ms +- 1.7 ms,
    // mix 0.4, feedback 0.7; 3 1 Hz, 0.25 ms + 0.74 ms x depth level +- 0.1 ms,
    // mix 0.4; 4 (and any other value) 1 Hz, 5.3 ms +- 1.2 ms, mix 0.7.
    void setMode(int mode);
    int getMode() const { return mode_; }
    // Scales the sweep (modes 1, 2, 4) or places the delay (mode 3).
    void setDepthLevel(float level);
    float getDepthLevel() const { return depthLevel_; }
    void setRate(float hz);
    void setDelaySec(float seconds);
    void setDepthSec(float seconds);
    void setMix(float mix);
    void setFeedback(float feedback);

    // Clears the line; the sweep restarts at phase 0.
    void reset();
    // in and out may be the same buffer.
    void process(const float* in, float* out, int n);

    float delaySamples() const { return delaySamples_; }
    float depthSamples() const { return depthSamples_; }
    // The sweep's reach either side of the centre delay, in samples.
    float sweepSamples() const { return mode_ == 3 ? depthSamples_ : depthLevel_ * depthSamples_; }
    float mix() const { return mix_; }
    float feedback() const { return feedback_; }
    float rate() const { return rate_; }
    int lineLength() const { return length_; }

private:
    void loadRow(float rate, float delaySec, float depthSec, float mix, float feedback);
    void updateSamples();

    float sampleRate_ = 44100.0f;
    int mode_ = 0;
    AutoBuffer line_;
    int length_ = 0;
    int write_ = 0;
    int counter_ = 0;
    float rateSetting_ = 1.0f, rate_ = 1.0f;
    float delaySetting_ = 0.0053f, delaySamples_ = 0.0f;
    float depthSetting_ = 0.0012f, depthSamples_ = 0.0f;
    float mixSetting_ = 0.7f, mix_ = 0.7f;
    float feedbackSetting_ = 0.0f, feedback_ = 0.0f;
    float depthLevel_ = 1.0f;
    float last_ = 0.0f;
};
