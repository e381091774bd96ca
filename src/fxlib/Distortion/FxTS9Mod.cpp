#include "Distortion/FxTS9Mod.h"

#include "Common/DspMath.h"
#include "Common/FastMath.h"
#include "Common/LaneMath.h"
#include "Distortion/DriveCurves.h"
#include "Distortion/DriveSections.h"

#include "platform/VectorDispatch.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr std::array<FxParam, FxTS9Mod::kNumParams> kParams = {{
    {.name = "Drive", .defaultValue = 0.35f},
    {.name = "Tone", .defaultValue = 0.73f},
    {.name = "Level", .defaultValue = 0.7f},
    {.name = "Mid", .defaultValue = 0.0f},
}};

// Twice the rate, the clipper averaged over half steps: at full drive what
// folds back into the band stays 70 dB below the fundamental, for less work
// than four times the rate with whole steps.
constexpr int kFactor = 2;
// The clipper: linear up to 0.12, tending to 1.12.
constexpr KneeCurve kClipper{0.12f, 1.0f, 1.0f, 1.0f};
constexpr float kPreOffsetDb = 30.0f;
constexpr float kPostOffsetDb = -4.5f;

} // namespace

void FxTS9Mod::DynamicBias::prepare(float rate, int maxBlock)
{
    attack = onePoleCoefficient(0.0005f, rate);
    release = onePoleCoefficient(0.001f, rate);
    if (targets.size < maxBlock)
        targets.resizeTo(maxBlock);
}

namespace {

// Each sample's bias target from its envelope: -10^((over^1.1 - 80) / 20)
// for a level `over` dB above the threshold, 0 below it. Without branches, so
// that the lanes of a register take the same steps.
[[gnu::always_inline]] inline float biasTarget(float envelope, float thresholdDb)
{
    const float level = fastmath::select(envelope < 0.0001f, -80.0f, fastmath::gainToDb(envelope));
    const float over = level - thresholdDb;
    // The log of a non-positive over is never selected.
    const float rise = fastmath::exp2(1.1f * fastmath::log2(fastmath::select(over > 0.0f, over, 1.0f)));
    return fastmath::select(over > 0.0f, -fastmath::dbToGain(rise - 80.0f), 0.0f);
}

// biasTarget over the lanes of a register, step for step.
template <class V>
[[gnu::always_inline]] inline V biasTargetLanes(V envelope, float thresholdDb)
{
    const V level = lanes::select<V>(envelope < 0.0001f, lanes::splat<V>(-80.0f),
                                     fastmath::kDbPerOctave * lanes::log2(envelope));
    const V over = level - thresholdDb;
    const lanes::MaskOf<V> above = over > 0.0f;
    const V rise = lanes::exp2(1.1f * lanes::log2(lanes::select<V>(above, over, lanes::splat<V>(1.0f))));
    return lanes::select<V>(above, -lanes::exp2((rise - 80.0f) * fastmath::kOctavesPerDb), V{});
}

// The targets a register of the set's width at a time; the last few one by
// one.
template <platform::Isa isa>
[[gnu::always_inline]] inline void biasTargets(float* t, int n, float thresholdDb)
{
    constexpr int W = platform::lanesOf(isa);
    int i = 0;
    for (; i + W <= n; i += W)
        platform::storeFloats<isa>(t + i, biasTargetLanes(platform::loadFloats<isa>(t + i), thresholdDb));
    for (; i < n; ++i)
        t[i] = biasTarget(t[i], thresholdDb);
}

void biasTargetsBaseline(float* t, int n, float thresholdDb)
{
    biasTargets<platform::Isa::Baseline>(t, n, thresholdDb);
}
[[gnu::target("avx2")]] void biasTargetsAvx2(float* t, int n, float thresholdDb)
{
    biasTargets<platform::Isa::Avx2>(t, n, thresholdDb);
}
[[gnu::target("avx512f")]] void biasTargetsAvx512(float* t, int n, float thresholdDb)
{
    biasTargets<platform::Isa::Avx512>(t, n, thresholdDb);
}

const platform::Kernel<void(float*, int, float)> biasTargetKernel("FxTS9Mod.biasTargets", biasTargetsBaseline,
                                                                  biasTargetsAvx2, biasTargetsAvx512);

} // namespace

float FxTS9Mod::DynamicBias::target(float envelope, float thresholdDb)
{
    return biasTarget(envelope, thresholdDb);
}

void FxTS9Mod::DynamicBias::process(float* block, int n)
{
    // The envelope first, then the bias target of every sample, then the
    // bias's glide: only the two recursions stay scalar.
    float* t = targets.data;
    float e = envelope;
    float loudest = 0.0f;
    for (int i = 0; i < n; ++i) {
        const float a = std::fabs(block[i]);
        e += (0.0f - e) * release;
        if (a > e)
            e += (a - e) * attack;
        t[i] = e;
        loudest = fastmath::max(loudest, e);
    }
    envelope = e;
    // Below the threshold every target is 0.
    if (loudest < 0.0001f || !(fastmath::gainToDb(loudest) > thresholdDb))
        std::fill(t, t + n, 0.0f);
    else
        biasTargetKernel(t, n, thresholdDb);
    float b = bias;
    for (int i = 0; i < n; ++i) {
        b += (t[i] - b) * 0.005f;
        block[i] += b;
    }
    bias = b;
}

FxTS9Mod::FxTS9Mod()
    : DriveFx(kParams)
{
    level_.setType(3);
    tone_.setPK(0.0f, 1710.0f, 0.1f, rate());
    onSampleRateChanged();
    applyDefaults();
}

void FxTS9Mod::applyParameter(int index, float v)
{
    switch (index) {
    case kDrive:
        driveTarget_ = static_cast<float>(0.8 * static_cast<double>(v));
        break;
    case kTone:
        toneTarget_ = v;
        break;
    case kLevel:
        level_.setKnob(0.9f * v);
        break;
    case kMid:
        mid_.setPK(15.0f * v, 750.0f, 0.7f, rate());
        break;
    }
}

void FxTS9Mod::reset()
{
    // The power switch calls this between its fades: the bias's envelope and
    // every filter start again from silence, so a tail never sounds after
    // the effect is switched back on. The knob glides keep their place.
    bias_.envelope = 0.0f;
    bias_.bias = 0.0f;
    for (FiltBiquad* f : {&mid_, &lowShelf_, &presence_, &post_, &tone_})
        f->clearHistory();
    dcBlocker_.clearHistory();
    stage_.clear();
    clipper_.clear(kClipper);
}

void FxTS9Mod::onSampleRateChanged()
{
    const float fs = rate();
    stage_.prepare(kFactor, blockCapacity(), fs);
    clipper_.prepare(blockCapacity() * stage_.factor(), true);
    setDCBlocker(dcBlocker_, 0.997f);
    reapply({kDrive, kTone, kLevel, kMid});
    bias_.prepare(fs, blockCapacity());
    lowShelf_.setLS(-8.0f, 202.0f, 4.0f, fs);
    presence_.setPK(4.5f, 2080.0f, 0.4f, fs);
    post_.setHS(-36.0f, 4100.0f, 2.0f, fs);
}

void FxTS9Mod::updateDriveKnob()
{
    float preDb = kPreOffsetDb, postDb = kPostOffsetDb;
    if (drive_ > 0.5f) {
        const float t1 = Taper::law(1, (drive_ - 0.5f) * 2.0f);
        preDb = 13.8f * t1 + kPreOffsetDb;
        postDb = -2.88f * t1 + kPostOffsetDb;
    } else if (drive_ < 0.5f) {
        const float w = static_cast<float>((0.5 - static_cast<double>(drive_)) * 2.0);
        preDb = -6.0f * Taper::law(4, w) + kPreOffsetDb;
    }
    preGain_ = dbToGain(preDb);
    postGain_ = dbToGain(postDb);
}

void FxTS9Mod::updateToneKnob()
{
    if (toneKnob_ > 0.5f) {
        tone_.setHS(13.8f * Taper::law(1, (toneKnob_ - 0.5f) * 2.0f), 1070.0f, 4.0f, rate());
    } else {
        const float gainDb = static_cast<float>((1.0 - 2.0 * static_cast<double>(toneKnob_)) * -4.4);
        tone_.setPK(gainDb, 1710.0f, 0.1f, rate());
    }
}

void FxTS9Mod::stepControls()
{
    drive_ += (driveTarget_ - drive_) * 0.1f;
    updateDriveKnob();
    toneKnob_ += (toneTarget_ - toneKnob_) * 0.1f;
    updateToneKnob();
}

void FxTS9Mod::processBlock(const float* x, float* y, int n)
{
    const unsigned count = static_cast<unsigned>(n);
    for (int i = 0; i < n; ++i)
        y[i] = preGain_ * x[i];
    runSeries(y, n, {&mid_, &lowShelf_, &presence_});
    bias_.process(y, n);
    const float post = postGain_;
    stage_.process(y, n, [this, post](float* s, int m) {
        clipper_.process(kClipper, s, m);
        for (int i = 0; i < m; ++i)
            s[i] *= post;
    });
    runSeries(y, n, {&dcBlocker_, &post_, &tone_});
    level_.process(y, y, count);
}
