#pragma once

#include "Common/DspMath.h"
#include "Common/dynamics/Dynamics.h"
#include "Common/FastMath.h"
#include "Common/FxCommon.h"
#include "Common/Glide.h"
#include "Common/PairedFade.h"
#include "Common/Taper.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <tuple>

// Knob laws and meter pieces the studio compressors share.
namespace compressor {

// The default knob curve of Taper: 0 at 0, 0.998811 at 1.
inline float knobCurve(float x)
{
    return Taper::law(0, x);
}

// Threshold in dB from 0 down to -20 over the first 0.66 of travel, then to
// -40 over the rest.
inline float twoSlopeThresholdDb(float x)
{
    return x < 0.66f ? 20.0f * (1.0f - x / 0.66f) - 20.0f : 20.0f * (1.0f - (x - 0.66f) / 0.34f) - 40.0f;
}

// Attack in seconds: 20 us to 1 ms over the first half of travel, then
// 1 to 30 ms.
inline float studioAttackSeconds(float x)
{
    return x <= 0.5f ? (980.0f * knobCurve(2.0f * x) + 20.0f) / 1000000.0f : ((x - 0.5f) * 58.0f + 1.0f) / 1000.0f;
}

// Release in seconds: 50 ms up to 1.1 s, held at 1.1 s from 1.098 s.
inline float studioReleaseSeconds(float x)
{
    const float seconds = (1050.0f * knobCurve(x) + 50.0f) / 1000.0f;
    return seconds >= 1.098f ? 1.1f : seconds;
}

// Ratio 1 up to 19.98.
inline float studioRatio(float x)
{
    return 1.0f + 19.0f * knobCurve(x);
}

inline float clampedTo(float v, float lo, float hi)
{
    return v > hi ? hi : (v > lo ? v : lo);
}

// Copies one float into a realtime-data buffer of at least 4 bytes.
inline bool writeMeter(void* buffer, int bufferSize, float value)
{
    if (buffer == nullptr || bufferSize < static_cast<int>(sizeof value))
        return false;
    std::memcpy(buffer, &value, sizeof value);
    return true;
}

// The gain-reduction reading of a meter page: processing publishes the
// current gain; each read moves the shown value 60 % of the way toward
// 20 log10(gain) and keeps it. Both sides are safe without a lock.
class ReductionMeter {
public:
    explicit ReductionMeter(float gain) : gain_(gain) {}

    // Audio side.
    void publish(float gain) { gain_.store(gain, std::memory_order_relaxed); }
    float gain() const { return gain_.load(std::memory_order_relaxed); }
    float gainDb() const { return gainToDb(gain()); }

    // Reading side: the new meter value, unclamped. A gain of 0 (before
    // any audio) counts as -760 dB, just below the least gain the gain
    // computers give, so the kept value never becomes infinite and then NaN.
    float read()
    {
        const float db = gainDb();
        const float target = db >= -760.0f ? db : -760.0f;
        float shown = shown_.load(std::memory_order_relaxed);
        float next = shown + 0.6f * (target - shown);
        while (!shown_.compare_exchange_weak(shown, next, std::memory_order_relaxed))
            next = shown + 0.6f * (target - shown);
        return next;
    }

private:
    std::atomic<float> gain_;
    std::atomic<float> shown_{0.0f};
};

// One channel of a mono compressor's block: the instance, its input and its
// output.
template <class Fx>
struct Channel {
    Fx* fx;
    float* x;
    float* y;
};

// One sample loop of a block, for one channel or the two of a stereo pair:
// a lane takes its channel's recursion state into locals, step(k) runs
// sample k and keep() stores the state back. The two channels' lanes step in
// one loop, so that their recursions overlap; each channel keeps the
// arithmetic it has alone. A lane whose loop has no recursion left once its
// glides have settled tells so by steady(), and then runs alone by
// runSteady(n), a loop the compiler vectorises.
template <class Lane>
concept SteadyLane = requires(Lane& lane) {
    lane.steady();
    lane.runSteady(0);
};

template <class... Lanes>
[[gnu::always_inline]] inline void stepLanes(int n, Lanes&... lanes)
{
    if constexpr ((SteadyLane<Lanes> && ...)) {
        if ((lanes.steady() && ...)) {
            (lanes.runSteady(n), ...);
            return;
        }
    }
    for (int k = 0; k < n; ++k)
        (lanes.step(k), ...);
    (lanes.keep(), ...);
}

// stepLanes over the lanes make(channel) gives.
template <class Make, class... Channels>
[[gnu::always_inline]] inline void runLanesOf(int n, Make&& make, const Channels&... channels)
{
    auto lanes = std::make_tuple(make(channels)...);
    std::apply([n](auto&... lane) { stepLanes(n, lane...); }, lanes);
}

// stepLanes over the lanes Lane(channel).
template <class Lane, class... Channels>
[[gnu::always_inline]] inline void runLanes(int n, const Channels&... channels)
{
    runLanesOf(n, [](const auto& channel) { return Lane(channel); }, channels...);
}

// The lane most detectors share: a threshold gliding toward thresDb at
// glideRate per sample (glideOct[k], in octaves) and a peak follower of
// |in[k]| (env[k]); keep() stores the glide and the envelope back.
class PeakFollower {
public:
    PeakFollower(const float* in, float* env, float* glideOct, float& glideDb, float& envelope, float thresDb,
                 float glideRate, float attack, float release)
        : in_(in), env_(env), glideOct_(glideOct), glideDb_(glideDb), envelope_(envelope), glide_(glideDb),
          e_(envelope), thres_(thresDb), rate_(glideRate), attack_(attack), release_(release),
          glideSettled_(glide::settled(glide_, thres_, glideRate))
    {
    }
    void step(int k)
    {
        if (!glideSettled_)
            glide_ = glide_ + rate_ * (thres_ - glide_);
        glideOct_[k] = glide_ * fastmath::kOctavesPerDb;
        e_ = dynamics::followEnvelope(e_, std::fabs(in_[k]), attack_, release_);
        env_[k] = e_;
    }
    void keep()
    {
        glideDb_ = glide_;
        envelope_ = e_;
    }

private:
    const float* in_;
    float *env_, *glideOct_;
    float &glideDb_, &envelope_;
    float glide_, e_;
    const float thres_, rate_, attack_, release_;
    const bool glideSettled_;
};

// process() and processPaired() of a mono compressor Fx, whose static
// blocks(n, channels...) runs n samples (at most capacity()) of one channel
// or of a pair.
template <class Fx>
struct Blocks {
    static void process(Fx& fx, float** in, float** out, int numSamples)
    {
        fx.processWithFade(in, out, numSamples, 1, [&] { single(fx, in[0], out[0], numSamples); });
    }

    static bool processPaired(Fx& fx, DravikLib::IFxCommon& twin, const FxCommon::ProcessParam& mine,
                              const FxCommon::ProcessParam& theirs)
    {
        return processTwinWithFade(
            fx, twin, mine, theirs,
            [](Fx& a, float* inA, float* outA, Fx& b, float* inB, float* outB, int n) {
                const int most = std::min(a.capacity(), b.capacity());
                for (int done = 0; done < n; done += most)
                    Fx::blocks(std::min(most, n - done), Channel<Fx>{&a, inA + done, outA + done},
                               Channel<Fx>{&b, inB + done, outB + done});
            },
            [](Fx& x, float* in, float* out, int n) { single(x, in, out, n); });
    }

private:
    static void single(Fx& fx, float* in, float* out, int n)
    {
        const int most = fx.capacity();
        for (int done = 0; done < n; done += most)
            Fx::blocks(std::min(most, n - done), Channel<Fx>{&fx, in + done, out + done});
    }
};

} // namespace compressor
