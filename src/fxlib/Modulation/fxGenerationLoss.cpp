#include "Modulation/fxGenerationLoss.h"

#include "Common/FastMath.h"
#include "Common/filters/FilterSeries.h"
#include "Common/FiniteSamples.h"
#include "Common/LaneMath.h"
#include "Common/ParamBounds.h"
#include "Common/StringFormat.h"
#include "platform/VectorDispatch.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr float kWowOffRateHz = 0.01f;
constexpr float kFlutterOffRateHz = 0.005f;
constexpr float kWowStartRateHz = 0.4f;
constexpr float kFlutterStartRateHz = 2.0f;
constexpr float kRateGlide = 0.01f;
constexpr float kMixGlide = 0.01f;
constexpr float kNoiseGainValue = 0.6f;      // +6 dB
constexpr float kNoiseThresholdValue = 0.5f; // -28.15 dB
constexpr std::uint64_t kDefaultSeed = 1;
// The deepest sweep: centre, wow and flutter all at their extremes.
constexpr float kLongestDelaySeconds =
    fxGenerationLoss::kCentreDelaySeconds + fxGenerationLoss::kWowDepthSeconds + fxGenerationLoss::kFlutterDepthSeconds;

std::wstring noiseText(float value)
{
    return value >= 0.5f ? L"Filter on" : L"Filter off";
}

constexpr FxParam kParams[] = {
    {.name = "Wow", .defaultValue = 0.25f},
    {.name = "Flutter", .defaultValue = 0.2f},
    {.name = "Mix", .defaultValue = 0.6f},
    {.name = "Rate Reduction", .defaultValue = 0.73f},
    {.name = "Tone 1", .defaultValue = 0.55f},
    {.name = "Tone 2", .defaultValue = 0.55f},
    {.name = "Noise", .defaultValue = 0.0f, .text = noiseText, .choices = kSwitchValues},
};

} // namespace

namespace {

// A segment's value at a counter of at samples: from start to target along a
// raised cosine over period samples.
[[gnu::always_inline]] inline float segmentValue(float start, float target, float period, float at)
{
    return start + (target - start) * (1.0f - fastmath::cos(LibCommon::pi * at / period)) * 0.5f;
}

// A wander's segment as it stands at a counter.
struct Segment {
    float start, target, period;
    int counter;
};

// segmentValue for the counters counter .. counter + n - 1 of a segment, in
// lanes: the values the samples of a piece take while neither the rate nor
// the segment changes, each with segmentValue's operations.
template <platform::Isa isa>
[[gnu::always_inline]] inline void segmentLanes(const Segment& g, float* values, int n)
{
    using V = platform::FloatsOf<isa>;
    using M = lanes::MaskOf<V>;
    constexpr int W = platform::lanesOf(isa);
    M ramp;
    for (int l = 0; l < W; ++l)
        ramp[l] = l;
    // Only the counters the segment's cosine covers: a sample past its
    // period takes no value from here, nor does any before the first period
    // is known (a zero period would make the cosine's argument NaN).
    int usable = 0;
    while (usable < n && g.period > 0.0f && g.period >= static_cast<float>(g.counter + usable))
        ++usable;
    n = usable;
    const float rise = g.target - g.start;
    int t = 0;
    for (; t + W <= n; t += W) {
        const V at = __builtin_convertvector(ramp + (g.counter + t), V);
        const V c = lanes::cos<V>(LibCommon::pi * at / g.period);
        platform::storeFloats<isa>(values + t, g.start + rise * (1.0f - c) * 0.5f);
    }
    for (; t < n; ++t)
        values[t] = segmentValue(g.start, g.target, g.period, static_cast<float>(g.counter + t));
}

using SegmentFn = void(const Segment&, float*, int);

[[gnu::flatten]] void segmentBaseline(const Segment& g, float* values, int n)
{
    segmentLanes<platform::Isa::Baseline>(g, values, n);
}
[[gnu::target("avx2"), gnu::flatten]] void segmentAvx2(const Segment& g, float* values, int n)
{
    segmentLanes<platform::Isa::Avx2>(g, values, n);
}
[[gnu::target("avx512f"), gnu::flatten]] void segmentAvx512(const Segment& g, float* values, int n)
{
    segmentLanes<platform::Isa::Avx512>(g, values, n);
}

const platform::Kernel<SegmentFn> segmentKernel{"generationLoss.segment", segmentBaseline, segmentAvx2,
                                                segmentAvx512};

} // namespace

template <class Unit>
[[gnu::always_inline]] inline float fxGenerationLoss::Wander::step(float sampleRate, Unit&& unit, const float*& ahead)
{
    if (std::fabs(rateTarget - rate) > 0.01f) {
        // The rate moves: hold the value, start the segment anew.
        start = value;
        target = 0.0f;
        counter = 0;
        rate += (rateTarget - rate) * kRateGlide;
        ahead = nullptr;
    }
    if (rate != periodRate || sampleRate != periodSampleRate) {
        period = sampleRate / rate;
        periodRate = rate;
        periodSampleRate = sampleRate;
        ahead = nullptr;
    }
    const float at = static_cast<float>(counter);
    if (period >= at)
        value = ahead != nullptr ? *ahead : segmentValue(start, target, period, at);
    else
        value = target;
    if (ahead != nullptr)
        ++ahead;
    if (std::fabs(value - target) < 0.0001f || period == at) {
        start = target;
        target = low + (high - low) * unit();
        counter = 0;
        ahead = nullptr;
    }
    return value;
}

fxGenerationLoss::Tone1 fxGenerationLoss::tone1(float value)
{
    // Values outside 0..1 are held to it: the last segment's peak would reach
    // 0 Hz just above 1.
    const float v = boundedUnit(value);
    if (v <= 0.5f)
        return {210.0f + 3580.0f * v, 0.41f + 0.06f * v, 22.0f + 1.8f * v, 700.0f + 8600.0f * v};
    if (v <= 0.75f) {
        const float d = v - 0.5f;
        return {2000.0f + 14000.0f * d, 0.43f + 0.28f * d, 22.9f - 71.6f * d, 5000.0f + 4000.0f * d};
    }
    const float d = v - 0.75f;
    return {5500.0f + 18000.0f * d, 0.5f + 1.6f * d, 5.0f - 20.0f * d, 6000.0f - 23660.0f * d};
}

fxGenerationLoss::Tone2 fxGenerationLoss::tone2(float value)
{
    const float v = boundedUnit(value);
    if (v <= 0.25f)
        return {39.2f * v, 25.0f + 700.0f * v, 14.4f * v, 100.0f + 800.0f * v};
    if (v <= 0.5f) {
        const float d = v - 0.25f;
        return {9.8f, 200.0f + 1200.0f * d, 3.6f + 3.2f * d, 300.0f + 2800.0f * d};
    }
    const float d = v - 0.5f;
    return {9.8f, 500.0f + 3000.0f * d, 4.4f + 0.4f * d, 1000.0f + 3520.0f * d};
}

float fxGenerationLoss::wowRateHz(float value)
{
    const float v = boundedUnit(value);
    if (v <= 0.25f)
        return 0.35f + 0.65f * v;
    if (v <= 0.75f)
        return 1.0f + 4.0f * (v - 0.25f);
    return 3.0f + 10.0f * (v - 0.75f);
}

fxGenerationLoss::fxGenerationLoss()
    : FxFrame(kParams, Storage::AsGiven)
{
    seedRandom(kDefaultSeed);
    applyDefaults();
    for (Channel& ch : channels_) {
        ch.reducerSwitch.powerOn(true);
        ch.reducer.setStep(0.0f);
        ch.noiseSwitch.powerOn(true);
        ch.noise.setGainKnob(kNoiseGainValue);
        ch.noise.setThresholdKnob(kNoiseThresholdValue);
        ch.mix = 0.5f;
        ch.wow.value = 0.0f;
        ch.flutter.value = 0.0f;
    }
    onSampleRateChanged();
}

void fxGenerationLoss::seedRandom(std::uint64_t seed)
{
    for (size_t c = 0; c < channels_.size(); ++c) {
        channels_[c].random.reseed(seed * 4 + c);
        channels_[c].noise.seed(seed * 4 + 2 + c);
    }
}

void fxGenerationLoss::applyParameter(int index, float value)
{
    const float v = boundedUnit(value);
    const float fs = rate();
    switch (index) {
    case kWow: {
        const bool on = v >= 0.01f;
        for (Channel& ch : channels_) {
            ch.wow.rateTarget = on ? wowRateHz(v) : kWowOffRateHz;
            ch.wow.low = on ? -1.0f : 0.0f;
            ch.wow.high = on ? 1.0f : 0.0f;
        }
        wowDepth_ = kWowDepthSeconds * fs;
        break;
    }
    case kFlutter: {
        const bool on = v >= 0.01f;
        for (Channel& ch : channels_) {
            ch.flutter.rateTarget = on ? 50.0f * v : kFlutterOffRateHz;
            ch.flutter.low = on ? -1.0f : 0.0f;
            ch.flutter.high = on ? 1.0f : 0.0f;
        }
        flutterDepth_ = kFlutterDepthSeconds * fs;
        break;
    }
    case kMix:
        mixTarget_ = v;
        break;
    case kRateReduction:
        for (Channel& ch : channels_)
            ch.reducer.setStep(v);
        break;
    case kTone1: {
        const Tone1 t = tone1(v);
        for (Channel& ch : channels_) {
            ch.filters[kTone1LowPass].setLP(0.0f, t.lowPassHz, t.lowPassQ, fs);
            ch.filters[kTone1Peak].setPK(t.peakDb, t.peakHz, 0.47f, fs);
        }
        break;
    }
    case kTone2: {
        const Tone2 t = tone2(v);
        for (Channel& ch : channels_) {
            ch.filters[kTone2HighPass].setHP(0.0f, t.highPassHz, 0.7f, fs);
            ch.filters[kTone2Peak].setPK(t.peakDb, t.peakHz, 0.7f, fs);
            ch.filters[kTone2Shelf].setHS(t.shelfDb, 12000.0f, 2.0f, fs);
        }
        break;
    }
    case kNoise:
        noiseOn_ = v >= 0.5f;
        break;
    default:
        break;
    }
}

void fxGenerationLoss::reset()
{
    for (Channel& ch : channels_) {
        std::fill(ch.line.begin(), ch.line.end(), 0.0f);
        ch.write = 0;
        ch.wow.counter = 0;
        // The filters' memories are part of the tail too. The reducer keeps
        // its own (only a memory gone non-finite is put back to rest); the
        // wow and flutter carry on.
        for (auto& f : ch.filters)
            f.clearHistory();
        ch.reducer.clearNonFiniteState();
        clearIfNonFinite(ch.mix);
    }
}

void fxGenerationLoss::onSampleRateChanged()
{
    const float fs = rate();
    reapply({kWow, kFlutter, kTone1, kTone2, kRateReduction, kMix});
    centreDelay_ = kCentreDelaySeconds * fs;
    // 1000 samples hold the deepest sweep (10.05 ms) up to 99.5 kHz; above,
    // the line grows with the rate.
    lineLength_ = std::max(kMinLineLength, static_cast<int>(std::ceil(kLongestDelaySeconds * fs)) + 2);
    for (Channel& ch : channels_) {
        ch.reducer.prepare(fs);
        ch.reducerSwitch.prepare(fs);
        ch.line.assign(static_cast<size_t>(lineLength_), 0.0f);
        ch.write = 0;
        for (Wander* w : {&ch.wow, &ch.flutter}) {
            w->counter = 0;
            w->start = 0.0f;
            w->target = 0.0f;
            w->value = 0.0f;
        }
        ch.wow.rate = kWowStartRateHz;
        ch.flutter.rate = kFlutterStartRateHz;
        ch.filters[kHighPass22].setHP(0.0f, 22.0f, 0.7f, fs);
        ch.filters[kPeak267].setPK(10.7f, 267.0f, 0.3f, fs);
        ch.filters[kLowPass6200].setLP(0.0f, 6200.0f, 0.9f, fs);
        ch.noise.prepare(fs, maxBlockSize());
        ch.noiseSwitch.prepare(fs);
        ch.work.reserve(maxBlockSize());
    }
}

void fxGenerationLoss::process(const ProcessParam& param)
{
    processWithFade(param, [this, &param] {
        const int most = maxBlockSize();
        const int channels = param.iChannels == 2 ? 2 : 1;
        for (int done = 0; done < param.iNumSamples; done += most) {
            const int n = std::min(most, param.iNumSamples - done);
            for (int c = 0; c < channels; ++c)
                processChannel(channels_[static_cast<size_t>(c)], param.inputs[c] + done, param.outputs[c] + done,
                               n);
        }
    });
}

void fxGenerationLoss::processChannel(Channel& ch, const float* in, float* out, int n)
{
    if (n <= 0)
        return;
    float* work = ch.work.resizeTo(n);
    std::copy_n(in, n, work);
    float* one[1] = {work};
    // Neither stage has anything to reset where its switch asks for it.
    if (ch.reducerSwitch.input(one, one, n, 1))
        ch.reducer.process(work, work, n);
    ch.reducerSwitch.output(one, one, n, 1);

    const float fs = rate();
    const float len = static_cast<float>(lineLength_);
    const float longest = len - 1.0f;
    const float wowDepth = wowDepth_, flutterDepth = flutterDepth_, centre = centreDelay_;
    float* line = ch.line.data();
    int write = ch.write;
    // The generators in locals, out of reach of the line's and the block's
    // stores, and the delays of a piece worked out before its reads.
    Wander wow = ch.wow, flutter = ch.flutter;
    Random31 random = ch.random;
    // A 31-bit value over 2^31: uniform in [0, 1).
    auto draw = [&random] { return static_cast<float>(random.next()) * (1.0f / 2147483648.0f); };
    constexpr int kPiece = 64;
    std::array<float, kPiece> delays;
    for (int done = 0; done < n; done += kPiece) {
        const int m = std::min(kPiece, n - done);
        // The piece's values of both segments as they stand, made side by
        // side; a sample after a change of rate or segment works its own.
        std::array<float, kPiece> wowValues, flutterValues;
        segmentKernel(Segment{wow.start, wow.target, wow.period, wow.counter}, wowValues.data(), m);
        segmentKernel(Segment{flutter.start, flutter.target, flutter.period, flutter.counter}, flutterValues.data(),
                      m);
        const float* wowAhead = wowValues.data();
        const float* flutterAhead = flutterValues.data();
        for (int t = 0; t < m; ++t) {
            const float w = wow.step(fs, draw, wowAhead);
            const float f = flutter.step(fs, draw, flutterAhead);
            ++wow.counter;
            ++flutter.counter;
            // The bound above only guards the line; the sweep never reaches it.
            delays[static_cast<size_t>(t)] = std::min(std::max(0.0f, f * flutterDepth + w * wowDepth + centre), longest);
        }
        float* x = work + done;
        for (int t = 0; t < m; ++t) {
            float p = static_cast<float>(write) - delays[static_cast<size_t>(t)];
            if (p < 0.0f)
                p += len;
            // p is not negative here: its integer part is its floor.
            int i = static_cast<int>(p);
            if (i == lineLength_ || !(p < len)) {
                i = lineLength_ - 1;
                p = len;
            }
            const int i1 = i + 1 == lineLength_ ? 0 : i + 1;
            line[write] = x[t];
            write = write + 1 == lineLength_ ? 0 : write + 1;
            const float f = p - static_cast<float>(i);
            x[t] = (1.0f - f) * line[i] + f * line[i1];
        }
    }
    ch.wow = wow;
    ch.flutter = flutter;
    ch.random = random;
    ch.write = write;

    FilterSeries series;
    for (auto& f : ch.filters)
        series.add(f);
    series.process(work, work, n);

    if (noiseOn_) {
        if (ch.noiseSwitch.input(one, one, n, 1))
            ch.noise.process(work, work, n);
        ch.noiseSwitch.output(one, one, n, 1);
    }

    float mix = ch.mix;
    const float target = mixTarget_;
    for (int t = 0; t < n; ++t) {
        mix += (target - mix) * kMixGlide;
        out[t] = (1.0f - mix) * in[t] + mix * kWetGain * work[t];
    }
    ch.mix = mix;
}
