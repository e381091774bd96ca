#pragma once

#include <cmath>

// The envelope follower and soft-knee gain computers shared by the classic
// preamp's dynamics: its multiband, its tube stages' detector and noise
// expanders, and its clarity compressor. Levels and gains in dB.
namespace preampdynamics {

// Peak follower: the envelope always decays first, then attacks toward a
// louder sample.
inline float followEnvelope(float envelope, float magnitude, float attackCoef, float releaseCoef)
{
    envelope = envelope + (0.0f - envelope) * releaseCoef;
    if (envelope < magnitude)
        envelope = envelope + (magnitude - envelope) * attackCoef;
    return envelope;
}

// An envelope below 0.00001 counts as -100 dB, so silence has a finite level.
inline float levelDb(float envelope)
{
    return envelope < 0.00001f ? -100.0f : 20.0f * std::log10(envelope);
}

// Downward compression above the threshold, quadratic inside the knee.
inline float compressorGainDb(float level, float thresDb, float ratio, float kneeDb, float kneeLow, float kneeHigh)
{
    const float slope = -(1.0f - 1.0f / ratio);
    if (kneeDb > 0.0f && kneeLow < level && level < kneeHigh)
        return slope * (level - kneeLow) * (level - kneeLow) / (2.0f * kneeDb);
    if (level >= kneeHigh)
        return slope * (level - thresDb);
    return 0.0f;
}

// Downward expansion below the threshold.
inline float downwardExpanderGainDb(float level, float thresDb, float ratio, float kneeDb, float kneeLow,
                                    float kneeHigh)
{
    if (kneeDb > 0.0f && kneeLow < level && level < kneeHigh)
        return (1.0f - ratio) * (level - kneeHigh) * (level - kneeHigh) / (2.0f * kneeDb);
    if (level <= kneeLow)
        return (ratio - 1.0f) * (level - thresDb);
    return 0.0f;
}

// Upward expansion above the threshold.
inline float upwardExpanderGainDb(float level, float thresDb, float ratio, float kneeDb, float kneeLow, float kneeHigh)
{
    if (kneeDb > 0.0f && kneeLow < level && level < kneeHigh)
        return (ratio - 1.0f) * (level - kneeLow) * (level - kneeLow) / (2.0f * kneeDb);
    if (level >= kneeHigh)
        return (ratio - 1.0f) * (level - thresDb);
    return 0.0f;
}

} // namespace preampdynamics
