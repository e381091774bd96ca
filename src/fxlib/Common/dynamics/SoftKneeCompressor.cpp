#include "Common/dynamics/SoftKneeCompressor.h"

#include "Common/DspMath.h"
#include "Common/dynamics/Dynamics.h"

#include <algorithm>
#include <cmath>

void SoftKneeCompressor::prepare(float rate)
{
    rate_ = rate;
    envelope_ = 0.0f;
    designTimes();
}

void SoftKneeCompressor::setThreshold(float x)
{
    thresholdDb_ = -30.0f * x;
    deriveKnee();
}

void SoftKneeCompressor::setRatio(float x)
{
    ratio_ = 7.0f * x + 1.0f;
}

void SoftKneeCompressor::setKnee(float x)
{
    knee_ = x;
    deriveKnee();
}

void SoftKneeCompressor::deriveKnee()
{
    kneeWidthDb_ = -thresholdDb_ * knee_;
    kneeUpperDb_ = thresholdDb_ + kneeWidthDb_ * 0.5f;
    kneeLowerDb_ = thresholdDb_ - kneeWidthDb_ * 0.5f;
}

void SoftKneeCompressor::setAttack(float x)
{
    attackMs_ = 40.0f * x;
    designTimes();
}

void SoftKneeCompressor::setRelease(float x)
{
    releaseMs_ = 800.0f * x;
    designTimes();
}

void SoftKneeCompressor::designTimes()
{
    attackCoeff_ = onePoleCoefficient(attackMs_ * 0.001f, rate_);
    releaseCoeff_ = onePoleCoefficient(releaseMs_ * 0.001f, rate_);
}

void SoftKneeCompressor::setMakeUp(float x)
{
    makeUpGain_ = dbToGain(x * 12.0f);
}

void SoftKneeCompressor::clearNonFiniteState()
{
    if (!std::isfinite(envelope_))
        envelope_ = 0.0f;
}

void SoftKneeCompressor::process(const float* in, float* out, int n)
{
    // Below the knee (a decibel short of it, wider than any rounding of the
    // level) the gain is 0 dB, a factor of exactly 1: the level and the gain
    // need not be computed there.
    const float quiet = dbToGain(std::min(kneeLowerDb_, kneeUpperDb_) - 1.0f);
    // Settings and envelope in locals: a store to out[] could alias the
    // members and would send the envelope through memory every sample.
    const float releaseCoeff = releaseCoeff_, attackCoeff = attackCoeff_, makeUpGain = makeUpGain_;
    const float kneeWidthDb = kneeWidthDb_, kneeLowerDb = kneeLowerDb_, kneeUpperDb = kneeUpperDb_;
    const float thresholdDb = thresholdDb_, ratio = ratio_;
    float envelope = envelope_;
    for (int i = 0; i < n; ++i) {
        const float x = in[i];
        envelope = dynamics::followEnvelope(envelope, std::fabs(x), attackCoeff, releaseCoeff);
        if (envelope < quiet) {
            out[i] = x * makeUpGain;
            continue;
        }
        // Kept as it always read: the floor is compared in double, so an
        // envelope of exactly 0.00001f still counts as -100 dB.
        const float level = static_cast<double>(envelope) < 1e-5 ? -100.0f : 20.0f * std::log10(envelope);
        const float gainDb =
            dynamics::compressorGainDb(level, thresholdDb, ratio, kneeWidthDb, kneeLowerDb, kneeUpperDb);
        out[i] = x * dbToGain(gainDb) * makeUpGain;
    }
    envelope_ = envelope;
}
