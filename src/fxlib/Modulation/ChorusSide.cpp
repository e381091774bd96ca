#include "Modulation/ChorusSide.h"

#include "Common/LibCommon.h"
#include "Common/ParamBounds.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace {

constexpr float kRateGlide = 0.01f;
constexpr float kDepthGlide = 0.0005f;

int powerOfTwoAtLeast(double samples)
{
    int length = 1;
    while (static_cast<double>(length) < samples && length < (1 << 30))
        length <<= 1;
    return length;
}

} // namespace

void ChorusSide::prepare(float rateHz, float longestDelaySeconds)
{
    sampleRate_ = rateHz;
    // Any length past the longest delay reads the same samples; a power of
    // two wraps with a mask. Above about 243 kHz a 10000-sample line would
    // no longer hold the longest delay, so the line follows the rate.
    const double needed = static_cast<double>(rateHz) * longestDelaySeconds + 3.0;
    const int length = powerOfTwoAtLeast(std::max(needed, static_cast<double>(kMinLineLength)));
    if (static_cast<int>(line_.size()) != length)
        line_.assign(static_cast<size_t>(length), 0.0f);
    mask_ = length - 1;
    clear();
    setRateTarget(rateTarget_);
    rate_ = boundedValue(rate_, kMinRateHz, sampleRate_ * 0.5f);
}

void ChorusSide::clear()
{
    std::fill(line_.begin(), line_.end(), 0.0f);
    write_ = 0;
}

void ChorusSide::setRateTarget(float hz)
{
    rateTarget_ = boundedValue(hz, kMinRateHz, sampleRate_ * 0.5f);
}

void ChorusSide::setDepthTarget(float samples)
{
    depthTarget_ = boundedValue(samples, 0.0f, static_cast<float>(line_.size()));
}

void ChorusSide::setVoices(int count)
{
    if (count >= 1 && count <= kMaxVoices)
        voices_ = count;
}

void ChorusSide::setVoiceDelay(int voice, float samples)
{
    if (voice >= 0 && voice < kMaxVoices)
        voiceDelays_[static_cast<size_t>(voice)] = boundedValue(samples, 0.0f, static_cast<float>(line_.size()));
}

float ChorusSide::waveValue(Wave wave, float rateHz, int counter, float sampleRate)
{
    switch (wave) {
    case Wave::Sin:
        return std::cos(LibCommon::twoPi * rateHz * static_cast<float>(counter) / sampleRate);
    case Wave::Tri: {
        const float h = sampleRate / (2.0f * rateHz);
        const int period = boundedIndex(2.0 * h, 1, INT_MAX);
        const float m = static_cast<float>(counter % period);
        return 1.0f - 2.0f * (h - std::fabs(m - h)) / h;
    }
    case Wave::SawUp:
    case Wave::SawDown: {
        const int period = boundedIndex(static_cast<double>(sampleRate / rateHz), 1, INT_MAX);
        const float k = wave == Wave::SawUp ? 0.9f : 0.1f;
        const int rise = static_cast<int>(static_cast<float>(period) * k);
        const int m = counter % period;
        const float x = m < rise ? static_cast<float>(m) / static_cast<float>(rise)
                                 : 1.0f - static_cast<float>(m - rise) / static_cast<float>(period - rise);
        return 2.0f * x - 1.0f;
    }
    }
    return 0.0f;
}

void ChorusSide::run(const float* in, float* wet, int n)
{
    const float fs = sampleRate_;
    // Clamped delays keep every read inside the line: a hostile depth, or a
    // smoothed depth still in samples of a higher rate after a rate change,
    // would otherwise reach past it. In-range settings never touch the bounds.
    const float shortest = 1.0f;
    const float longest = static_cast<float>(line_.size() - 2);
    float* line = line_.data();
    for (int t = 0; t < n; ++t) {
        rate_ += (rateTarget_ - rate_) * kRateGlide;
        depth_ += (depthTarget_ - depth_) * kDepthGlide;
        const float excursion = depth_ * waveValue(wave_, rate_, counter_, fs);
        const float w = static_cast<float>(write_);
        float sum = 0.0f;
        for (int v = 0; v < voices_; ++v) {
            const float base = voiceDelays_[static_cast<size_t>(v)];
            const float d = std::clamp((v & 1) == 0 ? base + excursion : base - excursion, shortest, longest);
            const float p = w - d;
            const float whole = std::floor(p);
            const float f = p - whole;
            const int i = static_cast<int>(whole) & mask_;
            sum += (1.0f - f) * line[i] + f * line[(i + 1) & mask_];
        }
        wet[t] = sum;
        counter_ = static_cast<float>(counter_ + 1) * rate_ >= fs ? 0 : counter_ + 1;
        line[write_] = in[t];
        write_ = (write_ + 1) & mask_;
    }
}
