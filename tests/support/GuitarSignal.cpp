/*
 * Synthesises a repeatable plucked tone one sample at a time: each call advances the pitch phase,
 * sums six harmonics under a decaying envelope and adds generator noise.
 */
#include "support/GuitarSignal.h"

#include <cmath>

namespace {
constexpr float kNotesHz[] = {82.41f, 110.0f, 146.83f, 196.0f, 246.94f, 329.63f, 220.0f, 164.81f};
}

GuitarSignal::GuitarSignal(float sampleRate, uint32_t seed)
    : rate_(sampleRate), noise_(seed == 0 ? 1 : seed)
{
    // Per-sample factor that reaches 1/e after 0.6 s, so a pluck at 0.6 has fallen to about 0.26
    // when the next comes.
    decay_ = std::exp(-1.0f / (0.6f * rate_));
}

float GuitarSignal::next()
{
    const long period = static_cast<long>(rate_ * 0.5f);
    if (sample_ % period == 0) {
        frequency_ = kNotesHz[note_ % 8];
        ++note_;
        envelope_ = 0.6f;
    }
    ++sample_;
    phase_ += frequency_ / rate_;
    if (phase_ >= 1.0f)
        phase_ -= 1.0f;
    float tone = 0.0f;
    const float w = 6.2831853f * phase_;
    for (int h = 1; h <= 6; ++h)
        tone += std::sin(w * static_cast<float>(h)) / static_cast<float>(h * h) * (h == 1 ? 1.0f : 1.6f);
    noise_ = noise_ * 1664525u + 1013904223u;
    // The top 24 bits map to about +-0.005, unaffected by the envelope.
    const float noise = (static_cast<float>(noise_ >> 8) / 16777216.0f - 0.5f) * 0.01f;
    const float value = envelope_ * tone * 0.55f + noise;
    envelope_ *= decay_;
    return value;
}

void GuitarSignal::fill(float* out, int n)
{
    for (int i = 0; i < n; ++i)
        out[i] = next();
}
