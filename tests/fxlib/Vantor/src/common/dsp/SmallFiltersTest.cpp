// The one-pole and state-variable filters of the Vantor toolkit.
#include "Vantor/src/common/dsp/StateVariableFilter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using Vantor::Common::DSP::StateVariableFilter;

// Peak amplitude of the second half of the response to a sine.
template <class Run>
float sineGain(float freq, float rate, Run run)
{
    const int n = 9600;
    std::vector<float> in(n), out(n);
    for (int i = 0; i < n; ++i)
        in[static_cast<size_t>(i)] = std::sin(2.0f * static_cast<float>(M_PI) * freq * static_cast<float>(i) / rate);
    run(in.data(), out.data(), n);
    float peak = 0.0f;
    for (int i = n / 2; i < n; ++i)
        peak = std::max(peak, std::fabs(out[static_cast<size_t>(i)]));
    return peak;
}

TEST(VantorStateVariableFilter, ModesGiveLowBandHighAndNotch)
{
    struct Row {
        StateVariableFilter::Mode mode;
        float freq, low, high;
    };
    // Corner 1 kHz, Q 1: each mode's gain well inside and well outside its band
    // (the notch of this form is about 18 dB deep at 48 kHz).
    const Row rows[] = {
        {StateVariableFilter::LowPass, 50.0f, 0.95f, 1.05f},   {StateVariableFilter::LowPass, 10000.0f, 0.0f, 0.05f},
        {StateVariableFilter::HighPass, 50.0f, 0.0f, 0.01f},   {StateVariableFilter::HighPass, 10000.0f, 0.9f, 1.2f},
        {StateVariableFilter::BandPass, 1000.0f, 0.9f, 1.1f},  {StateVariableFilter::BandPass, 30.0f, 0.0f, 0.05f},
        {StateVariableFilter::Notch, 1000.0f, 0.0f, 0.2f},    {StateVariableFilter::Notch, 50.0f, 0.95f, 1.05f},
    };
    for (const Row& r : rows) {
        StateVariableFilter f;
        f.configure(1000.0f, 1.0f, 48000.0f);
        const float gain = sineGain(r.freq, 48000.0f, [&](const float* in, float* out, int n) { f.processBlock(in, out, n, r.mode); });
        EXPECT_GE(gain, r.low) << r.mode << " at " << r.freq;
        EXPECT_LE(gain, r.high) << r.mode << " at " << r.freq;
    }
}

} // namespace
