/*
 * Runs a three-stage tube preamp: a block is cut into segments, filtered at the host rate, shaped
 * by stage 1 at 2x, stage 2 at 4x and stage 3 at 8x, then brought back down and equalised. Levels
 * measured over one step of kDynamicsStep samples set the sag, the bias shift and the moving
 * filter corners of the next step, so control lags the audio by a step. A preset record is turned
 * into coefficients for the current sample rate, which is why a rate change applies the preset
 * again. Two preamps at the same step position can run as a pair.
 */
#include "Vantor/src/preamp/Preamp.h"

#include "Vantor/src/common/StepSegments.h"

#include <algorithm>
#include <cmath>

namespace qv::vantor {

namespace {

using Vantor::Common::DSP::BiquadFilter;

// Adds the squares of a step's samples first .. first + n - 1 to four
// running sums, sample k to sum k % 4: the additions do not wait on each
// other, and the total is the same however the step was cut into blocks.
void addSquares(std::array<double, 4>& sums, const float* x, int n, int first)
{
    // Single samples lead up to an index divisible by 4, then groups of four, then the rest. With
    // first = 6 and n = 7, samples 0 and 1 go to sums 2 and 3, samples 2 to 5 to sums 0 to 3, and
    // sample 6 to sum 0.
    int i = 0;
    for (; i < n && ((first + i) & 3) != 0; ++i)
        sums[static_cast<size_t>((first + i) & 3)] += static_cast<double>(x[i]) * x[i];
    for (; i + 4 <= n; i += 4)
        for (int k = 0; k < 4; ++k)
            sums[static_cast<size_t>(k)] += static_cast<double>(x[i + k]) * x[i + k];
    for (; i < n; ++i)
        sums[static_cast<size_t>((first + i) & 3)] += static_cast<double>(x[i]) * x[i];
}

double total(const std::array<double, 4>& sums)
{
    // The fixed grouping keeps the rounding the same from call to call.
    return (sums[0] + sums[1]) + (sums[2] + sums[3]);
}

// Sections that follow each other on one buffer run as one chain; a
// dynamic section that is off is left out.
class Chain {
public:
    template <size_t N>
    Chain& add(std::array<Vantor::Common::DSP::AdaptiveBiquad, N>& sections)
    {
        for (auto& section : sections)
            sections_[count_++] = &section;
        return *this;
    }
    Chain& add(Preamp::DynamicSection& section, bool on)
    {
        // Coefficients are brought up to date only for a section that will run; one that is off
        // keeps its dirty flag until it is switched on.
        if (on) {
            section.prepare();
            sections_[count_++] = &section.filter;
        }
        return *this;
    }
    void run(float* buffer, int n) const { BiquadFilter::processChain(sections(), buffer, n); }
    // Two channels' chains, each as its run would give.
    static void runPair(const Chain& a, float* bufferA, const Chain& b, float* bufferB, int n)
    {
        BiquadFilter::processChainPair(a.sections(), bufferA, b.sections(), bufferB, n);
    }

private:
    std::span<BiquadFilter* const> sections() const
    {
        return std::span<BiquadFilter* const>(sections_.data(), static_cast<size_t>(count_));
    }

    // add does not check the bound. The longest chain, the three stage2Post_ sections with
    // millerLP_, fills all four slots. Only pointers are held, so the sections must outlive the
    // chain.
    std::array<BiquadFilter*, 4> sections_{};
    int count_ = 0;
};

} // namespace

void Preamp::DynamicSection::setCorner(float freqHz)
{
    // Changes under 0.3 percent are dropped before the costly logarithm. lastRequested stays put
    // then, so a slow drift still adds up until it passes the limit.
    if (std::fabs(freqHz - lastRequested) < 0.003f * freqHz)
        return;
    lastRequested = freqHz;
    // Corners snap to a logarithmic grid with steps of about 2.9 percent, so small moves cost no
    // new filter design. 1000 Hz gives index 239 and about 999.3 Hz; 1005 Hz gives 239 again and
    // changes nothing. The 10 Hz floor keeps the logarithm defined for zero or negative input.
    const int newIndex = static_cast<int>(std::lround(std::log(std::fmax(freqHz, 10.0f)) * 34.6287f));
    if (newIndex != index) {
        index = newIndex;
        quantised = std::exp(static_cast<float>(newIndex) * 0.0289f);
        dirty = true;
    }
}

void Preamp::DynamicSection::prepare()
{
    if (dirty) {
        const auto type = kind != 0 ? BiquadFilter::HighPass : BiquadFilter::LowPass;
        if (order == 1)
            filter.configureFirstOrder(type, quantised, sampleRate);
        else
            filter.configure(type, quantised, Q, 0.0f, sampleRate);
        dirty = false;
    }
}

void Preamp::DynamicSection::run(float* buffer, int n)
{
    // This serves a section run by itself; in a chain, Chain::add does the preparing.
    prepare();
    filter.processBlock(buffer, buffer, n);
}

Preamp::Preamp(int maxBlockSize)
    : maxBlockSize_(std::max(maxBlockSize, 0)),
      oversampler_(44100.0, maxBlockSize_),
      buffer2x_(static_cast<size_t>(maxBlockSize_) * 2),
      buffer4x_(static_cast<size_t>(maxBlockSize_) * 4),
      buffer8x_(static_cast<size_t>(maxBlockSize_) * 8),
      rectified4x_(static_cast<size_t>(maxBlockSize_) * 4),
      rectified1x_(static_cast<size_t>(maxBlockSize_)),
      expanderGains_(static_cast<size_t>(maxBlockSize_) + 1)
{
    // Every preset id fits, so changing presets never allocates.
    presetId_.reserve(64);
    setSampleRate(44100.0);
    applyPreset("evh_5150iii");
}

void Preamp::setSampleRate(double rate)
{
    sampleRate_ = rate;
    oversampler_.setSampleRate(rate);
    gainKnob_.initialise(static_cast<float>(2.0 * rate));
    // The pot goes back to mid travel here, so the caller must set the gain knob again after a
    // rate change.
    potGain_ = gainPotGain(0.5f);
    stages_[0].setSampleRate(2.0 * rate);
    stages_[1].setSampleRate(4.0 * rate);
    stages_[2].setSampleRate(8.0 * rate);
    if (!presetId_.empty())
        applyPreset(presetId_);
}

void Preamp::applyPreset(std::string_view id)
{
    const presets::PreampPreset* record = findPreset(id);
    // id may be a view of presetId_ itself, as when setSampleRate calls, so it must not be read
    // after this assignment. The id kept is the one of the record found, not the text asked for.
    presetId_ = record->id;
    applyRecord(*record, false);
}

void Preamp::applyCustomPreset(const presets::PreampPreset& preset)
{
    // presetId_ keeps the last built-in id, so a later setSampleRate loads that preset again; a
    // custom record has to be applied after the rate is set.
    applyRecord(preset, true);
}

void Preamp::loadPreset()
{
    applyPreset("evh_5150iii");
}

void Preamp::setGainKnob(float knob)
{
    // The knob acts twice: through the gain knob model and through a plain factor, both applied in
    // segmentAt2xGain.
    gainKnob_.setKnob(knob);
    potGain_ = gainPotGain(knob);
}

float Preamp::gainPotGain(float knob)
{
    // NaN and values outside the travel count as its ends.
    const float k = knob >= 0.0f ? std::min(knob, 1.0f) : 0.0f;
    // The travel is linear in decibels: 1 gives a factor of 1, 0.5 cuts by half of
    // kGainPotRangeDb, 0 by all of it.
    return std::pow(10.0f, -(1.0f - k) * kGainPotRangeDb / 20.0f);
}

void Preamp::setGainKnobModel(const std::string& id)
{
    gainKnob_.setCurveById(id.c_str());
}

void Preamp::applyRecord(const presets::PreampPreset& record, bool custom)
{
    const float r = static_cast<float>(sampleRate_);

    // A table in the record wins. Without one, a built-in record uses its own id as the curve id,
    // and a custom record its curve id if it has one; otherwise the present curve stays.
    if (record.gainKnobTable != nullptr)
        gainKnob_.setTable(record.gainKnobTable);
    else if (!custom)
        gainKnob_.setCurveById(record.id);
    else if (record.gainKnobCurveId != nullptr)
        gainKnob_.setCurveById(record.gainKnobCurveId);

    const presets::StageDef* defs[3] = {&record.stage1, &record.stage2, &record.stage3};
    for (size_t s = 0; s < 3; ++s) {
        const presets::StageDef& def = *defs[s];
        dsp::TubeStage& stage = stages_[s];
        stage.setType(static_cast<dsp::TubeType>(def.type));
        stage.setPreGain(def.preGain);
        stage.setPostGain(def.postGain);
        stage.setBias(0.0f);
        biasShiftDepths_[s] = def.biasShiftMax;
        if (def.type == dsp::FUZZ_CORE) {
            stage.setFuzzMode(def.fuzzMode);
            stage.setFuzzCeiling(def.fuzzCeiling);
            stage.setFuzzKnee(def.fuzzKnee);
        }
    }

    // The rate given to each group must be that of the buffer it runs on in the segment functions,
    // or its corner frequencies would shift by the ratio of the two.
    for (size_t i = 0; i < stage1Pre_.size(); ++i)
        configureFilterFromDef(&stage1Pre_[i], record.stage1Pre[i], r);
    for (size_t i = 0; i < stage1Post_.size(); ++i)
        configureFilterFromDef(&stage1Post_[i], record.stage1Post[i], 2.0f * r);
    for (size_t i = 0; i < stage2Pre_.size(); ++i)
        configureFilterFromDef(&stage2Pre_[i], record.stage2Pre[i], 4.0f * r);
    for (size_t i = 0; i < stage2Post_.size(); ++i)
        configureFilterFromDef(&stage2Post_[i], record.stage2Post[i], 4.0f * r);
    for (size_t i = 0; i < stage3Pre_.size(); ++i)
        configureFilterFromDef(&stage3Pre_[i], record.stage3Pre[i], 8.0f * r);
    for (size_t i = 0; i < postEQ_.size(); ++i)
        configureFilterFromDef(&postEQ_[i], record.postEQ[i], r);

    // The flags are raised by hand because setCorner below raises them only when the grid index
    // changes. After a change of sample rate alone the index stays the same, yet the coefficients
    // are out of date.
    earlyMillerLP_.sampleRate = 2.0f * r;
    gridHP_.sampleRate = 4.0f * r;
    millerLP_.sampleRate = 4.0f * r;
    for (DynamicSection* section : {&gridHP_, &millerLP_, &earlyMillerLP_})
        section->dirty = true;

    // These two step once per dynamics step: their coefficients are for the
    // step rate, so the record's milliseconds hold (at the host rate a 150 ms
    // release would act over 128 times as long).
    const float stepRate = r / static_cast<float>(kDynamicsStep);
    sagFollower_.configure(record.sagAttack_ms, record.sagRelease_ms, stepRate);
    gridFollower_.configure(record.gridAttack_ms, record.gridRelease_ms, stepRate);
    sagDepthDb_ = record.sagDepth_dB;
    millerIdleHz_ = record.fcLP_idle;
    // The low-pass corners move in octaves: an idle of 5000 Hz and a maximum of 10000 Hz give a
    // range of 1, and halfway is 5000 x 2^0.5 = 7071 Hz. Both frequencies must be above zero. The
    // grid high-pass moves linearly in Hz instead.
    millerLog2Range_ = std::log2(record.fcLP_max / record.fcLP_idle);
    earlyLog2Range_ = std::log2(record.fcLP_max_early / record.fcLP_idle_early);
    earlyIdleHz_ = record.fcLP_idle_early;
    gridIdleHz_ = record.fcHP_idle;
    gridRangeHz_ = record.fcHP_max - record.fcHP_idle;
    millerLP_dyn_ = record.millerLP_dyn;
    earlyMiller_dyn_ = record.earlyMiller_dyn;
    gridHP_dyn_ = record.gridHP_dyn;

    // A custom record leaves the memory of these three filters alone, while the fixed filters
    // above are reset for either kind of record.
    if (!custom)
        for (DynamicSection* section : {&gridHP_, &millerLP_, &earlyMillerLP_}) {
            section->filter.reset();
            section->dirty = true;
        }

    earlyMillerLP_.setCorner(record.fcLP_idle_early);
    gridHP_.setCorner(record.fcHP_idle);
    millerLP_.setCorner(record.fcLP_idle);

    // Unlike the two followers above, this one steps once per host sample, so it takes the full
    // rate.
    expanderFollower_.configure(record.expanderAttack_ms, record.expanderRelease_ms, r);
    expanderThreshDb_ = record.expanderThresh_dB;
    expanderRatio_ = record.expanderRatio;
    expanderAttackMs_ = record.expanderAttack_ms;
    expanderReleaseMs_ = record.expanderRelease_ms;

    // An envelope of 1 means no sag, 0 means no grid drive.
    sagEnvelope_ = 1.0f;
    gridEnvelope_ = 0.0f;
    sagGain_ = 1.0f;
    biasTargets_ = {};
}

void Preamp::configureFilterFromDef(AdaptiveBiquad* section, const presets::FilterDef& def, float sampleRate)
{
    if (section == nullptr)
        return;
    section->reset();
    BiquadFilter::Type type;
    switch (def.type) {
    case presets::FilterDef::HighPass: type = BiquadFilter::HighPass; break;
    case presets::FilterDef::LowPass: type = BiquadFilter::LowPass; break;
    case presets::FilterDef::LowShelf: type = BiquadFilter::LowShelf; break;
    case presets::FilterDef::HighShelf: type = BiquadFilter::HighShelf; break;
    case presets::FilterDef::Peak: type = BiquadFilter::Peaking; break;
    case presets::FilterDef::Notch: type = BiquadFilter::Notch; break;
    // Bypass is done by coefficients, so the section stays in its chain. An unknown type returns
    // with the reset alone.
    case presets::FilterDef::Bypass: section->resetCoeff(); return;
    default: return;
    }
    section->configureFromOrder(type, def.order, def.fc, def.Q, def.gain, sampleRate);
}

void Preamp::processBlock(const float* in, float* out, int n)
{
    // The envelopes and the stages' sag move once per step of kDynamicsStep
    // samples. An empty block runs no segment: it would measure 0/0 into the
    // envelope followers and leave them not-a-number for good.
    forEachStepSegment(n, kDynamicsStep, stepPosition_, maxBlockSize_,
                       [&](int done, int m) { processSegment(in + done, out + done, m); });
}

void Preamp::processSegment(const float* in, float* out, int n)
{
    float* b2 = buffer2x_.data();
    float* b4 = buffer4x_.data();
    float* b8 = buffer8x_.data();
    // out doubles as the host-rate work buffer. Each count is the length of that call's input: for
    // n = 16 the steps up take 16, 32 and 64 samples. The way down overwrites b4 and b2 but leaves
    // b8, so at segmentEnd b8 holds stage 3's output and b2 the finished signal at 2x, the two
    // signals segmentLevels measures.
    segmentAtHostRate(in, out, n);
    oversampler_.upsampleTo2x(out, b2, n);
    segmentAt2x(n);
    oversampler_.upsampleFrom2xTo4x(b2, b4, 2 * n);
    segmentAt4x(n);
    oversampler_.upsampleFrom4xTo8x(b4, b8, 4 * n);
    segmentAt8x(n);
    oversampler_.downsampleFrom8xTo4x(b8, b4, 8 * n);
    oversampler_.downsampleFrom4xTo2x(b4, b2, 4 * n);
    oversampler_.downsampleFrom2x(b2, out, 2 * n);
    segmentEnd(out, n);
}

void Preamp::processSegmentPair(Preamp& a, const float* inA, float* outA, Preamp& b, const float* inB, float* outB,
                                int n)
{
    using Vantor::DSP::Oversampler;
    Oversampler& oa = a.oversampler_;
    Oversampler& ob = b.oversampler_;
    float* a2 = a.buffer2x_.data();
    float* a4 = a.buffer4x_.data();
    float* a8 = a.buffer8x_.data();
    float* b2 = b.buffer2x_.data();
    float* b4 = b.buffer4x_.data();
    float* b8 = b.buffer8x_.data();
    // Each channel's steps in its own order, as processSegment on each; the
    // filter chains of the two run side by side.
    for (Preamp* p : {&a, &b})
        p->segmentStart();
    // outA is written before inB is read, so outA must not overlap inB.
    if (inA != outA)
        std::copy(inA, inA + n, outA);
    if (inB != outB)
        std::copy(inB, inB + n, outB);
    Chain::runPair(Chain().add(a.stage1Pre_), outA, Chain().add(b.stage1Pre_), outB, n);
    Oversampler::upsampleTo2x(oa, outA, a2, ob, outB, b2, n);

    for (Preamp* p : {&a, &b}) {
        p->stages_[0].setBiasTarget(p->biasTargets_[0]);
        p->stages_[0].processAtCurrentSag(p->buffer2x_.data(), p->buffer2x_.data(), 2 * n);
    }
    Chain::runPair(Chain().add(a.stage1Post_).add(a.earlyMillerLP_, a.earlyMiller_dyn_), a2,
                   Chain().add(b.stage1Post_).add(b.earlyMillerLP_, b.earlyMiller_dyn_), b2, 2 * n);
    for (Preamp* p : {&a, &b})
        p->segmentAt2xGain(n);
    Oversampler::upsampleFrom2xTo4x(oa, a2, a4, ob, b2, b4, 2 * n);

    Chain::runPair(Chain().add(a.gridHP_, a.gridHP_dyn_).add(a.stage2Pre_), a4,
                   Chain().add(b.gridHP_, b.gridHP_dyn_).add(b.stage2Pre_), b4, 4 * n);
    for (Preamp* p : {&a, &b}) {
        p->stages_[1].setBiasTarget(p->biasTargets_[1]);
        p->stages_[1].processAtCurrentSag(p->buffer4x_.data(), p->buffer4x_.data(), 4 * n);
    }
    Chain::runPair(Chain().add(a.stage2Post_).add(a.millerLP_, a.millerLP_dyn_), a4,
                   Chain().add(b.stage2Post_).add(b.millerLP_, b.millerLP_dyn_), b4, 4 * n);
    Oversampler::upsampleFrom4xTo8x(oa, a4, a8, ob, b4, b8, 4 * n);

    Chain::runPair(Chain().add(a.stage3Pre_), a8, Chain().add(b.stage3Pre_), b8, 8 * n);
    for (Preamp* p : {&a, &b}) {
        p->stages_[2].setBiasTarget(p->biasTargets_[2]);
        p->stages_[2].processAtCurrentSag(p->buffer8x_.data(), p->buffer8x_.data(), 8 * n);
    }
    Oversampler::downsampleFrom8xTo4x(oa, a8, a4, ob, b8, b4, 8 * n);
    Oversampler::downsampleFrom4xTo2x(oa, a4, a2, ob, b4, b2, 4 * n);
    Oversampler::downsampleFrom2x(oa, a2, outA, ob, b2, outB, 2 * n);

    // The levels come from the 2x and 8x buffers, not from out, so they can be taken before the
    // paired post-EQ.
    a.segmentLevels(n);
    b.segmentLevels(n);
    Chain::runPair(Chain().add(a.postEQ_), outA, Chain().add(b.postEQ_), outB, n);
}

void Preamp::processBlockPair(Preamp& a, const float* inA, float* outA, Preamp& b, const float* inB, float* outB,
                              int n)
{
    // Two preamps step together only where they cut the block alike.
    if (&a == &b || a.stepPosition_ != b.stepPosition_ || a.maxBlockSize_ != b.maxBlockSize_) {
        a.processBlock(inA, outA, n);
        b.processBlock(inB, outB, n);
        return;
    }
    forEachStepSegment(n, kDynamicsStep, a.stepPosition_, a.maxBlockSize_, [&](int done, int m) {
        processSegmentPair(a, inA + done, outA + done, b, inB + done, outB + done, m);
    });
}

void Preamp::segmentStart()
{
    // Runs only on the first segment of a step. The sag targets must be set before the stages
    // glide towards them.
    if (stepPosition_ == 0) {
        updateDynamics();
        for (auto& stage : stages_)
            stage.glideSag();
    }
}

void Preamp::segmentAtHostRate(const float* in, float* out, int n)
{
    segmentStart();
    if (in != out)
        std::copy(in, in + n, out);
    Chain().add(stage1Pre_).run(out, n);
}

void Preamp::segmentAt2x(int n)
{
    float* b2 = buffer2x_.data();
    stages_[0].setBiasTarget(biasTargets_[0]);
    stages_[0].processAtCurrentSag(b2, b2, 2 * n);
    Chain().add(stage1Post_).add(earlyMillerLP_, earlyMiller_dyn_).run(b2, 2 * n);
    segmentAt2xGain(n);
}

void Preamp::segmentAt2xGain(int n)
{
    // Kept apart from segmentAt2x so that the paired path can share it after running its own
    // filter chains.
    float* b2 = buffer2x_.data();
    gainKnob_.process(b2, b2, 2 * n);
    const float pot = potGain_;
    for (int i = 0; i < 2 * n; ++i)
        b2[i] *= pot;
}

void Preamp::segmentAt4x(int n)
{
    float* b4 = buffer4x_.data();
    // The moving grid high-pass sits before stage 2 and the moving low-pass after it; the order
    // matters because the stage between them is not linear.
    Chain().add(gridHP_, gridHP_dyn_).add(stage2Pre_).run(b4, 4 * n);
    stages_[1].setBiasTarget(biasTargets_[1]);
    stages_[1].processAtCurrentSag(b4, b4, 4 * n);
    Chain().add(stage2Post_).add(millerLP_, millerLP_dyn_).run(b4, 4 * n);
}

void Preamp::segmentAt8x(int n)
{
    float* b8 = buffer8x_.data();
    Chain().add(stage3Pre_).run(b8, 8 * n);
    stages_[2].setBiasTarget(biasTargets_[2]);
    stages_[2].processAtCurrentSag(b8, b8, 8 * n);
}

void Preamp::segmentEnd(float* out, int n)
{
    segmentLevels(n);
    Chain().add(postEQ_).run(out, n);
}

void Preamp::segmentLevels(int n)
{
    const float* b2 = buffer2x_.data();
    const float* b8 = buffer8x_.data();
    // The step's levels: stage 3's output at 8x for the sag, the output at
    // 2x for the grid (read when the next step begins).
    addSquares(sagSquares_, b8, 8 * n, 8 * stepPosition_);
    addSquares(gridSquares_, b2, 2 * n, 2 * stepPosition_);
    stepPosition_ += n;
    // Testing for equality relies on segments that end exactly on the step border; one that ran
    // across it would skip the reset and let the sums grow on.
    if (stepPosition_ == kDynamicsStep) {
        const double m = total(sagSquares_) / (8.0 * kDynamicsStep);
        // The root mean square covers the whole step. A followed level of 0.3 gives an envelope of
        // 0.7; below 0.001 it counts as silence and gives exactly 1.
        const float level = sagFollower_.process(static_cast<float>(std::sqrt(m + 1e-12)));
        sagEnvelope_ = level < 0.001f ? 1.0f : 1.0f - level;
        gridMeanSquare_ = total(gridSquares_) / (2.0 * kDynamicsStep);
        sagSquares_ = {};
        gridSquares_ = {};
        stepPosition_ = 0;
    }
}

void Preamp::updateDynamics()
{
    if (maxBlockSize_ == 0)
        return;
    // A level near or above 1 would take the envelope to zero or below; the floor limits the cut
    // to 98 percent of the depth.
    sagEnvelope_ = std::max(sagEnvelope_, 0.02f);
    // With an envelope of 0.7 and a depth of 6 dB the cut is 1.8 dB, a factor of 0.813. Stage 2
    // gets 1.3 times that cut in decibels, about 0.764, and stage 1 none.
    sagGain_ = std::pow(10.0f, -(1.0f - sagEnvelope_) * sagDepthDb_ / 20.0f);
    stages_[0].setSagTarget(1.0f);
    stages_[1].setSagTarget(std::pow(sagGain_, 1.3f));
    stages_[2].setSagTarget(sagGain_);

    // The previous step's output at 2x.
    const float level = gridFollower_.process(static_cast<float>(std::sqrt(gridMeanSquare_ + 1e-12)) * 1.5707964f);
    // Levels up to 0.05 leave the grid at rest. Above that the polynomial eases in: a level of
    // 0.55 gives g = 0.5 and an envelope of 0.25 x 2 = 0.5.
    const float g = std::max(level - 0.05f, 0.0f);
    gridEnvelope_ = g * g * (3.0f - 2.0f * g);

    for (size_t s = 0; s < 3; ++s)
        biasTargets_[s] = biasShiftDepths_[s] * gridEnvelope_;

    // x is 0 at rest, which gives the idle corners, and grows with the sag. setCorner only marks a
    // change; the coefficients follow when the section joins a chain.
    const float x = 1.0f - sagEnvelope_;
    if (earlyMiller_dyn_)
        earlyMillerLP_.setCorner(earlyIdleHz_ * std::exp2(x * earlyLog2Range_));
    if (millerLP_dyn_)
        millerLP_.setCorner(millerIdleHz_ * std::exp2(x * millerLog2Range_));
    if (gridHP_dyn_)
        gridHP_.setCorner(gridIdleHz_ + gridEnvelope_ * gridRangeHz_);
}

void Preamp::reset()
{
    // Clears the running signal state but keeps the preset, the gains and the sample rate.
    // Afterwards the next sample starts a new step, with a grid level of silence.
    oversampler_.reset();
    for (auto* buffer : {&buffer2x_, &buffer4x_, &buffer8x_, &rectified4x_, &rectified1x_, &expanderGains_})
        std::fill(buffer->begin(), buffer->end(), 0.0f);
    // The raw pointers let groups of different types share a loop, so the counts of 2 and 3 must
    // follow the array sizes.
    for (auto* group : {stage1Pre_.data(), stage1Post_.data(), stage2Pre_.data(), stage3Pre_.data()})
        for (int i = 0; i < 2; ++i)
            group[i].reset();
    for (auto* group : {stage2Post_.data(), postEQ_.data()})
        for (int i = 0; i < 3; ++i)
            group[i].reset();
    for (DynamicSection* section : {&gridHP_, &millerLP_, &earlyMillerLP_}) {
        section->filter.reset();
        section->dirty = true;
    }
    for (auto& stage : stages_)
        stage.resetState();
    gainKnob_.reset();
    sagFollower_.reset();
    gridFollower_.reset();
    expanderFollower_.reset();
    sagEnvelope_ = 1.0f;
    gridEnvelope_ = 0.0f;
    sagGain_ = 1.0f;
    biasTargets_ = {};
    expanderGain_ = 1.0f;
    holdCounter_ = 0;
    stepPosition_ = 0;
    sagSquares_ = {};
    gridSquares_ = {};
    gridMeanSquare_ = 0.0;
}

void Preamp::runExpanderModel(float* io, const float* rectified, int n, bool)
{
    // A larger n would run past expanderGains_. Both io and rectified must hold 4 x n samples.
    if (n <= 0 || n > maxBlockSize_)
        return;
    const float preDb = 20.0f * std::log10(stages_[0].preGain() + 1e-10f);
    const float knobDb = gainKnob_.getCurrentExtraGain_dB();
    // The threshold is moved back by the gain ahead of it and 2 dB more: -50 dB with a pre-gain of
    // 10 and no knob gain becomes -72 dB, a level of 0.00025.
    const float threshold = std::pow(10.0f, (expanderThreshDb_ - preDb - knobDb - 2.0f) / 20.0f);

    const float r = static_cast<float>(sampleRate_);
    const float attack = std::exp(-1.0f / (expanderAttackMs_ * 0.001f * r));
    const float releaseExponent = -1.0f / (0.001f * expanderReleaseMs_ * r);
    const float slowReleaseExponent = -1.0f / (0.25f * r);
    // The hold lasts 25 ms, which is 1102 samples at 44100 Hz.
    const int hold = static_cast<int>(r * 0.025f);
    const float power = expanderRatio_ - 1.0f;

    float g = expanderGain_;
    for (int i = 0; i < n; ++i) {
        const float level = expanderFollower_.process(rectified[4 * i]);
        // Below the threshold the gain falls by ratio - 1 dB per dB: with a ratio of 2, half the
        // threshold gives 0.5. The floor is -50 dB.
        const float target = level >= threshold ? 1.0f : std::max(0.0031622776f, std::pow(level / threshold, power));
        // A falling gain rearms the hold each time. Once the target stops falling below g, g stays
        // frozen until the counter runs out, and only then recovers.
        if (target < g) {
            g = g * attack + target * (1.0f - attack);
            holdCounter_ = hold;
        } else if (holdCounter_ > 0) {
            --holdCounter_;
        } else {
            // Below -20 dB the gain recovers slowly, so a decaying note does
            // not pump back up.
            const float c = std::exp(g < 0.1f ? slowReleaseExponent : releaseExponent);
            g = g * c + target * (1.0f - c);
        }
        expanderGains_[static_cast<size_t>(i)] = g;
    }
    // The gain is carried into the next call, so block borders make no jump.
    expanderGain_ = g;
    expanderGains_[static_cast<size_t>(n)] = expanderGains_[static_cast<size_t>(n) - 1];
    // Each host-rate gain covers four samples at 4x, as j / 4 rounds down.
    for (int j = 0; j < 4 * n; ++j)
        io[j] *= expanderGains_[static_cast<size_t>(j / 4)];
}

} // namespace qv::vantor
