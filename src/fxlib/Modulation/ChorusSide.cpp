#include "Modulation/ChorusSide.h"

#include "Common/FastMath.h"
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
    // (std::max keeps its first argument when the other is NaN.)
    const int length = powerOfTwoAtLeast(std::max(static_cast<double>(kMinLineLength), needed));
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
        return fastmath::cos(LibCommon::twoPi * rateHz * static_cast<float>(counter) / sampleRate);
    case Wave::Tri: {
        const float h = sampleRate / (2.0f * rateHz);
        const int period = boundedIndex(2.0 * h, 1, INT_MAX);
        // The counter (never negative) wraps near the period: rarely past it.
        const float m = static_cast<float>(counter < period ? counter : counter % period);
        return 1.0f - 2.0f * (h - std::fabs(m - h)) / h;
    }
    case Wave::SawUp:
    case Wave::SawDown: {
        const int period = boundedIndex(static_cast<double>(sampleRate / rateHz), 1, INT_MAX);
        const float k = wave == Wave::SawUp ? 0.9f : 0.1f;
        const int rise = static_cast<int>(static_cast<float>(period) * k);
        const int m = counter < period ? counter : counter % period;
        const float x = m < rise ? static_cast<float>(m) / static_cast<float>(rise)
                                 : 1.0f - static_cast<float>(m - rise) / static_cast<float>(period - rise);
        return 2.0f * x - 1.0f;
    }
    }
    return 0.0f;
}

void ChorusSide::run(const float* in, float* wet, int n)
{
    for (int done = 0; done < n; done += kChunk)
        runChunk(in + done, wet + done, std::min(kChunk, n - done));
}

void ChorusSide::runChunk(const float* in, float* wet, int n)
{
    // First the glides and the counter, a recurrence from sample to sample;
    // then the oscillator's values, each on its own (the cosines run four or
    // more at a time); then the voices, which read the line before each
    // sample's own input enters it.
    std::array<float, kChunk> rates, depths, waves;
    std::array<int, kChunk> counters;
    const float fs = sampleRate_;
    const float rateTarget = rateTarget_, depthTarget = depthTarget_;
    float rate = rate_, depth = depth_;
    int counter = counter_;
    for (int t = 0; t < n; ++t) {
        rate += (rateTarget - rate) * kRateGlide;
        depth += (depthTarget - depth) * kDepthGlide;
        rates[t] = rate;
        depths[t] = depth;
        counters[t] = counter;
        counter = static_cast<float>(counter + 1) * rate >= fs ? 0 : counter + 1;
    }
    rate_ = rate;
    depth_ = depth;
    counter_ = counter;
    if (wave_ == Wave::Sin) {
        for (int t = 0; t < n; ++t)
            waves[t] = fastmath::cos(LibCommon::twoPi * rates[t] * static_cast<float>(counters[t]) / fs);
    } else {
        for (int t = 0; t < n; ++t)
            waves[t] = waveValue(wave_, rates[t], counters[t], fs);
    }

    // Each voice's delay for the chunk, split into whole samples and a
    // fraction (the split keeps the fraction as precise as the delay).
    // Clamped delays keep every read inside the line: a hostile depth, or a
    // smoothed depth still in samples of a higher rate after a rate change,
    // would otherwise reach past it. In-range settings never touch the bounds.
    const int voices = voices_;
    const float shortest = 1.0f;
    const float longest = static_cast<float>(line_.size() - 2);
    std::array<std::array<int, kChunk>, kMaxVoices> wholes;
    std::array<std::array<float, kChunk>, kMaxVoices> fractions;
    for (int v = 0; v < voices; ++v) {
        const float base = voiceDelays_[static_cast<size_t>(v)];
        const float sign = (v & 1) == 0 ? 1.0f : -1.0f;
        auto& whole = wholes[static_cast<size_t>(v)];
        auto& fraction = fractions[static_cast<size_t>(v)];
        for (int t = 0; t < n; ++t) {
            // base - excursion, for the odd voices, is base + (-excursion).
            const float d = std::min(std::max(base + sign * (depths[t] * waves[t]), shortest), longest);
            whole[t] = static_cast<int>(d);
            fraction[t] = d - static_cast<float>(whole[t]);
        }
    }
    // The voices read the samples whole + 1 and whole behind the write
    // position, before the sample's own input enters the line.
    int write = write_;
    const int mask = mask_;
    float* line = line_.data();
    for (int t = 0; t < n; ++t) {
        float sum = 0.0f;
        for (int v = 0; v < voices; ++v) {
            const int whole = wholes[static_cast<size_t>(v)][t];
            const float fraction = fractions[static_cast<size_t>(v)][t];
            sum += fraction * line[(write - whole - 1) & mask] + (1.0f - fraction) * line[(write - whole) & mask];
        }
        wet[t] = sum;
        line[write] = in[t];
        write = (write + 1) & mask;
    }
    write_ = write;
}
