/*
 * Pushes blocks of audio through a high-pass, an up-sampler, a non-linear section at N times the
 * rate, a down-sampler and a second high-pass. process does this for one instance; processPair
 * does it for two that are set up alike, and refuses before touching any state if they are not.
 * Both pass the oversampled block along in work_, with phaseBuffer_ as scratch. The setters keep
 * frequencies and times as given, so that onSampleRateChanged can design everything again when the
 * rate or the factor changes. The detector's result waits in compensation_ until
 * dynamic_compensate_prcoess applies it, so the estimate has to come first.
 */
#include "Amp/PowerampTubeStages.h"

#include "Amp/PowerampDsp.h"
#include "Amp/PowerampSection.h"
#include "Common/DspMath.h"
#include "platform/VectorDispatch.h"

#include <algorithm>
#include <tuple>
#include <cmath>

namespace {

constexpr float kFilterQ = 0.7f;
// Divided by the factor before design, because the filter is designed at the base rate but steps N
// times as often. At factor 4 and 44100 Hz the design frequency is 5500 Hz, and 5500 / 44100
// equals 22000 / 176400.
constexpr float kFixedLowPassHz = 22000.0f;
constexpr float kPhaseHighPassHz = 100.0f;

} // namespace

PowerampTubeStages::PowerampTubeStages()
{
    // The factor and the rate come first, since the designs below divide by one and are computed
    // at the other.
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
    // onSampleRateChanged leaves the inverter's attack alone, so this 0 stands until
    // setDynamicBiasAttack is called.
    phaseCurve_.setDynamicBiasAttack(0.0f);
    setDynamicBiasAttack(0.0f);
    resetAllPostFilters();
    InitDynamicDetector();
    // Runs a second time because setDynamicBiasAttack(0) above has overwritten the 1 ms bias
    // attack of the two tube curves. This call puts it back.
    onSampleRateChanged();
}

void PowerampTubeStages::setSampleRate(float fs)
{
    sampleRate_ = fs;
    onSampleRateChanged();
}

// Buffers that hold oversampled blocks need samples * factor_ floats: 512 samples at factor 4 take
// 2048. The block size is remembered so that a later change of factor can reserve again.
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

// The factor scales the buffers, the resampling filters, the bias follower's rate and each design
// made at frequency / N, so all of them are renewed here. It serves as a divisor and must not be
// 0.
void PowerampTubeStages::setUpSampleFactor(int factor)
{
    factor_ = factor;
    onSampleRateChanged();
}

// Designs everything that depends on the rate or the factor from the stored settings. Filter
// histories are not cleared here; clearHistory does that.
void PowerampTubeStages::onSampleRateChanged()
{
    reserveBlock(reservedBlock_);
    upFilter_.setUpSampleFactor(factor_, sampleRate_);
    downFilter_.setUpSampleFactor(factor_, sampleRate_);
    for (FiltOnePole* f : {&preDc_, &postDc_, &postHighPass_, &postLowPass_})
        f->setSampleRate(sampleRate_);

    preDc_.setHPF(preDcHz_, sampleRate_);
    postDc_.setHPF(postDcHz_, sampleRate_);

    // A 1 ms bias follower at the oversampled rate; the inverter keeps its own.
    dynamicBiasAttack_ = onePoleCoefficient(0.001f, static_cast<float>(factor_) * sampleRate_);
    // This replaces an attack given through setDynamicBiasAttack, so a caller with its own
    // coefficient has to set it again after changing the rate or the factor.
    singleEnded_.setDynamicBiasAttack(dynamicBiasAttack_);
    pushPull_.setDynamicBiasAttack(dynamicBiasAttack_);

    // The setters receive the stored, undivided frequencies and divide by the current factor
    // themselves.
    setPostHPF(postHighPassHz_, postHighPassOn_);
    setPostLPF(postLowPassHz_, postLowPassOn_);
    for (int b = 0; b < kNumEqBands; ++b) {
        const FilterSlot& f = eq_[static_cast<size_t>(b)];
        // The frequency comes from eqFreqHz_ and not from the slot, whose design is already
        // divided. 1000 Hz at factor 4 is designed at 250 Hz; feeding 250 back in would give 62.5.
        setPostEQ4(b, f.gainDb, eqFreqHz_[static_cast<size_t>(b)], f.q, f.kind, f.on);
    }

    const float n = static_cast<float>(factor_);
    fixedLowPass_.setLP(0.0f, kFixedLowPassHz / n, kFilterQ, sampleRate_);
    phaseLowPass_.setLP(0.0f, phaseLowPassHz_ / n, kFilterQ, sampleRate_);
    phaseHighPass_.setHPF(kPhaseHighPassHz / n, sampleRate_);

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
    // The detector scales its input by its own copies of the two pre-gains, so its threshold
    // applies to the level after pre-gain.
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

// Only the push-pull curve is given the limit; the single-ended one has no counterpart here.
void PowerampTubeStages::setBiasLimit(float limit)
{
    biasLimit_ = limit;
    pushPull_.setBiasLimit(limit);
}

// Takes a ready coefficient, not a time, and is the one setter that also reaches the inverter's
// curve. The value lasts in the two tube curves until the next onSampleRateChanged.
void PowerampTubeStages::setDynamicBiasAttack(float coefficient)
{
    dynamicBiasAttack_ = coefficient;
    phaseCurve_.setDynamicBiasAttack(coefficient);
    singleEnded_.setDynamicBiasAttack(coefficient);
    pushPull_.setDynamicBiasAttack(coefficient);
}

// The DC high-passes run before up-sampling and after decimation, at the base rate, so their
// frequencies are not divided by the factor.
void PowerampTubeStages::setPreDC(float freqHz)
{
    preDcHz_ = freqHz;
    preDc_.setHPF(freqHz, sampleRate_);
}

void PowerampTubeStages::setPostDC(float freqHz)
{
    postDcHz_ = freqHz;
    postDc_.setHPF(freqHz, sampleRate_);
}

// The filter is designed even while it is off, so switching it on needs no other step. The same
// holds for the low-pass and the EQ bands.
void PowerampTubeStages::setPostHPF(float freqHz, bool on)
{
    postHighPassHz_ = freqHz;
    postHighPass_.setHPF(freqHz / static_cast<float>(factor_), sampleRate_);
    postHighPassOn_ = on;
}

void PowerampTubeStages::setPostLPF(float freqHz, bool on)
{
    postLowPassHz_ = freqHz;
    postLowPass_.setLPF(freqHz / static_cast<float>(factor_), sampleRate_);
    postLowPassOn_ = on;
}

// A band outside 0 to kNumEqBands - 1 is ignored and changes nothing.
void PowerampTubeStages::setPostEQ4(int band, float gainDb, float freqHz, float q, int kind, bool on)
{
    if (band < 0 || band >= kNumEqBands)
        return;
    const auto b = static_cast<size_t>(band);
    eqFreqHz_[b] = freqHz;
    eq_[b].set(gainDb, freqHz / static_cast<float>(factor_), q, kind, sampleRate_);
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
    // Exactly 0 is a special case: keepRecursions then leaves the inverter curve's state alone,
    // and processPair does not pair a zero mix with a non-zero one.
    phaseMix_ = std::clamp(mix, 0.0f, 1.0f);
}

void PowerampTubeStages::setPhaseInverterLP(float freqHz)
{
    // The clamped value is what is stored and what the getter returns; the division by the factor
    // touches the design alone, so 10000 Hz at factor 4 is designed at 2500 Hz.
    phaseLowPassHz_ = std::clamp(freqHz, 100.0f, 20000.0f);
    phaseLowPass_.setLP(0.0f, phaseLowPassHz_ / static_cast<float>(factor_), kFilterQ, sampleRate_);
}

// Also puts the knee back to 5 dB, so a knee given through setDynamicDetectorCurve is lost if this
// is called afterwards. The ratio stays.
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

// The coefficient is for the base rate, since the detector reads the block before up-sampling. The
// time is kept so that designDetector can work it out again at a new rate.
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
    // The detector's copies of the pre-gains return to 1 while the tube curves keep theirs, so the
    // two differ until setPreGain and setPreGainConst are called again. The on/off switch and the
    // boost range are left as they are.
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

// Derives the knee's edges, half its width either side of the threshold. A threshold of 0.05 is
// about -26.02 dB, and a 5 dB knee then runs from -28.52 to -23.52 dB. Whatever changes the
// threshold, the knee or the rate has to end here; the ratio is read directly by the estimate.
void PowerampTubeStages::designDetector()
{
    detectorThresholdDb_ = gainToDb(detectorThreshold_);
    detectorUpperDb_ = detectorThresholdDb_ + detectorKneeDb_ * 0.5f;
    detectorLowerDb_ = detectorThresholdDb_ - detectorKneeDb_ * 0.5f;
    detectorAttack_ = onePoleCoefficient(detectorAttackSeconds_, sampleRate_);
    detectorRelease_ = onePoleCoefficient(detectorReleaseSeconds_, sampleRate_);
}

// Steps a local copy of the filter's state and writes it back once after the loop; without
// keepState the next block would start from the old history. Each input sample is read before its
// output is written, so in and out may be the same buffer.
float* PowerampTubeStages::processIn(float* in, float* out, int n)
{
    FiltOnePole::HighPassSampler preDc = preDc_.highPassSampler();
    for (int i = 0; i < n; ++i)
        out[i] = preDc.step(in[i]);
    preDc_.keepState(preDc);
    return oversampleIn(out, n);
}

// Expects out to hold the high-passed block and leaves it unchanged for the detector and the
// up-sampler to read. It also sizes phaseBuffer_, which the oversampled section uses without
// sizing it.
float* PowerampTubeStages::oversampleIn(float* out, int n)
{
    const auto count = static_cast<unsigned>(n);
    const auto factor = static_cast<unsigned>(factor_);
    const int total = factor_ * n;
    const auto totalCount = static_cast<unsigned>(total);
    float* work = work_.resizeTo(total);
    phaseBuffer_.resizeTo(total);
    if (detectorOn_)
        DynamicDetector_estimate(out, n);

    // The fused forms filter only what the hold and the decimation need; at
    // rates whose tables are all factor 2 the filters run at another factor
    // than the stage, and the chain takes the plain path.
    if (fused()) {
        upFilter_.upSampleProcess(out, work, count);
    } else {
        // The plain path first brings the block to the full length in work, then filters all of it
        // in place.
        upDown_.upSample(out, work, factor, count);
        upFilter_.vDSP_firProcess(work, work, totalCount);
    }
    return work;
}

// Takes its input from work_ as the oversampled section left it; out is only written to before the
// high-pass runs over it in place. n must be the count given to processIn.
void PowerampTubeStages::processOut(float* out, int n)
{
    decimateOut(out, n);
    FiltOnePole::HighPassSampler postDc = postDc_.highPassSampler();
    for (int i = 0; i < n; ++i)
        out[i] = postDc.step(out[i]);
    postDc_.keepState(postDc);
}

void PowerampTubeStages::decimateOut(float* out, int n)
{
    const auto count = static_cast<unsigned>(n);
    float* work = work_.data;
    if (fused()) {
        downFilter_.dnSampleProcess(work, out, count);
    } else {
        const int total = factor_ * n;
        // The low-pass has to come before samples are dropped, or content above the base rate's
        // half would fold back into the audible band.
        downFilter_.vDSP_firProcess(work, work, static_cast<unsigned>(total));
        upDown_.dnSample(work, out, static_cast<unsigned>(factor_), count);
    }
}

void PowerampTubeStages::process(float* in, float* out, int n)
{
    if (n <= 0)
        return;
    float* work = processIn(in, out, n);
    // phaseBuffer_.data is read only now, after processIn has sized the buffer for this block.
    runOversampled(work, phaseBuffer_.data, factor_ * n);
    processOut(out, n);
}

namespace {

using poweramp::Recursions;
using poweramp::SectionSide;
using poweramp::SectionVersions;
using poweramp::Ticker;
using poweramp::Tube;

// Chosen once, at static initialisation. sections below reads this value, and objects in one
// source file are initialised in order of definition, so the two must keep their order.
const platform::Isa sectionIsa =
    platform::registerKernel("PowerampTubeStages.section", {platform::Isa::Avx2, platform::Isa::Avx512});
const SectionVersions& sections = sectionIsa == platform::Isa::Avx512 ? poweramp::avx512Section
                                  : sectionIsa == platform::Isa::Avx2     ? poweramp::avx2Section
                                                                          : poweramp::baselineSection;

// The tube of a stage type, as the section tables index it.
size_t tubeOf(int stageType)
{
    // Stage types such as -1 or 2 become Tube::None, so the raw type never serves as a table
    // index.
    return static_cast<size_t>(stageType == 0 ? Tube::PushPull : stageType == 1 ? Tube::SingleEnded : Tube::None);
}

} // namespace

// The section's recursions of one instance, in locals, and back.
template <int Bands>
auto PowerampTubeStages::recursions(const std::array<FiltBiquad*, kNumEqBands>& bands) const
{
    // The initialisers are matched by position, so their order has to follow the members of
    // Recursions. The members of the stage stay unchanged while the section runs on these copies,
    // until keepRecursions writes them back.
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
    // Reads just the first Bands pointers, which eqBandsOn must have filled; those after them are
    // null.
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
    // Only the curve that ran gets its state back. With any other stage type neither does, and
    // both keep the state they had.
    if (stageType_ == 0)
        pushPull_.keep(r.pushPull);
    else if (stageType_ == 1)
        singleEnded_.keep(r.singleEnded);
    postLowPass_.keepState(r.lowPass);
    postHighPass_.keepState(r.highPass);
    // The pointers are the ones recursions read from, so each state returns to the slot it came
    // from even when the bands that are on are not adjacent.
    for (size_t b = 0; b < r.bands.size(); ++b)
        r.bands[b].keep(*bands[b]);
    r.fixedLowPass.keep(fixedLowPass_);
}

template <int Bands>
void PowerampTubeStages::runOversampled(float* work, float* phase, int total,
                                        const std::array<FiltBiquad*, kNumEqBands>& bands)
{
    Recursions<Bands> r = recursions<Bands>(bands);
    // The band count picks the table at compile time and the tube picks the entry at run time, so
    // neither is decided again per sample.
    std::get<Bands>(sections).single[tubeOf(stageType_)](r, pushPull_, singleEnded_, phaseCurve_, phaseMix_, work,
                                                          phase, total);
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
    // One entry serves both sides, chosen by a's stage type; processPair has already checked that
    // b's is equal. Mix, curves and buffers stay separate in the two SectionSides.
    std::get<Bands>(sections).pair[tubeOf(a.stageType_)](ra, rb, sideA, sideB, total);
    a.keepRecursions(ra, bandsA);
    b.keepRecursions(rb, bandsB);
}

// Packs the active filters to the front of the array: with bands 0 and 2 on, entries 0 and 1 point
// to them and the result is 2. Entries past the count are not written.
int PowerampTubeStages::eqBandsOn(std::array<FiltBiquad*, kNumEqBands>& bands)
{
    int count = 0;
    for (FilterSlot& slot : eq_)
        if (slot.on)
            bands[static_cast<size_t>(count++)] = &slot.filter;
    return count;
}

namespace {

// Two channels' DC high-passes (FiltOnePole's high-pass sampler) in lanes 0
// and 1, their recursions side by side, each channel's samples and state
// its own sampler's, bit for bit.
void highPassPair(FiltOnePole& a, const float* inA, float* outA, FiltOnePole& b, const float* inB, float* outB,
                  int n)
{
    poweramp::PairHighPass pair(a.highPassSampler(), b.highPassSampler());
    for (int i = 0; i < n; ++i) {
        // Both inputs are read before either output is written, so each channel may be filtered in
        // place, as processPair does after decimation.
        const poweramp::Pair y = pair.step(poweramp::pairOf(inA[i], inB[i]));
        outA[i] = y[0];
        outB[i] = y[1];
    }
    FiltOnePole::HighPassSampler endA = a.highPassSampler(), endB = b.highPassSampler();
    pair.keep(endA, endB);
    a.keepState(endA);
    b.keepState(endB);
}

// The pair's steps over samples [from, from + count).
void highPassRange(poweramp::PairHighPass& pair, const float* inA, float* outA, const float* inB, float* outB,
                   int from, int count)
{
    // The state stays in pair between calls, so the ranges must follow one another in ascending
    // order without gaps, and keepHighPass must be called once after the last.
    for (int i = from; i < from + count; ++i) {
        const poweramp::Pair y = pair.step(poweramp::pairOf(inA[i], inB[i]));
        outA[i] = y[0];
        outB[i] = y[1];
    }
}

void keepHighPass(const poweramp::PairHighPass& pair, FiltOnePole& a, FiltOnePole& b)
{
    FiltOnePole::HighPassSampler endA = a.highPassSampler(), endB = b.highPassSampler();
    pair.keep(endA, endB);
    a.keepState(endA);
    b.keepState(endB);
}

} // namespace

void PowerampTubeStages::highPassUpPair(PowerampTubeStages& a, float* inA, float* outA, PowerampTubeStages& b,
                                        float* inB, float* outB, int n)
{
    // Each piece's up-sampling runs while the high-pass works on the next
    // piece; the up-sampler in pieces gives what it gives for the block.
    poweramp::PairHighPass pair(a.preDc_.highPassSampler(), b.preDc_.highPassSampler());
    // One factor serves both instances, because processPair turns away unequal ones.
    const int k = a.factor_;
    float* workA = a.work_.resizeTo(k * n);
    float* workB = b.work_.resizeTo(k * n);
    a.phaseBuffer_.resizeTo(k * n);
    b.phaseBuffer_.resizeTo(k * n);
    onePieceAhead(
        n, [&](int from, int count) { highPassRange(pair, inA, outA, inB, outB, from, count); },
        [&](int at, int count) {
            // An offset at the base rate becomes k times as large in the work buffer: with k = 4,
            // the piece starting at sample 64 is written from 256 on.
            a.upFilter_.upSampleProcess(outA + at, workA + k * at, static_cast<unsigned>(count));
            b.upFilter_.upSampleProcess(outB + at, workB + k * at, static_cast<unsigned>(count));
        });
    keepHighPass(pair, a.preDc_, b.preDc_);
    // The detectors read the high-passed block; they keep state of their own.
    if (a.detectorOn_)
        a.DynamicDetector_estimate(outA, n);
    // The estimate only reads the block, so running it after up-sampling gives the same gains as
    // oversampleIn, which runs it before.
    if (b.detectorOn_)
        b.DynamicDetector_estimate(outB, n);
}

void PowerampTubeStages::downHighPassPair(PowerampTubeStages& a, float* outA, PowerampTubeStages& b, float* outB,
                                          int n)
{
    // The high-pass of each piece runs while the down-sampler computes the
    // next one.
    poweramp::PairHighPass pair(a.postDc_.highPassSampler(), b.postDc_.highPassSampler());
    // Counts samples at the base rate, as do the pieces below, not the factor_ * n samples waiting
    // in work_.
    const auto total = static_cast<unsigned>(n);
    a.downFilter_.openDownPieces(a.work_.data, total);
    b.downFilter_.openDownPieces(b.work_.data, total);
    onePieceAhead(
        n,
        [&](int at, int count) {
            a.downFilter_.downPiece(outA, static_cast<unsigned>(at), static_cast<unsigned>(count));
            b.downFilter_.downPiece(outB, static_cast<unsigned>(at), static_cast<unsigned>(count));
        },
        [&](int from, int count) { highPassRange(pair, outA, outA, outB, outB, from, count); });
    // Closed only once all pieces are done, and with the same total as was given when opening.
    a.downFilter_.closeDownPieces(total);
    b.downFilter_.closeDownPieces(total);
    keepHighPass(pair, a.postDc_, b.postDc_);
}

bool PowerampTubeStages::processPair(PowerampTubeStages& a, float* inA, float* outA, PowerampTubeStages& b,
                                     float* inB, float* outB, int n)
{
    std::array<FiltBiquad*, kNumEqBands> bandsA{}, bandsB{};
    const int count = a.eqBandsOn(bandsA);
    // Each test comes before any state is changed, so after false the caller can still run process
    // on both. An instance cannot pair with itself, since the second write-back would overwrite
    // the first. Only the number of active bands has to agree, not which ones: band 0 in a pairs
    // with band 3 in b. Likewise mixes of 0.3 and 0.8 pair, as each side carries its own.
    if (&a == &b || n <= 0 || b.eqBandsOn(bandsB) != count || a.factor_ != b.factor_ ||
        a.stageType_ != b.stageType_ || (a.phaseMix_ != 0.0f) != (b.phaseMix_ != 0.0f) ||
        a.postLowPassOn_ != b.postLowPassOn_ || a.postHighPassOn_ != b.postHighPassOn_)
        return false;
    // Where both run the fused up- and down-sampling, the DC high-passes
    // step beside them piece by piece.
    const bool pieces = a.fused() && b.fused();
    if (pieces) {
        highPassUpPair(a, inA, outA, b, inB, outB, n);
    } else {
        // Taken if even one of the two cannot use the fused filters; oversampleIn and decimateOut
        // then choose the path for each instance by itself.
        highPassPair(a.preDc_, inA, outA, b.preDc_, inB, outB, n);
        a.oversampleIn(outA, n);
        b.oversampleIn(outB, n);
    }
    const int total = a.factor_ * n;
    // Turns the run-time count into a template argument. eqBandsOn returns at most kNumEqBands,
    // which is 4, so default means exactly four bands.
    switch (count) {
    case 0: runOversampledPair<0>(a, b, total, bandsA, bandsB); break;
    case 1: runOversampledPair<1>(a, b, total, bandsA, bandsB); break;
    case 2: runOversampledPair<2>(a, b, total, bandsA, bandsB); break;
    case 3: runOversampledPair<3>(a, b, total, bandsA, bandsB); break;
    default: runOversampledPair<4>(a, b, total, bandsA, bandsB); break;
    }
    if (pieces) {
        downHighPassPair(a, outA, b, outB, n);
    } else {
        a.decimateOut(outA, n);
        b.decimateOut(outB, n);
        highPassPair(a.postDc_, outA, outA, b.postDc_, outB, outB, n);
    }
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

// Follows the block's level, works out the gain a soft-knee compressor would apply, and turns its
// inverse into a bounded boost per sample. For n of 0 or less, the previous block's compensation
// stays in place.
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
        // The release applies to every sample, and the attack then closes part of the gap if the
        // input is higher. With release 0.01 and attack 0.5, an envelope of 0.5 meeting 0.8 first
        // falls to 0.495 and then rises to 0.6475.
        envelope -= envelope * detectorRelease_;
        if (envelope < s)
            envelope += (s - envelope) * detectorAttack_;
        gain[i] = envelope;
    }
    detectorEnvelope_ = envelope;
    // The change in gain per dB over the threshold: -0.5 at ratio 2, -0.75 at ratio 4, and 0 at
    // ratio 1, which means no reduction.
    const float slope = -(1.0f - 1.0f / detectorRatio_);
    const float knee = detectorKneeDb_, lower = detectorLowerDb_, upper = detectorUpperDb_;
    const float threshold = detectorThresholdDb_;
    for (int i = 0; i < n; ++i) {
        const float level = poweramp::envelopeDb(gain[i]);
        const float over = level - lower;
        // Meets the straight line at the upper edge. With a 5 dB knee and slope -0.5, over is 5
        // there and gives 25 / 10 * -0.5 = -1.25 dB, the same as 2.5 * -0.5 above. A knee of 0
        // divides by zero here, but the knee > 0 test below discards that result.
        const float inKnee = over * over / (2.0f * knee) * slope;
        const float above = (level - threshold) * slope;
        const float gainDb = fastmath::select((knee > 0.0f) & (level > lower) & (level < upper), inKnee,
                                              fastmath::select(level >= upper, above, 0.0f));
        const float g = fastmath::dbToGain(gainDb);
        // Held between 1e-5 and 1, so the division below stays finite and u cannot fall below 0
        // through a gain above 1.
        gain[i] = fastmath::select(g < 1e-5f, 1e-5f, fastmath::select(g > 1.0f, 1.0f, g));
    }
    const float t = dbToGain(detectorGainDb_ - 10.0f);
    for (int i = 0; i < n; ++i) {
        // No reduction gives u = 0 and a factor of exactly 1. With a gain of 0.5 and
        // detectorGainDb_ at 0, t is about 0.316 and so is u; u / (u + 1) is about 0.24, and a
        // boostRange_ of 4 gives about 1.96. However strong the reduction, the factor stays below
        // 1 + boostRange_ for a positive range.
        const float u = (1.0f / gain[i] - 1.0f) * t;
        compensation[i] = 1.0f + boostRange_ * u / (u + 1.0f);
    }
}

void PowerampTubeStages::dynamic_compensate_prcoess(float* in, float* out, int n)
{
    // Samples beyond the last estimated block (the detector was off) pass.
    const int estimated = std::min(n, compensation_.size);
    // Sample i is paired with compensation i, so the block must line up with the one the detector
    // estimated. in and out may be the same buffer.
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

// Settings such as frequencies, gains and the detector's times are kept, so the stage can run on
// at once without being set up again.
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
    // Otherwise the level of the earlier signal would go on shaping the compensation until its
    // release had run out.
    detectorEnvelope_ = 0.0f;
}
