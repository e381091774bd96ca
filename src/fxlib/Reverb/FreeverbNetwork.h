#pragma once

#include "Reverb/allpass.h"
#include "Reverb/comb.h"

#include <array>
#include <vector>

// The Freeverb-style network that both Freeverb blocks share: per channel
// eight lowpass-feedback combs in parallel into four allpasses in series,
// the delays scaled with the rate (the right channel's a little longer), the
// setters' laws and the exchange of the two channels' tunings. revmodel and
// RevmodelDnSample are this network with the rates they take and the memory
// they keep; neither has parameters of its own, their owners call the
// setters.
class FreeverbNetwork {
public:
    static constexpr int kNumCombs = 8;
    static constexpr int kNumAllpasses = 4;

    void setwet(float x) { assign(wet_, 3.0f * x); }
    void setroomsize(float x) { assign(roomsize_, 0.28f * x + 0.7f); }
    void setdamp(float x) { assign(damp_, x); }
    // Damping as the cutoff of the combs' one-pole lowpass at the rate in use.
    void setdampf0(float f);
    void setdry(float x) { dry_ = 2.0f * x; }
    void setwidth(float x) { assign(width_, x); }
    void setmode(float x) { assign(mode_, x); }
    // Each channel runs the other channel's tunings and memory.
    void setExchangeFiltCoef(bool exchange);

    float getroomsize() const { return (roomsize_ - 0.7f) / 0.28f; }
    float getdamp() const { return damp_ / 0.4f; }
    float getdampf0() const { return dampf0_; }
    float getwet() const { return wet_ / 3.0f; }
    float getdry() const { return dry_ / 2.0f; }
    float getwidth() const { return width_; }
    float getmode() const { return mode_ >= 0.5f ? 1.0f : 0.0f; }

    // Silences every delay.
    void mute();
    // mute() and the combs' lowpass memories: nothing of the tail is left.
    void clear();
    // For an owner whose reset keeps the tail: a comb or allpass whose memory
    // went non-finite is cleared, the others keep ringing.
    void clearNonFiniteState();

    float inputGain() const { return gain_; }
    float combFeedback() const { return roomsize1_; }
    float combDamping() const { return damp1_; }
    float wetGain() const { return wet1_; }
    int sampleRateInUse() const { return rate_; }
    const comb& combAt(int channel, int k) const { return combs_[static_cast<size_t>(channel)][static_cast<size_t>(k)]; }
    const allpass& allpassAt(int channel, int k) const
    {
        return allpasses_[static_cast<size_t>(channel)][static_cast<size_t>(k)];
    }

    // Delay length of a tuning (samples at 44.1 kHz) at a rate.
    static int delayLength(int tuning, int rate);
    // The tunings (samples at 44.1 kHz) of channel 0 (left) and 1 (right).
    static int combTuning(int channel, int k);
    static int allpassTuning(int channel, int k);

protected:
    // Memory for every delay at memoryRate; nothing attached yet, at rate.
    FreeverbNetwork(int memoryRate, int rate);

    // Every delay at its length for the rate, in the memory of its tuning
    // (grown where the rate needs more), then silence.
    void attach(int rate);
    // One channel's network over n samples: the combs on in (the input
    // already scaled by inputGain()), their sum in comb order through the
    // allpasses, at the wet gain, into out. in and out may not overlap.
    void runChannel(int channel, const float* in, float* out, int n);
    // runChannel of channel 0 and of channel 1, with their outputs; both
    // channels' combs run side by side. No output may overlap an input.
    void runBothChannels(const float* const* in, float* const* out, int n);
    // The same network on one sample, through each stage's tick.
    float tick(int channel, float x);
    // The size (the combs' feedback outside freeze) as an owner's own law gives it.
    void setRoomSizeValue(float roomsize) { assign(roomsize_, roomsize); }

    float dry_ = 0.0f;

private:
    // The comb settings follow every setter.
    void update();
    void assign(float& setting, float value);
    // The combs of channels first .. first + channels - 1 (one, or both).
    void runCombs(int first, int channels, const float* const* in, float* const* out, int n);
    // The allpasses in series on a channel's comb sums, in place, at the wet gain.
    void runAllpasses(int channel, float* out, int n);

    float gain_ = 0.015f;
    float roomsize_ = 0.84f, roomsize1_ = 0.84f;
    float damp_ = 0.5f, damp1_ = 0.5f;
    float dampf0_ = 0.0f;
    float wet_ = 1.0f, wet1_ = 1.0f;
    float width_ = 1.0f;
    float mode_ = 0.0f;
    bool exchange_ = false;
    int rate_ = 44100;

    std::array<std::array<comb, kNumCombs>, 2> combs_;
    std::array<std::array<allpass, kNumAllpasses>, 2> allpasses_;
    // Delay memory per tuning, indexed [channel][stage] as the tunings are, so
    // the exchange swaps which network uses which memory.
    std::array<std::array<std::vector<float>, kNumCombs>, 2> combMemory_;
    std::array<std::array<std::vector<float>, kNumAllpasses>, 2> allpassMemory_;
};
