#pragma once

#include <algorithm>
#include <cmath>

// A peak follower for level meters: separate attack and release times, and
// an attack that climbs at least by a floor per sample (never past the input).
class PeakDetector {
public:
    PeakDetector() = default;

    void SetSampleRate(float fs);
    void SetAttackTime(float ms);
    void SetReleaseTime(float ms);
    void SetAttackJumpLowerValue(float v) { attackJumpFloor = v; }
    // Inline, so that a loop running other recursions beside it keeps the
    // peak in a register.
    void UpdatePeak(float x)
    {
        const float a = std::fabs(x);
        if (a > currentPeak) {
            const float gap = a - currentPeak;
            const float rise = attackCoefficient * gap;
            currentPeak += rise > attackJumpFloor ? rise : std::min(gap, attackJumpFloor);
        } else if (a < currentPeak) {
            currentPeak = currentPeak + (a - currentPeak) * releaseCoefficient;
        }
    }
    // UpdatePeak for each of n samples, the state held in locals meanwhile.
    void UpdatePeaks(const float* x, int n);
    float GetCurrentPeak() const { return currentPeak; }

    // The coefficients are those of 0.1 s and 0.2 s at 44100 Hz.
    float attackTime = 0.1f;
    float attackCoefficient = 0.00022673607f;
    float releaseTime = 0.2f;
    float releaseCoefficient = 0.000113368034f;
    float sampleRate = 44100.0f;
    float currentPeak = 0.0f;
    float attackJumpFloor = 0.0f;
};
