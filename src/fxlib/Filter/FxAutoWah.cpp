#include "Filter/FxAutoWah.h"

#include "Common/ParamBounds.h"
#include "Common/Taper.h"

#include <algorithm>

namespace {

constexpr FxParam kParams[] = {
    {.name = "Rate", .defaultValue = 0.4f},
    {.name = "Upper", .defaultValue = 0.6f},
    {.name = "Lower", .defaultValue = 0.4f},
    {.name = "Mix", .defaultValue = 0.4f},
};

} // namespace

FxAutoWah::FxAutoWah()
    : FxFrame(kParams, Storage::AsGiven)
{
    applyDefaults();
    onSampleRateChanged();
}

void FxAutoWah::applyParameter(int index, float value)
{
    // Mapped within each knob's travel: a negative rate would stop the
    // counter from ever wrapping (it would overflow after hours), and a
    // frequency below the knobs' range or a mix outside 0..1 has no use.
    const float v = boundedUnit(value);
    switch (index) {
    case kRate:
        rateTarget_ = 4.92f * Taper::law(0, v) + 0.08f;
        break;
    case kUpper:
        applyUpper();
        break;
    case kLower:
        lower_ = 300.0f * v + 200.0f;
        applyUpper();
        break;
    default:
        mix_ = v;
        break;
    }
}

void FxAutoWah::applyUpper()
{
    upperTarget_ = (1600.0f - lower_) * boundedUnit(value(kUpper)) + lower_;
}

void FxAutoWah::onSampleRateChanged()
{
    section_.prepare(maxBlockSize());
    wet_.resize(static_cast<size_t>(section_.capacity()));
}

void FxAutoWah::process(float** in, float** out, int numSamples)
{
    processWithFade(in, out, numSamples, 1, [&] {
        for (int done = 0; done < numSamples;) {
            const int m = std::min(numSamples - done, section_.capacity());
            block(in[0] + done, out[0] + done, m);
            done += m;
        }
    });
}

void FxAutoWah::block(const float* x, float* y, int n)
{
    const float fs = rate();
    float* f = section_.frequency();
    float* q = section_.quality();
    float* a = section_.gain();
    // The oscillator's phase is the counter times the current rate (no
    // accumulated phase): q holds it in turns, f the upper frequency.
    float rateHz = rate_, upper = upper_;
    int c = counter_;
    for (int k = 0; k < n; ++k) {
        rateHz = rateHz + (rateTarget_ - rateHz) * 0.01f;
        upper = upper + (upperTarget_ - upper) * 0.0005f;
        q[k] = rateHz * static_cast<float>(c) / fs;
        f[k] = upper;
        ++c;
        if (static_cast<float>(c) * rateHz >= fs)
            c = 0;
    }
    rate_ = rateHz;
    upper_ = upper;
    counter_ = c;
    sweep::cosTurns(q, q, n);
    const float lower = lower_;
    for (int k = 0; k < n; ++k) {
        const float t = (q[k] + 1.0f) * 0.5f;
        f[k] = (f[k] - lower) * t + lower;
        q[k] = 2.0f * (t + 1.0f);
        a[k] = 1.0f;
    }
    section_.design(SweepSection::Shape::BandPass, 1.0f, fs, n);
    float* wet = wet_.data();
    section_.run(x, wet, n);
    const float m = mix_;
    for (int k = 0; k < n; ++k)
        y[k] = (1.0f - m) * x[k] + 2.0f * wet[k] * m;
    centre_ = f[n - 1];
    q_ = q[n - 1];
}
