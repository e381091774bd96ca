#pragma once

#include "Common/DspMath.h"
#include "Common/FastMath.h"

#include <cmath>
#include <limits>

// The envelope follower and soft-knee gain computers shared by the dynamics
// units of the library: the compressor pedals and racks, and the classic
// amp's dynamics: the preamp's multiband, its tube stages' detector and
// noise expanders and its clarity compressor, the power amp's multiband,
// the output transformer's compressor and the soft-knee compressor of the
// post compressor and the lo-fi amp. Levels and gains in dB.
namespace dynamics {

// Peak follower: the envelope always decays first, then attacks toward a
// louder sample.
inline float followEnvelope(float envelope, float magnitude, float attackCoef, float releaseCoef)
{
    // envelope + (0 - envelope) * releaseCoef to the bit (an envelope is
    // never -0), one step shorter for the recursion.
    envelope = envelope - envelope * releaseCoef;
    if (envelope < magnitude)
        envelope = envelope + (magnitude - envelope) * attackCoef;
    return envelope;
}

// followEnvelope with the attack and release times (seconds) its
// coefficients are designed from.
struct PeakFollower {
    float envelope = 0.0f;
    float attackSeconds = 0.0f, releaseSeconds = 0.0f;
    float attackCoeff = 1.0f, releaseCoeff = 1.0f;

    // The coefficients of the times at the rate given.
    void design(float rate)
    {
        attackCoeff = onePoleCoefficient(attackSeconds, rate);
        releaseCoeff = onePoleCoefficient(releaseSeconds, rate);
    }
    float follow(float magnitude)
    {
        envelope = followEnvelope(envelope, magnitude, attackCoeff, releaseCoeff);
        return envelope;
    }
};

// An envelope below 0.00001 counts as -100 dB, so silence has a finite level.
inline float levelDb(float envelope)
{
    return envelope < 0.00001f ? -100.0f : 20.0f * std::log10(envelope);
}

// The settings of a soft-knee unit: its threshold and knee width (dB), its
// ratio and the knee's bounds (dB).
struct SoftKnee {
    float thresholdDb = 0.0f;
    float ratio = 1.0f;
    float kneeDb = 0.0f;
    float lowerDb = 0.0f, upperDb = 0.0f;

    // A knee kneeDb wide centred on the threshold.
    static SoftKnee centred(float thresholdDb, float ratio, float kneeDb)
    {
        return {thresholdDb, ratio, kneeDb, thresholdDb - kneeDb * 0.5f, thresholdDb + kneeDb * 0.5f};
    }
};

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

// Downward expansion below the threshold. The settings are read where the
// law needs them, so a per-sample caller loads no more than it uses.
inline float downwardExpanderGainDb(float level, const SoftKnee& k)
{
    if (k.kneeDb > 0.0f && k.lowerDb < level && level < k.upperDb)
        return (1.0f - k.ratio) * (level - k.upperDb) * (level - k.upperDb) / (2.0f * k.kneeDb);
    if (level <= k.lowerDb)
        return (k.ratio - 1.0f) * (level - k.thresholdDb);
    return 0.0f;
}

inline float downwardExpanderGainDb(float level, float thresDb, float ratio, float kneeDb, float kneeLow,
                                    float kneeHigh)
{
    return downwardExpanderGainDb(level, SoftKnee{thresDb, ratio, kneeDb, kneeLow, kneeHigh});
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

// The register-wide form of a GainComputer's law (Dynamics.cpp).
template <GainLaw law>
struct GainLanes;

// The linear gain of one unit for an envelope value: the gain law of
// gainDb on the level in dB, with the logarithm and the power taken by
// Common/FastMath.h (within a few ulp of the library's). Where the result is
// known the work is skipped: below 0.00001 the level is the constant
// -100 dB, and where the level lies clearly on the unit's idle side (below
// the knee of a compressor or an upward expander, above the knee of a
// downward expander) the gain is exactly 1. The margin of 0.001 % on the
// linear edge dwarfs the rounding of the logarithm, so no result changes.
// gainFor branches to skip, for loops that wait on the previous sample
// anyway; gainForEach selects among the same results without a branch, for
// a pass over a block of envelopes that vectorises.
template <GainLaw law>
class GainComputer {
public:
    // Ratio 1 at 0 dB: a unit that does nothing.
    GainComputer() : GainComputer(0.0f, 1.0f, 0.0f, 0.0f, 0.0f) {}
    explicit GainComputer(const SoftKnee& k) : GainComputer(k.thresholdDb, k.ratio, k.kneeDb, k.lowerDb, k.upperDb) {}
    GainComputer(float thresDb, float ratio, float kneeDb, float kneeLow, float kneeHigh)
        : thresDb_(thresDb), ratio_(ratio), kneeDb_(kneeDb), kneeLow_(kneeLow), kneeHigh_(kneeHigh)
    {
        floorGain_ = dbToGain(gainDb(-100.0f));
        if constexpr (law == GainLaw::DownwardExpander)
            idleEdge_ = dbToGain(kneeHigh) * 1.00001f;
        else
            idleEdge_ = dbToGain(kneeLow) * 0.99999f;
        // The law runs in octaves (log2 of the envelope and of the gain), which
        // spares the two scalings into and out of dB.
        const float slope = law == GainLaw::Compressor ? -(1.0f - 1.0f / ratio) : ratio - 1.0f;
        slope_ = slope;
        thresOct_ = thresDb * fastmath::kOctavesPerDb;
        kneeLowOct_ = kneeLow * fastmath::kOctavesPerDb;
        kneeHighOct_ = kneeHigh * fastmath::kOctavesPerDb;
        // Inside the knee the gain is a parabola from the idle edge. Without
        // a knee no level lies above the knee's lower bound: the test stays
        // two comparisons, which vectorise without a mask built from a flag.
        const bool hasKnee = kneeDb > 0.0f;
        kneeTestLowOct_ = hasKnee ? kneeLowOct_ : std::numeric_limits<float>::infinity();
        kneeScale_ = hasKnee ? (law == GainLaw::DownwardExpander ? -slope : slope) / (2.0f * kneeDb) *
                                   fastmath::kDbPerOctave
                             : 0.0f;
    }

    float gainFor(float envelope) const
    {
        if (envelope < 0.00001f)
            return floorGain_;
        if (isIdle(envelope))
            return 1.0f;
        return activeGain(envelope);
    }

    float gainForEach(float envelope) const
    {
        const float gain = fastmath::select(isIdle(envelope), 1.0f, activeGain(envelope));
        return fastmath::select(envelope < 0.00001f, floorGain_, gain);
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
    friend struct GainLanes<law>;

    bool isIdle(float envelope) const
    {
        if constexpr (law == GainLaw::DownwardExpander)
            return envelope > idleEdge_;
        else
            return envelope < idleEdge_;
    }

    // gainDb as selections, in octaves.
    float activeGain(float envelope) const
    {
        const float level = fastmath::log2(envelope);
        const bool inKnee = (kneeTestLowOct_ < level) & (level < kneeHighOct_);
        const float fromEdge = level - (law == GainLaw::DownwardExpander ? kneeHighOct_ : kneeLowOct_);
        const float knee = kneeScale_ * (fromEdge * fromEdge);
        const float straight = slope_ * (level - thresOct_);
        const bool beyond = law == GainLaw::DownwardExpander ? level <= kneeLowOct_ : level >= kneeHighOct_;
        return fastmath::exp2(fastmath::select(inKnee, knee, fastmath::select(beyond, straight, 0.0f)));
    }

    float thresDb_, ratio_, kneeDb_, kneeLow_, kneeHigh_;
    float floorGain_ = 1.0f;
    float idleEdge_ = 0.0f;
    float slope_ = 0.0f;
    float thresOct_ = 0.0f, kneeLowOct_ = 0.0f, kneeHighOct_ = 0.0f;
    float kneeTestLowOct_ = 0.0f;
    float kneeScale_ = 0.0f;
};

// gains[i] = unit.gainForEach(envelope[i]) over a block (gains may be the
// envelope array itself), in the widest vectors the machine has; every
// version rounds alike (platform/VectorDispatch.h). A register whose
// envelopes all lie on the idle side or under the floor takes its known
// gains without the logarithm.
template <GainLaw law>
void gainsFor(const GainComputer<law>& unit, const float* envelope, float* gains, int n);

// Hard-knee compression against a threshold that glides: per sample, the
// level is log2 of the envelope (an envelope below 0.00001 counts as
// -100 dB); the gain is exactly 1 while the fixed threshold lies above the
// level, else 2^(slope (level - glide)), slope = 1/ratio - 1. Threshold and
// glide in octaves (dB times fastmath::kOctavesPerDb).
inline float thresholdGain(float envelope, float thresOct, float glideOct, float slope)
{
    const float level = fastmath::log2(fastmath::max(envelope, 0.00001f));
    return fastmath::select(thresOct > level, 1.0f, fastmath::exp2(slope * (level - glideOct)));
}

// gains[i] = thresholdGain(envelope[i], thresOct, glideOct[i], slope) over a
// block (gains may alias either input), in the widest vectors the machine
// has; every version rounds alike, and a register of envelopes clearly under
// the threshold takes its gains of 1 without the logarithm.
void thresholdGains(const float* envelope, const float* glideOct, float thresOct, float slope, float* gains, int n);

// A knee centred on the threshold, a fraction of the threshold's depth below
// 0 dB wide: W = -T k, from T - W/2 to T + W/2 (dB). A threshold at 0 dB or
// a fraction of 0 gives a hard knee.
struct CentredKnee {
    CentredKnee() = default;
    CentredKnee(float thresDb, float fraction)
        : widthDb(-thresDb * fraction), lowDb(thresDb - widthDb / 2.0f), highDb(thresDb + widthDb / 2.0f)
    {
    }

    float widthDb = 0.0f, lowDb = 0.0f, highDb = 0.0f;
};

// Soft-knee compression whose straight part runs from a gliding threshold:
// the knee test and the knee parabola use fixed bounds, the slope above the
// knee starts at the glide. Levels in octaves; an envelope below 0.00001
// counts as -100 dB.
struct GlidingKnee {
    GlidingKnee() = default;
    // Threshold-free parts of the law: ratio (held at 1 or more), knee
    // width and bounds in dB.
    GlidingKnee(float ratio, float kneeDb, float kneeLow, float kneeHigh)
    {
        slope = -(1.0f - 1.0f / ratio);
        hasKnee = kneeDb > 0.0f;
        kneeLowOct = kneeLow * fastmath::kOctavesPerDb;
        kneeHighOct = kneeHigh * fastmath::kOctavesPerDb;
        kneeScale = hasKnee ? slope / (2.0f * kneeDb) * fastmath::kDbPerOctave : 0.0f;
    }
    GlidingKnee(float ratio, const CentredKnee& knee)
        : GlidingKnee(ratio, knee.widthDb, knee.lowDb, knee.highDb)
    {
    }

    float gain(float envelope, float glideOct) const
    {
        const float level = fastmath::log2(fastmath::max(envelope, 0.00001f));
        const bool inKnee = hasKnee & (kneeLowOct < level) & (level < kneeHighOct);
        const float fromEdge = level - kneeLowOct;
        const float knee = kneeScale * (fromEdge * fromEdge);
        const float straight = slope * (level - glideOct);
        return fastmath::exp2(
            fastmath::select(inKnee, knee, fastmath::select(level >= kneeHighOct, straight, 0.0f)));
    }

    float slope = 0.0f;
    float kneeLowOct = 0.0f, kneeHighOct = 0.0f, kneeScale = 0.0f;
    bool hasKnee = false;
};

// The knee a soft-knee compressor's threshold, ratio and knee controls make,
// its law, and its attack and release (times in seconds, and the
// coefficients the owner designs from them), as the owner sets them and its
// tests read them.
class KneeControls {
public:
    float thresholdDb() const { return thresDb_; }
    float ratio() const { return ratio_; }
    float kneeLowDb() const { return kneeBand_.lowDb; }
    float kneeHighDb() const { return kneeBand_.highDb; }
    float attackSeconds() const { return attackS_; }
    float releaseSeconds() const { return releaseS_; }

protected:
    KneeControls(float attackSeconds, float releaseSeconds) : attackS_(attackSeconds), releaseS_(releaseSeconds) {}

    // The knee and the law again, after the threshold, the ratio or the knee
    // fraction has changed.
    void applyKnee()
    {
        kneeBand_ = CentredKnee(thresDb_, knee_);
        law_ = GlidingKnee(ratio_, kneeBand_);
    }

    float thresDb_ = 0.0f, ratio_ = 1.0f, knee_ = 0.0f;
    CentredKnee kneeBand_;
    GlidingKnee law_{1.0f, 0.0f, 0.0f, 0.0f};
    float attackS_, attack_ = 1.0f, releaseS_, release_ = 1.0f;
};

// gains[i] = law.gain(envelope[i], glideOct[i]) over a block (gains may
// alias either input), as thresholdGains: a register of envelopes clearly
// under the knee takes its gains of 1 without the logarithm.
void kneeGains(const GlidingKnee& law, const float* envelope, const float* glideOct, float* gains, int n);

} // namespace dynamics
