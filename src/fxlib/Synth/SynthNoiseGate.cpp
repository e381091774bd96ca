/*
 * Splits the input twice with the same corners: the first split only drives the three gains, the
 * second supplies the bands they multiply. Filter states and gains persist between blocks, so a
 * signal may be cut into blocks of any length.
 */
#include "Synth/SynthNoiseGate.h"

#include "Common/Taper.h"

#include <cmath>

namespace {

// The bands' smoothing corners in radians per second: 80, 42 and 12 Hz.
constexpr std::array<float, 3> kBandRadians = {502.65479f, 263.89377f, 75.398224f};

} // namespace

SynthNoiseGate::SynthNoiseGate()
{
    onSampleRateChanged();
}

void SynthNoiseGate::setThreshold(float knob)
{
    threshold_ = knob;
    thresholdDb_ = 40.0f * Taper::law(3, knob) - 100.0f;
    linearThreshold_ = std::pow(10.0f, thresholdDb_ / 20.0f);
    for (Band& b : bands_)
        b.threshold = linearThreshold_;
}

void SynthNoiseGate::setSampleRate(float rate)
{
    rate_ = rate;
    onSampleRateChanged();
}

void SynthNoiseGate::onSampleRateChanged()
{
    splitAHigh_.setLPF(1000.0f, rate_);
    splitALow_.setLPF(300.0f, rate_);
    splitBHigh_.setLPF(1000.0f, rate_);
    splitBLow_.setLPF(300.0f, rate_);
    const float whole = std::trunc(rate_);
    // One-pole step per sample; at 44.1 kHz about 0.0113 for the high band and 0.0017 for the low.
    for (size_t k = 0; k < bands_.size(); ++k)
        bands_[k].coeff = 1.0f - std::exp(-kBandRadians[k] / whole);
    // Also gives the bands their first threshold, through the constructor.
    setThreshold(threshold_);
}

void SynthNoiseGate::prepare(int maxBlock)
{
    for (AutoBuffer& b : work_)
        if (b.size < maxBlock)
            b.resizeTo(maxBlock);
}

void SynthNoiseGate::process(const float* in, float* out, int n)
{
    if (n <= 0)
        return;
    prepare(n);
    const unsigned count = static_cast<unsigned>(n);
    float* b1 = work_[0].data;
    float* b2 = work_[1].data;
    float* b3 = work_[2].data;
    float* b4 = work_[3].data;
    float* b5 = work_[4].data;
    splitAHigh_.LPF_Process(in, b1, count);
    splitALow_.LPF_Process(in, b3, count);
    for (int i = 0; i < n; ++i) {
        // The mid band needs the 1 kHz low-pass still in b1, so it is taken before b1 becomes the
        // high band.
        b2[i] = b1[i] - b3[i];
        b1[i] = in[i] - b1[i];
    }
    float* band[3] = {b1, b2, b3};
    for (size_t k = 0; k < bands_.size(); ++k) {
        Band& b = bands_[k];
        float g = b.gain;
        for (int i = 0; i < n; ++i) {
            // A NaN sample counts as open.
            const float target = std::fabs(band[k][i]) < b.threshold ? 0.0f : 1.0f;
            // The target flips within each cycle, so the gain settles near the share of samples at
            // or above the threshold: about 0.67 for a steady sine peaking at twice the threshold.
            g = b.coeff * target + (1.0f - b.coeff) * g;
            band[k][i] = g;
        }
        b.gain = g;
    }
    // b1 to b3 now hold gains, so the bands are filtered afresh from in, which must still be
    // intact here.
    splitBHigh_.LPF_Process(in, b4, count);
    splitBLow_.LPF_Process(in, b5, count);
    for (int i = 0; i < n; ++i)
        out[i] = (in[i] - b4[i]) * b1[i] + (b4[i] - b5[i]) * b2[i] + b5[i] * b3[i];
}
