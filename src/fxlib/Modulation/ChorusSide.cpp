#include "Modulation/ChorusSide.h"

#include "Common/FastMath.h"
#include "Common/LibCommon.h"
#include "Common/ParamBounds.h"
#include "platform/VectorDispatch.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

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

// One voice's reads over a chunk, added to wet: sample t reads between
// line[(write + t - whole[t] - 1) & mask] and the sample after it. Where the
// wholes of a group of lanes are all equal and its reads do not wrap, they
// are two runs of neighbouring samples, loaded whole; any other group goes
// sample by sample. Each sample gets the same floats either way.
template <platform::Isa isa>
[[gnu::always_inline]] inline void readVoiceLanes(const float* line, int mask, int write, const int* wholes,
                                                  const float* fractions, float* wet, int n)
{
    using V = platform::FloatsOf<isa>;
    constexpr int lanes = platform::lanesOf(isa);
    const auto readOne = [&](int t) {
        const int older = write + t - wholes[t] - 1;
        const float fraction = fractions[t];
        wet[t] += fraction * line[older & mask] + (1.0f - fraction) * line[(older + 1) & mask];
    };
    int t = 0;
    for (; t + lanes <= n; t += lanes) {
        const int older = (write + t - wholes[t] - 1) & mask;
        bool together = older + lanes <= mask;
        for (int k = 1; k < lanes; ++k)
            together = together && wholes[t + k] == wholes[t];
        if (!together) {
            for (int k = 0; k < lanes; ++k)
                readOne(t + k);
            continue;
        }
        V a, b, f, w;
        std::memcpy(&a, line + older, sizeof(V));
        std::memcpy(&b, line + older + 1, sizeof(V));
        std::memcpy(&f, fractions + t, sizeof(V));
        std::memcpy(&w, wet + t, sizeof(V));
        w += f * a + (1.0f - f) * b;
        std::memcpy(wet + t, &w, sizeof(V));
    }
    for (; t < n; ++t)
        readOne(t);
}

using ReadVoiceFn = void(const float*, int, int, const int*, const float*, float*, int);

[[gnu::flatten]] void readVoiceBaseline(const float* line, int mask, int write, const int* wholes,
                                        const float* fractions, float* wet, int n)
{
    readVoiceLanes<platform::Isa::Baseline>(line, mask, write, wholes, fractions, wet, n);
}

[[gnu::target("avx2"), gnu::flatten]] void readVoiceAvx2(const float* line, int mask, int write, const int* wholes,
                                                         const float* fractions, float* wet, int n)
{
    readVoiceLanes<platform::Isa::Avx2>(line, mask, write, wholes, fractions, wet, n);
}

[[gnu::target("avx512f"), gnu::flatten]] void readVoiceAvx512(const float* line, int mask, int write,
                                                              const int* wholes, const float* fractions, float* wet,
                                                              int n)
{
    readVoiceLanes<platform::Isa::Avx512>(line, mask, write, wholes, fractions, wet, n);
}

const platform::Kernel<ReadVoiceFn> readVoice{"ChorusSide.readVoice", readVoiceBaseline, readVoiceAvx2,
                                              readVoiceAvx512};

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
    // more at a time); then the voices.
    std::array<float, kChunk> rates, depths, waves;
    std::array<int, kChunk> counters;
    const float fs = sampleRate_;
    const float rateTarget = rateTarget_, depthTarget = depthTarget_;
    float rate = rate_, depth = depth_;
    int counter = counter_;
    if (rate + (rateTarget - rate) * kRateGlide == rate) {
        // The rate has come to rest: the counter starts over where
        // (c + 1) x rate first reaches the sample rate, one limit for the
        // whole chunk (the product grows with c).
        const auto wraps = [&](int c) { return static_cast<float>(c) * rate >= fs; };
        int limit = std::clamp(static_cast<int>(fs / rate), 1, INT_MAX - 1);
        while (!wraps(limit) && limit < INT_MAX - 1)
            ++limit;
        while (limit > 1 && wraps(limit - 1))
            --limit;
        const bool depthRests = depth + (depthTarget - depth) * kDepthGlide == depth;
        for (int t = 0; t < n; ++t) {
            if (!depthRests)
                depth += (depthTarget - depth) * kDepthGlide;
            rates[t] = rate;
            depths[t] = depth;
            counters[t] = counter;
            counter = counter + 1 >= limit ? 0 : counter + 1;
        }
    } else {
        for (int t = 0; t < n; ++t) {
            rate += (rateTarget - rate) * kRateGlide;
            depth += (depthTarget - depth) * kDepthGlide;
            rates[t] = rate;
            depths[t] = depth;
            counters[t] = counter;
            counter = static_cast<float>(counter + 1) * rate >= fs ? 0 : counter + 1;
        }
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

    // The chunk's input enters the line first; each voice then reads the
    // samples whole + 1 and whole behind each sample's write position, which
    // held the line's samples before that sample's own write. Clamped delays
    // keep every read inside the line, and behind the chunk's writes: a
    // hostile depth, or a smoothed depth still in samples of a higher rate
    // after a rate change, would otherwise reach past it. In-range settings
    // never touch the bounds.
    const int mask = mask_;
    float* line = line_.data();
    const int write = write_;
    for (int t = 0; t < n; ++t)
        line[(write + t) & mask] = in[t];
    write_ = (write + n) & mask;
    std::fill_n(wet, n, 0.0f);
    const float shortest = 1.0f;
    const float longest = static_cast<float>(line_.size() - kChunk - 2);
    for (int v = 0; v < voices_; ++v) {
        const float base = voiceDelays_[static_cast<size_t>(v)];
        const float sign = (v & 1) == 0 ? 1.0f : -1.0f;
        std::array<int, kChunk> wholes;
        std::array<float, kChunk> fractions;
        for (int t = 0; t < n; ++t) {
            // base - excursion, for the odd voices, is base + (-excursion).
            const float d = std::min(std::max(base + sign * (depths[t] * waves[t]), shortest), longest);
            wholes[t] = static_cast<int>(d);
            fractions[t] = d - static_cast<float>(wholes[t]);
        }
        readVoice(line, mask, write, wholes.data(), fractions.data(), wet, n);
    }
}
