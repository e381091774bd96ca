// The one-pole and state-variable filters of the Vantor toolkit.
#include "Vantor/src/common/dsp/OnePoleFilter.h"
#include "Vantor/src/common/dsp/StateVariableFilter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using Vantor::Common::DSP::OnePoleFilter;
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

TEST(VantorOnePoleFilter, LowPassAndHighPassSplitTheSpectrum)
{
    OnePoleFilter lp, hp;
    lp.configure(OnePoleFilter::LowPass, 200.0f, 48000.0f);
    hp.configure(OnePoleFilter::HighPass, 200.0f, 48000.0f);
    const float e = std::exp(-6.2831855f * 200.0f / 48000.0f);
    EXPECT_FLOAT_EQ(lp.coefficientA(), 1.0f - e);
    EXPECT_FLOAT_EQ(lp.coefficientB(), e);
    EXPECT_FLOAT_EQ(hp.coefficientA(), e);
    EXPECT_FLOAT_EQ(hp.coefficientB(), (1.0f + e) / 2.0f);

    auto runner = [](OnePoleFilter f) { return [f](const float* in, float* out, int n) mutable { f.processBlock(in, out, n); }; };
    EXPECT_NEAR(sineGain(20.0f, 48000.0f, runner(lp)), 1.0f, 0.01f);
    EXPECT_LT(sineGain(8000.0f, 48000.0f, runner(lp)), 0.05f);
    EXPECT_LT(sineGain(20.0f, 48000.0f, runner(hp)), 0.15f);
    EXPECT_NEAR(sineGain(12000.0f, 48000.0f, runner(hp)), 1.0f, 0.02f);

    lp.resetCoeff();
    EXPECT_EQ(lp.coefficientA(), 1.0f);
    EXPECT_EQ(lp.coefficientB(), 0.0f);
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
