#include "Common/NonLinearRational.h"

#include "Common/TubeKnee.h"

#include <algorithm>
#include <cmath>

struct NonLinearRational::RationalStage {
    float upperLimit, lowerLimit, upperKnee, lowerKnee;
    float upperHeadroom, lowerHeadroom;
    double upperTail, lowerTail; // where the bends give way to the tails
    double tailSlope;
    double inputOffset;          // added to the curve input
    bool feedback;               // the curve input loses 0.2 of the previous output
};

struct NonLinearRational::PolynomialStage {
    float middleOffset; // constant of the piece for 0.5 < a <= 1
    float topValue;     // f for a > 1, plus topSlope (a - 1)
    float topSlope;
    float lift;         // adds lift (a - 0.5) for every a > 0.5
};

namespace {

constexpr NonLinearRational::RationalStage kFirstStage = {
    1.0f, -1.0f, 0.6f, -0.6f, 0.39999998f, 0.39999998f, 1.0, -1.0, 0.045, 0.0, false};
constexpr NonLinearRational::RationalStage kSecondStage = {
    0.9f, -1.45f, 0.2f, -0.5f, 0.7f, 0.95000005f, 1.0, -1.6, 0.035, 0.0, false};

constexpr NonLinearRational::RationalStage withFeedback(NonLinearRational::RationalStage s)
{
    s.feedback = true;
    return s;
}

// Algorithm 6 moves the upper knee of the second stage up to 0.88 and raises
// the curve input by 0.2.
constexpr NonLinearRational::RationalStage kSecondStageAlgo6 = {
    0.9f, -1.45f, 0.88f, -0.5f, 0.01999998f, 0.95000005f, 1.0, -1.6, 0.035, 0.2, false};

constexpr NonLinearRational::PolynomialStage kThirdStage = {0.9f, 1.0f, 0.0f, 0.0f};
constexpr NonLinearRational::PolynomialStage kThirdStageAlgo5 = {0.9f, 1.0f, 0.025f, 0.0f};
constexpr NonLinearRational::PolynomialStage kThirdStageAlgo7 = {0.8984375f, 0.99902344f, 0.025f, 0.0f};
constexpr NonLinearRational::PolynomialStage kThirdStageAlgo8 = {0.8984375f, 1.0005859f, 0.0f, 0.2f};

float clamp01(float v)
{
    return std::clamp(v, 0.0f, 1.0f);
}

} // namespace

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
        upperLimit = 0.5f;
        lowerLimit = -0.6f;
        upperKnee = 0.4f;
        lowerKnee = -0.5f;
        upperNumerator = upperDenominator = 0.099999994f;
        lowerNumerator = lowerDenominator = 0.100000024f;
    } else {
        return;
    }
    phase = 1;
    upperSlope = lowerSlope = 1.0f;
}

void NonLinearRational::reset()
{
    envelope = 0.0f;
    overdriveLevel = 0.0f;
    dynamicClipping = 0.0f;
    previousOutput = 0.0f;
}

float NonLinearRational::frontEnd(float x)
{
    const float v = x * preGain * preGainConst;
    envelope = (std::fabs(v) - envelope) * dynamicBiasAttack + envelope;
    return envelope * dynamicBiasGain + (v + fixedBias);
}

float NonLinearRational::knee(float u) const
{
    return tubeKnee::curve(*this, u);
}

void NonLinearRational::process(const float* in, float* out, int n)
{
    for (int i = 0; i < n; ++i)
        out[i] = output(knee(frontEnd(in[i])));
}

void NonLinearRational::process_2nd_order(const float* in, float* out, int n)
{
    for (int i = 0; i < n; ++i) {
        const float u = frontEnd(in[i]);
        const float limit = u > 0.0f ? upperLimit : std::fabs(lowerLimit);
        out[i] = output(limit * (u + u * std::fabs(u)) / (u * u + 1.0f));
    }
}

void NonLinearRational::updateDetector(float u)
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

void NonLinearRational::process_with_dynamic_coef(const float* in, float* out, float* detectorOut, int n)
{
    for (int i = 0; i < n; ++i) {
        const float u = frontEnd(in[i]);
        updateDetector(u);
        detectorOut[i] = overdriveLevel;
        const float g = dynamicClipping;
        const float upper = upperKnee - upperKnee * g;
        const float lower = lowerKnee - g * lowerKnee;
        float y = u;
        if (u > upper) {
            const float h = upperLimit - upper;
            const float d = u - upper;
            y = upper + d * h / (d * upperSlope + h);
        } else if (u < lower) {
            const float h = std::fabs(lowerLimit) - std::fabs(lower);
            const float d = u - lower;
            y = lower + d * h / (h - d * lowerSlope);
        }
        out[i] = output(y);
    }
}

void NonLinearRational::process_with_overdrive_detector(const float* in, float* out, float* detectorOut, int n)
{
    for (int i = 0; i < n; ++i) {
        const float u = frontEnd(in[i]);
        updateDetector(u);
        detectorOut[i] = overdriveLevel;
        out[i] = output(knee(u));
    }
}

void NonLinearRational::process_with_control_signal(const float* in, float* out, const float* control, int n)
{
    for (int i = 0; i < n; ++i) {
        const float c = clamp01(control[i]);
        const float v = in[i] * preGain * preGainConst;
        dynamicClipping += (c - dynamicClipping) * (c > dynamicClipping ? dynamicClippingAttack : dynamicClippingRelease);
        dynamicClipping = clamp01(dynamicClipping);
        const float g = dynamicClipping;
        const float limit = upperLimit - 0.75f * g * upperLimit;
        float upper = upperKnee - 0.99f * g * upperKnee;
        upper = std::min(std::max(upper, 0.0f), limit);
        const float lower = std::min(std::max(lowerKnee, lowerLimit), 0.0f);
        float y = v;
        if (v > upper) {
            const float h = limit - upper;
            const float d = v - upper;
            y = upper + h * d / (d * upperSlope + h);
        } else if (v < lower) {
            const float h = std::fabs(lowerLimit) - std::fabs(lower);
            const float d = v - lower;
            y = lower + d * h / (h - d * lowerSlope);
        }
        out[i] = output(y);
    }
}

void NonLinearRational::processRational(const RationalStage& stage, const float* in, float* out, int n)
{
    // The stage owns the curve: it is written on every call, even for no samples.
    upperLimit = stage.upperLimit;
    lowerLimit = stage.lowerLimit;
    upperKnee = stage.upperKnee;
    lowerKnee = stage.lowerKnee;
    phase = -1;
    upperNumerator = upperDenominator = stage.upperHeadroom;
    lowerNumerator = lowerDenominator = stage.lowerHeadroom;
    upperSlope = lowerSlope = 1.0f;
    for (int i = 0; i < n; ++i) {
        float u = frontEnd(in[i]);
        if (stage.feedback)
            u = static_cast<float>(static_cast<double>(u) - 0.2 * static_cast<double>(previousOutput));
        if (stage.inputOffset != 0.0)
            u = static_cast<float>(static_cast<double>(u) + stage.inputOffset);
        const double ud = u;
        float y = u;
        if (u > upperKnee && ud < stage.upperTail)
            y = tubeKnee::upperBend(u, upperKnee, upperNumerator, upperDenominator, upperSlope);
        else if (ud > stage.lowerTail && u < lowerKnee)
            y = tubeKnee::lowerBend(u, lowerKnee, lowerNumerator, lowerDenominator, lowerSlope);
        else if (ud >= stage.upperTail)
            y = static_cast<float>(
                static_cast<double>(tubeKnee::upperBend(u, upperKnee, upperNumerator, upperDenominator, upperSlope))
                + (ud - stage.upperTail) * stage.tailSlope);
        else if (ud <= stage.lowerTail)
            y = static_cast<float>(
                static_cast<double>(tubeKnee::lowerBend(u, lowerKnee, lowerNumerator, lowerDenominator, lowerSlope))
                + (ud - stage.lowerTail) * stage.tailSlope);
        if (stage.feedback)
            previousOutput = y;
        out[i] = -y * postGain * postGainConst;
    }
}

void NonLinearRational::processPolynomial(const PolynomialStage& stage, float inputScale, const float* in,
                                          float* out, int n)
{
    for (int i = 0; i < n; ++i) {
        const float u = inputScale * frontEnd(in[i]);
        const float a = std::fabs(u);
        float f;
        if (a <= 0.5f) {
            f = (-2.59375f * a + 3.09375f) * a;
        } else if (a <= 1.0f) {
            const float b = a - 0.5f;
            f = ((0.3984375f * b - 0.796875f) * b + 0.5f) * b + stage.middleOffset;
        } else {
            f = stage.topSlope != 0.0f ? (a - 1.0f) * stage.topSlope + stage.topValue : stage.topValue;
        }
        if (stage.lift != 0.0f && a > 0.5f)
            f += (a - 0.5f) * stage.lift;
        out[i] = output(u < 0.0f ? -f : f);
    }
}

void NonLinearRational::process_tessar_ds_1st_stage_algo3(const float* in, float* out, int n)
{
    processRational(kFirstStage, in, out, n);
}

void NonLinearRational::process_tessar_ds_2nd_stage_algo3(const float* in, float* out, int n)
{
    processRational(kSecondStage, in, out, n);
}

void NonLinearRational::process_tessar_ds_3rd_stage_algo3(const float* in, float* out, int n)
{
    processPolynomial(kThirdStage, 1.0f, in, out, n);
}

void NonLinearRational::process_tessar_ds_1st_stage_algo4(const float* in, float* out, int n)
{
    // An asymmetric tube polynomial of 3u, evaluated in double.
    for (int i = 0; i < n; ++i) {
        const double w = 3.0f * frontEnd(in[i]);
        double y;
        if (w >= -2.5 && w <= 1.0) {
            y = 0.7137 * w + 0.1038 * w * w + 0.1392;
        } else if (w > 1.0 && w <= 1.1667) {
            const double e = w - 1.0;
            y = 0.9213 * e - 6.5592 * e * e + 15.54 * e * e * e + 0.9567;
        } else if (w >= -2.6667 && w < -2.5) {
            const double e = w + 2.5;
            y = 0.1947 * e + 2.516 * e * e + 8.089 * e * e * e - 1.0;
        } else if (w > 1.1667) {
            y = (w - 1.1667) * 0.03 + 1.0;
        } else {
            y = (w + 2.6667) * 0.03 - 1.0;
        }
        out[i] = output(static_cast<float>(y));
    }
}

void NonLinearRational::process_tessar_ds_2nd_stage_algo4(const float* in, float* out, int n)
{
    for (int i = 0; i < n; ++i) {
        const float w = 3.0f * frontEnd(in[i]);
        const float a = std::fabs(w);
        float f;
        if (a <= 0.5f) {
            f = ((3.2734375f * a - 5.3046875f) * a + 3.48046875f) * a;
        } else if (a <= 1.5f) {
            const float b = a - 0.5f;
            f = ((0.08203125f * b - 0.390625f) * b + 0.634f) * b + 0.824f;
        } else {
            f = 0.1f * a + 1.0f;
        }
        out[i] = output(w < 0.0f ? -f : f);
    }
}

void NonLinearRational::process_tessar_ds_3rd_stage_algo4(const float* in, float* out, int n)
{
    processPolynomial(kThirdStage, 3.0f, in, out, n);
}

void NonLinearRational::process_tessar_ds_1st_stage_algo5(const float* in, float* out, int n)
{
    processRational(withFeedback(kFirstStage), in, out, n);
}

void NonLinearRational::process_tessar_ds_2nd_stage_algo5(const float* in, float* out, int n)
{
    processRational(withFeedback(kSecondStage), in, out, n);
}

void NonLinearRational::process_tessar_ds_3rd_stage_algo5(const float* in, float* out, int n)
{
    processPolynomial(kThirdStageAlgo5, 1.0f, in, out, n);
}

void NonLinearRational::process_tessar_ds_1st_stage_algo6(const float* in, float* out, int n)
{
    processRational(kFirstStage, in, out, n);
}

void NonLinearRational::process_tessar_ds_2nd_stage_algo6(const float* in, float* out, int n)
{
    processRational(kSecondStageAlgo6, in, out, n);
}

void NonLinearRational::process_tessar_ds_3rd_stage_algo6(const float* in, float* out, int n)
{
    processPolynomial(kThirdStageAlgo5, 1.0f, in, out, n);
}

void NonLinearRational::process_tessar_ds_1st_stage_algo7(const float* in, float* out, int n)
{
    processRational(kFirstStage, in, out, n);
}

void NonLinearRational::process_tessar_ds_2nd_stage_algo7(const float* in, float* out, int n)
{
    processRational(kSecondStage, in, out, n);
}

void NonLinearRational::process_tessar_ds_3rd_stage_algo7(const float* in, float* out, int n)
{
    processPolynomial(kThirdStageAlgo7, 1.0f, in, out, n);
}

void NonLinearRational::process_tessar_ds_1st_stage_algo8(const float* in, float* out, int n)
{
    processRational(kFirstStage, in, out, n);
}

void NonLinearRational::process_tessar_ds_2nd_stage_algo8(const float* in, float* out, int n)
{
    processRational(kSecondStage, in, out, n);
}

void NonLinearRational::process_tessar_ds_3rd_stage_algo8(const float* in, float* out, int n)
{
    processPolynomial(kThirdStageAlgo8, 1.0f, in, out, n);
}
