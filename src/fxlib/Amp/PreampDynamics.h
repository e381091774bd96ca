#pragma once

#include "Common/DspMath.h"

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

enum class GainLaw { Compressor, DownwardExpander, UpwardExpander };

// The linear gain of one unit for an envelope value, as
// dbToGain(<law>GainDb(levelDb(envelope), ...)) gives it, with the work
// skipped where the result is known: below 0.00001 the level is the constant
// -100 dB, and where the level lies clearly on the unit's idle side (below
// the knee of a compressor or an upward expander, above the knee of a
// downward expander) the gain is exactly 1. The margin of 0.001 % on the
// linear edge dwarfs the rounding of the logarithm, so no result changes.
template <GainLaw law>
class GainComputer {
public:
    GainComputer(float thresDb, float ratio, float kneeDb, float kneeLow, float kneeHigh)
        : thresDb_(thresDb), ratio_(ratio), kneeDb_(kneeDb), kneeLow_(kneeLow), kneeHigh_(kneeHigh)
    {
        floorGain_ = dbToGain(gainDb(-100.0f));
        if constexpr (law == GainLaw::DownwardExpander)
            idleEdge_ = dbToGain(kneeHigh) * 1.00001f;
        else
            idleEdge_ = dbToGain(kneeLow) * 0.99999f;
    }

    float gainFor(float envelope) const
    {
        if (envelope < 0.00001f)
            return floorGain_;
        if constexpr (law == GainLaw::DownwardExpander) {
            if (envelope > idleEdge_)
                return 1.0f;
        } else {
            if (envelope < idleEdge_)
                return 1.0f;
        }
        return dbToGain(gainDb(20.0f * std::log10(envelope)));
    }

    float gainDb(float level) const
    {
        if constexpr (law == GainLaw::Compressor)
            return compressorGainDb(level, thresDb_, ratio_, kneeDb_, kneeLow_, kneeHigh_);
        else if constexpr (law == GainLaw::DownwardExpander)
            return downwardExpanderGainDb(level, thresDb_, ratio_, kneeDb_, kneeLow_, kneeHigh_);
        else
            return upwardExpanderGainDb(level, thresDb_, ratio_, kneeDb_, kneeLow_, kneeHigh_);
    }

private:
    float thresDb_, ratio_, kneeDb_, kneeLow_, kneeHigh_;
    float floorGain_ = 1.0f;
    float idleEdge_ = 0.0f;
};

} // namespace preampdynamics
