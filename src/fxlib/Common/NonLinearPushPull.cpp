/*
 * Models a push-pull pair: the signal and its mirror image pass through the same knee curve and
 * are subtracted. A level envelope shifts the bias of both halves alike, so silence still gives
 * zero.
 */
#include "Common/NonLinearPushPull.h"

#include "Common/TubeKnee.h"

#include <cmath>

// The headroom is limit minus knee, as in 0.57 - 0.4 = 0.17. An unknown type keeps the current
// curve.
void NonLinearPushPull::setCurveType(int type)
{
    float limit, headroom;
    if (type == 0) {
        limit = 0.57f;
        headroom = 0.16999999f;
    } else if (type == 1) {
        limit = 0.52f;
        headroom = 0.119999975f;
    } else {
        return;
    }
    upperLimit = limit;
    lowerLimit = -limit;
    upperKnee = 0.4f;
    lowerKnee = -0.4f;
    upperNumerator = upperDenominator = lowerNumerator = lowerDenominator = headroom;
    upperSlope = lowerSlope = 1.0f;
}

float NonLinearPushPull::knee(float u) const
{
    return tubeKnee::curve(*this, u);
}

void NonLinearPushPull::process(const float* in, float* out, int n)
{
    for (int i = 0; i < n; ++i) {
        const float v = in[i] * preGain * preGainConst;
        envelope = (std::fabs(v) - envelope) * dynamicBiasAttack + envelope;
        // The cap is stored back, so the envelope falls from biasLimit once the input drops.
        if (envelope > biasLimit)
            envelope = biasLimit;
        const float shift = envelope * dynamicBiasGain;
        const float push = (v + fixedBias) + shift;
        const float pull = (fixedBias - v) + shift;
        out[i] = (knee(push) - knee(pull)) * postGain * postGainConst;
    }
}
