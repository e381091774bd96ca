#pragma once

#include <array>
#include <cstddef>
#include <vector>

// One side of a chorus: a circular delay line read by one to four voices at
// fixed delays, each swept by the same low-frequency oscillator (even voices
// add the excursion, odd voices subtract it), with the rate and the depth
// gliding toward their targets per sample. The voices are read, linearly
// interpolated, before the sample's own input enters the line. The stereo
// chorus core, the stereo and rack choruses and the bass chorus run on it.
class ChorusSide {
public:
    enum class Wave { Sin, Tri, SawUp, SawDown };

    static constexpr int kMaxVoices = 4;
    // The line never holds less than this, whatever the rate.
    static constexpr int kMinLineLength = 10000;
    // The slowest rate a side runs at: the period of a wave must fit an int.
    static constexpr float kMinRateHz = 0.01f;

    // Sizes the line for delays up to longestDelaySeconds at rateHz (never
    // below kMinLineLength samples), clears it and bounds the rates for the
    // new rate. Allocates: call it when preparing.
    void prepare(float rateHz, float longestDelaySeconds);
    // Zeroes the line and the write position; the oscillator runs on.
    void clear();

    // Bounded to kMinRateHz .. half the sample rate, so every period of a
    // wave holds at least two samples (NaN gives the slowest rate).
    void setRateTarget(float hz);
    // Excursion in samples; a delay that leaves the line is held inside it.
    void setDepthTarget(float samples);
    void setWave(Wave wave) { wave_ = wave; }
    // 1 to kMaxVoices; other counts are refused.
    void setVoices(int count);
    void setVoiceDelay(int voice, float samples);

    // The oscillator's value at a counter: Sin starts at +1 (a cosine); Tri
    // falls from +1 to -1 at half the period and rises back; the saws rise
    // for 90 % (SawUp) or 10 % (SawDown) of the period and fall for the rest.
    static float waveValue(Wave wave, float rateHz, int counter, float sampleRate);

    // n samples of input into n samples of the summed voices (assigned).
    void run(const float* in, float* wet, int n);

    float rateTarget() const { return rateTarget_; }
    float rate() const { return rate_; }
    float depthTarget() const { return depthTarget_; }
    float depth() const { return depth_; }
    Wave wave() const { return wave_; }
    int voices() const { return voices_; }
    float voiceDelay(int voice) const { return voiceDelays_[static_cast<std::size_t>(voice)]; }
    int counter() const { return counter_; }
    int lineLength() const { return static_cast<int>(line_.size()); }

private:
    static constexpr int kChunk = 64;
    void runChunk(const float* in, float* wet, int n);

    std::vector<float> line_ = std::vector<float>(16384, 0.0f); // a power of two
    int mask_ = 16383;
    int write_ = 0;
    int counter_ = 0;
    float sampleRate_ = 44100.0f;
    float rateTarget_ = 4.0f;
    float rate_ = 0.08f;
    float depthTarget_ = 44.1f;
    float depth_ = 0.0f;
    Wave wave_ = Wave::Sin;
    int voices_ = 2;
    std::array<float, kMaxVoices> voiceDelays_ = {551.25f, 639.45f, 859.95f, 1300.95f};
};
