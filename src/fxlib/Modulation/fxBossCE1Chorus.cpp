#include "Modulation/fxBossCE1Chorus.h"

#include "Common/FastMath.h"
#include "Common/FiniteSamples.h"
#include "Common/filters/FilterSeries.h"
#include "Common/Glide.h"
#include "Common/PairedFade.h"
#include "Common/ParamBounds.h"
#include "Common/Taper.h"
#include "platform/VectorDispatch.h"
#include "platform/VectorLanes.h"

#include <algorithm>
#include <cmath>
#include <cstring>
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
constexpr int kStages = fxBossCE1Chorus::kAllPassStages;
constexpr int kLanesHeld = 16; // the lanes of the stages' stored state

constexpr const wchar_t* kModeLabels[] = {L"Vibrator", L"Chorus"};

// Stored as the host gives them; the laws hold each value to 0..1.
constexpr FxParam kParams[] = {
    {.name = "Level", .defaultValue = 0.4f},
    {.name = "Amount", .defaultValue = 1.0f},
    {.name = "Depth", .defaultValue = 0.5f},
    {.name = "Rate", .defaultValue = 0.3f},
    switchParam("Mode", 1.0f, kModeLabels),
};

// The chorus sweep's slightly curved map of -1..1 onto -1..1:
// 2 x 50.00005 (1.02^((m + 1) / 2) - 1) - 1.
inline float curved(float m)
{
    return 2.0f * 50.00005f * (fastmath::exp2((m + 1.0f) * 0.5f * kLog2Of1_02) - 1.0f) - 1.0f;
}

// The line's low-pass, high-pass and cut around 10 kHz, before and after it.
void designBandFilters(std::array<FiltBiquad, 3>& f, float rate)
{
    f[0].setLP(0.0f, 5000.0f, 0.7f, rate);
    f[1].setHP(0.0f, 40.0f, 0.7f, rate);
    f[2].setPK(-25.0f, 10000.0f, 3.0f, rate);
}

// The all-pass stages of the network run skewed, one stage a lane: step t
// takes stage k on sample t - k, so one step's stages depend only on the
// step before and run as one vector operation. Each stage still takes its
// samples in order with its own arithmetic, y = c u + x1 - c y1, the same
// floats as stage after stage; the low-pass and the mix follow the last
// stage sample by sample in the same loop.
// One network: its lanes' state, its reversed coefficients (sample i's at
// reversed[n - 1 - i]) and its input; then the low-pass on its last stage,
// the gliding amount of it added back to the input (chorus) or the input
// alone, into out.
struct Network {
    float* inputs;
    float* outputs;
    const float* reversed;
    const float* x;
    FiltBiquad::Sampler* lowPass;
    float* amount;
    float amountTarget;
    bool chorus;
    float* out;
};
// count networks (1 or 2) of n samples each, side by side.
using NetworkFn = void(const Network* networks, int count, int n);

// Lane 0 takes the last lane of b, lane i lane i - 1 of a.
template <class V, int W>
[[gnu::always_inline]] inline V shiftIn(V a, V b)
{
    if constexpr (W == 4) {
        // Two shuffles of SSE2's kind: {b3, b3, a0, a0}, then {b3, a0, a1, a2}.
        const V t = __builtin_shufflevector(b, a, 3, 3, 4, 4);
        return __builtin_shufflevector(t, a, 0, 2, 5, 6);
    }
    else if constexpr (W == 8)
        return __builtin_shufflevector(a, b, 15, 0, 1, 2, 3, 4, 5, 6);
    else
        return __builtin_shufflevector(a, b, 31, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14);
}

// The low-passes and gliding amounts of a pair of networks side by side:
// network 0 in lanes 0 and 1, network 1 in lanes 2 and 3 (the lanes one
// shuffle fills from the two last stages), each lane with the floats of its
// sampler's scalar step and its own glide. A settled glide's step leaves it
// as it is, so both lanes step while either glides.
struct PairedTail {
    using Q = platform::FloatsOf<platform::Isa::Baseline>;

    explicit PairedTail(const Network* networks)
    {
        const FiltBiquad::Sampler& a = *networks[0].lowPass;
        const FiltBiquad::Sampler& b = *networks[1].lowPass;
        b0 = Q{a.b0, a.b0, b.b0, b.b0};
        b1 = Q{a.b1, a.b1, b.b1, b.b1};
        b2 = Q{a.b2, a.b2, b.b2, b.b2};
        a1 = Q{a.a1, a.a1, b.a1, b.a1};
        a2 = Q{a.a2, a.a2, b.a2, b.a2};
        z1 = Q{a.z1, a.z1, b.z1, b.z1};
        z2 = Q{a.z2, a.z2, b.z2, b.z2};
        const float amountA = *networks[0].amount, amountB = *networks[1].amount;
        const float targetA = networks[0].amountTarget, targetB = networks[1].amountTarget;
        amount = Q{amountA, amountA, amountB, amountB};
        target = Q{targetA, targetA, targetB, targetB};
        glides = !glide::settled(amountA, targetA, kAmountGlide) || !glide::settled(amountB, targetB, kAmountGlide);
    }
    // The amount of the low-passed last stages, x the last stages.
    [[gnu::always_inline]] Q step(Q x)
    {
        const Q y = b0 * x + z1;
        z1 = b1 * x + z2 - a1 * y;
        z2 = b2 * x - a2 * y;
        if (glides)
            amount += (target - amount) * kAmountGlide;
        return amount * y;
    }
    void keep(const Network* networks) const
    {
        for (int p = 0; p < 2; ++p) {
            networks[p].lowPass->z1 = z1[2 * p];
            networks[p].lowPass->z2 = z2[2 * p];
            *networks[p].amount = amount[2 * p];
        }
    }

    Q b0, b1, b2, a1, a2, z1, z2, amount, target;
    bool glides;
};

// A single network's low-pass and gliding amount, in scalars.
struct SingleTail {
    explicit SingleTail(const Network* networks)
        : lowPass(*networks[0].lowPass), amount(*networks[0].amount), target(networks[0].amountTarget),
          glides(!glide::settled(amount, target, kAmountGlide))
    {
    }
    // The amount of the low-passed last stage.
    [[gnu::always_inline]] float step(float x)
    {
        const float low = lowPass.stepScalar(x);
        if (glides)
            amount += (target - amount) * kAmountGlide;
        return amount * low;
    }
    void keep(const Network* networks) const
    {
        *networks[0].lowPass = lowPass;
        *networks[0].amount = amount;
    }

    FiltBiquad::Sampler lowPass;
    float amount;
    const float target;
    const bool glides;
};

template <platform::Isa isa, int P>
[[gnu::always_inline]] inline void networkBody(const Network* networks, int n)
{
    using V = platform::FloatsOf<isa>;
    using O = platform::LaneOps<isa>;
    constexpr int W = platform::lanesOf(isa);
    constexpr int S = kStages;
    constexpr int R = (S + W - 1) / W;
    constexpr int lanes = R * W;
    static_assert(lanes <= kLanesHeld);
    // Each lane's stage, as a float (exact): the steps at the block's ends
    // compare the sample a lane would take with the block.
    V index{};
    for (int i = 0; i < W; ++i)
        index[i] = static_cast<float>(i);
    const V samples = V{} + static_cast<float>(n);
    V x1[P][R], y1[P][R];
    // The low-passes and amounts in locals (the outputs could alias them),
    // a pair's in one register's lanes.
    std::conditional_t<P == 2, PairedTail, SingleTail> tail(networks);
    for (int p = 0; p < P; ++p)
        for (int r = 0; r < R; ++r) {
            x1[p][r] = platform::loadFloats<isa>(networks[p].inputs + r * W);
            y1[p][r] = platform::loadFloats<isa>(networks[p].outputs + r * W);
        }
    const auto step = [&](int t, auto whole) {
        for (int p = 0; p < P; ++p) {
            const Network& net = networks[p];
            // x - 0 is x, its sign of zero included: a broadcast.
            const V in = (t < n ? net.x[t] : 0.0f) - V{};
            const float* c = net.reversed + (n - 1 - t);
            // Lane i takes lane i - 1 of the step before; lane 0 the last
            // lane of the register below (or the new input sample).
            V u[R];
            for (int r = 0; r < R; ++r)
                u[r] = shiftIn<V, W>(y1[p][r], r == 0 ? in : y1[p][r - 1]);
            for (int r = 0; r < R; ++r) {
                const V cr = platform::loadFloats<isa>(c + r * W);
                const V y = cr * u[r] + x1[p][r] - cr * y1[p][r];
                if constexpr (whole) {
                    x1[p][r] = u[r];
                    y1[p][r] = y;
                } else {
                    const V sampleOf = static_cast<float>(t) - (index + static_cast<float>(r * W));
                    const auto active = O::lessOrEqual(V{}, sampleOf) & O::less(sampleOf, samples);
                    x1[p][r] = O::pick(active, u[r], x1[p][r]);
                    y1[p][r] = O::pick(active, y, y1[p][r]);
                }
            }
        }
        // The low-pass on the last stage, the gliding amount of it added
        // back to the input; in Vibrato the network and its tail run on
        // but do not reach the output.
        const int done = t - (S - 1);
        if (whole || (done >= 0 && done < n)) {
            constexpr int last = (S - 1) % W;
            if constexpr (P == 2) {
                const PairedTail::Q stages =
                    __builtin_shufflevector(y1[0][(S - 1) / W], y1[1][(S - 1) / W], last, last, W + last, W + last);
                const float xA = networks[0].x[done], xB = networks[1].x[done];
                const PairedTail::Q mixed = tail.step(stages) + PairedTail::Q{xA, xA, xB, xB};
                networks[0].out[done] = networks[0].chorus ? mixed[0] : xA;
                networks[1].out[done] = networks[1].chorus ? mixed[2] : xB;
            } else {
                const float x = networks[0].x[done];
                const float wet = tail.step(y1[0][(S - 1) / W][last]) + x;
                networks[0].out[done] = networks[0].chorus ? wet : x;
            }
        }
    };
    const int steps = n + S - 1;
    const int wholeFrom = std::min(lanes - 1, steps);
    const int wholeTo = std::max(wholeFrom, n);
    int t = 0;
    for (; t < wholeFrom; ++t)
        step(t, std::false_type{});
    for (; t < wholeTo; ++t)
        step(t, std::true_type{});
    for (; t < steps; ++t)
        step(t, std::false_type{});
    tail.keep(networks);
    for (int p = 0; p < P; ++p)
        for (int r = 0; r < R; ++r) {
            platform::storeFloats<isa>(networks[p].inputs + r * W, x1[p][r]);
            platform::storeFloats<isa>(networks[p].outputs + r * W, y1[p][r]);
        }
}

template <platform::Isa isa>
[[gnu::always_inline]] inline void networks(const Network* networks, int count, int n)
{
    if (count == 2)
        networkBody<isa, 2>(networks, n);
    else
        networkBody<isa, 1>(networks, n);
}

[[gnu::flatten]] void networkBaseline(const Network* n, int count, int samples)
{
    networks<platform::Isa::Baseline>(n, count, samples);
}

[[gnu::target("avx2"), gnu::flatten]] void networkAvx2(const Network* n, int count, int samples)
{
    networks<platform::Isa::Avx2>(n, count, samples);
}

[[gnu::target("avx512f"), gnu::flatten]] void networkAvx512(const Network* n, int count, int samples)
{
    networks<platform::Isa::Avx512>(n, count, samples);
}

const platform::Kernel<NetworkFn> networkKernel{"ce1.allPassNetwork", networkBaseline, networkAvx2, networkAvx512};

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

fxBossCE1Chorus::fxBossCE1Chorus() : FxFrame(kParams, Storage::AsGiven)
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
    // The mode comes last and applies the others again in its own laws.
    applyDefaults();
}

void fxBossCE1Chorus::applyParameter(int index, float value)
{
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
        reapply({kRate, kDepth, kAmount});
        break;
    default:
        break;
    }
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
    allPassInputs_ = {};
    allPassOutputs_ = {};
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
    reversedCoefficients_.reserve(maxBlockSize() + 2 * kNetworkLanes);
    reapply({kRate, kAmount, kDepth});
}

void fxBossCE1Chorus::process(float** in, float** out, int numSamples)
{
    processWithFade(in, out, numSamples, 1, [&] {
        fxBossCE1Chorus* self = this;
        const int most = maxBlockSize();
        for (int done = 0; done < numSamples; done += most) {
            const float* x = in[0] + done;
            float* y = out[0] + done;
            block(&self, &x, &y, 1, std::min(most, numSamples - done));
        }
    });
}

bool fxBossCE1Chorus::processPaired(DravikLib::IFxCommon& twin, const ProcessParam& mine, const ProcessParam& theirs)
{
    return processTwinWithFade(
        *this, twin, mine, theirs,
        [](fxBossCE1Chorus& a, float* inA, float* outA, fxBossCE1Chorus& b, float* inB, float* outB, int n) {
            fxBossCE1Chorus* const pair[2] = {&a, &b};
            // Both were prepared alike; the shorter limit holds for both.
            const int most = std::min(a.maxBlockSize(), b.maxBlockSize());
            for (int done = 0; done < n; done += most) {
                const float* x[2] = {inA + done, inB + done};
                float* y[2] = {outA + done, outB + done};
                block(pair, x, y, 2, std::min(most, n - done));
            }
        },
        [](fxBossCE1Chorus& x, float* in, float* out, int n) {
            fxBossCE1Chorus* self = &x;
            const int most = x.maxBlockSize();
            for (int done = 0; done < n; done += most) {
                const float* xs = in + done;
                float* ys = out + done;
                block(&self, &xs, &ys, 1, std::min(most, n - done));
            }
        });
}

void fxBossCE1Chorus::BBD_process(const float* in, float* out, int count)
{
    fxBossCE1Chorus* self = this;
    lines<1>(&self, &in, &out, count);
}

template <int P>
void fxBossCE1Chorus::lines(fxBossCE1Chorus* const* fx, const float* const* in, float* const* out, int count)
{
    // The first instance's sweep reads every line: the others' stand alike.
    if (count <= 0)
        return;
    fxBossCE1Chorus& lead = *fx[0];
    float* osc = lead.lineOscValues_.resizeTo(count);
    lead.lineOsc_.getVector(osc, count);
    const bool chorus = lead.chorusMode();
    const float target = lead.depthTarget_;
    float depth = lead.depth_;
    float* line[P];
    for (int k = 0; k < P; ++k)
        line[k] = fx[k]->line_.data;
    int write = lead.write_;
    float delay = lead.lastDelay_;
    // In range the delay lies within 220.5 +- 33.1 samples; the bound only
    // guards the line.
    const auto delayOf = [](float depthNow, float m) {
        return std::clamp(depthNow * kLineRate * m + kCentreDelay, 0.0f, static_cast<float>(kLineLength - 1));
    };
    // With the depth at rest every step leaves it as it is: the delays come
    // first, in loops the compiler vectorises, each with its own floats.
    const bool resting = glide::settled(depth, target, kDepthGlide);
    if (resting) {
        if (chorus)
            for (int i = 0; i < count; ++i)
                osc[i] = delayOf(depth, curved(osc[i]));
        else
            for (int i = 0; i < count; ++i)
                osc[i] = delayOf(depth, osc[i]);
    }
    for (int i = 0; i < count; ++i) {
        if (resting) {
            delay = osc[i];
        } else {
            depth += (target - depth) * kDepthGlide;
            delay = delayOf(depth, chorus ? curved(osc[i]) : osc[i]);
        }
        float p = static_cast<float>(write) - delay;
        if (p < 0.0f) {
            p += static_cast<float>(kLineLength);
            if (p >= static_cast<float>(kLineLength))
                p = 0.0f;
        }
        const int at = write;
        write = write + 1 == kLineLength ? 0 : write + 1;
        const int i0 = static_cast<int>(p);
        const int i1 = i0 + 1 == kLineLength ? 0 : i0 + 1;
        const float f = p - static_cast<float>(i0);
        for (int k = 0; k < P; ++k) {
            line[k][at] = in[k][i];
            out[k][i] = (1.0f - f) * line[k][i0] + f * line[k][i1];
        }
    }
    for (int k = 0; k < P; ++k) {
        fxBossCE1Chorus& x = *fx[k];
        if (k > 0)
            x.lineOsc_ = lead.lineOsc_;
        x.depth_ = depth;
        x.write_ = write;
        x.lastDelay_ = delay;
    }
}

void fxBossCE1Chorus::block(fxBossCE1Chorus* const* fx, const float* const* in, float* const* out, int count, int n)
{
    if (n <= 0)
        return;
    const auto samples = static_cast<unsigned>(n);
    std::array<FilterSeries, 2> inputBand, outputBand;
    for (int k = 0; k < count; ++k) {
        fx[k]->dry_.resizeTo(n);
        fx[k]->wetSignal_.resizeTo(n);
    }
    if (count == 2) {
        // The two recursions interleaved, each with its own floats.
        FiltOnePole::HighPassSampler a = fx[0]->inputHighPass_.highPassSampler();
        FiltOnePole::HighPassSampler b = fx[1]->inputHighPass_.highPassSampler();
        float* dryA = fx[0]->dry_.data;
        float* dryB = fx[1]->dry_.data;
        for (int i = 0; i < n; ++i) {
            dryA[i] = a.step(in[0][i]);
            dryB[i] = b.step(in[1][i]);
        }
        fx[0]->inputHighPass_.keepState(a);
        fx[1]->inputHighPass_.keepState(b);
    } else {
        fx[0]->inputHighPass_.HPF_Process(in[0], fx[0]->dry_.data, samples);
    }
    for (int k = 0; k < count; ++k) {
        fxBossCE1Chorus& x = *fx[k];
        float* dry = x.dry_.data;
        x.inputCurve_.poly4BiasProcess(dry, dry, samples);
        for (auto& f : x.inputFilters_)
            inputBand[static_cast<size_t>(k)].add(f);
        for (auto& f : x.outputFilters_)
            outputBand[static_cast<size_t>(k)].add(f);
    }
    // A pair's band filters side by side, with the floats of one after the other.
    const auto runBand = [&](std::array<FilterSeries, 2>& band, bool fromDry) {
        float* src[2] = {nullptr, nullptr};
        float* dst[2] = {nullptr, nullptr};
        for (int k = 0; k < count; ++k) {
            src[k] = fromDry ? fx[k]->dry_.data : fx[k]->wetSignal_.data;
            dst[k] = fx[k]->wetSignal_.data;
        }
        if (count == 2 && FilterSeries::processPair(band[0], src[0], dst[0], band[1], src[1], dst[1], n))
            return;
        for (int k = 0; k < count; ++k)
            band[static_cast<size_t>(k)].process(src[k], dst[k], n);
    };
    runBand(inputBand, true);
    // The lines at their own rate; a pair whose sweeps stand alike reads
    // both lines at the positions worked out once.
    int lineCount[2] = {0, 0};
    float* lineSamples[2] = {nullptr, nullptr};
    for (int k = 0; k < count; ++k) {
        lineCount[k] = fx[k]->bridge_.innerCount(n);
        lineSamples[k] = fx[k]->bridge_.toInner(fx[k]->wetSignal_.data, n);
    }
    if (count == 2 && lineCount[0] == lineCount[1] && fx[0]->sweepsAlike(*fx[1]))
        lines<2>(fx, lineSamples, lineSamples, lineCount[0]);
    else
        for (int k = 0; k < count; ++k)
            fx[k]->BBD_process(lineSamples[k], lineSamples[k], lineCount[k]);
    for (int k = 0; k < count; ++k)
        fx[k]->bridge_.fromInner(fx[k]->wetSignal_.data, n);
    runBand(outputBand, false);

    for (int k = 0; k < count; ++k)
        fx[k]->sum(n);
    // Two instances whose sweeps stand alike share one run of the
    // oscillator (its sine per sample) and its coefficients: both networks
    // read the first one's.
    const bool alike = count == 2 && fx[0]->rate() == fx[1]->rate() &&
                       std::memcmp(&fx[0]->allPassOsc_, &fx[1]->allPassOsc_, sizeof(LFO)) == 0;
    fx[0]->allPassCoefficients(n);
    if (alike)
        fx[1]->allPassOsc_ = fx[0]->allPassOsc_;
    else if (count == 2)
        fx[1]->allPassCoefficients(n);
    std::array<Network, 2> networks{};
    std::array<FiltBiquad::Sampler, 2> lowPass;
    std::array<float, 2> amount{};
    for (size_t k = 0; k < static_cast<size_t>(count); ++k) {
        fxBossCE1Chorus& x = *fx[k];
        lowPass[k] = x.allPassLowPass_.tickSampler();
        amount[k] = x.allPassAmount_;
        const fxBossCE1Chorus& coefficients = alike ? *fx[0] : x;
        networks[k] = {x.allPassInputs_.data(),
                       x.allPassOutputs_.data(),
                       coefficients.reversedCoefficients_.data + kNetworkLanes,
                       x.dry_.data,
                       &lowPass[k],
                       &amount[k],
                       x.allPassTarget_,
                       x.chorusMode(),
                       out[k]};
    }
    static_assert(kNetworkLanes == kLanesHeld);
    networkKernel(networks.data(), count, n);
    for (size_t k = 0; k < static_cast<size_t>(count); ++k) {
        fx[k]->allPassLowPass_.keepState(lowPass[k]);
        fx[k]->allPassAmount_ = amount[k];
    }
}

bool fxBossCE1Chorus::sweepsAlike(const fxBossCE1Chorus& other) const
{
    return chorusMode() == other.chorusMode() && depth_ == other.depth_ && depthTarget_ == other.depthTarget_ &&
           write_ == other.write_ && lastDelay_ == other.lastDelay_ &&
           std::memcmp(&lineOsc_, &other.lineOsc_, sizeof(LFO)) == 0;
}

void fxBossCE1Chorus::sum(int n)
{
    float* dry = dry_.data;
    const float* wet = wetSignal_.data;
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
}

void fxBossCE1Chorus::allPassCoefficients(int n)
{
    float* oscillator = allPassOscValues_.resizeTo(n);
    allPassOsc_.getVector(oscillator, n);
    const float fs = rate();
    // Only the n coefficients are written; the margins are read by lanes
    // whose results are dropped.
    float* reversed = reversedCoefficients_.data + kNetworkLanes;
    for (int i = 0; i < n; ++i)
        reversed[n - 1 - i] = allPassCoefficient(oscillator[i], fs);
}
