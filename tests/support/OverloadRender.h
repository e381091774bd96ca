#pragma once

// The loudest legal input an upstream fuzz or bit-crusher can hand an
// effect: a full-scale square, on the Nyquist frequency or at 1 kHz, on both
// channels and both paths. Measures how loud one registry effect gets under
// it and how long its output takes to die away once the input stops. Shared
// by the overload conformance case and the quality report.
#include "Lib/MultiChannelFx.h"
#include "support/KeyRender.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace overload {

enum class Square { Nyquist, OneKilohertz };

inline const char* squareName(Square s)
{
    return s == Square::Nyquist ? "Nyquist square" : "1 kHz square";
}

inline constexpr float kSquareSeconds = 2.0f;
// The level the output must fall below, -90 dBFS, and the time it has.
inline constexpr float kQuietLevel = 3.1622777e-5f;
inline constexpr float kDecayLimitSeconds = 10.0f;
// Silence held below the level this long ends the watch: longer than any gap
// between two repeats of a delay at its default settings that falls within
// the limit.
inline constexpr float kQuietHoldSeconds = 2.0f;

struct Result {
    bool finite = true;
    float peak = 0.0f;         // largest output magnitude, square and decay
    float watchLevel = 0.0f;   // the level the decay was timed against
    double decaySeconds = 0.0; // from the input's end to the last sample at or above the level
    bool decayed = false;      // the output stayed below the level within the limit
    // The largest magnitude of each whole second after the input's end, in
    // dBFS, while the watch ran.
    std::vector<double> secondPeaksDb;

    // A tail still above the level at the limit: whether it fell steadily
    // (each of the last four seconds at least 6 dB below the loudest of the
    // first four: repeats may swing within a bar), and when, at the rate it
    // fell over the watch, it reaches the level (in seconds after the
    // input's end; infinite when it does not fall).
    bool fallsSteadily() const
    {
        const size_t n = secondPeaksDb.size();
        if (n < 8)
            return false;
        const double early = *std::max_element(secondPeaksDb.begin(), secondPeaksDb.begin() + 4);
        return *std::max_element(secondPeaksDb.end() - 4, secondPeaksDb.end()) <= early - 6.0;
    }
    double projectedSeconds() const
    {
        const size_t n = secondPeaksDb.size();
        if (n < 8)
            return INFINITY;
        const double early = *std::max_element(secondPeaksDb.begin(), secondPeaksDb.begin() + 4);
        const double late = *std::max_element(secondPeaksDb.end() - 4, secondPeaksDb.end());
        const double dbPerSecond = (early - late) / static_cast<double>(n - 4);
        if (!(dbPerSecond > 0.0))
            return INFINITY;
        return static_cast<double>(n) + (late - 20.0 * std::log10(watchLevel)) / dbPerSecond;
    }
};

inline float squareSample(Square s, long t, long rate)
{
    if (s == Square::Nyquist)
        return (t & 1) != 0 ? -1.0f : 1.0f;
    return (t * 1000) % rate < rate / 2 ? 1.0f : -1.0f;
}

// Runs one stereo effect in the dual-path layout (inputs in four slots,
// outputs in four) over whole blocks.
class Runner {
public:
    Runner(DravikLib::MultiChannelFx& fx, int block)
        : fx_(fx), block_(block)
    {
        for (auto* group : {&in_, &out_})
            for (auto& b : *group)
                b.assign(static_cast<size_t>(block), 0.0f);
    }

    // Input per sample from fill(t); visit(t, v) sees every output sample
    // (both pairs); the run ends early where more() says so after a block.
    template <class Fill, class Visit, class More>
    void run(long samples, Fill&& fill, Visit&& visit, More&& more)
    {
        for (long t0 = 0; t0 < samples; t0 += block_) {
            for (int i = 0; i < block_; ++i) {
                const float x = fill(t0 + i);
                for (auto& b : in_)
                    b[static_cast<size_t>(i)] = x;
            }
            float* ins[4] = {in_[0].data(), in_[1].data(), in_[2].data(), in_[3].data()};
            float* outs[4] = {out_[0].data(), out_[1].data(), out_[2].data(), out_[3].data()};
            fx_.process(DravikLib::IFxCommon::ProcessParam{2, block_, ins, outs, ins});
            for (const auto& b : out_)
                for (int i = 0; i < block_; ++i)
                    visit(t0 + i, b[static_cast<size_t>(i)]);
            if (!more(t0 + block_))
                return;
        }
    }

private:
    DravikLib::MultiChannelFx& fx_;
    int block_;
    std::array<std::vector<float>, 4> in_, out_;
};

using keyrender::makeStereo;

inline constexpr int kBlock = 256;

// The loudest output of a fresh instance fed silence: what an effect that
// sounds by itself (a noise source) gives anyway.
inline float ownSoundPeak(const std::string& key, float rate)
{
    auto fx = makeStereo(key, rate);
    Runner runner(*fx, kBlock);
    float peak = 0.0f;
    const long settle = static_cast<long>(rate * 0.25f);
    runner.run(settle + static_cast<long>(rate * 0.5f), [](long) { return 0.0f; }, [&](long t, float v) {
        if (t >= settle)
            peak = std::max(peak, std::fabs(v));
    }, [](long) { return true; });
    return peak;
}

// A fresh instance at its defaults: the square for kSquareSeconds, then
// silence until the output has stayed below the watch level for
// kQuietHoldSeconds or the limit has passed. The watch level is -90 dBFS,
// or four times the effect's own sound in silence (ownSoundPeak at this
// rate) where that is louder.
inline Result measure(const std::string& key, float rate, Square square, float ownSound)
{
    Result r;
    r.watchLevel = std::max(kQuietLevel, 4.0f * ownSound);
    auto fx = makeStereo(key, rate);
    Runner runner(*fx, kBlock);
    const long rateWhole = std::lround(rate);
    auto note = [&r](float v) {
        if (!std::isfinite(v))
            r.finite = false;
        else
            r.peak = std::max(r.peak, std::fabs(v));
    };
    runner.run(static_cast<long>(rate * kSquareSeconds), [&](long t) { return squareSample(square, t, rateWhole); },
               [&](long, float v) { note(v); }, [](long) { return true; });
    long lastLoud = -1;
    const long hold = static_cast<long>(rate * kQuietHoldSeconds);
    const long limit = static_cast<long>(rate * kDecayLimitSeconds);
    const long second = std::lround(rate);
    std::vector<float> seconds;
    runner.run(limit + hold, [](long) { return 0.0f; }, [&](long t, float v) {
        note(v);
        if (!std::isfinite(v) || std::fabs(v) >= r.watchLevel)
            lastLoud = std::max(lastLoud, t);
        const auto k = static_cast<size_t>(t / second);
        if (k >= seconds.size())
            seconds.resize(k + 1, 0.0f);
        if (std::isfinite(v))
            seconds[k] = std::max(seconds[k], std::fabs(v));
    }, [&](long end) { return end - 1 - lastLoud < hold; });
    // Whole seconds only, up to the limit.
    seconds.resize(std::min(seconds.size(), static_cast<size_t>(kDecayLimitSeconds)));
    for (float p : seconds)
        r.secondPeaksDb.push_back(20.0 * std::log10(std::max(p, 1e-30f)));
    r.decaySeconds = static_cast<double>(lastLoud + 1) / rate;
    r.decayed = r.finite && lastLoud < limit;
    return r;
}

} // namespace overload
