/*
 * Splits the input with two low-passes, moves each band's gain up or down sample by sample, and
 * sums the scaled bands. process() works on local copies of gains and filter memory and stores
 * them at the end, so consecutive blocks join without a break. prepare() sets the split for the
 * sample rate, while the attack and release coefficients come from the caller.
 */
#include "NoiseGate/ThreeBandGate.h"

#include <cmath>

void ThreeBandGate::prepare(float rate)
{
    upperSplit_.setLPF(kUpperSplitHz, rate);
    lowerSplit_.setLPF(kLowerSplitHz, rate);
}

void ThreeBandGate::clearFilters()
{
    upperSplit_.y1 = 0.0f;
    lowerSplit_.y1 = 0.0f;
}

void ThreeBandGate::setFloor(float gain)
{
    for (BandGate& b : bands_)
        b.floor = gain;
}

float ThreeBandGate::stepCoefficient(float cornerHz, float rate)
{
    const float wholeRate = std::trunc(rate);
    return 1.0f - onePolePole(cornerHz, wholeRate);
}

namespace {

// One band's gain step as two selected constants, g = k0 + k1 g: open,
// a 1 + (1 - a) g; closed, d f + (1 - d) g. The same floats as the two
// branches, without a branch on the signal.
struct GainStep {
    // With attack 0.5 a gain of 0 opens to 0.5, then 0.75. With release 0.5 and floor 0.1 a gain
    // of 1 closes to 0.55, then 0.325.
    float open0, open1, closed0, closed1;

    float step(float g, bool open) const
    {
        const float k0 = open ? open0 : closed0;
        const float k1 = open ? open1 : closed1;
        return k0 + k1 * g;
    }
};

GainStep gainStepOf(const ThreeBandGate::BandGate& b)
{
    return {b.attack, 1.0f - b.attack, b.release * b.floor, 1.0f - b.release};
}

} // namespace

void ThreeBandGate::process(const float* in, float* out, int n)
{
    const GainStep high = gainStepOf(bands_[kHigh]);
    const GainStep mid = gainStepOf(bands_[kMid]);
    const GainStep low = gainStepOf(bands_[kLow]);
    float gH = bands_[kHigh].gain, gM = bands_[kMid].gain, gL = bands_[kLow].gain;
    const float t = threshold_;
    FiltOnePole::LowPassSampler upper = upperSplit_.lowPassSampler();
    FiltOnePole::LowPassSampler lower = lowerSplit_.lowPassSampler();
    for (int i = 0; i < n; ++i) {
        const float x = in[i];
        const float a = upper.step(x);
        const float c = lower.step(x);
        // The bands add up to x again, (x - a) + (a - c) + c, so with every gain at 1 the input
        // passes unchanged but for rounding.
        const float h = x - a, m = a - c, l = c;
        // The test takes the momentary sample, not an envelope: a sine of twice the threshold is
        // below it a third of the time, and its gain steps toward the floor during those samples.
        gH = high.step(gH, std::fabs(h) >= t);
        gM = mid.step(gM, std::fabs(m) >= t);
        gL = low.step(gL, std::fabs(l) >= t);
        out[i] = gH * h + gM * m + gL * l;
    }
    upperSplit_.keepState(upper);
    lowerSplit_.keepState(lower);
    bands_[kHigh].gain = gH;
    bands_[kMid].gain = gM;
    bands_[kLow].gain = gL;
}
