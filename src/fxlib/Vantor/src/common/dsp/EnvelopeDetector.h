#pragma once

namespace Vantor::Common::DSP {

// A level follower of the rectified signal with attack and release times in
// milliseconds (a time reaches about 89 % of a step).
class EnvelopeDetector {
public:
    EnvelopeDetector(float attackMs, float releaseMs, float sampleRate) { configure(attackMs, releaseMs, sampleRate); }

    void configure(float attackMs, float releaseMs, float sampleRate);
    void setSampleRate(float sampleRate) { configure(attackMs_, releaseMs_, sampleRate); }
    // Attack times below 0.1 ms count as 0.1 ms, release times below 1 ms as 1 ms.
    void calculateCoefficients();
    float process(float x)
    {
        const float a = x < 0.0f ? -x : x;
        // Equal, lower or not-a-number input takes the release.
        const float coefficient = a > level_ ? attackCoefficient_ : releaseCoefficient_;
        level_ = a + (level_ - a) * coefficient;
        return level_;
    }
    // Writes the level after each sample.
    void processBlock(const float* in, float* out, int n);
    float getCurrentLevel() const { return level_; }
    void reset() { level_ = 0.0f; }

    float attackCoefficient() const { return attackCoefficient_; }
    float releaseCoefficient() const { return releaseCoefficient_; }

private:
    float attackCoefficient_ = 0.0f;
    float releaseCoefficient_ = 0.0f;
    float level_ = 0.0f;
    float sampleRate_;
    float attackMs_;
    float releaseMs_;
};

} // namespace Vantor::Common::DSP
