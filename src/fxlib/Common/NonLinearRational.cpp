/*
 * Shapes blocks of samples with a family of tube-like transfer curves. In the loops written out
 * here a sample usually passes FrontEnd, then a curve, then Output, and the envelope is stored
 * back so that the next block continues from it. Two operations also run a Detector and report its
 * level sample by sample. process_with_control_signal instead applies the pre gains itself, leaves
 * the envelope alone and takes its clipping amount from a second input. A curve has to be set up
 * before the operations that use its limits and knees.
 */
#include "Common/NonLinearRational.h"

#include "Common/NonLinearRationalSamplers.h"

#include <algorithm>
#include <cmath>

// Every block operation copies the settings and states it uses into locals
// (the samplers), runs its samples and stores the states back: the output
// array cannot alias a local, so the envelope and the other recursions stay
// in registers from sample to sample instead of going through memory.

using namespace tubesamplers;

// Each half gets its headroom, the distance from knee to limit, as both numerator and denominator:
// limit 0.5 and knee 0.2 give 0.3. The lower half works on magnitudes, so its limit must lie
// further from zero than its knee for the headroom to be positive. A sign of zero counts as
// positive.
void NonLinearRational::setCurveInfo(float upperLimitValue, float upperKneeValue, float lowerLimitValue,
                                     float lowerKneeValue, float sign)
{
    upperLimit = upperLimitValue;
    upperKnee = upperKneeValue;
    lowerLimit = lowerLimitValue;
    lowerKnee = lowerKneeValue;
    phase = sign >= 0.0f ? 1 : -1;
    upperNumerator = upperDenominator = upperLimit - upperKnee;
    lowerNumerator = lowerDenominator = std::fabs(lowerLimit) - std::fabs(lowerKnee);
    upperSlope = lowerSlope = 1.0f;
}

void NonLinearRational::setCurveType(int type)
{
    if (type == 0) {
        upperLimit = 0.5f;
        lowerLimit = -0.5f;
        upperKnee = 0.2f;
        lowerKnee = -0.2f;
        upperNumerator = upperDenominator = 0.3f;
        lowerNumerator = lowerDenominator = 0.3f;
    } else if (type == 1) {
        // The asymmetric curve: the lower half stays linear for longer and ends further out, with
        // about the same headroom of 0.1 on both sides.
        upperLimit = 0.5f;
        lowerLimit = -0.6f;
        upperKnee = 0.4f;
        lowerKnee = -0.5f;
        upperNumerator = upperDenominator = 0.099999994f;
        lowerNumerator = lowerDenominator = 0.100000024f;
    } else {
        // An unknown type leaves the whole curve, phase and slopes included, as it was.
        return;
    }
    phase = 1;
    upperSlope = lowerSlope = 1.0f;
}

// Clears what is carried from sample to sample; the curve and the gains stay.
void NonLinearRational::reset()
{
    envelope = 0.0f;
    overdriveLevel = 0.0f;
    dynamicClipping = 0.0f;
    previousOutput = 0.0f;
}

void NonLinearRational::process(const float* in, float* out, int n)
{
    run<KneeSampler>(*this, in, out, n);
}

void NonLinearRational::process_2nd_order(const float* in, float* out, int n)
{
    FrontEnd frontEnd(*this);
    const Output output(*this);
    const float upper = upperLimit, lower = std::fabs(lowerLimit);
    for (int i = 0; i < n; ++i) {
        const float u = frontEnd(in[i]);
        const float limit = u > 0.0f ? upper : lower;
        // The curve meets the limit at |u| = 1, rises to about 1.207 times it near |u| = 2.414,
        // then settles back toward it. With a limit of 0.5 that is 0.5, about 0.604, then 0.5
        // again, so the limit is not a ceiling here.
        out[i] = output(limit * (u + u * std::fabs(u)) / (u * u + 1.0f));
    }
    envelope = frontEnd.envelope;
}

// The detector moves the knees of the same sample it has just measured. detectorOut needs a buffer
// apart from out, since both are written for every sample.
void NonLinearRational::process_with_dynamic_coef(const float* in, float* out, float* detectorOut, int n)
{
    FrontEnd frontEnd(*this);
    Detector detector(*this);
    const Output output(*this);
    const float upperKneeValue = upperKnee, lowerKneeValue = lowerKnee;
    const float upperLimitValue = upperLimit, lowerLimitMagnitude = std::fabs(lowerLimit);
    const float upperSlopeValue = upperSlope, lowerSlopeValue = lowerSlope;
    for (int i = 0; i < n; ++i) {
        const float u = frontEnd(in[i]);
        detector(u);
        detectorOut[i] = detector.overdriveLevel;
        const float g = detector.dynamicClipping;
        // Clipping pulls both knees toward zero while the limits stay. With knee 0.2, limit 0.5
        // and g = 0.5 the knee drops to 0.1 and the headroom grows to 0.4, so u = 0.5 gives 0.1 +
        // 0.4 * 0.4 / (0.4 + 0.4) = 0.3 at slope 1.
        const float upper = upperKneeValue - upperKneeValue * g;
        const float lower = lowerKneeValue - g * lowerKneeValue;
        float y = u;
        if (u > upper) {
            const float h = upperLimitValue - upper;
            const float d = u - upper;
            y = upper + d * h / (d * upperSlopeValue + h);
        } else if (u < lower) {
            const float h = lowerLimitMagnitude - std::fabs(lower);
            const float d = u - lower;
            // d is negative here, so subtracting it makes the denominator grow, mirroring the
            // upper half.
            y = lower + d * h / (h - d * lowerSlopeValue);
        }
        out[i] = output(y);
    }
    envelope = frontEnd.envelope;
    detector.keep(*this);
}

void NonLinearRational::process_with_overdrive_detector(const float* in, float* out, float* detectorOut, int n)
{
    FrontEnd frontEnd(*this);
    Detector detector(*this);
    // Built once before the loop: the detector's clipping does not move the knees here, it is only
    // tracked and its level reported.
    const Knee knee(*this);
    const Output output(*this);
    for (int i = 0; i < n; ++i) {
        const float u = frontEnd(in[i]);
        detector(u);
        detectorOut[i] = detector.overdriveLevel;
        out[i] = output(knee(u));
    }
    envelope = frontEnd.envelope;
    detector.keep(*this);
}

// Only the upper half follows the control; the lower knee and headroom are fixed for the block.
void NonLinearRational::process_with_control_signal(const float* in, float* out, const float* control, int n)
{
    const Output output(*this);
    const float pre = preGain, preConst = preGainConst;
    const float attack = dynamicClippingAttack, release = dynamicClippingRelease;
    const float upperLimitValue = upperLimit, upperKneeValue = upperKnee, upperSlopeValue = upperSlope;
    // Held between the lower limit and zero, so the headroom below cannot become negative for a
    // lower limit of zero or less.
    const float lower = std::min(std::max(lowerKnee, lowerLimit), 0.0f);
    const float lowerHeadroom = std::fabs(lowerLimit) - std::fabs(lower);
    const float lowerSlopeValue = lowerSlope;
    float clipping = dynamicClipping;
    for (int i = 0; i < n; ++i) {
        const float c = clamp01(control[i]);
        const float v = in[i] * pre * preConst;
        // Rising control uses the attack rate, falling control the release rate. The clamp after
        // it keeps a rate above 1 from carrying the state outside 0..1.
        clipping += (c - clipping) * (c > clipping ? attack : release);
        clipping = clamp01(clipping);
        const float g = clipping;
        // Full clipping leaves a quarter of the limit and a hundredth of the knee: 0.5 becomes
        // 0.125 and 0.2 becomes 0.002.
        const float limit = upperLimitValue - 0.75f * g * upperLimitValue;
        float upper = upperKneeValue - 0.99f * g * upperKneeValue;
        // The limit shrinks too, so the knee is held under it; otherwise h could turn negative and
        // the curve would bend the wrong way.
        upper = std::min(std::max(upper, 0.0f), limit);
        float y = v;
        if (v > upper) {
            const float h = limit - upper;
            const float d = v - upper;
            y = upper + h * d / (d * upperSlopeValue + h);
        } else if (v < lower) {
            const float d = v - lower;
            y = lower + d * lowerHeadroom / (lowerHeadroom - d * lowerSlopeValue);
        }
        out[i] = output(y);
    }
    dynamicClipping = clipping;
}

void NonLinearRational::process_tessar_ds_1st_stage_algo3(const float* in, float* out, int n)
{
    run<FirstStageAlgo3>(*this, in, out, n);
}

void NonLinearRational::process_tessar_ds_2nd_stage_algo3(const float* in, float* out, int n)
{
    run<SecondStageAlgo3>(*this, in, out, n);
}

void NonLinearRational::process_tessar_ds_3rd_stage_algo3(const float* in, float* out, int n)
{
    run<ThirdStageAlgo3>(*this, in, out, n);
}

void NonLinearRational::process_tessar_ds_1st_stage_algo4(const float* in, float* out, int n)
{
    // An asymmetric tube polynomial of 3u, evaluated in double.
    FrontEnd frontEnd(*this);
    const Output output(*this);
    for (int i = 0; i < n; ++i) {
        const double w = 3.0f * frontEnd(in[i]);
        double y;
        if (w >= -2.5 && w <= 1.0) {
            // Zero input gives 0.1392, so this stage adds a constant offset. At w = 1 the sum is
            // 0.9567, the constant the next piece starts from.
            y = 0.7137 * w + 0.1038 * w * w + 0.1392;
        } else if (w > 1.0 && w <= 1.1667) {
            const double e = w - 1.0;
            y = 0.9213 * e - 6.5592 * e * e + 15.54 * e * e * e + 0.9567;
        } else if (w >= -2.6667 && w < -2.5) {
            const double e = w + 2.5;
            y = 0.1947 * e + 2.516 * e * e + 8.089 * e * e * e - 1.0;
        } else if (w > 1.1667) {
            // Beyond the bends the curve keeps a slope of 0.03 instead of going flat, so the
            // output has no hard ceiling; w = 11.1667 gives 1.3.
            y = (w - 1.1667) * 0.03 + 1.0;
        } else {
            y = (w + 2.6667) * 0.03 - 1.0;
        }
        out[i] = output(static_cast<float>(y));
    }
    envelope = frontEnd.envelope;
}

void NonLinearRational::process_tessar_ds_2nd_stage_algo4(const float* in, float* out, int n)
{
    FrontEnd frontEnd(*this);
    const Output output(*this);
    for (int i = 0; i < n; ++i) {
        const float w = 3.0f * frontEnd(in[i]);
        // The curve is worked out on the magnitude and the sign is put back at the end, which
        // makes it symmetric.
        const float a = std::fabs(w);
        float f;
        if (a <= 0.5f) {
            f = ((3.2734375f * a - 5.3046875f) * a + 3.48046875f) * a;
        } else if (a <= 1.5f) {
            // The pieces nearly meet: about 0.823 against 0.824 at a = 0.5, and 1.149 against 1.15
            // at a = 1.5.
            const float b = a - 0.5f;
            f = ((0.08203125f * b - 0.390625f) * b + 0.634f) * b + 0.824f;
        } else {
            f = 0.1f * a + 1.0f;
        }
        out[i] = output(w < 0.0f ? -f : f);
    }
    envelope = frontEnd.envelope;
}

void NonLinearRational::process_tessar_ds_3rd_stage_algo4(const float* in, float* out, int n)
{
    run<ThirdStageAlgo4>(*this, in, out, n);
}

// From here on each method only picks a sampler type at compile time, so a change to a curve
// belongs in that sampler, not here.
void NonLinearRational::process_tessar_ds_1st_stage_algo5(const float* in, float* out, int n)
{
    run<FirstStageAlgo5>(*this, in, out, n);
}

void NonLinearRational::process_tessar_ds_2nd_stage_algo5(const float* in, float* out, int n)
{
    run<SecondStageAlgo5>(*this, in, out, n);
}

void NonLinearRational::process_tessar_ds_3rd_stage_algo5(const float* in, float* out, int n)
{
    run<ThirdStageAlgo5>(*this, in, out, n);
}

void NonLinearRational::process_tessar_ds_1st_stage_algo6(const float* in, float* out, int n)
{
    run<FirstStageAlgo6>(*this, in, out, n);
}

void NonLinearRational::process_tessar_ds_2nd_stage_algo6(const float* in, float* out, int n)
{
    run<SecondStageAlgo6>(*this, in, out, n);
}

void NonLinearRational::process_tessar_ds_3rd_stage_algo6(const float* in, float* out, int n)
{
    run<ThirdStageAlgo6>(*this, in, out, n);
}

void NonLinearRational::process_tessar_ds_1st_stage_algo7(const float* in, float* out, int n)
{
    run<FirstStageAlgo7>(*this, in, out, n);
}

void NonLinearRational::process_tessar_ds_2nd_stage_algo7(const float* in, float* out, int n)
{
    run<SecondStageAlgo7>(*this, in, out, n);
}

void NonLinearRational::process_tessar_ds_3rd_stage_algo7(const float* in, float* out, int n)
{
    run<ThirdStageAlgo7>(*this, in, out, n);
}

void NonLinearRational::process_tessar_ds_1st_stage_algo8(const float* in, float* out, int n)
{
    run<FirstStageAlgo8>(*this, in, out, n);
}

void NonLinearRational::process_tessar_ds_2nd_stage_algo8(const float* in, float* out, int n)
{
    run<SecondStageAlgo8>(*this, in, out, n);
}

void NonLinearRational::process_tessar_ds_3rd_stage_algo8(const float* in, float* out, int n)
{
    run<ThirdStageAlgo8>(*this, in, out, n);
}
