#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>

// Per-sample helpers shared by the power amp's blocks.
namespace poweramp {

inline constexpr int kChunk = 64;

// Runs step over n samples from in to out (which may be the same array)
// through a local array per chunk. Stores there cannot alias the state of
// the filters that step calls (FiltBiquad::tick keeps its state in the
// object), so the compiler holds that state in registers for the chunk
// instead of reloading it after every store; filters in series inside step
// then overlap their recursions.
template <class Step>
void runInChunks(const float* in, float* out, int n, Step&& step)
{
    for (int at = 0; at < n; at += kChunk) {
        const int m = std::min(kChunk, n - at);
        float chunk[kChunk];
        for (int i = 0; i < m; ++i)
            chunk[i] = step(in[at + i]);
        std::copy_n(chunk, m, out + at);
    }
}

// a where choose holds, else b, as a bit mask: with FP exceptions honoured
// the compiler will not turn a float ?: into vector code, but it does this.
inline float select(bool choose, float a, float b)
{
    const std::uint32_t mask = 0u - static_cast<std::uint32_t>(choose);
    return std::bit_cast<float>((std::bit_cast<std::uint32_t>(a) & mask) | (std::bit_cast<std::uint32_t>(b) & ~mask));
}

// log2 of a positive normal float, within 2e-7 of max(1, |log2 x|): the
// exponent plus 2 atanh(t) / ln 2 of the mantissa folded into [0.707, 1.414),
// where t = (m - 1) / (m + 1) stays below 0.172 and four odd terms suffice.
// Inline and free of library calls, so the dynamics' per-sample levels
// vectorise.
inline float log2Fast(float x)
{
    const auto bits = std::bit_cast<std::uint32_t>(x);
    float exponent = static_cast<float>(static_cast<int>(bits >> 23) - 127);
    float m = std::bit_cast<float>((bits & 0x007fffffu) | 0x3f800000u);
    const bool fold = m > 1.41421356f;
    m = select(fold, m * 0.5f, m);
    exponent = select(fold, exponent + 1.0f, exponent);
    const float t = (m - 1.0f) / (m + 1.0f);
    const float t2 = t * t;
    const float series = t * (2.0f + t2 * (2.0f / 3.0f + t2 * (2.0f / 5.0f + t2 * (2.0f / 7.0f))));
    return exponent + series * 1.44269504f; // 1 / ln 2
}

// 2^y within 1e-7 relative for y in [-125, 125] (held there): y splits into
// the nearest integer, which goes into the exponent bits, and a fraction in
// [-0.5, 0.5] whose power comes from a degree-7 series of e^(f ln 2).
inline float exp2Fast(float y)
{
    y = select(y < -125.0f, -125.0f, select(y > 125.0f, 125.0f, y));
    // Adding and removing 1.5 * 2^23 rounds to the nearest integer.
    const float whole = (y + 12582912.0f) - 12582912.0f;
    const float u = (y - whole) * 0.693147181f; // ln 2
    const float p =
        1.0f + u * (1.0f + u * (0.5f + u * (1.0f / 6.0f + u * (1.0f / 24.0f + u * (1.0f / 120.0f +
                                                                                  u * (1.0f / 720.0f + u * (1.0f / 5040.0f)))))));
    const auto scale = std::bit_cast<float>(static_cast<std::uint32_t>(static_cast<int>(whole) + 127) << 23);
    return p * scale;
}

// Level in dB of a detector envelope: -100 dB below 1e-5.
inline float envelopeDb(float envelope)
{
    constexpr float kDbPerOctave = 6.0205999f; // 20 log10(2)
    return select(envelope < 1e-5f, -100.0f, kDbPerOctave * log2Fast(select(envelope < 1e-5f, 1e-5f, envelope)));
}

// 10^(dB / 20).
inline float dbToGainFast(float db)
{
    constexpr float kOctavesPerDb = 0.16609640f; // log2(10) / 20
    return exp2Fast(db * kOctavesPerDb);
}

} // namespace poweramp
