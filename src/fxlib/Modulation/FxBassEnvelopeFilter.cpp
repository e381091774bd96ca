#include "Modulation/FxBassEnvelopeFilter.h"

#include "Common/DspMath.h"
#include "Common/FastMath.h"
#include "Common/ParamBounds.h"
#include "Common/StringFormat.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr float kLowHz = 200.0f;
constexpr float kLowestCorner = 200.0f, kHighestCorner = 3200.0f;

// The code of a switch value: int(10 v), truncated, with 10 v a float
// product (so 0.7 gives 7).
int codeOf(float v)
{
    return boundedIndex(static_cast<double>(10.0f * v), -1, 11);
}

// The switches show fixed labels whatever their value.
std::wstring typeText(float)
{
    return L"MIX";
}

std::wstring directionText(float)
{
    return L"DOWN";
}

std::wstring rangeText(float)
{
    return L"LO";
}

std::wstring gainSwitchText(float)
{
    return L"OFF";
}

constexpr float kTypeCodes[] = {0.3f, 0.4f, 0.6f, 0.7f};
constexpr float kSwitchCodes[] = {0.4f, 0.6f};

constexpr FxParam kParams[] = {
    {.name = "Mix", .defaultValue = 1.0f},
    {.name = "Type", .defaultValue = 0.3f, .text = typeText, .choices = kTypeCodes},
    {.name = "Direction", .defaultValue = 0.4f, .text = directionText, .choices = kSwitchCodes},
    {.name = "Range", .defaultValue = 0.4f, .text = rangeText, .choices = kSwitchCodes},
    {.name = "Resonance", .defaultValue = 0.5f},
    {.name = "Detector", .defaultValue = 0.5f},
    {.name = "Gain Switch", .defaultValue = 0.4f, .text = gainSwitchText, .choices = kSwitchCodes},
};

} // namespace

FxBassEnvelopeFilter::FxBassEnvelopeFilter()
    : FxFrame(kParams, Storage::AsGiven)
{
    // Indices 1 to 3 start as their members hold them (codes 3, 4, 4;
    // 2000 Hz), the rest are applied.
    reapply({kResonance, kDetector, kGainSwitch, kMix});
    onSampleRateChanged();
}

void FxBassEnvelopeFilter::applyParameter(int index, float value)
{
    switch (index) {
    case kMix:
        mixTarget_ = boundedUnit(value);
        break;
    case kType:
        type_ = codeOf(value);
        break;
    case kDirection:
        direction_ = codeOf(value);
        break;
    case kRange:
        upper_ = codeOf(value) == 4 ? 2000.0f : 1600.0f;
        break;
    case kResonance:
        // At least the knob's 0.001: below v = 0 the Q would be zero or negative.
        q_ = 3.999f * boundedUnit(value) + 0.001f;
        break;
    case kDetector:
        gainTarget_ = 2.0f * boundedUnit(value);
        break;
    default:
        gainSwitch_ = codeOf(value);
        break;
    }
}

void FxBassEnvelopeFilter::reset()
{
    // Kept across reset by design; only state that broke starts again.
    section_.clearIfNonFinite();
    if (!std::isfinite(envelope_))
        envelope_ = 0.0f;
}

void FxBassEnvelopeFilter::onSampleRateChanged()
{
    section_.prepare(maxBlockSize());
    mixes_.resize(static_cast<size_t>(section_.capacity()));
    attack_ = onePoleCoefficient(0.01f, rate());
    release_ = onePoleCoefficient(0.08f, rate());
}

void FxBassEnvelopeFilter::process(float** in, float** out, int numSamples)
{
    processWithFade(in, out, numSamples, 1, [&] {
        for (int done = 0; done < numSamples;) {
            const int m = std::min(numSamples - done, section_.capacity());
            block(in[0] + done, out[0] + done, m);
            done += m;
        }
    });
}

void FxBassEnvelopeFilter::block(const float* x, float* y, int n)
{
    if (n <= 0)
        return;
    const int type = type_;
    const bool falling = direction_ == 4;
    const bool gliding = gainSwitch_ == 6;
    float* f = section_.frequency();
    float* q = section_.quality();
    float* a = section_.gain();
    float* mixes = mixes_.data();
    float mix = mix_, g = gain_, e = envelope_;
    const float span = upper_ - kLowHz;
    for (int k = 0; k < n; ++k) {
        mix = mix + (mixTarget_ - mix) * 0.01f;
        float d = std::fabs(x[k]);
        if (gliding) {
            g = g + (gainTarget_ - g) * 0.01f;
            d = d * g;
        }
        e = e - release_ * e;
        if (d > e)
            e = e + (d - e) * attack_;
        // The sweep depth is the detector gain, held or gliding: while the
        // switch holds it at 0 the corner rests at 200 Hz.
        const float m = falling ? 1.0f - e : e;
        f[k] = std::clamp(kLowHz + span * m * g, kLowestCorner, kHighestCorner);
        q[k] = q_;
        a[k] = 1.0f;
        mixes[k] = mix;
    }
    mix_ = mix;
    gain_ = g;
    envelope_ = e;
    corner_ = f[n - 1];
    const SweepSection::Shape shape = type == 3 ? SweepSection::Shape::LowPass
                                                : (type == 4 || type == 7 ? SweepSection::Shape::BandPass
                                                                          : SweepSection::Shape::HighPass);
    section_.design(shape, 1.0f, rate(), n);
    // y may be x: the dry sample is read before its output is written.
    float* wet = f;
    section_.run(x, wet, n);
    if (type == 7) {
        for (int k = 0; k < n; ++k)
            y[k] = mixes[k] * wet[k] + x[k];
    } else {
        for (int k = 0; k < n; ++k)
            y[k] = mixes[k] * wet[k] + (1.0f - mixes[k]) * x[k];
    }
}
