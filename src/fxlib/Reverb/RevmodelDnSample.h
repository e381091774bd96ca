#pragma once

#include "Common/FxCommon.h"
#include "Reverb/allpass.h"
#include "Reverb/comb.h"

#include <array>
#include <vector>

// The Freeverb-style network for an engine that runs at a reduced fixed rate
// (22.05 to 48 kHz): delay memory sized for 48 kHz when it is made, ready at
// 22050 Hz. By default pseudo-stereo: one network on the mono sum, the same
// tail on both outputs. No resampling of its own; owners call its setters.
class RevmodelDnSample : public FxCommon {
public:
    static constexpr int kNumCombs = 8;
    static constexpr int kNumAllpasses = 4;
    static constexpr int kLowestRate = 22050;
    static constexpr int kHighestRate = 48000;

    RevmodelDnSample();
    int getNumParameters() override { return 0; }

    // Ignored outside 22050 .. 48000 Hz.
    void setSampleRate(int rate);
    void setPseudoStereo(float x) { pseudoStereo_ = x > 0.5f; update(); }
    void setExchangeFiltCoef(bool exchange);

    void setwet(float x);
    void setroomsize(float x);
    void setdamp(float x);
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

    void mute();
    // For an owner whose reset keeps the tail: a comb or allpass whose memory
    // went non-finite is cleared, the others keep ringing.
    void clearNonFiniteState();
    // Pseudo-stereo reads and writes both channels whatever channels says.
    void vDSP_process(float** in, float** out, int channels, int n);
    void process(float** in, float** out, int numSamples) override;

    float inputGain() const { return gain_; }
    float combFeedback() const { return roomsize1_; }
    float combDamping() const { return damp1_; }
    int sampleRateInUse() const { return rate_; }
    const comb& combAt(int channel, int k) const { return combs_[static_cast<size_t>(channel)][static_cast<size_t>(k)]; }
    const allpass& allpassAt(int channel, int k) const
    {
        return allpasses_[static_cast<size_t>(channel)][static_cast<size_t>(k)];
    }

private:
    void update();
    void attach();
    // One network on one sample.
    float tick(int channel, float x);
    // One network on n samples in place, with tick's output.
    void runNetwork(int channel, float* x, int n);

    float gain_ = 0.015f;
    float roomsize_ = 0.84f, roomsize1_ = 0.84f;
    float damp_ = 0.5f, damp1_ = 0.5f;
    float dampf0_ = 0.0f;
    float wet_ = 1.0f, wet1_ = 1.0f;
    float dry_ = 0.0f;
    float width_ = 1.0f;
    float mode_ = 0.0f;
    bool pseudoStereo_ = true;
    bool exchange_ = false;
    int rate_ = kLowestRate;

    std::array<std::array<comb, kNumCombs>, 2> combs_;
    std::array<std::array<allpass, kNumAllpasses>, 2> allpasses_;
    // Memory per tuning [channel][stage], sized for 48 kHz at construction.
    std::array<std::array<std::vector<float>, kNumCombs>, 2> combMemory_;
    std::array<std::array<std::vector<float>, kNumAllpasses>, 2> allpassMemory_;
};
