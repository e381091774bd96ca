#pragma once

#include "Common/dynamics/Dynamics.h"

#include <atomic>
#include <vector>

namespace LIVE {

// A small mono compressor: peak envelope, soft-knee gain computer in dB
// whose straight part runs from a gliding threshold, and a gliding make-up.
// Knob values 0..1 (values outside are held to that travel).
class compressor : public dynamics::KneeControls {
public:
    compressor() : KneeControls(0.0005f, 0.02f) {}

    // The rate for the next setAttack and setRelease.
    void setSampleRate(float fs) { fs_ = fs; }
    // Buffers for blocks of up to n samples (longer ones run in pieces).
    void prepare(int maxBlock);

    void setAttack(float x);    // 0.5 + 99.5 x ms
    void setRelease(float x);   // 20 + 1980 x ms
    void setThreshold(float x); // 26 x - 20 dB; knee bounds follow
    void setKnee(float k);      // width -T k dB around the threshold
    void setRatio(float x);     // 10^x
    void setGain(float x);      // make-up 24 x - 12 dB

    void process(const float* in, float* out, int n);

    // 20 log10 of the last sample's gain; minus infinity before any audio.
    // Safe to read while another thread processes.
    float getCurrentReducedGain() const;

private:
    void block(const float* in, float* out, int n);

    float fs_ = 44100.0f;
    float thresLin_ = 1.0f;
    float makeUp_ = 0.0f;
    float env_ = 0.0f, smoothedMakeUp_ = 0.0f, smoothedThres_ = 0.0f;
    std::atomic<float> currentGain_{0.0f};
    std::vector<float> glide_, gains_;
};

} // namespace LIVE
