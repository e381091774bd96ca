#include "Modulation/fxBossCE1Chorus.h"

#include "Common/FastMath.h"
#include "Common/FiniteSamples.h"
#include "Common/FilterSeries.h"
#include "Common/Glide.h"
#include "Common/ParamBounds.h"
#include "Common/StringFormat.h"
#include "Common/Taper.h"

#include <algorithm>
#include <cmath>
#include <type_traits>

namespace {

constexpr float kLevelGlide = 0.001f;
constexpr float kWetGlide = 0.001f;
constexpr float kAmountGlide = 0.001f;
constexpr float kDepthGlide = 0.01f;
constexpr float kAllPassOffset = -0.71f;
constexpr float kAllPassSwing = -0.15f;
constexpr float kAllPassDesignRate = 44100.0f;
constexpr float kLog2Of1_02 = 0.0285691522f;

bool chorusText(float mode)
{
    return mode > 0.5f;
}

// The line's low-pass, high-pass and cut around 10 kHz, before and after it.
void designBandFilters(std::array<FiltBiquad, 3>& f, float rate)
{
    f[0].setLP(0.0f, 5000.0f, 0.7f, rate);
    f[1].setHP(0.0f, 40.0f, 0.7f, rate);
    f[2].setPK(-25.0f, 10000.0f, 3.0f, rate);
}

} // namespace

float fxBossCE1Chorus::allPassCoefficient(float oscillator, float rateHz)
{
    float c = std::fabs(oscillator) * kAllPassSwing + kAllPassOffset;
    if (rateHz != kAllPassDesignRate) {
        // The same corner at the host rate as the coefficient has at 44.1 kHz.
        const float t = rateHz * ((1.0f - c) / (1.0f + c)) / kAllPassDesignRate;
        c = (1.0f - t) / (1.0f + t);
    }
    return c;
}

fxBossCE1Chorus::fxBossCE1Chorus()
{
    reset();
    inputCurve_.setPreGain(0.5f);
    inputCurve_.setPostGain(2.0f);
    inputCurve_.setBias(0.0f);
    inputCurve_.poly4SetCurve(0); // 12AX7
    inputHighPass_.setHPF(20.0f, rate());
    lineOsc_.reset();
    lineOsc_.setSampleRate(kLineRate);
    lineOsc_.setType(LFO::triangle);
    write_ = 0;
    depth_ = 0.0f;
    allPassOsc_.reset();
    allPassOsc_.setSampleRate(rate());
    allPassOsc_.setType(LFO::sine);
    allPassOsc_.setDepth(1.0f);
    reset();
    wet_ = 0.0f;
    level_ = 0.0f;
    allPassAmount_ = 0.0f;
    onSampleRateChanged();
    setParameter(kRate, 0.3f);
    setParameter(kAmount, 1.0f);
    setParameter(kDepth, 0.5f);
    setParameter(kLevel, 0.4f);
    setParameter(kMode, 1.0f);
}

void fxBossCE1Chorus::setParameter(int index, float value)
{
    if (index < 0 || index >= kNumParams)
        return;
    const float v = boundedUnit(value);
    const bool chorus = chorusMode();
    switch (index) {
    case kLevel:
        levelTarget_ = v;
        break;
    case kAmount:
        wetTarget_ = chorus ? 0.35f * v + 0.5f : v;
        allPassTarget_ = chorus ? 0.3f * Taper::law(5, v) : 0.0f;
        break;
    case kDepth:
        depthTarget_ = chorus ? 0.001f + 0.002f * v : 0.0001f + 0.0004f * v;
        lineOsc_.setDepth(1.0f);
        lineOsc_.setType(chorus ? LFO::triangle : LFO::sine);
        break;
    case kRate:
        rateHz_ = chorus ? 2.7f * Taper::law(0, v) + 0.3f : 9.0f * Taper::law(0, v) + 3.0f;
        lineOsc_.setRate(rateHz_);
        allPassOsc_.setRate(rateHz_ * 0.5f);
        break;
    case kMode:
        mode_ = v;
        setParameter(kRate, params_[kRate]);
        setParameter(kDepth, params_[kDepth]);
        setParameter(kAmount, params_[kAmount]);
        break;
    default:
        break;
    }
    params_[static_cast<size_t>(index)] = value;
}

float fxBossCE1Chorus::getParameter(int index)
{
    return index >= 0 && index < kNumParams ? params_[static_cast<size_t>(index)] : 0.0f;
}

std::wstring fxBossCE1Chorus::getParameterText(int index)
{
    return getParameterText(index, getParameter(index));
}

std::wstring fxBossCE1Chorus::getParameterText(int index, float value)
{
    if (index == kMode)
        return chorusText(value) ? L"Chorus" : L"Vibrator";
    return wstringWithFormat(L"%1.1f", value * 10.0f);
}

DravikLib::IFxCommon::TypeAndValueList fxBossCE1Chorus::getParameterTypeAndValueList(int index)
{
    if (index == kMode)
        return {1, {0.0f, 1.0f}};
    return {0, {0.0f, 1.0f}};
}

void fxBossCE1Chorus::reset()
{
    if (line_.data != nullptr)
        std::fill_n(line_.data, line_.size, 0.0f);
    // The filters', the all-pass stages' and the rate bridge's memories are
    // part of the tail too; the oscillators and the glides carry on.
    for (auto* filters : {&inputFilters_, &outputFilters_})
        for (auto& f : *filters)
            f.clearHistory();
    allPassLowPass_.clearHistory();
    inputHighPass_.clearState();
    allPass_.fill(AllPassStage{});
    bridge_.clearHistory();
    for (float* v : {&wet_, &level_, &allPassAmount_})
        clearIfNonFinite(*v);
}

void fxBossCE1Chorus::onSampleRateChanged()
{
    const float fs = rate();
    designBandFilters(inputFilters_, fs);
    designBandFilters(outputFilters_, fs);
    allPassLowPass_.setLP(0.0f, 5000.0f, 0.7f, fs);
    inputHighPass_.setHPF(20.0f, fs);
    line_.resizeTo(kLineLength);
    std::fill_n(line_.data, line_.size, 0.0f);
    lineOsc_.reset();
    lineOsc_.setSampleRate(kLineRate);
    lineOsc_.setType(LFO::triangle);
    write_ = 0;
    allPassOsc_.reset();
    allPassOsc_.setSampleRate(fs);
    allPassOsc_.setType(LFO::sine);
    allPassOsc_.setDepth(1.0f);
    // The line runs at 11025 Hz whatever the host's rate and block lengths;
    // at host rates below it a block makes more line samples than host ones.
    bridge_.prepare(fs, kLineRate, maxBlockSize());
    lineOscValues_.reserve(bridge_.maxInnerBlock());
    for (AutoBuffer* b : {&dry_, &wetSignal_, &allPassOscValues_})
        b->reserve(maxBlockSize());
    setParameter(kRate, params_[kRate]);
    setParameter(kAmount, params_[kAmount]);
    setParameter(kDepth, params_[kDepth]);
}

void fxBossCE1Chorus::process(float** in, float** out, int numSamples)
{
    processWithFade(in, out, numSamples, 1, [&] {
        const int most = maxBlockSize();
        for (int done = 0; done < numSamples; done += most)
            block(in[0] + done, out[0] + done, std::min(most, numSamples - done));
    });
}

void fxBossCE1Chorus::BBD_process(const float* in, float* out, int count)
{
    if (count <= 0)
        return;
    float* osc = lineOscValues_.resizeTo(count);
    lineOsc_.getVector(osc, count);
    const bool chorus = chorusMode();
    const float target = depthTarget_;
    float depth = depth_;
    float* line = line_.data;
    int write = write_;
    float delay = lastDelay_;
    for (int i = 0; i < count; ++i) {
        float m = osc[i];
        if (chorus) // a slightly curved map of -1..1 onto -1..1: 2 x 50.00005 (1.02^((m + 1) / 2) - 1) - 1
            m = 2.0f * 50.00005f * (fastmath::exp2((m + 1.0f) * 0.5f * kLog2Of1_02) - 1.0f) - 1.0f;
        depth += (target - depth) * kDepthGlide;
        // In range the delay lies within 220.5 +- 33.1 samples; the bound
        // only guards the line.
        delay = std::clamp(depth * kLineRate * m + kCentreDelay, 0.0f, static_cast<float>(kLineLength - 1));
        float p = static_cast<float>(write) - delay;
        if (p < 0.0f) {
            p += static_cast<float>(kLineLength);
            if (p >= static_cast<float>(kLineLength))
                p = 0.0f;
        }
        line[write] = in[i];
        write = write + 1 == kLineLength ? 0 : write + 1;
        const int i0 = static_cast<int>(p);
        const int i1 = i0 + 1 == kLineLength ? 0 : i0 + 1;
        const float f = p - static_cast<float>(i0);
        out[i] = (1.0f - f) * line[i0] + f * line[i1];
    }
    depth_ = depth;
    write_ = write;
    lastDelay_ = delay;
}

void fxBossCE1Chorus::block(const float* in, float* out, int n)
{
    if (n <= 0)
        return;
    const auto count = static_cast<unsigned>(n);
    float* dry = dry_.resizeTo(n);
    float* wet = wetSignal_.resizeTo(n);
    inputHighPass_.HPF_Process(in, dry, count);
    inputCurve_.poly4BiasProcess(dry, dry, count);

    FilterSeries inputBand;
    for (auto& f : inputFilters_)
        inputBand.add(f);
    inputBand.process(dry, wet, n);
    const int lineCount = bridge_.innerCount(n);
    float* lineSamples = bridge_.toInner(wet, n);
    BBD_process(lineSamples, lineSamples, lineCount);
    bridge_.fromInner(wet, n);
    FilterSeries outputBand;
    for (auto& f : outputFilters_)
        outputBand.add(f);
    outputBand.process(wet, wet, n);

    // The sum at the output level; the all-pass network takes it from here.
    float level = level_, wetGain = wet_;
    const float levelTarget = levelTarget_, wetTarget = wetTarget_;
    if (glide::settled(level, levelTarget, kLevelGlide) && glide::settled(wetGain, wetTarget, kWetGlide)) {
        for (int i = 0; i < n; ++i)
            dry[i] = (wetGain * wet[i] + dry[i]) * level;
    } else {
        for (int i = 0; i < n; ++i) {
            level += (levelTarget - level) * kLevelGlide;
            wetGain += (wetTarget - wetGain) * kWetGlide;
            dry[i] = (wetGain * wet[i] + dry[i]) * level;
        }
    }
    level_ = level;
    wet_ = wetGain;

    float* coefficients = allPassOscValues_.resizeTo(n);
    allPassOsc_.getVector(coefficients, n);
    const float fs = rate();
    for (int i = 0; i < n; ++i)
        coefficients[i] = allPassCoefficient(coefficients[i], fs);
    allPassNetwork(dry, coefficients, out, n);
}

void fxBossCE1Chorus::allPassNetwork(const float* x, const float* c, float* out, int n)
{
    // The stages run skewed: step t takes stage k on sample t - k and the
    // low-pass on sample t - 12, so the work of one step depends only on the
    // step before and the stages' recursions overlap in the processor. Each
    // stage still takes its samples in order with its own arithmetic.
    constexpr int S = kAllPassStages;
    const bool chorus = chorusMode();
    float amount = allPassAmount_;
    const float amountTarget = allPassTarget_;
    FiltBiquad::Sampler lowPass = allPassLowPass_.tickSampler();
    std::array<AllPassStage, S> stages = allPass_;
    std::array<float, S + 1> waiting{}; // waiting[k]: the sample stage k (S: the low-pass) takes next
    const auto step = [&](int t, auto whole) {
        const int last = t - S;
        if (whole || (last >= 0 && last < n)) {
            const float low = lowPass.stepScalar(waiting[S]);
            amount += (amountTarget - amount) * kAmountGlide;
            // In Vibrato the network runs on but does not reach the output.
            out[last] = chorus ? amount * low + x[last] : x[last];
        }
        if (whole || t < n)
            waiting[0] = x[t];
#pragma GCC unroll 12
        for (int k = S - 1; k >= 0; --k) {
            const int sample = t - k;
            if (!whole && (sample < 0 || sample >= n))
                continue;
            AllPassStage& s = stages[static_cast<size_t>(k)];
            const float ck = c[sample];
            const float u = waiting[static_cast<size_t>(k)];
            const float y = ck * u + s.x1 - ck * s.y1;
            s.x1 = u;
            s.y1 = y;
            waiting[static_cast<size_t>(k) + 1] = y;
        }
    };
    int t = 0;
    for (; t < std::min(S, n + S); ++t)
        step(t, std::false_type{});
    for (; t < n; ++t)
        step(t, std::true_type{});
    for (; t < n + S; ++t)
        step(t, std::false_type{});
    allPass_ = stages;
    allPassLowPass_.keepState(lowPass);
    allPassAmount_ = amount;
}
