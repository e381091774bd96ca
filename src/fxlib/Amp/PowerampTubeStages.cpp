#include "Amp/PowerampTubeStages.h"

#include "Amp/PowerampDsp.h"
#include "Common/DspMath.h"
#include "platform/VectorDispatch.h"

#include <algorithm>
#include <tuple>
#include <cmath>

namespace {

constexpr float kFilterQ = 0.7f;
constexpr float kFixedLowPassHz = 22000.0f;
constexpr float kPhaseHighPassHz = 100.0f;

} // namespace

PowerampTubeStages::PowerampTubeStages()
{
    factor_ = 4;
    phaseLowPassHz_ = 10000.0f;
    sampleRate_ = 44100.0f;
    onSampleRateChanged();

    detectorOn_ = false;
    setPreDC(10.0f);
    setPostDC(10.0f);
    phaseCurve_.setCurveInfo(10.0f, 9.0f, -10.0f, -9.0f, 1.0f);
    phaseCurve_.setFixedBias(0.0f);
    phaseCurve_.setDynamicBiasGain(0.0f);
    phaseCurve_.setPreGain(1.0f);
    phaseMix_ = 0.0f;
    setPhaseInverterLP(10000.0f);
    setCurveTypeSE(0);
    setCurveTypePP(0);
    setFixedBias(0.0f);
    setDynamicBiasGain(0.0f);
    setBiasLimit(0.25f);
    phaseCurve_.setDynamicBiasAttack(0.0f);
    setDynamicBiasAttack(0.0f);
    resetAllPostFilters();
    InitDynamicDetector();
    onSampleRateChanged();
}

void PowerampTubeStages::setSampleRate(float fs)
{
    sampleRate_ = fs;
    onSampleRateChanged();
}

void PowerampTubeStages::reserveBlock(int samples)
{
    reservedBlock_ = samples;
    for (AutoBuffer* b : {&work_, &phaseBuffer_})
        b->reserve(samples * factor_);
    for (AutoBuffer* b : {&detectorGain_, &compensation_})
        b->reserve(samples * factor_);
    upFilter_.reserveBlock(samples);
    downFilter_.reserveBlock(samples);
}

void PowerampTubeStages::setUpSampleFactor(int factor)
{
    factor_ = factor;
    onSampleRateChanged();
}

void PowerampTubeStages::onSampleRateChanged()
{
    reserveBlock(reservedBlock_);
    upFilter_.setUpSampleFactor(factor_);
    downFilter_.setUpSampleFactor(factor_);
    for (FiltOnePole* f : {&preDc_, &postDc_, &postHighPass_, &postLowPass_})
        f->setSampleRate(sampleRate_);

    preDc_.setHPF(preDcHz_);
    postDc_.setHPF(postDcHz_);

    // A 1 ms bias follower at the oversampled rate; the inverter keeps its own.
    dynamicBiasAttack_ = onePoleCoefficient(0.001f, static_cast<float>(factor_) * sampleRate_);
    singleEnded_.setDynamicBiasAttack(dynamicBiasAttack_);
    pushPull_.setDynamicBiasAttack(dynamicBiasAttack_);

    setPostHPF(postHighPassHz_, postHighPassOn_);
    setPostLPF(postLowPassHz_, postLowPassOn_);
    for (int b = 0; b < kNumEqBands; ++b) {
        const FilterSlot& f = eq_[static_cast<size_t>(b)];
        setPostEQ4(b, f.gainDb, eqFreqHz_[static_cast<size_t>(b)], f.q, f.kind, f.on);
    }

    const float n = static_cast<float>(factor_);
    fixedLowPass_.setLP(0.0f, kFixedLowPassHz / n, kFilterQ);
    phaseLowPass_.setLP(0.0f, phaseLowPassHz_ / n, kFilterQ);
    phaseHighPass_.setHPF(kPhaseHighPassHz / n);

    designDetector();
}

void PowerampTubeStages::setCurveTypeSE(int curve)
{
    singleEnded_.setCurveType(curve);
}

void PowerampTubeStages::setCurveTypePP(int curve)
{
    pushPull_.setCurveType(curve);
}

void PowerampTubeStages::setPreGain(float gain)
{
    preGain_ = gain;
    singleEnded_.setPreGain(gain);
    pushPull_.setPreGain(gain);
    detectorPreGain_ = gain;
}

void PowerampTubeStages::setPreGainConst(float gain)
{
    preGainConst_ = gain;
    singleEnded_.setPreGainConst(gain);
    pushPull_.setPreGainConst(gain);
    detectorPreGainConst_ = gain;
}

void PowerampTubeStages::setPostGain(float gain)
{
    postGain_ = gain;
    singleEnded_.setPostGain(gain);
    pushPull_.setPostGain(gain);
}

void PowerampTubeStages::setPostGainConst(float gain)
{
    postGainConst_ = gain;
    singleEnded_.setPostGainConst(gain);
    pushPull_.setPostGainConst(gain);
}

void PowerampTubeStages::setFixedBias(float bias)
{
    fixedBias_ = bias;
    singleEnded_.setFixedBias(bias);
    pushPull_.setFixedBias(bias);
}

void PowerampTubeStages::setDynamicBiasGain(float gain)
{
    dynamicBiasGain_ = gain;
    singleEnded_.setDynamicBiasGain(gain);
    pushPull_.setDynamicBiasGain(gain);
}

void PowerampTubeStages::setBiasLimit(float limit)
{
    biasLimit_ = limit;
    pushPull_.setBiasLimit(limit);
}

void PowerampTubeStages::setDynamicBiasAttack(float coefficient)
{
    dynamicBiasAttack_ = coefficient;
    phaseCurve_.setDynamicBiasAttack(coefficient);
    singleEnded_.setDynamicBiasAttack(coefficient);
    pushPull_.setDynamicBiasAttack(coefficient);
}

void PowerampTubeStages::setPreDC(float freqHz)
{
    preDcHz_ = freqHz;
    preDc_.setHPF(freqHz);
}

void PowerampTubeStages::setPostDC(float freqHz)
{
    postDcHz_ = freqHz;
    postDc_.setHPF(freqHz);
}

void PowerampTubeStages::setPostHPF(float freqHz, bool on)
{
    postHighPassHz_ = freqHz;
    postHighPass_.setHPF(freqHz / static_cast<float>(factor_));
    postHighPassOn_ = on;
}

void PowerampTubeStages::setPostLPF(float freqHz, bool on)
{
    postLowPassHz_ = freqHz;
    postLowPass_.setLPF(freqHz / static_cast<float>(factor_));
    postLowPassOn_ = on;
}

void PowerampTubeStages::setPostEQ4(int band, float gainDb, float freqHz, float q, int kind, bool on)
{
    if (band < 0 || band >= kNumEqBands)
        return;
    const auto b = static_cast<size_t>(band);
    eqFreqHz_[b] = freqHz;
    eq_[b].set(gainDb, freqHz / static_cast<float>(factor_), q, kind);
    eq_[b].on = on;
}

void PowerampTubeStages::resetAllPostFilters()
{
    setPostHPF(10.0f, false);
    setPostLPF(10000.0f, false);
    for (int b = 0; b < kNumEqBands; ++b)
        setPostEQ4(b, 0.0f, 100.0f, kFilterQ, kPeaking, false);
}

void PowerampTubeStages::setPhaseInverterPara(float upperLimit, float upperKnee, float lowerLimit, float lowerKnee)
{
    phaseCurve_.setCurveInfo(upperLimit, upperKnee, lowerLimit, lowerKnee, 1.0f);
}

void PowerampTubeStages::setPhaseInverterGain(float gain)
{
    phaseCurve_.setPreGain(gain);
}

void PowerampTubeStages::setPhaseInverterMix(float mix)
{
    phaseMix_ = std::clamp(mix, 0.0f, 1.0f);
}

void PowerampTubeStages::setPhaseInverterLP(float freqHz)
{
    phaseLowPassHz_ = std::clamp(freqHz, 100.0f, 20000.0f);
    phaseLowPass_.setLP(0.0f, phaseLowPassHz_ / static_cast<float>(factor_), kFilterQ);
}

void PowerampTubeStages::setDynamicDetectorThres(float threshold)
{
    detectorThreshold_ = threshold;
    detectorKneeDb_ = 5.0f;
    designDetector();
}

void PowerampTubeStages::setDynamicDetectorCurve(float threshold, float kneeDb, float ratio)
{
    detectorThreshold_ = threshold;
    detectorKneeDb_ = kneeDb;
    detectorRatio_ = ratio;
    designDetector();
}

void PowerampTubeStages::setDynamicDetectorAttackTime(float seconds)
{
    detectorAttackSeconds_ = seconds;
    detectorAttack_ = onePoleCoefficient(seconds, sampleRate_);
}

void PowerampTubeStages::setDynamicDetectorReleaseTime(float seconds)
{
    detectorReleaseSeconds_ = seconds;
    detectorRelease_ = onePoleCoefficient(seconds, sampleRate_);
}

void PowerampTubeStages::InitDynamicDetector()
{
    detectorPreGain_ = 1.0f;
    detectorPreGainConst_ = 1.0f;
    detectorEnvelope_ = 0.0f;
    detectorAttackSeconds_ = 0.0f;
    detectorReleaseSeconds_ = 0.2f;
    detectorRatio_ = 2.0f;
    detectorThreshold_ = 0.05f;
    detectorKneeDb_ = 5.0f;
    detectorGainDb_ = 0.0f;
    designDetector();
}

void PowerampTubeStages::designDetector()
{
    detectorThresholdDb_ = gainToDb(detectorThreshold_);
    detectorUpperDb_ = detectorThresholdDb_ + detectorKneeDb_ * 0.5f;
    detectorLowerDb_ = detectorThresholdDb_ - detectorKneeDb_ * 0.5f;
    detectorAttack_ = onePoleCoefficient(detectorAttackSeconds_, sampleRate_);
    detectorRelease_ = onePoleCoefficient(detectorReleaseSeconds_, sampleRate_);
}

float* PowerampTubeStages::processIn(float* in, float* out, int n)
{
    const auto count = static_cast<unsigned>(n);
    const auto factor = static_cast<unsigned>(factor_);
    const int total = factor_ * n;
    const auto totalCount = static_cast<unsigned>(total);
    float* work = work_.resizeTo(total);
    phaseBuffer_.resizeTo(total);

    FiltOnePole::HighPassSampler preDc = preDc_.highPassSampler();
    for (int i = 0; i < n; ++i)
        out[i] = preDc.step(in[i]);
    preDc_.keepState(preDc);
    if (detectorOn_)
        DynamicDetector_estimate(out, n);

    // The fused forms filter only what the hold and the decimation need; at
    // rates whose tables are all factor 2 the filters run at another factor
    // than the stage, and the chain takes the plain path.
    if (fused()) {
        upFilter_.upSampleProcess(out, work, count);
    } else {
        upDown_.upSample(out, work, factor, count);
        upFilter_.vDSP_firProcess(work, work, totalCount);
    }
    return work;
}

void PowerampTubeStages::processOut(float* out, int n)
{
    const auto count = static_cast<unsigned>(n);
    float* work = work_.data;
    if (fused()) {
        downFilter_.dnSampleProcess(work, out, count);
    } else {
        const int total = factor_ * n;
        downFilter_.vDSP_firProcess(work, work, static_cast<unsigned>(total));
        upDown_.dnSample(work, out, static_cast<unsigned>(factor_), count);
    }
    FiltOnePole::HighPassSampler postDc = postDc_.highPassSampler();
    for (int i = 0; i < n; ++i)
        out[i] = postDc.step(out[i]);
    postDc_.keepState(postDc);
}

void PowerampTubeStages::process(float* in, float* out, int n)
{
    if (n <= 0)
        return;
    float* work = processIn(in, out, n);
    runOversampled(work, phaseBuffer_.data, factor_ * n);
    processOut(out, n);
}

namespace {

// A biquad's tick() held in locals (see FiltBiquad::Sampler for why).
struct Ticker {
    float b0 = 1.0f, b1 = 0.0f, b2 = 0.0f, a1 = 0.0f, a2 = 0.0f, s1 = 0.0f, s2 = 0.0f;

    Ticker() = default;
    explicit Ticker(const FiltBiquad& f) : b0(f.b0), b1(f.b1), b2(f.b2), a1(f.a1), a2(f.a2), s1(f.s1), s2(f.s2) {}
    float step(float x)
    {
        const float y = b0 * x + s1;
        s1 = b1 * x + s2 - a1 * y;
        s2 = b2 * x - a2 * y;
        return y;
    }
    void keep(FiltBiquad& f) const
    {
        f.s1 = s1;
        f.s2 = s2;
    }
};

enum class Tube { PushPull, SingleEnded, None };

// Everything of the oversampled section that carries state from sample to
// sample, held in locals: the inverter's filters and curve front end, the
// tube's front end and the post filters.
template <int Bands>
struct Recursions {
    FiltOnePole::HighPassSampler phaseHighPass;
    Ticker phaseLowPass;
    NonLinearRational::FrontEnd phaseFront;
    NonLinearPushPull::FrontEnd pushPull;
    NonLinearRational::FrontEnd singleEnded;
    bool lowPassOn, highPassOn;
    FiltOnePole::LowPassSampler lowPass;
    FiltOnePole::HighPassSampler highPass;
    std::array<Ticker, static_cast<size_t>(Bands)> bands;
    Ticker fixedLowPass;
};

// The chunk of a section of total samples: a short block (one or two whole
// chunks, which the three steps would run one after the other) goes in
// quarter chunks, so that the steps still overlap. The chunking changes no
// sample's operations.
inline int sectionChunk(int total)
{
    return total < 2 * poweramp::kChunk ? poweramp::kChunk / 4 : poweramp::kChunk;
}

// One pass of a chunked section: the steps that have a chunk in this pass
// (the inverter over lp samples, the front end over lf, the post filters over
// lq) run together over their common length (the pipeline fills and drains at
// the block's ends), then each alone over the rest of its chunk.
template <class Inverter, class Front, class Post>
[[gnu::always_inline]] inline void runChunkSteps(int chunk, int lp, int lf, int lq, const Inverter& inverter,
                                                 const Front& front, const Post& post)
{
    const auto together = [&]<bool P, bool F, bool Q>() __attribute__((always_inline)) {
        const int n = std::min({P ? lp : chunk, F ? lf : chunk, Q ? lq : chunk});
        for (int i = 0; i < n; ++i) {
            if constexpr (P)
                inverter(i);
            if constexpr (F)
                front(i);
            if constexpr (Q)
                post(i);
        }
        for (int i = n; i < lp; ++i)
            inverter(i);
        for (int i = n; i < lf; ++i)
            front(i);
        for (int i = n; i < lq; ++i)
            post(i);
    };
    switch ((lp > 0 ? 4 : 0) | (lf > 0 ? 2 : 0) | (lq > 0 ? 1 : 0)) {
    case 7: together.template operator()<true, true, true>(); break;
    case 6: together.template operator()<true, true, false>(); break;
    case 5: together.template operator()<true, false, true>(); break;
    case 4: together.template operator()<true, false, false>(); break;
    case 3: together.template operator()<false, true, true>(); break;
    case 2: together.template operator()<false, true, false>(); break;
    case 1: together.template operator()<false, false, true>(); break;
    default: break;
    }
}

// The section in chunks, three deep: while the post filters run over one
// chunk, the tube's front end runs over the next and the inverter's filters
// over the one after, all in one loop, so that their recursions overlap
// instead of each running the block alone. Between two passes of the loop
// the stateless parts (the curves' shaping, the inverter mix) finish the
// chunks the next pass needs. Every sample sees the same operations in the
// same order as when each step runs over the whole block.
template <int Bands, Tube T>
[[gnu::always_inline]] inline void runSection(Recursions<Bands>& recursions, NonLinearPushPull& pushPull,
                                              NonLinearRational& singleEnded, NonLinearRational& phaseCurve,
                                              float mix, float* work, float* phase, int total)
{
    const int chunk = sectionChunk(total);
    // A local copy, which the stores to work cannot alias: the states stay
    // in registers.
    Recursions<Bands> r = recursions;
    const int chunks = (total + chunk - 1) / chunk;
    const auto lengthOf = [total, chunk](int c) {
        return c >= 0 && c * chunk < total ? std::min(chunk, total - c * chunk) : 0;
    };
    const bool mixed = mix != 0.0f;
    float shift[poweramp::kChunk];
    for (int c = 0; c < chunks + 2; ++c) {
        const int lp = lengthOf(c), lf = lengthOf(c - 1), lq = lengthOf(c - 2);
        // Chunks outside the block have length 0; their pointers stay inside.
        const auto at = [chunks, chunk](int k) { return std::clamp(k, 0, chunks - 1) * chunk; };
        float* p = phase + at(c);
        float* wp = work + at(c);
        float* wf = work + at(c - 1);
        float* wq = work + at(c - 2);
        const auto inverter = [&](int i) __attribute__((always_inline)) {
            float y = r.phaseLowPass.step(r.phaseHighPass.step(wp[i]));
            if (mixed)
                y = r.phaseFront(y);
            p[i] = y;
        };
        const auto front = [&](int i) __attribute__((always_inline)) {
            if constexpr (T == Tube::PushPull)
                wf[i] = r.pushPull(wf[i], shift[i]);
            else if constexpr (T == Tube::SingleEnded)
                wf[i] = r.singleEnded(wf[i]);
        };
        const auto post = [&](int i) __attribute__((always_inline)) {
            float y = wq[i];
            if (r.lowPassOn)
                y = r.lowPass.step(y);
            if (r.highPassOn)
                y = r.highPass.step(y);
#pragma GCC unroll 4
            for (int b = 0; b < Bands; ++b)
                y = r.bands[static_cast<size_t>(b)].step(y);
            wq[i] = r.fixedLowPass.step(y);
        };
        runChunkSteps(chunk, lp, lf, lq, inverter, front, post);
        if (lp > 0 && mixed) {
            phaseCurve.shapeKnee(p, lp);
            for (int j = 0; j < lp; ++j)
                wp[j] += mix * p[j];
        }
        if (lf > 0) {
            if constexpr (T == Tube::PushPull)
                pushPull.shape(wf, shift, wf, lf);
            else if constexpr (T == Tube::SingleEnded)
                singleEnded.shapeKnee(wf, lf);
        }
    }
    recursions = r;
}

template <int Bands, Tube T>
[[gnu::flatten]] void runSectionBaseline(Recursions<Bands>& r, NonLinearPushPull& pushPull,
                                         NonLinearRational& singleEnded, NonLinearRational& phaseCurve, float mix,
                                         float* work, float* phase, int total)
{
    runSection<Bands, T>(r, pushPull, singleEnded, phaseCurve, mix, work, phase, total);
}

// The loop keeps some thirty values live; the AVX-512 machines' 32 registers
// hold them, the baseline's and AVX2's 16 do not (AVX2 still saves the
// copies its three-operand forms make unnecessary).
template <int Bands, Tube T>
[[gnu::target("avx2"), gnu::flatten]] void runSectionAvx2(Recursions<Bands>& r, NonLinearPushPull& pushPull,
                                                         NonLinearRational& singleEnded,
                                                         NonLinearRational& phaseCurve, float mix, float* work,
                                                         float* phase, int total)
{
    runSection<Bands, T>(r, pushPull, singleEnded, phaseCurve, mix, work, phase, total);
}

template <int Bands, Tube T>
[[gnu::target("avx512f"), gnu::flatten]] void runSectionAvx512(Recursions<Bands>& r, NonLinearPushPull& pushPull,
                                                              NonLinearRational& singleEnded,
                                                              NonLinearRational& phaseCurve, float mix, float* work,
                                                              float* phase, int total)
{
    runSection<Bands, T>(r, pushPull, singleEnded, phaseCurve, mix, work, phase, total);
}

const platform::Isa sectionIsa =
    platform::registerKernel("PowerampTubeStages.section", {platform::Isa::Avx2, platform::Isa::Avx512});

// Two channels' sections side by side: the inverter's filters and the post
// filters step channel a in lane 0 and b in lane 1 of one vector, each lane
// with its filter's float operations in the same order, while the curves'
// front ends and every stateless pass stay per channel. Each channel's
// samples and state are those of its own section, bit for bit.
using Pair = float __attribute__((vector_size(16)));

[[gnu::always_inline]] inline Pair pairOf(float a, float b)
{
    return Pair{a, b, 0.0f, 0.0f};
}

struct PairTicker {
    Pair b0, b1, b2, a1, a2, s1, s2;

    PairTicker() = default;
    PairTicker(const Ticker& a, const Ticker& b)
        : b0(pairOf(a.b0, b.b0)), b1(pairOf(a.b1, b.b1)), b2(pairOf(a.b2, b.b2)), a1(pairOf(a.a1, b.a1)),
          a2(pairOf(a.a2, b.a2)), s1(pairOf(a.s1, b.s1)), s2(pairOf(a.s2, b.s2))
    {
    }
    [[gnu::always_inline]] Pair step(Pair x)
    {
        const Pair y = b0 * x + s1;
        s1 = b1 * x + s2 - a1 * y;
        s2 = b2 * x - a2 * y;
        return y;
    }
    void keep(Ticker& a, Ticker& b) const
    {
        a.s1 = s1[0];
        a.s2 = s2[0];
        b.s1 = s1[1];
        b.s2 = s2[1];
    }
};

struct PairHighPass {
    Pair hpCoeff, x1, y1;

    PairHighPass() = default;
    PairHighPass(const FiltOnePole::HighPassSampler& a, const FiltOnePole::HighPassSampler& b)
        : hpCoeff(pairOf(a.hpCoeff, b.hpCoeff)), x1(pairOf(a.x1, b.x1)), y1(pairOf(a.y1, b.y1))
    {
    }
    [[gnu::always_inline]] Pair step(Pair x)
    {
        y1 = hpCoeff * (y1 + x - x1);
        x1 = x;
        return y1;
    }
    void keep(FiltOnePole::HighPassSampler& a, FiltOnePole::HighPassSampler& b) const
    {
        a.x1 = x1[0];
        a.y1 = y1[0];
        b.x1 = x1[1];
        b.y1 = y1[1];
    }
};

struct PairLowPass {
    Pair b0, a1, y1;

    PairLowPass() = default;
    PairLowPass(const FiltOnePole::LowPassSampler& a, const FiltOnePole::LowPassSampler& b)
        : b0(pairOf(a.b0, b.b0)), a1(pairOf(a.a1, b.a1)), y1(pairOf(a.y1, b.y1))
    {
    }
    [[gnu::always_inline]] Pair step(Pair x)
    {
        y1 = b0 * x - a1 * y1;
        return y1;
    }
    void keep(FiltOnePole::LowPassSampler& a, FiltOnePole::LowPassSampler& b) const
    {
        a.y1 = y1[0];
        b.y1 = y1[1];
    }
};

template <int Bands>
struct PairFilters {
    PairHighPass phaseHighPass;
    PairTicker phaseLowPass;
    bool lowPassOn, highPassOn;
    PairLowPass lowPass;
    PairHighPass highPass;
    std::array<PairTicker, static_cast<size_t>(Bands)> bands;
    PairTicker fixedLowPass;

    PairFilters(const Recursions<Bands>& a, const Recursions<Bands>& b)
        : phaseHighPass(a.phaseHighPass, b.phaseHighPass), phaseLowPass(a.phaseLowPass, b.phaseLowPass),
          lowPassOn(a.lowPassOn), highPassOn(a.highPassOn), lowPass(a.lowPass, b.lowPass),
          highPass(a.highPass, b.highPass), bands{}, fixedLowPass(a.fixedLowPass, b.fixedLowPass)
    {
        for (size_t k = 0; k < bands.size(); ++k)
            bands[k] = PairTicker(a.bands[k], b.bands[k]);
    }
    void keep(Recursions<Bands>& a, Recursions<Bands>& b) const
    {
        phaseHighPass.keep(a.phaseHighPass, b.phaseHighPass);
        phaseLowPass.keep(a.phaseLowPass, b.phaseLowPass);
        lowPass.keep(a.lowPass, b.lowPass);
        highPass.keep(a.highPass, b.highPass);
        for (size_t k = 0; k < bands.size(); ++k)
            bands[k].keep(a.bands[k], b.bands[k]);
        fixedLowPass.keep(a.fixedLowPass, b.fixedLowPass);
    }
};

// One channel's parts of a paired section.
struct SectionSide {
    NonLinearPushPull* pushPull;
    NonLinearRational* singleEnded;
    NonLinearRational* phaseCurve;
    float mix;
    float* work;
    float* phase;
};

// runSection of two channels, pass for pass.
template <int Bands, Tube T>
[[gnu::always_inline]] inline void runSectionPair(Recursions<Bands>& ra, Recursions<Bands>& rb, const SectionSide& a,
                                                  const SectionSide& b, int total)
{
    const int chunk = sectionChunk(total);
    PairFilters<Bands> f(ra, rb);
    NonLinearRational::FrontEnd phaseFrontA = ra.phaseFront, phaseFrontB = rb.phaseFront;
    NonLinearPushPull::FrontEnd pushPullA = ra.pushPull, pushPullB = rb.pushPull;
    NonLinearRational::FrontEnd singleEndedA = ra.singleEnded, singleEndedB = rb.singleEnded;
    const int chunks = (total + chunk - 1) / chunk;
    const auto lengthOf = [total, chunk](int c) {
        return c >= 0 && c * chunk < total ? std::min(chunk, total - c * chunk) : 0;
    };
    // The caller pairs only sections whose mixes are both 0 or both not.
    const bool mixed = a.mix != 0.0f;
    float shiftA[poweramp::kChunk], shiftB[poweramp::kChunk];
    for (int c = 0; c < chunks + 2; ++c) {
        const int lp = lengthOf(c), lf = lengthOf(c - 1), lq = lengthOf(c - 2);
        const auto at = [chunks, chunk](int k) { return std::clamp(k, 0, chunks - 1) * chunk; };
        float* pA = a.phase + at(c);
        float* pB = b.phase + at(c);
        float* wpA = a.work + at(c);
        float* wpB = b.work + at(c);
        float* wfA = a.work + at(c - 1);
        float* wfB = b.work + at(c - 1);
        float* wqA = a.work + at(c - 2);
        float* wqB = b.work + at(c - 2);
        const auto inverter = [&](int i) __attribute__((always_inline)) {
            const Pair y = f.phaseLowPass.step(f.phaseHighPass.step(pairOf(wpA[i], wpB[i])));
            float ya = y[0], yb = y[1];
            if (mixed) {
                ya = phaseFrontA(ya);
                yb = phaseFrontB(yb);
            }
            pA[i] = ya;
            pB[i] = yb;
        };
        const auto front = [&](int i) __attribute__((always_inline)) {
            if constexpr (T == Tube::PushPull) {
                wfA[i] = pushPullA(wfA[i], shiftA[i]);
                wfB[i] = pushPullB(wfB[i], shiftB[i]);
            } else if constexpr (T == Tube::SingleEnded) {
                wfA[i] = singleEndedA(wfA[i]);
                wfB[i] = singleEndedB(wfB[i]);
            }
        };
        const auto post = [&](int i) __attribute__((always_inline)) {
            Pair y = pairOf(wqA[i], wqB[i]);
            if (f.lowPassOn)
                y = f.lowPass.step(y);
            if (f.highPassOn)
                y = f.highPass.step(y);
#pragma GCC unroll 4
            for (int k = 0; k < Bands; ++k)
                y = f.bands[static_cast<size_t>(k)].step(y);
            y = f.fixedLowPass.step(y);
            wqA[i] = y[0];
            wqB[i] = y[1];
        };
        runChunkSteps(chunk, lp, lf, lq, inverter, front, post);
        if (lp > 0 && mixed) {
            for (auto [side, p, wp] : {std::tuple{&a, pA, wpA}, std::tuple{&b, pB, wpB}}) {
                side->phaseCurve->shapeKnee(p, lp);
                const float mix = side->mix;
                for (int j = 0; j < lp; ++j)
                    wp[j] += mix * p[j];
            }
        }
        if (lf > 0) {
            if constexpr (T == Tube::PushPull) {
                a.pushPull->shape(wfA, shiftA, wfA, lf);
                b.pushPull->shape(wfB, shiftB, wfB, lf);
            } else if constexpr (T == Tube::SingleEnded) {
                a.singleEnded->shapeKnee(wfA, lf);
                b.singleEnded->shapeKnee(wfB, lf);
            }
        }
    }
    f.keep(ra, rb);
    ra.phaseFront = phaseFrontA;
    rb.phaseFront = phaseFrontB;
    ra.pushPull = pushPullA;
    rb.pushPull = pushPullB;
    ra.singleEnded = singleEndedA;
    rb.singleEnded = singleEndedB;
}

template <int Bands, Tube T>
[[gnu::flatten]] void runSectionPairBaseline(Recursions<Bands>& ra, Recursions<Bands>& rb, const SectionSide& a,
                                             const SectionSide& b, int total)
{
    runSectionPair<Bands, T>(ra, rb, a, b, total);
}

template <int Bands, Tube T>
[[gnu::target("avx2"), gnu::flatten]] void runSectionPairAvx2(Recursions<Bands>& ra, Recursions<Bands>& rb,
                                                             const SectionSide& a, const SectionSide& b, int total)
{
    runSectionPair<Bands, T>(ra, rb, a, b, total);
}

template <int Bands, Tube T>
[[gnu::target("avx512f"), gnu::flatten]] void runSectionPairAvx512(Recursions<Bands>& ra, Recursions<Bands>& rb,
                                                                  const SectionSide& a, const SectionSide& b,
                                                                  int total)
{
    runSectionPair<Bands, T>(ra, rb, a, b, total);
}

} // namespace

// The section's recursions of one instance, in locals, and back.
template <int Bands>
auto PowerampTubeStages::recursions(const std::array<FiltBiquad*, kNumEqBands>& bands) const
{
    Recursions<Bands> r{phaseHighPass_.highPassSampler(),
                        Ticker(phaseLowPass_),
                        phaseCurve_.frontEnd(),
                        pushPull_.frontEnd(),
                        singleEnded_.frontEnd(),
                        postLowPassOn_,
                        postHighPassOn_,
                        postLowPass_.lowPassSampler(),
                        postHighPass_.highPassSampler(),
                        {},
                        Ticker(fixedLowPass_)};
    for (int b = 0; b < Bands; ++b)
        r.bands[static_cast<size_t>(b)] = Ticker(*bands[static_cast<size_t>(b)]);
    return r;
}

template <class R>
void PowerampTubeStages::keepRecursions(const R& r, const std::array<FiltBiquad*, kNumEqBands>& bands)
{
    phaseHighPass_.keepState(r.phaseHighPass);
    r.phaseLowPass.keep(phaseLowPass_);
    // The inverter's curve rests while the mix is 0, its state with it.
    if (phaseMix_ != 0.0f)
        phaseCurve_.keep(r.phaseFront);
    if (stageType_ == 0)
        pushPull_.keep(r.pushPull);
    else if (stageType_ == 1)
        singleEnded_.keep(r.singleEnded);
    postLowPass_.keepState(r.lowPass);
    postHighPass_.keepState(r.highPass);
    for (size_t b = 0; b < r.bands.size(); ++b)
        r.bands[b].keep(*bands[b]);
    r.fixedLowPass.keep(fixedLowPass_);
}

template <int Bands>
void PowerampTubeStages::runOversampled(float* work, float* phase, int total,
                                        const std::array<FiltBiquad*, kNumEqBands>& bands)
{
    Recursions<Bands> r = recursions<Bands>(bands);
    const auto run = [&]<Tube T>() {
        switch (sectionIsa) {
        case platform::Isa::Avx512:
            runSectionAvx512<Bands, T>(r, pushPull_, singleEnded_, phaseCurve_, phaseMix_, work, phase, total);
            break;
        case platform::Isa::Avx2:
            runSectionAvx2<Bands, T>(r, pushPull_, singleEnded_, phaseCurve_, phaseMix_, work, phase, total);
            break;
        default:
            runSectionBaseline<Bands, T>(r, pushPull_, singleEnded_, phaseCurve_, phaseMix_, work, phase, total);
            break;
        }
    };
    if (stageType_ == 0)
        run.template operator()<Tube::PushPull>();
    else if (stageType_ == 1)
        run.template operator()<Tube::SingleEnded>();
    else
        run.template operator()<Tube::None>();
    keepRecursions(r, bands);
}

template <int Bands>
void PowerampTubeStages::runOversampledPair(PowerampTubeStages& a, PowerampTubeStages& b, int total,
                                            const std::array<FiltBiquad*, kNumEqBands>& bandsA,
                                            const std::array<FiltBiquad*, kNumEqBands>& bandsB)
{
    Recursions<Bands> ra = a.recursions<Bands>(bandsA);
    Recursions<Bands> rb = b.recursions<Bands>(bandsB);
    const SectionSide sideA{&a.pushPull_, &a.singleEnded_, &a.phaseCurve_, a.phaseMix_, a.work_.data, a.phaseBuffer_.data};
    const SectionSide sideB{&b.pushPull_, &b.singleEnded_, &b.phaseCurve_, b.phaseMix_, b.work_.data, b.phaseBuffer_.data};
    const auto run = [&]<Tube T>() {
        switch (sectionIsa) {
        case platform::Isa::Avx512: runSectionPairAvx512<Bands, T>(ra, rb, sideA, sideB, total); break;
        case platform::Isa::Avx2: runSectionPairAvx2<Bands, T>(ra, rb, sideA, sideB, total); break;
        default: runSectionPairBaseline<Bands, T>(ra, rb, sideA, sideB, total); break;
        }
    };
    if (a.stageType_ == 0)
        run.template operator()<Tube::PushPull>();
    else if (a.stageType_ == 1)
        run.template operator()<Tube::SingleEnded>();
    else
        run.template operator()<Tube::None>();
    a.keepRecursions(ra, bandsA);
    b.keepRecursions(rb, bandsB);
}

int PowerampTubeStages::eqBandsOn(std::array<FiltBiquad*, kNumEqBands>& bands)
{
    int count = 0;
    for (FilterSlot& slot : eq_)
        if (slot.on)
            bands[static_cast<size_t>(count++)] = &slot.filter;
    return count;
}

bool PowerampTubeStages::processPair(PowerampTubeStages& a, float* inA, float* outA, PowerampTubeStages& b,
                                     float* inB, float* outB, int n)
{
    std::array<FiltBiquad*, kNumEqBands> bandsA{}, bandsB{};
    const int count = a.eqBandsOn(bandsA);
    if (&a == &b || n <= 0 || b.eqBandsOn(bandsB) != count || a.factor_ != b.factor_ ||
        a.stageType_ != b.stageType_ || (a.phaseMix_ != 0.0f) != (b.phaseMix_ != 0.0f) ||
        a.postLowPassOn_ != b.postLowPassOn_ || a.postHighPassOn_ != b.postHighPassOn_)
        return false;
    a.processIn(inA, outA, n);
    b.processIn(inB, outB, n);
    const int total = a.factor_ * n;
    switch (count) {
    case 0: runOversampledPair<0>(a, b, total, bandsA, bandsB); break;
    case 1: runOversampledPair<1>(a, b, total, bandsA, bandsB); break;
    case 2: runOversampledPair<2>(a, b, total, bandsA, bandsB); break;
    case 3: runOversampledPair<3>(a, b, total, bandsA, bandsB); break;
    default: runOversampledPair<4>(a, b, total, bandsA, bandsB); break;
    }
    a.processOut(outA, n);
    b.processOut(outB, n);
    return true;
}

void PowerampTubeStages::runOversampled(float* work, float* phase, int total)
{
    std::array<FiltBiquad*, kNumEqBands> bands{};
    switch (eqBandsOn(bands)) {
    case 0: runOversampled<0>(work, phase, total, bands); break;
    case 1: runOversampled<1>(work, phase, total, bands); break;
    case 2: runOversampled<2>(work, phase, total, bands); break;
    case 3: runOversampled<3>(work, phase, total, bands); break;
    default: runOversampled<4>(work, phase, total, bands); break;
    }
}

void PowerampTubeStages::DynamicDetector_estimate(float* x, int n)
{
    if (n <= 0)
        return;
    float* gain = detectorGain_.resizeTo(n);
    float* compensation = compensation_.resizeTo(n);
    const float inputGain = detectorPreGain_ * detectorPreGainConst_;
    // First the envelope, a recursion, into the gain buffer; then the gains,
    // independent per sample, in a loop the compiler can vectorise.
    float envelope = detectorEnvelope_;
    for (int i = 0; i < n; ++i) {
        const float s = std::fabs(x[i] * inputGain);
        envelope -= envelope * detectorRelease_;
        if (envelope < s)
            envelope += (s - envelope) * detectorAttack_;
        gain[i] = envelope;
    }
    detectorEnvelope_ = envelope;
    const float slope = -(1.0f - 1.0f / detectorRatio_);
    const float knee = detectorKneeDb_, lower = detectorLowerDb_, upper = detectorUpperDb_;
    const float threshold = detectorThresholdDb_;
    for (int i = 0; i < n; ++i) {
        const float level = poweramp::envelopeDb(gain[i]);
        const float over = level - lower;
        const float inKnee = over * over / (2.0f * knee) * slope;
        const float above = (level - threshold) * slope;
        const float gainDb = fastmath::select((knee > 0.0f) & (level > lower) & (level < upper), inKnee,
                                              fastmath::select(level >= upper, above, 0.0f));
        const float g = fastmath::dbToGain(gainDb);
        gain[i] = fastmath::select(g < 1e-5f, 1e-5f, fastmath::select(g > 1.0f, 1.0f, g));
    }
    const float t = dbToGain(detectorGainDb_ - 10.0f);
    for (int i = 0; i < n; ++i) {
        const float u = (1.0f / gain[i] - 1.0f) * t;
        compensation[i] = 1.0f + boostRange_ * u / (u + 1.0f);
    }
}

void PowerampTubeStages::dynamic_compensate_prcoess(float* in, float* out, int n)
{
    // Samples beyond the last estimated block (the detector was off) pass.
    const int estimated = std::min(n, compensation_.size);
    for (int i = 0; i < estimated; ++i)
        out[i] = in[i] * compensation_.data[i];
    for (int i = std::max(estimated, 0); i < n; ++i)
        out[i] = in[i];
}

void PowerampTubeStages::reset()
{
    phaseCurve_.reset();
    singleEnded_.reset();
    pushPull_.reset();
}

void PowerampTubeStages::clearHistory()
{
    reset();
    for (FiltOnePole* f : {&preDc_, &postDc_, &postHighPass_, &postLowPass_, &phaseHighPass_}) {
        f->x1 = 0.0f;
        f->y1 = 0.0f;
    }
    for (FilterSlot& slot : eq_)
        slot.clearHistory();
    fixedLowPass_.clearHistory();
    phaseLowPass_.clearHistory();
    for (FiltAliasing* f : {&upFilter_, &downFilter_})
        f->clearHistory();
    detectorEnvelope_ = 0.0f;
}
