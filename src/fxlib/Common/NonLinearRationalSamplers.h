#pragma once

#include "Common/NonLinearRational.h"
#include "Common/TubeKnee.h"

#include <algorithm>
#include <cmath>

// NonLinearRational's shaping, one sample at a time, held in locals (as
// FiltBiquad::Sampler holds a biquad): constructing a sampler from a stage
// does what the block operation does before its first sample (the staged
// clippers write their curve into the stage) and copies the settings and
// states it reads; the call operator shapes one sample with the block
// operation's arithmetic; keep() stores the states back. n calls give the
// block operation's n outputs bit for bit. NonLinearRational's block
// operations are loops over these; a loop that runs a stage and the filters
// after it sample by sample uses them directly, so that the stage's
// recursions overlap with the filters'.
namespace tubesamplers {

inline float clamp01(float v)
{
    return std::clamp(v, 0.0f, 1.0f);
}

// Pre gains, then the envelope of the scaled input and both biases.
struct FrontEnd {
    float preGain, preGainConst, fixedBias, dynamicBiasGain, dynamicBiasAttack, envelope;

    explicit FrontEnd(const NonLinearRational& s)
        : preGain(s.preGain), preGainConst(s.preGainConst), fixedBias(s.fixedBias),
          dynamicBiasGain(s.dynamicBiasGain), dynamicBiasAttack(s.dynamicBiasAttack), envelope(s.envelope)
    {
    }

    float operator()(float x)
    {
        const float v = x * preGain * preGainConst;
        envelope = (std::fabs(v) - envelope) * dynamicBiasAttack + envelope;
        return envelope * dynamicBiasGain + (v + fixedBias);
    }
};

// y times the stored phase and both post gains, in that order.
struct Output {
    float phase, postGain, postGainConst;

    explicit Output(const NonLinearRational& s)
        : phase(static_cast<float>(s.phase)), postGain(s.postGain), postGainConst(s.postGainConst)
    {
    }

    float operator()(float y) const { return y * phase * postGain * postGainConst; }
};

// The stored knee curve (the fields tubeKnee::curve reads).
struct Knee {
    float upperKnee, upperNumerator, upperDenominator, upperSlope;
    float lowerKnee, lowerNumerator, lowerDenominator, lowerSlope;

    explicit Knee(const NonLinearRational& s)
        : upperKnee(s.upperKnee), upperNumerator(s.upperNumerator), upperDenominator(s.upperDenominator),
          upperSlope(s.upperSlope), lowerKnee(s.lowerKnee), lowerNumerator(s.lowerNumerator),
          lowerDenominator(s.lowerDenominator), lowerSlope(s.lowerSlope)
    {
    }

    float operator()(float u) const { return tubeKnee::curve(*this, u); }
};

// The overdrive detector and the dynamic clipping that follows it.
struct Detector {
    float upperLimit, lowerLimit;
    float overdriveAttack, overdriveRelease, dynamicClippingAttack, dynamicClippingRelease;
    float overdriveLevel, dynamicClipping;

    explicit Detector(const NonLinearRational& s)
        : upperLimit(s.upperLimit), lowerLimit(s.lowerLimit), overdriveAttack(s.overdriveAttack),
          overdriveRelease(s.overdriveRelease), dynamicClippingAttack(s.dynamicClippingAttack),
          dynamicClippingRelease(s.dynamicClippingRelease), overdriveLevel(s.overdriveLevel),
          dynamicClipping(s.dynamicClipping)
    {
    }

    void operator()(float u)
    {
        float over = 0.0f;
        bool beyond = false;
        if (u > 0.0f && u > upperLimit) {
            over = u - upperLimit;
            beyond = true;
        } else if (u < 0.0f && u < lowerLimit) {
            over = lowerLimit - u;
            beyond = true;
        }
        overdriveLevel += (over - overdriveLevel) * (beyond ? overdriveAttack : overdriveRelease);
        const float target = clamp01(overdriveLevel / 10.0f);
        dynamicClipping += (target - dynamicClipping)
                           * (target > dynamicClipping ? dynamicClippingAttack : dynamicClippingRelease);
        dynamicClipping = clamp01(dynamicClipping);
    }

    void keep(NonLinearRational& s) const
    {
        s.overdriveLevel = overdriveLevel;
        s.dynamicClipping = dynamicClipping;
    }
};

// NonLinearRational::process: the knee curve.
class KneeSampler {
public:
    explicit KneeSampler(const NonLinearRational& s) : frontEnd(s), knee(s), output(s) {}
    float operator()(float x) { return output(knee(frontEnd(x))); }
    void keep(NonLinearRational& s) const { s.envelope = frontEnd.envelope; }

private:
    FrontEnd frontEnd;
    Knee knee;
    Output output;
};

// The curves of the staged clippers.
struct RationalStage {
    float upperLimit, lowerLimit, upperKnee, lowerKnee;
    float upperHeadroom, lowerHeadroom;
    double upperTail, lowerTail; // where the bends give way to the tails
    double tailSlope;
    double inputOffset;          // added to the curve input
    bool feedback;               // the curve input loses 0.2 of the previous output
};

struct PolynomialStage {
    float inputScale;   // the curve reads inputScale times the front end's output
    float middleOffset; // constant of the piece for 0.5 < a <= 1
    float topValue;     // f for a > 1, plus topSlope (a - 1)
    float topSlope;
    float lift;         // adds lift (a - 0.5) for every a > 0.5
};

inline constexpr RationalStage kFirstStage = {1.0f, -1.0f, 0.6f, -0.6f, 0.39999998f, 0.39999998f,
                                              1.0,  -1.0,  0.045, 0.0, false};
inline constexpr RationalStage kSecondStage = {0.9f, -1.45f, 0.2f, -0.5f, 0.7f, 0.95000005f,
                                               1.0,  -1.6,   0.035, 0.0, false};
// Algorithm 5 feeds 0.2 of the previous output back into the curve input.
inline constexpr RationalStage kFirstStageFeedback = {1.0f, -1.0f, 0.6f, -0.6f, 0.39999998f, 0.39999998f,
                                                      1.0,  -1.0,  0.045, 0.0, true};
inline constexpr RationalStage kSecondStageFeedback = {0.9f, -1.45f, 0.2f, -0.5f, 0.7f, 0.95000005f,
                                                       1.0,  -1.6,   0.035, 0.0, true};
// Algorithm 6 moves the upper knee of the second stage up to 0.88 and raises
// the curve input by 0.2.
inline constexpr RationalStage kSecondStageAlgo6 = {0.9f, -1.45f, 0.88f, -0.5f, 0.01999998f, 0.95000005f,
                                                    1.0,  -1.6,   0.035, 0.2,   false};

inline constexpr PolynomialStage kThirdStage = {1.0f, 0.9f, 1.0f, 0.0f, 0.0f};
inline constexpr PolynomialStage kThirdStageAlgo4 = {3.0f, 0.9f, 1.0f, 0.0f, 0.0f};
inline constexpr PolynomialStage kThirdStageAlgo5 = {1.0f, 0.9f, 1.0f, 0.025f, 0.0f};
inline constexpr PolynomialStage kThirdStageAlgo7 = {1.0f, 0.8984375f, 0.99902344f, 0.025f, 0.0f};
inline constexpr PolynomialStage kThirdStageAlgo8 = {1.0f, 0.8984375f, 1.0005859f, 0.0f, 0.2f};

// A rational staged clipper: the stage owns the curve and writes it when the
// sampler starts (the block operation does so on every call, even for no
// samples); the samples then read the same values from S.
template <const RationalStage& S>
class RationalSampler {
public:
    explicit RationalSampler(NonLinearRational& s) : frontEnd(writeCurve(s)), postGain(s.postGain),
                                                     postGainConst(s.postGainConst), previousOutput(s.previousOutput)
    {
    }

    float operator()(float x)
    {
        float u = frontEnd(x);
        if constexpr (S.feedback)
            u = static_cast<float>(static_cast<double>(u) - 0.2 * static_cast<double>(previousOutput));
        if constexpr (S.inputOffset != 0.0)
            u = static_cast<float>(static_cast<double>(u) + S.inputOffset);
        const double ud = u;
        float y = u;
        if (u > S.upperKnee && ud < S.upperTail)
            y = upperBend(u);
        else if (ud > S.lowerTail && u < S.lowerKnee)
            y = lowerBend(u);
        else if (ud >= S.upperTail)
            y = static_cast<float>(static_cast<double>(upperBend(u)) + (ud - S.upperTail) * S.tailSlope);
        else if (ud <= S.lowerTail)
            y = static_cast<float>(static_cast<double>(lowerBend(u)) + (ud - S.lowerTail) * S.tailSlope);
        if constexpr (S.feedback)
            previousOutput = y;
        return -y * postGain * postGainConst;
    }

    void keep(NonLinearRational& s) const
    {
        s.envelope = frontEnd.envelope;
        s.previousOutput = previousOutput;
    }

private:
    static const NonLinearRational& writeCurve(NonLinearRational& s)
    {
        s.upperLimit = S.upperLimit;
        s.lowerLimit = S.lowerLimit;
        s.upperKnee = S.upperKnee;
        s.lowerKnee = S.lowerKnee;
        s.phase = -1;
        s.upperNumerator = s.upperDenominator = S.upperHeadroom;
        s.lowerNumerator = s.lowerDenominator = S.lowerHeadroom;
        s.upperSlope = s.lowerSlope = 1.0f;
        return s;
    }
    static float upperBend(float u)
    {
        return tubeKnee::upperBend(u, S.upperKnee, S.upperHeadroom, S.upperHeadroom, 1.0f);
    }
    static float lowerBend(float u)
    {
        return tubeKnee::lowerBend(u, S.lowerKnee, S.lowerHeadroom, S.lowerHeadroom, 1.0f);
    }

    FrontEnd frontEnd;
    float postGain, postGainConst;
    float previousOutput;
};

// A polynomial staged clipper: odd, with the stored phase.
template <const PolynomialStage& S>
class PolynomialSampler {
public:
    explicit PolynomialSampler(const NonLinearRational& s) : frontEnd(s), output(s) {}

    float operator()(float x)
    {
        const float u = S.inputScale * frontEnd(x);
        const float a = std::fabs(u);
        float f;
        if (a <= 0.5f) {
            f = (-2.59375f * a + 3.09375f) * a;
        } else if (a <= 1.0f) {
            const float b = a - 0.5f;
            f = ((0.3984375f * b - 0.796875f) * b + 0.5f) * b + S.middleOffset;
        } else if constexpr (S.topSlope != 0.0f) {
            f = (a - 1.0f) * S.topSlope + S.topValue;
        } else {
            f = S.topValue;
        }
        if constexpr (S.lift != 0.0f)
            if (a > 0.5f)
                f += (a - 0.5f) * S.lift;
        return output(u < 0.0f ? -f : f);
    }

    void keep(NonLinearRational& s) const { s.envelope = frontEnd.envelope; }

private:
    FrontEnd frontEnd;
    Output output;
};

// The staged clippers of algorithms 3 to 8, by algorithm and stage.
using FirstStageAlgo3 = RationalSampler<kFirstStage>;
using SecondStageAlgo3 = RationalSampler<kSecondStage>;
using ThirdStageAlgo3 = PolynomialSampler<kThirdStage>;
using ThirdStageAlgo4 = PolynomialSampler<kThirdStageAlgo4>;
using FirstStageAlgo5 = RationalSampler<kFirstStageFeedback>;
using SecondStageAlgo5 = RationalSampler<kSecondStageFeedback>;
using ThirdStageAlgo5 = PolynomialSampler<kThirdStageAlgo5>;
using FirstStageAlgo6 = RationalSampler<kFirstStage>;
using SecondStageAlgo6 = RationalSampler<kSecondStageAlgo6>;
using ThirdStageAlgo6 = PolynomialSampler<kThirdStageAlgo5>;
using FirstStageAlgo7 = RationalSampler<kFirstStage>;
using SecondStageAlgo7 = RationalSampler<kSecondStage>;
using ThirdStageAlgo7 = PolynomialSampler<kThirdStageAlgo7>;
using FirstStageAlgo8 = RationalSampler<kFirstStage>;
using SecondStageAlgo8 = RationalSampler<kSecondStage>;
using ThirdStageAlgo8 = PolynomialSampler<kThirdStageAlgo8>;

// A block through one sampler: what NonLinearRational's block operations do.
template <class Sampler>
void run(NonLinearRational& s, const float* in, float* out, int n)
{
    Sampler shaper(s);
    for (int i = 0; i < n; ++i)
        out[i] = shaper(in[i]);
    shaper.keep(s);
}

} // namespace tubesamplers
