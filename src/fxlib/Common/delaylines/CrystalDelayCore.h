#pragma once

#include "Common/AutoBuffer.h"
#include "Common/filters/FiltBiquad.h"
#include "Common/filters/FiltOnePole.h"

// A mono pitch-shifting sliced delay with feedback: the input goes into a
// line of about four seconds; a read head moving at the pitch ratio replays
// it in slices, each new slice faded in linearly over F = min(S / 2, rate / 4)
// samples against the tail of the one before. The replayed signal, low-passed
// (and optionally band-limited by two biquads), feeds back into the line, so
// with a ratio above 1 every repeat climbs and darkens.
//
// Set the rate, the feedback, the delay time, the slice time and the
// semitone before the first block.
class CrystalDelayCore {
public:
    static constexpr int kInitialLength = 176841; // 4.01 s at 44.1 kHz
    static constexpr float kLineSeconds = 4.01f;

    CrystalDelayCore();

    // Stores the rate, sizes the line for 4.01 s at it (never below the
    // initial length; allocates when it grows or shrinks), silences it,
    // switches the optional biquads off and designs the loop filters.
    void setSampleRate(float rate);
    float getSampleRate() const { return rate_; }
    int lineLength() const { return length_; }

    // Ratio 2^(s / 12); a value that is not finite counts as 0.
    void setSemitone(float s);
    float getSemitone() const { return semitone_; }
    float getPitchRatio() const { return ratio_; }
    void setFeedback(float g) { feedback_ = g; }
    float getFeedback() const { return feedback_; }
    void setDelayTime(float seconds) { delayTime_ = seconds; }
    float getDelayTime() const { return delayTime_; }
    void setSliceTime(float seconds) { sliceTime_ = seconds; }
    float getSliceTime() const { return sliceTime_; }
    void setDryLevel(float v) { dry_ = v; }
    float getDryLevel() const { return dry_; }
    void setWetLevel(float v) { wet_ = v; }
    float getWetLevel() const { return wet_; }
    // Non-zero enable switches the loop's extra low-pass (or high-pass) on.
    void setFeedbackLowPassFilt(int enable, float hz);
    void setFeedbackHighPassFilt(int enable, float hz);

    // The line, the positions, the glide, the slice, the grain and the loop's
    // filters to rest.
    void reset();
    // One mono block; in and out may be the same buffer. in is DC-blocked in
    // place.
    void process(float* in, float* out, int n);

    // Slice length S and cross-fade length F in samples at the current rate
    // and slice time.
    int sliceSamples() const;
    float crossfadeSamples() const;

private:
    float readAt(double position) const;

    float rate_ = 44100.0f;
    AutoBuffer line_;
    int length_ = 0;
    int write_ = 0;
    float delayTime_ = 0.0f, smoothedDelay_ = 0.0f;
    float sliceTime_ = 0.3f;
    int countdown_ = 0;
    double read_ = 0.0, oldRead_ = 0.0;
    float crossfade_ = 1.0f;
    int counter_ = 0;
    float y_ = 0.0f, oldGrain_ = 0.0f;
    float semitone_ = 0.0f, ratio_ = 1.0f;
    float feedback_ = 0.0f;
    float dry_ = 1.0f, wet_ = 1.0f;
    FiltOnePole dcBlock_, loopLowPass_;
    int lowPassOn_ = 0, highPassOn_ = 0;
    float lowPassHz_ = 12000.0f, highPassHz_ = 1300.0f;
    FiltBiquad loopBiquadLowPass_, loopBiquadHighPass_;
};
