#pragma once

#include "Common/IFxCommon.h"
#include "Modulation/ChorusSide.h"

#include <array>
#include <vector>

// A two-sided chorus engine for effects to hold by value: per side a delay
// line with its own oscillator, rate, depth, wave, base delay and one to four
// voices at base + 2, 4, 9 and 19 ms; then a width stage (mid and side
// gains), a pan per side and a dry/wet mix. Its owner converts its own
// parameters, tells it the rate and calls process once per block.
class stereoChorusCore {
public:
    enum LFOType { Sin = 0, Tri = 1, SawUp = 2, SawDown = 3 };

    stereoChorusCore();

    // Side 0 is the left (first channel); any other value is the right.
    // The rate is held between 0.01 Hz and half the sample rate.
    void setRate(int side, float hz);
    // 0..1 (2 ms of excursion at 1); other values are ignored.
    void setDepth(int side, float depth);
    void setLFOType(int side, LFOType type);
    // 1 to 4; other counts are ignored.
    void setNoVoice(int side, int voices);
    // 0..1: base delay 1 to 20 ms; other values are ignored.
    void setDelay(int side, float delay);
    // 0..1: 0 sends the side's wet signal to the first output, 1 to the
    // second; other values are ignored.
    void setPan(int side, float pan);
    // 0..1: side gain +12 dB and mid gain -12 dB at 1; other values ignored.
    void setWidth(float width);
    // Wet share 0..1; other values are ignored.
    void setMix(float mix);
    // Clears the lines; depths and voice delays follow the rate, the
    // oscillators run on. Allocates: call it when preparing.
    void setSampleRate(float rate);
    // The longest block process() takes in one piece (longer ones run in
    // pieces). Allocates: call it when preparing.
    void setMaxBlockSize(int samples);
    // Clears the lines; nothing else.
    void reset();
    // Reads the first two channels of in and writes the first two of out
    // (in place allowed). One channel: the plain mix of the left side.
    void process(float** in, float** out, int numSamples, int numChannels);

    float depth(int side) const { return depth_[index(side)]; }
    float delay(int side) const { return delay_[index(side)]; }
    float pan(int side) const { return pan_[index(side)]; }
    float width() const { return width_; }
    float mix() const { return mix_; }
    float sideGain() const { return sideGain_; }
    float midGain() const { return midGain_; }
    float sampleRate() const { return sampleRate_; }
    const ChorusSide& engine(int side) const { return sides_[index(side)]; }

private:
    static size_t index(int side) { return side == 0 ? 0 : 1; }
    void updateVoiceDelays(size_t side);
    void processPiece(float** in, float** out, int n, int numChannels);

    std::array<ChorusSide, 2> sides_;
    std::array<float, 2> depth_ = {0.5f, 0.5f};
    std::array<float, 2> delay_ = {0.5f, 0.5f};
    std::array<float, 2> baseDelayMs_ = {10.5f, 10.5f};
    std::array<float, 2> pan_ = {0.0f, 1.0f};
    float width_ = 0.5f;
    float sideGain_ = 1.995262f;
    float midGain_ = 0.5011872f;
    float mix_ = 0.5f;
    float sampleRate_ = 44100.0f;
    std::array<std::vector<float>, 2> wet_;
};
