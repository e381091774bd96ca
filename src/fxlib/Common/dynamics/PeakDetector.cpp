/*
 * Each setter redesigns the coefficients it affects from the stored times and rate, so setters may
 * come in any order.
 */
#include "Common/dynamics/PeakDetector.h"

#include "Common/DspMath.h"

#include <algorithm>
#include <cmath>

void PeakDetector::SetSampleRate(float fs)
{
    sampleRate = fs;
    attackCoefficient = onePoleCoefficient(attackTime, sampleRate);
    releaseCoefficient = onePoleCoefficient(releaseTime, sampleRate);
}

void PeakDetector::SetAttackTime(float ms)
{
    // Stored in seconds: 100 ms becomes 0.1.
    attackTime = ms / 1000.0f;
    attackCoefficient = onePoleCoefficient(attackTime, sampleRate);
}

void PeakDetector::SetReleaseTime(float ms)
{
    releaseTime = ms / 1000.0f;
    releaseCoefficient = onePoleCoefficient(releaseTime, sampleRate);
}

void PeakDetector::UpdatePeaks(const float* x, int n)
{
    PeakDetector held = *this;
    for (int i = 0; i < n; ++i)
        held.UpdatePeak(x[i]);
    // UpdatePeak changes no other member, so the peak alone is copied back.
    currentPeak = held.currentPeak;
}
