/*
 * Makes a bass sound block by block: the dry input is copied aside, the signal is gated,
 * low-passed, shifted down, equalised and compressed in place, and the result is then scaled and
 * blended with the dry copy. Rate changes set up the whole chain, while type and pickup changes go
 * through applyVoicing alone, which leaves the gate, the low-pass and the shifter untouched.
 * Blocks longer than the prepared maximum are cut up before they reach the chain.
 */
#include "GuitarModeling/GuitarModelingGuitarToBass.h"

#include "Common/DspMath.h"
#include "Common/filters/FilterSeries.h"
#include "Common/IFxCommon.h"
#include "GuitarModeling/GuitarModelingVoicingTables.h"

#include <algorithm>
#include <cstring>

namespace {
constexpr float kGateThreshold = 0.36f; // about -92.5 dB
constexpr float kLowPassHz = 6000.0f;
constexpr float kLowPassQ = 0.7f;
constexpr float kOctaveDown = -12.0f;
constexpr int kBridge = 2;
} // namespace

GuitarModelingGuitarToBass::GuitarModelingGuitarToBass()
{
    prepare(DravikLib::kDefaultMaxBlockSize);
    onSampleRateChanged();
}

void GuitarModelingGuitarToBass::prepare(int maxBlock)
{
    // At least 1, because process advances by maxBlock_ and would never end with a step of 0.
    maxBlock_ = std::clamp(maxBlock, 1, DravikLib::kLargestMaxBlockSize);
    dry_.reserve(maxBlock_);
    gate_.prepare(maxBlock_);
    shifter_.setMaxBlockSize(maxBlock_);
    shifter_.reset();
    comp_.prepare(maxBlock_);
}

void GuitarModelingGuitarToBass::setSampleRate(float rate)
{
    if (!DravikLib::isUsableSampleRate(rate))
        return;
    sampleRate_ = rate;
    onSampleRateChanged();
}

void GuitarModelingGuitarToBass::onSampleRateChanged()
{
    gate_.setThreshold(kGateThreshold);
    gate_.setSampleRate(sampleRate_);
    sections_[0].setLP(0.0f, kLowPassHz, kLowPassQ, sampleRate_);
    shifter_.setSampleRate(sampleRate_);
    shifter_.reset();
    // Twelve semitones down is a ratio of 2^(-12/12) = 0.5, so 110 Hz comes out as 55 Hz.
    shifter_.setSemitone(kOctaveDown);
    applyVoicing();
    wet_ = 1.0f;
    comp_.setSampleRate(sampleRate_);
}

void GuitarModelingGuitarToBass::setPickUpPosition(int position)
{
    pickUpPosition_ = position;
    applyVoicing();
}

void GuitarModelingGuitarToBass::setTargetBass(int type)
{
    bassType_ = type;
    applyVoicing();
}

void GuitarModelingGuitarToBass::applyVoicing()
{
    // Another type keeps the voicing in place; it stays designed for the
    // current rate, as the type it came from is remembered.
    if (bassType_ == 0 || bassType_ == 1)
        designedType_ = bassType_;
    const auto type = static_cast<size_t>(designedType_);
    // Only position 2 picks the second column. Type 1 with the bridge gives kBassEq[1][1] and +3.5
    // dB; with the middle pickup it gives kBassEq[1][0] and -5 dB.
    const voicing::BassVoicing& v = voicing::kBassEq[type][pickUpPosition_ == kBridge ? 1 : 0];
    // Slot 0 holds the fixed low-pass, so table row i goes to slot i + 1.
    for (int i = 0; i < voicing::kBassSections; ++i)
        voicing::design(sections_[static_cast<size_t>(i + 1)], v.sections[static_cast<size_t>(i)], sampleRate_);
    outputGainDb_ = v.outputGainDb;
    outputGain_ = dbToGain(outputGainDb_);
    // The compressor depends on the type alone; a pickup change writes the same values again.
    const voicing::BassCompSettings& c = voicing::kBassComp[type];
    comp_.setThreshold(c.threshold);
    comp_.setRatio(c.ratio);
    comp_.setAttack(c.attack);
    comp_.setRelease(c.release);
    comp_.setOutputGain(c.outputGain);
}

void GuitarModelingGuitarToBass::process(const float* in, float* out, int count)
{
    // With a maximum of 4096, 10000 samples run as 4096, 4096 and 1808. A count of zero or less
    // does nothing.
    for (int done = 0; done < count; done += maxBlock_)
        block(in + done, out + done, std::min(maxBlock_, count - done));
}

void GuitarModelingGuitarToBass::block(const float* in, float* out, int n)
{
    float* dry = dry_.resizeTo(n);
    const size_t bytes = sizeof(float) * static_cast<size_t>(n);
    // The copy must come before the first write to out, which may be the same buffer as in.
    std::memcpy(dry, in, bytes);
    if (in != out)
        std::memmove(out, in, bytes);

    gate_.process(out, out, n);
    sections_[0].vDSP_process(out, out, static_cast<unsigned>(n));
    if (doPitchShift_)
        shifter_.process(out, out, n);
    FilterSeries voicingSections;
    for (int i = 1; i < kNumSections; ++i)
        voicingSections.add(sections_[static_cast<size_t>(i)]);
    voicingSections.process(out, out, n);
    comp_.process(out, out, n);

    const float gain = outputGain_, target = wetTarget_;
    float w = wet_;
    for (int k = 0; k < n; ++k) {
        const float y = out[k] * gain;
        // The wet share closes 1% of its distance to the target per sample: from 0 towards 1 it
        // would go 0.01, 0.0199 and so on. At 1 the dry part has weight 0. The output gain acts on
        // the wet part only.
        w = w + (target - w) * 0.01f;
        out[k] = w * y + (1.0f - w) * dry[k];
    }
    wet_ = w;
}
