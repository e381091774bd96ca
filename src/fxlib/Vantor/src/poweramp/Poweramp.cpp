/*
 * Turns mono blocks into power-amp output and applies the preset that voices it. A block is cut
 * into segments that stay within one sag step: segmentFront writes the master-scaled input to
 * work_, the oversampler and tube_ work in the scratch buffers, and segmentBack finishes in the
 * output array. The sag links segments through headroom_, which segmentBack leaves behind and
 * segmentFront reads when the next step starts. Preset values reach the stages through
 * applyRecord, which setSampleRate runs again because filters and follower depend on the rate.
 */
#include "Vantor/src/poweramp/Poweramp.h"

#include "Common/ParamBounds.h"
#include "Vantor/src/common/StepSegments.h"

#include <algorithm>
#include <cmath>

namespace qv::vantor {

namespace {

using poweramp::presets::FilterDef;

} // namespace

// maxBlockSize_ is declared ahead of the buffers, so it is already limited when they are sized; a
// negative size becomes 0.
Poweramp::Poweramp(int maxBlockSize)
    : maxBlockSize_(std::max(maxBlockSize, 0)),
      bloom_(maxBlockSize_),
      work_(static_cast<size_t>(maxBlockSize_)),
      oversampler_(44100.0, maxBlockSize_),
      work2x_(static_cast<size_t>(maxBlockSize_) * 2),
      work4x_(static_cast<size_t>(maxBlockSize_) * 4),
      side_(static_cast<size_t>(maxBlockSize_))
{
    // Every preset id fits, so changing presets never allocates.
    presetId_.reserve(64);
    // presetId_ is still empty here, so this sets rates and smoothing but applies no preset.
    setSampleRate(44100.0);
}

void Poweramp::setSampleRate(double fs)
{
    sampleRate_ = fs;
    // One-pole smoothing with a 5 ms time constant: at 44.1 kHz each sample covers about 0.0045 of
    // the remaining distance.
    master_.coefficient = static_cast<float>(1.0 - std::exp(-1.0 / (0.005 * fs)));
    // The sag gain moves once per dynamics step: its 20 ms are counted in
    // steps, not in samples (at the sample rate they would act over 128 times
    // as long).
    sagCoefficient_ = static_cast<float>(1.0 - std::exp(-static_cast<double>(kDynamicsStep) / (0.02 * fs)));
    oversampler_.setSampleRate(fs);
    bloom_.setSampleRate(static_cast<float>(fs));
    tube_.setSampleRate(4.0 * fs);
    dcBlocker_.configure(20.0f, static_cast<float>(fs));
    // Only the id is stored, so the record is looked up again; the field values of a custom record
    // are not kept here.
    if (!presetId_.empty())
        applyPreset(presetId_);
}

void Poweramp::reset()
{
    dcBlocker_.reset();
    for (auto& f : postEQ_)
        f.reset();
    presence_.reset();
    bloom_.reset();
    oversampler_.reset();
    sagFollower_.reset();
    for (auto* buffer : {&work_, &work2x_, &work4x_})
        std::fill(buffer->begin(), buffer->end(), 0.0f);
    // Full headroom goes with a target and gain of 1, and position 0 makes the next segment begin
    // a new sag step.
    headroom_ = 1.0f;
    sagTarget_ = 1.0f;
    sagGain_ = 1.0f;
    stepPosition_ = 0;
}

void Poweramp::applyPreset(std::string_view id)
{
    applyRecord(*poweramp::findPreset(id));
}

void Poweramp::applyCustomPreset(const poweramp::presets::PowerampPreset& preset)
{
    applyRecord(preset);
}

void Poweramp::applyRecord(const poweramp::presets::PowerampPreset& record)
{
    const double fs = sampleRate_;
    // A record without an id leaves presetId_ empty, and setSampleRate then has nothing to
    // re-apply.
    presetId_ = record.id != nullptr ? record.id : "";
    if (fs > 0.0)
        sagFollower_.configure(record.attack_ms, record.release_ms, static_cast<float>(fs));
    sagDepthDb_ = record.depth_dB;
    floor_ = record.floor;
    lowCutFc_ = record.lowCutFc;
    highCutFc_ = record.highCutFc;

    tube_.setType(static_cast<dsp::PowerTubeType>(record.type));
    tube_.setPreGain(record.preGain);
    tube_.setPostGain(record.postGain);
    tube_.setGridBias(record.bias);

    // Filled by position in the field order of DynamicParams; its first five fields are all float,
    // so swapped values would still compile.
    bloom_.setDynamicParams({record.bloomWet, record.bloomThumpGain_dB, record.bloomShelfGain_dB, record.bloomDipGain_dB,
                             record.envSlowRelease_ms, record.thumpSemitone});
    bloom_.setBloomMode(record.bloomMode);
    // Without a full kernel, loadIR gets null and loads a unit impulse, so the former preset's
    // kernel does not stay.
    const bool kernel = record.firData != nullptr && record.length == 256;
    bloom_.loadIR(kernel ? record.firData : nullptr, kernel ? 256 : 0);

    if (fs > 0.0)
        configurePostEQFilters(record.postEQ, fs);
}

void Poweramp::configurePostEQFilters(const poweramp::presets::PostEQConfig& config, double fs)
{
    for (size_t i = 0; i < postEQ_.size(); ++i)
        configureFilterFromDef(&postEQ_[i], config.filters[i], static_cast<float>(fs));
}

void Poweramp::configureFilterFromDef(BiquadFilter* filter, const FilterDef& def, float fs)
{
    if (filter == nullptr)
        return;
    // The history was built with the old coefficients, so it is cleared before new ones are set.
    filter->reset();
    BiquadFilter::Type type = BiquadFilter::Peaking;
    switch (def.type) {
    case FilterDef::Bypass: filter->resetCoeff(); return;
    case FilterDef::HighPass: type = BiquadFilter::HighPass; break;
    case FilterDef::LowPass: type = BiquadFilter::LowPass; break;
    case FilterDef::LowShelf: type = BiquadFilter::LowShelf; break;
    case FilterDef::HighShelf: type = BiquadFilter::HighShelf; break;
    case FilterDef::Notch: type = BiquadFilter::Notch; break;
    // Peaking and types not listed above keep the Peaking chosen before the switch.
    default: break;
    }
    filter->configure(type, def.fc, def.Q, def.gain, fs);
}

// Moves only the target; segmentFront glides the gain towards it. A knob at 0.5 gives a target of
// about 0.607.
void Poweramp::setMasterKnob(float knob)
{
    // NaN reads as 0: the smoother never takes a value it cannot leave.
    master_.target = std::pow(boundedUnit(knob), 0.72f);
}

void Poweramp::setPresence(float presence)
{
    presenceValue_ = boundedUnit(presence);
    updatePostPresenceFilters();
}

void Poweramp::updatePostPresenceFilters()
{
    presence_.configure(BiquadFilter::HighShelf, 4500.0f, 0.5f, 12.0f * presenceValue_ - 6.0f,
                        static_cast<float>(sampleRate_));
}

// The floor limits the sag to (1 - floor) x depth. With floor 0.5, depth 6 dB and an envelope of
// 0.8, headroom 0.2 is raised to 0.5 and the target is -3 dB, about 0.708.
void Poweramp::updateDynamics(int)
{
    headroom_ = std::max(floor_, headroom_);
    sagTarget_ = std::pow(10.0f, -(1.0f - headroom_) * sagDepthDb_ / 20.0f);
}

void Poweramp::processBlock(const float* in, float* out, int n)
{
    // The sag target and gain move once per step of kDynamicsStep samples.
    forEachStepSegment(n, kDynamicsStep, stepPosition_, maxBlockSize_,
                       [&](int done, int m) { processSegment(in + done, out + done, m); });
}

// Each call takes the sample count of its own input, hence n, 2n and 4n. The input is read
// completely in segmentFront before out is written, which lets both be one array.
void Poweramp::processSegment(const float* in, float* out, int n)
{
    float* work = work_.data();
    float* work2x = work2x_.data();
    float* work4x = work4x_.data();
    segmentFront(in, n);
    oversampler_.upsampleTo2x(work, work2x, n);
    oversampler_.upsampleFrom2xTo4x(work2x, work4x, 2 * n);
    tube_.process(work4x, work4x, 4 * n);
    oversampler_.downsampleFrom4xTo2x(work4x, work2x, 4 * n);
    oversampler_.downsampleFrom2x(work2x, out, 2 * n);
    segmentBack(out, n);
}

void Poweramp::processBlockPair(Poweramp& a, const float* inA, float* outA, Poweramp& b, const float* inB,
                                float* outB, int n)
{
    // Two power amps step together only where they cut the block alike.
    if (&a == &b || a.stepPosition_ != b.stepPosition_ || a.maxBlockSize_ != b.maxBlockSize_) {
        a.processBlock(inA, outA, n);
        b.processBlock(inB, outB, n);
        return;
    }
    using Vantor::DSP::Oversampler;
    // The cuts come from a alone but hold for b too, since each segmentFront advances its own
    // equal step position by m.
    forEachStepSegment(n, kDynamicsStep, a.stepPosition_, a.maxBlockSize_, [&](int done, int m) {
        float* a1 = a.work_.data();
        float* a2 = a.work2x_.data();
        float* a4 = a.work4x_.data();
        float* b1 = b.work_.data();
        float* b2 = b.work2x_.data();
        float* b4 = b.work4x_.data();
        a.segmentFront(inA + done, m);
        b.segmentFront(inB + done, m);
        Oversampler::upsampleTo2x(a.oversampler_, a1, a2, b.oversampler_, b1, b2, m);
        Oversampler::upsampleFrom2xTo4x(a.oversampler_, a2, a4, b.oversampler_, b2, b4, 2 * m);
        a.tube_.process(a4, a4, 4 * m);
        b.tube_.process(b4, b4, 4 * m);
        Oversampler::downsampleFrom4xTo2x(a.oversampler_, a4, a2, b.oversampler_, b4, b2, 4 * m);
        Oversampler::downsampleFrom2x(a.oversampler_, a2, outA + done, b.oversampler_, b2, outB + done, 2 * m);
        a.segmentBack(outA + done, m);
        b.segmentBack(outB + done, m);
    });
}

void Poweramp::segmentFront(const float* in, int n)
{
    float* work = work_.data();
    // headroom_ still holds the envelope from the preceding segment, so the sag trails the signal.
    // At 44.1 kHz the coefficient is about 0.135: a target of 0.708 moves a gain of 1 to about
    // 0.96 in the first step.
    if (stepPosition_ == 0) {
        updateDynamics(kDynamicsStep);
        // The target is the one just taken.
        sagGain_ += (sagTarget_ - sagGain_) * sagCoefficient_;
    }
    stepPosition_ = (stepPosition_ + n) % kDynamicsStep;

    // The gain moves before it is used. It runs in a local: a store to
    // work[] could alias the member.
    const float target = master_.target, coefficient = master_.coefficient;
    float current = master_.current;
    for (int i = 0; i < n; ++i) {
        current += (target - current) * coefficient;
        work[i] = in[i] * current;
    }
    master_.current = current;
}

void Poweramp::segmentBack(float* out, int n)
{
    // The follower hears the tube's output before presence and sag gain, so the sag does not
    // measure its own effect. Each sample overwrites headroom_; the last one is what the next step
    // reads.
    for (int i = 0; i < n; ++i)
        headroom_ = 1.0f - sagFollower_.process(std::fabs(out[i]));

    presence_.processBlock(out, out, n);

    for (int i = 0; i < n; ++i)
        out[i] *= sagGain_;

    for (auto& f : postEQ_)
        f.processBlock(out, out, n);

    // The bloom runs in place, so its side chain gets a copy of the post-EQ signal.
    std::copy(out, out + n, side_.data());
    bloom_.processBlock(out, out, side_.data(), n);
    dcBlocker_.processBlock(out, out, n);
}

} // namespace qv::vantor
