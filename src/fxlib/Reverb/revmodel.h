#pragma once

#include "Common/AutoBuffer.h"
#include "Common/FxCommon.h"
#include "Reverb/allpass.h"
#include "Reverb/comb.h"

#include <array>
#include <vector>

// The Freeverb-style stereo network: per channel eight lowpass-feedback combs
// in parallel into four allpasses in series, delays scaled with the rate.
// Owners call its setters directly; it has no parameters of its own.
class revmodel : public FxCommon {
public:
    static constexpr int kNumCombs = 8;
    static constexpr int kNumAllpasses = 4;

    revmodel();
    int getNumParameters() override { return 0; }

    void setwet(float x);
    void setroomsize(float x);
    // The room microphone's size law.
    void setroomsize_roomMic(float x);
    void setdamp(float x);
    // Damping as the cutoff of the combs' one-pole lowpass.
    void setdampf0(float f);
    void setdry(float x) { dry_ = 2.0f * x; }
    void setwidth(float x);
    void setmode(float x);

    float getroomsize() const { return (roomsize_ - 0.7f) / 0.28f; }
    float getdamp() const { return damp_ / 0.4f; }
    float getdampf0() const { return dampf0_; }
    float getwet() const { return wet_ / 3.0f; }
    float getdry() const { return dry_ / 2.0f; }
    float getwidth() const { return width_; }
    float getmode() const { return mode_ >= 0.5f ? 1.0f : 0.0f; }

    // Attaches every delay at its length for the rate and silences the tail.
    void setSampleRate(int rate);
    // Makes room for blocks of up to the given samples (when preparing).
    void reserveBlock(int samples);
    void setExchangeFiltCoef(bool exchange);
    void mute();
    // mute() and the combs' lowpass memories: nothing of the tail is left.
    void clear();

    // Wet only; channels 1 runs the left network alone.
    void vDSP_process(float** in, float** out, int channels, int n);
    void process(float** in, float** out, int numSamples) override;

    float inputGain() const { return gain_; }
    float combFeedback() const { return roomsize1_; }
    float combDamping() const { return damp1_; }
    float wetGain() const { return wet1_; }
    int sampleRateInUse() const { return rate_; }
    const comb& combAt(int channel, int k) const { return combs_[channel][k]; }
    const allpass& allpassAt(int channel, int k) const { return allpasses_[channel][k]; }

    // Delay length of a tuning (samples at 44.1 kHz) at a rate.
    static int delayLength(int tuning, int rate);
    // The tunings (samples at 44.1 kHz) of channel 0 (left) and 1 (right).
    static int combTuning(int channel, int k);
    static int allpassTuning(int channel, int k);

private:
    void update();
    // out = the sum of one channel's combs on in, in comb order.
    void runCombs(int channel, const float* in, float* out, int n);

    float gain_ = 0.015f;
    float roomsize_ = 0.84f, roomsize1_ = 0.84f;
    float damp_ = 0.5f, damp1_ = 0.5f;
    float dampf0_ = 0.0f;
    float wet_ = 1.0f, wet1_ = 1.0f;
    float dry_ = 0.0f;
    float width_ = 1.0f;
    float mode_ = 0.0f;

    std::array<std::array<comb, kNumCombs>, 2> combs_;
    std::array<std::array<allpass, kNumAllpasses>, 2> allpasses_;
    // Delay memory per tuning, indexed [channel][stage] as the tunings are, so
    // the exchange swaps which network uses which memory.
    std::array<std::array<std::vector<float>, kNumCombs>, 2> combMemory_;
    std::array<std::array<std::vector<float>, kNumAllpasses>, 2> allpassMemory_;

    AutoBuffer accumulator_;
    AutoBuffer scaled_;
    bool exchange_ = false;
    int rate_ = 44100;
};
