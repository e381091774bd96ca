/*
 * Sends a mono block through four all-pass stages in series, their coefficients swept by one sine,
 * and blends the result with the dry input. The knobs only set plain members; process copies these
 * into locals before its sample loop. The sine's counter and the stages' histories carry over
 * between blocks, so the sweep runs on unbroken.
 */
#include "Modulation/FxVoodooVibeJR.h"

#include "Common/ParamBounds.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr FxParam kParams[] = {
    {.name = "Speed", .defaultValue = 0.4f},
    {.name = "Voicing", .defaultValue = 0.75f},
    {.name = "Depth", .defaultValue = 0.5f},
    {.name = "Mix", .defaultValue = 0.5f},
};

} // namespace

const std::array<FxVoodooVibeJR::Voicing, 5> FxVoodooVibeJR::kKnots = {{
    {-0.02f, 0.0f, -0.98f, -0.999f},
    {-0.06f, -0.005f, -0.92f, -0.995f},
    {-0.35f, -0.015f, -0.6f, -0.985f},
    {-0.7f, -0.03f, -0.15f, -0.97f},
    {-0.8f, -0.04f, 0.1f, -0.95f},
}};

FxVoodooVibeJR::Voicing FxVoodooVibeJR::voicingAt(float value)
{
    const float v = boundedUnit(value);
    // Capped at 3 so that v = 1 ends the last segment instead of reading past the fifth knot. For
    // v = 0.6, q is 2 and t is 0.4, so k1 is -0.49.
    const int q = std::min(3, static_cast<int>(v * 4.0f));
    const float t = (v - 0.25f * static_cast<float>(q)) * 4.0f;
    const Voicing& a = kKnots[static_cast<size_t>(q)];
    const Voicing& b = kKnots[static_cast<size_t>(q + 1)];
    auto line = [t](float from, float to) { return from + (to - from) * t; };
    return {line(a.k1, b.k1), line(a.k2, b.k2), line(a.b1, b.b1), line(a.b2, b.b2)};
}

FxVoodooVibeJR::FxVoodooVibeJR()
    : FxFrame(kParams, Storage::AsGiven)
{
    onSampleRateChanged();
}

void FxVoodooVibeJR::applyParameter(int index, float value)
{
    const float v = boundedUnit(value);
    switch (index) {
    // The two lines meet at 2.5 Hz, so the speed does not jump at the middle.
    case kSpeed: rate_ = v <= 0.5f ? 3.2f * v + 0.9f : 15.0f * (v - 0.5f) + 2.5f; break;
    case kVoicing: voicing_ = voicingAt(v); break;
    case kDepth: depth_ = v; break;
    default: mix_ = v; break;
    }
}

void FxVoodooVibeJR::onSampleRateChanged()
{
    counter_ = 0.0f;
    reapply({kSpeed, kVoicing, kDepth, kMix});
}

void FxVoodooVibeJR::process(float** in, float** out, int numSamples)
{
    processWithFade(in, out, numSamples, 1, [&] {
        const float fs = rate(), r = rate_, d = depth_;
        const float dry = 0.5f * mix_, wet = 1.0f - 0.5f * mix_;
        const float w = 6.2831855f * r / fs;
        const float k1 = voicing_.k1 * d, k2 = voicing_.k2 * d, b1 = voicing_.b1, b2 = voicing_.b2;
        float c = counter_;
        const float* x = in[0];
        float* y = out[0];
        for (int i = 0; i < numSamples; ++i) {
            const float m = std::sin(w * c);
            c += 1.0f;
            // One period is done; at 2.5 Hz and 48000 Hz this comes after 19200 samples.
            if (c * r >= fs)
                c = 0.0f;
            const float a1 = b1 + k1 * m, a2 = b2 + k2 * m;
            const float s = stages_[3].step(a2, stages_[2].step(a2, stages_[1].step(a1, stages_[0].step(a1, x[i]))));
            y[i] = dry * x[i] + wet * s;
        }
        counter_ = c;
    });
}
