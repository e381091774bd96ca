/*
 * Turns a model choice and bass, mid and treble knobs into a chain of tone filters and runs mono
 * audio through it, singly or two channels at once. A model change resets the sections, loads the
 * fixed baseline and then applies the knob tables; a knob change redoes just the bands and mix
 * that read that knob. For audio, the sections are gathered into filter series, and the topology
 * with two mid paths may run them from a held network instead. That network is built from the
 * current filters and mix, so code that changes them calls releaseNetwork first, and the next
 * block tries to hold it again.
 */
#include "Amp/tarnOneTonestack.h"

#include "Amp/AmpTypeValues.h"
#include "Common/DspMath.h"
#include "Common/PairedFade.h"
#include "Common/ParameterIndex.h"
#include "Common/StringFormat.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr int kFallbackModel = 4; // voicing of an index outside the table

// The tables cover the knobs' travel only: a value outside it (or NaN) reads
// the nearest end, never an extrapolated and possibly unstable design.
float knobPosition(float value)
{
    // For NaN the inner fmin returns its other argument, 1, so NaN lands on the top end of the
    // travel.
    return std::fmax(0.0f, std::fmin(1.0f, value));
}

// Tells how far a band moves from its centre table towards an end table, given the second knob b.
// The weight is 0 at b = 0.5 and reaches 1, or very nearly 1 for the quartic, at both ends. At b =
// 0.75 the linear rule gives 0.5 and the quartic about 0.90; at b = 0.25 they give 0.5 and about
// 0.70, so the quartic's two halves are not mirror images.
float blendWeight(ToneBlend blend, float b)
{
    if (blend == ToneBlend::linear)
        return b <= 0.5f ? 2.0f * (0.5f - b) : 2.0f * (b - 0.5f);
    if (blend == ToneBlend::quartic) {
        if (b >= 0.5f) {
            const float u = 2.0f * (b - 0.5f);
            return u * (4.2198057f + u * (-7.5541687f + u * (6.5048833f + u * -2.1706967f)));
        }
        const float t = 1.0f - 2.0f * b;
        return t * (2.1152706f + t * (-1.8343599f + t * (0.9410628f + t * -0.2210745f)));
    }
    return 0.0f;
}

// The value texts end in a letter f, as they are shown; the stored texts are
// the model's name and plain knob texts.
std::wstring bassText(float value)
{
    // The 0..1 knob is shown on a 0..10 scale: 0.5 reads "Bass 5.0f".
    return wstringWithFormat(L"Bass %1.1ff", value * 10.0f);
}

std::wstring midText(float value)
{
    return wstringWithFormat(L"Mid %1.1ff", value * 10.0f);
}

std::wstring trebleText(float value)
{
    return wstringWithFormat(L"Treble %1.1ff", value * 10.0f);
}

std::wstring toneText(float value)
{
    return wstringWithFormat(L"Tone %1.1ff", value * 10.0f);
}

constexpr auto kModelValues = ampTypeValues<kNumToneStackModels>();

constexpr FxParam kParams[] = {
    {.name = "Model", .defaultValue = 0.0f, .text = ampValueText, .choices = kModelValues},
    {.name = "Bass", .defaultValue = 0.5f, .text = bassText},
    {.name = "Mid", .defaultValue = 0.5f, .text = midText},
    {.name = "Treble", .defaultValue = 0.5f, .text = trebleText},
    {.name = "Tone", .defaultValue = 0.5f, .text = toneText},
};

} // namespace

float toneTableValue(std::span<const float> positions, std::span<const float> values, float x)
{
    // A single value is a constant that needs no positions; an empty table with fewer than two
    // positions reads 0.
    if (values.size() == 1 || positions.size() < 2)
        return values.empty() ? 0.0f : values[0];
    size_t k = 0;
    // Stops at the last segment at the latest, so k + 1 stays a valid position. The negated test
    // sends a NaN there too instead of matching an early segment.
    while (k + 2 < positions.size() && !(x <= positions[k + 1]))
        ++k;
    const float span = positions[k + 1] - positions[k];
    // Two equal positions would divide by zero. With positions 0, 0, 1 and x = 0 the second value
    // is returned.
    if (span <= 0.0f)
        return values[k + 1];
    return values[k] + (values[k + 1] - values[k]) * ((x - positions[k]) / span);
}

template <size_t N>
void ToneSection<N>::resetToNeutral()
{
    // Both pass filters get a valid design for the current rate even though they are switched off,
    // so rateHz has to be set before this runs.
    setHighPass(10.0f, false);
    setLowPass(10000.0f, false);
    for (auto& s : slots)
        s.reset();
    // applyBand writes the gain only for bands that have a level table, so without this a previous
    // model's level would stay on a band that has none.
    outputGain = 1.0f;
}

template <size_t N>
void ToneSection<N>::setFilter(int slot, float gainDb, float frequencyHz, float q, int kind, bool on)
{
    // A slot number outside the section is ignored and leaves the other slots as they are.
    if (slot < 0 || slot >= static_cast<int>(N))
        return;
    FilterSlot& s = slots[static_cast<size_t>(slot)];
    s.set(gainDb, frequencyHz, q, kind, rateHz);
    s.on = on;
}

template <size_t N>
void ToneSection<N>::setHighPass(float cutoffHz, bool on)
{
    highPassHz = cutoffHz;
    highPassOn = on;
    // The design depends on rateHz, so a new sample rate takes effect only when the cutoff is set
    // again.
    highPass.setHPF(cutoffHz, rateHz);
}

template <size_t N>
void ToneSection<N>::setLowPass(float cutoffHz, bool on)
{
    lowPassHz = cutoffHz;
    lowPassOn = on;
    lowPass.setLPF(cutoffHz, rateHz);
}

// Filters the buffer in place in the order that addTo uses: low-pass, high-pass, then the slots.
// The output gain is not applied here; only addTo carries it.
template <size_t N>
void ToneSection<N>::run(float* buffer, int numSamples)
{
    const auto n = static_cast<unsigned>(numSamples);
    if (lowPassOn)
        lowPass.LPF_Process(buffer, buffer, n);
    if (highPassOn)
        highPass.HPF_Process(buffer, buffer, n);
    for (auto& s : slots)
        s.run(buffer, numSamples);
}

// Appends the section's active filters to a series. Filters that are off and a gain of exactly 1
// add no link, so the series' length depends on the settings; runBlockPair compares those lengths
// to see whether two channels can run together.
template <size_t N>
void ToneSection<N>::addTo(FilterSeries& series, bool withGain)
{
    if (lowPassOn)
        series.addLowPass(lowPass);
    if (highPassOn)
        series.addHighPass(highPass);
    for (auto& s : slots)
        if (s.on)
            series.add(s.filter);
    if (withGain && outputGain != 1.0f)
        series.addGain(outputGain);
}

template <size_t N>
void ToneSection<N>::clearHistory()
{
    lowPass.x1 = lowPass.y1 = 0.0f;
    highPass.x1 = highPass.y1 = 0.0f;
    for (auto& s : slots)
        s.clearHistory();
}

// The member templates are defined in this source file, so the sizes used elsewhere must be
// instantiated here; another size needs its own line.
template struct ToneSection<6>;
template struct ToneSection<8>;

tarnOneTonestack::tarnOneTonestack()
    : FxFrame(kParams, Storage::AsGiven)
{
    onSampleRateChanged();
}

void tarnOneTonestack::applyParameter(int index, float value)
{
    // Must come before the change, because releasing builds the series from the filters as they
    // stand.
    releaseNetwork();
    if (index == kModel) {
        setToneStackModel(parameterIndex(value, -1, kNumToneStackModels - 1));
    } else {
        // Knobs are stored as given and limited to 0..1 only when a table or mix reads them.
        knobs_[static_cast<size_t>(index - kBass)] = value;
        recomputeKnobs();
    }
}

std::wstring tarnOneTonestack::getParameterText(int index)
{
    // A model outside the table reads as the first one's old name.
    if (index == kModel) {
        const bool known = model_ >= 0 && model_ < kNumToneStackModels;
        return wstringWithFormat(known ? toneStackModel(model_).name : L"JCM800");
    }
    return knobText(value(index));
}

int tarnOneTonestack::getBinaryDataSize(int dataId)
{
    return dataId == kNoMidFlag ? static_cast<int>(sizeof(int)) : 0;
}

// Copies out the current model's no-mid flag as one int. Another id, a null buffer or one smaller
// than an int returns false and writes nothing.
bool tarnOneTonestack::getBinaryData(int dataId, void* buffer, int bufferSize)
{
    if (dataId != kNoMidFlag || buffer == nullptr || bufferSize < static_cast<int>(sizeof(int)))
        return false;
    std::memcpy(buffer, &noMid_, sizeof(int));
    return true;
}

// Loads a model from scratch. The order matters: the network is released while topology_ still
// describes it, the reset clears what the old model set, the baseline goes in, and the knobs come
// last. An index outside the table gets the fallback model's baseline and the kBMT2 topology, and
// its bands stay neutral because applyKnobMap skips them.
void tarnOneTonestack::setToneStackModel(int model)
{
    releaseNetwork();
    model_ = model;
    const bool known = model >= 0 && model < kNumToneStackModels;
    noMid_ = known ? toneStackModel(model).noMid : 0;
    topology_ = known ? toneStackModel(model).topology : kBMT2;
    resetAllFilters();
    InitToneStackBaseline();
    recomputeKnobs();
}

void tarnOneTonestack::resetAllFilters()
{
    baselineSection().resetToNeutral();
    for (auto& b : bands_)
        b.resetToNeutral();
    // No knob within 0..1 equals -1, so the next applyKnobMap treats each of them as changed and
    // fills all the bands.
    lastApplied_.fill(-1.0f);
}

// Sets only what the voicing lists, and a cutoff of 0 means that it has no such filter. It relies
// on resetAllFilters having run before it, or filters of the previous model would remain on.
void tarnOneTonestack::InitToneStackBaseline()
{
    const bool known = model_ >= 0 && model_ < kNumToneStackModels;
    const ToneVoicing& v = *toneStackModel(known ? model_ : kFallbackModel).voicing;
    if (v.highPassHz > 0.0f)
        setBaselineHPF(v.highPassHz, true);
    if (v.lowPassHz > 0.0f)
        setBaselineLPF(v.lowPassHz, true);
    for (size_t k = 0; k < v.filters.size(); ++k) {
        const ToneFilter& f = v.filters[k];
        setBaselineFilters(static_cast<int>(k), f.gainDb, f.frequencyHz, f.q, f.kind, true);
    }
}

void tarnOneTonestack::setBaselineFilters(int slot, float gainDb, float frequencyHz, float q, int kind, bool on)
{
    baselineSection().setFilter(slot, gainDb, frequencyHz, q, kind, on);
}

void tarnOneTonestack::recomputeKnobs()
{
    // The bass and treble topology leaves the stored mid knob alone, so its value is still there
    // when a model with a mid control is chosen.
    if (topology_ == kBT)
        setToneStackBT(knobs_[0], knobs_[2]);
    else
        setToneStackBMT(knobs_[0], knobs_[1], knobs_[2]);
}

void tarnOneTonestack::setToneStackBMT(float bass, float mid, float treble)
{
    releaseNetwork();
    knobs_[0] = bass;
    knobs_[1] = mid;
    knobs_[2] = treble;
    applyKnobMap(true);
}

void tarnOneTonestack::setToneStackBT(float bass, float treble)
{
    releaseNetwork();
    knobs_[0] = bass;
    knobs_[2] = treble;
    applyKnobMap(false);
}

bool tarnOneTonestack::knobChanged(ToneKnob k) const
{
    const auto i = static_cast<size_t>(k);
    // Written as a negated equality so that a NaN knob, which equals nothing, always counts as
    // changed.
    return !(knobs_[i] == lastApplied_[i]);
}

// Limits the knob to its travel, then bends it by the model's taper curve; a model without a taper
// for this knob uses the position directly.
float tarnOneTonestack::taperedKnob(const ToneKnobMap& map, ToneKnob k) const
{
    const float x = knobPosition(knobs_[static_cast<size_t>(k)]);
    const ToneTaper& taper = map.tapers[static_cast<size_t>(k)];
    return taper.values.empty() ? x : toneTableValue(taper.positions, taper.values, x);
}

void tarnOneTonestack::applyKnobMap(bool withMid)
{
    if (model_ >= 0 && model_ < kNumToneStackModels) {
        const ToneKnobMap& map = *toneStackModel(model_).map;
        // A band is redone if its own knob moved, or if it blends and its second knob moved. The
        // other bands keep their current filters.
        for (const ToneBandMap& band : map.bands)
            if (knobChanged(band.knob) || (band.blend != ToneBlend::none && knobChanged(band.secondKnob)))
                applyBand(map, band);
        if (topology_ == kBMT1)
            applyMix(map.mix);
    }
    // Recorded only after the bands and the mix are done, since both compare against the old
    // values. Without mid its entry is left as it was, so a mid value not yet applied still counts
    // as changed later.
    lastApplied_[0] = knobs_[0];
    lastApplied_[2] = knobs_[2];
    if (withMid)
        lastApplied_[1] = knobs_[1];
}

// Computes a band's filters from one knob, or from two when it blends. The band's own table holds
// the curves for the second knob at 0.5, and whenSecondLow and whenSecondHigh hold those for its
// ends. If the centre curve gives 4 dB, the high end 10 dB and a linear blend has b = 0.75, the
// weight is 0.5 and the filter gets 7 dB.
void tarnOneTonestack::applyBand(const ToneKnobMap& map, const ToneBandMap& band)
{
    const float x = taperedKnob(map, band.knob);
    float w = 0.0f;
    const ToneBandTable* end = nullptr;
    if (band.blend != ToneBlend::none) {
        const float b = taperedKnob(map, band.secondKnob);
        w = blendWeight(band.blend, b);
        end = b < 0.5f ? &band.whenSecondLow : &band.whenSecondHigh;
    }
    auto value = [&](std::span<const float> values, std::span<const float> endValues) {
        const float v = toneTableValue(band.positions, values, x);
        if (end == nullptr || w == 0.0f)
            return v;
        return v + (toneTableValue(band.positions, endValues, x) - v) * w;
    };
    ToneSection<6>& section = bandSection(band.band);
    for (size_t i = 0; i < band.table.slots.size(); ++i) {
        const ToneSlotCurve& c = band.table.slots[i];
        // End tables are matched by index, so they must list their slots in the same order as the
        // centre table. Slot number and filter kind come from the centre table alone.
        const ToneSlotCurve* e = end != nullptr ? &end->slots[i] : nullptr;
        section.setFilter(c.slot, value(c.gainDb, e ? e->gainDb : c.gainDb),
                          value(c.frequencyHz, e ? e->frequencyHz : c.frequencyHz), value(c.q, e ? e->q : c.q), c.kind,
                          true);
    }
    if (!band.table.levelDb.empty())
        section.outputGain = dbToGain(value(band.table.levelDb, end ? end->levelDb : band.table.levelDb));
}

void tarnOneTonestack::applyMix(const ToneMix& mix)
{
    releaseNetwork();
    const bool byBass = mix.rule == ToneMixRule::bassBelowHalf;
    if (!knobChanged(byBass ? ToneKnob::bass : ToneKnob::treble))
        return;
    const float bass = knobPosition(knobs_[0]);
    const float treble = knobPosition(knobs_[2]);
    switch (mix.rule) {
    case ToneMixRule::trebleAboveHalf:
        mix2_ = treble <= 0.5f ? 0.0f : 2.0f * (treble - 0.5f);
        break;
    case ToneMixRule::trebleTable:
        mix2_ = toneTableValue(mix.positions, mix.values, treble);
        break;
    case ToneMixRule::bassBelowHalf:
        mix2_ = bass < 0.5f ? 2.0f * (0.5f - bass) : 0.0f;
        break;
    case ToneMixRule::mid1Only:
    case ToneMixRule::none:
        mix2_ = 0.0f;
        break;
    }
    mix1_ = 1.0f - mix2_;
}

void tarnOneTonestack::buildSeries(FilterSeries& common, FilterSeries& first, FilterSeries& second)
{
    // The sections that follow one another run as one series, sample by
    // sample, with the bands' output gains between them; the two mid paths
    // of the mixed topology branch off the common part. The sections are
    // taken as they are: building the series changes none of them.
    auto section = [this](ToneBand b) -> ToneSection<6>& { return bands_[static_cast<size_t>(b)]; };
    // The baseline's own output gain is left out; the bands bring theirs.
    baseline_.addTo(common, false);
    section(ToneBand::bass).addTo(common, true);
    // With kBMT2 the first mid band sits in line between bass and treble. With kBMT1 the mid bands
    // follow the treble as two parallel ends, and in other topologies they are not used at all.
    if (topology_ == kBMT2)
        section(ToneBand::mid1).addTo(common, true);
    section(ToneBand::treble).addTo(common, true);
    if (topology_ != kBMT1)
        return;
    section(ToneBand::mid1).addTo(first, true);
    section(ToneBand::mid2).addTo(second, true);
}

bool tarnOneTonestack::holdNetwork()
{
    // A refusal is remembered as well, so holding is tried once after each release and not on
    // every block.
    if (held_ == Held::notYet) {
        FilterSeries common, first, second;
        buildSeries(common, first, second);
        held_ = topology_ == kBMT1 && network_.hold(common, first, second, mix1_, mix2_) ? Held::yes : Held::no;
    }
    return held_ == Held::yes;
}

// Ends the hold by handing the network the same three series it was built from. They are rebuilt
// from the sections, so this has to run before the topology, the filters or their on states
// change. Calling it with nothing held just allows a new attempt.
void tarnOneTonestack::releaseNetwork()
{
    if (held_ == Held::yes) {
        FilterSeries common, first, second;
        buildSeries(common, first, second);
        network_.release(common, first, second);
    }
    held_ = Held::notYet;
}

// Returns false when the branch kernel does not take the network; the output is then still to be
// made by the caller. Outside kBMT1 the common series is the whole chain, so this always succeeds.
bool tarnOneTonestack::runBranches(FilterSeries& common, FilterSeries& first, FilterSeries& second, const float* in,
                                   float* out, int numSamples)
{
    if (topology_ != kBMT1) {
        common.process(in, out, numSamples);
        return true;
    }
    return FilterSeries::processBranches(common, first, second, mix1_, mix2_, in, out, numSamples);
}

// Expects both path buffers to have been filled for this block, with at least numSamples values.
void tarnOneTonestack::mixPaths(float* out, int numSamples)
{
    const float* path1 = mid1Path_.data;
    const float* path2 = mid2Path_.data;
    for (int i = 0; i < numSamples; ++i)
        out[i] = mix1_ * path1[i] + mix2_ * path2[i];
}

void tarnOneTonestack::runBlock(const float* in, float* out, int numSamples)
{
    if (numSamples <= 0)
        return;
    // Tries the quickest route first: the held network, then the series in one pass, and last the
    // common part into a work buffer with each mid path run from it and mixed.
    if (holdNetwork()) {
        network_.process(in, out, numSamples);
        return;
    }
    FilterSeries common, first, second;
    buildSeries(common, first, second);
    if (runBranches(common, first, second, in, out, numSamples))
        return;
    float* work = work_.resizeTo(numSamples);
    common.process(in, work, numSamples);
    first.process(work, mid1Path_.resizeTo(numSamples), numSamples);
    second.process(work, mid2Path_.resizeTo(numSamples), numSamples);
    mixPaths(out, numSamples);
}

// Runs two channels together where their networks allow it and falls back step by step to running
// them apart. Each channel must be processed exactly once per block, since its filters keep
// histories, so every route that has done a channel must not reach the closing runBlock calls for
// it.
void tarnOneTonestack::runBlockPair(tarnOneTonestack& a, const float* inA, float* outA, tarnOneTonestack& b,
                                    const float* inB, float* outB, int numSamples)
{
    if (numSamples <= 0)
        return;
    const bool heldA = a.holdNetwork(), heldB = b.holdNetwork();
    if (heldA && heldB &&
        FilterSeries::HeldBranches::processPair(a.network_, inA, outA, b.network_, inB, outB, numSamples))
        return;
    // If one or both channels are held but cannot run as a pair, each goes through runBlock, which
    // picks the held network or the series for its own channel.
    if (heldA || heldB) {
        a.runBlock(inA, outA, numSamples);
        b.runBlock(inB, outB, numSamples);
        return;
    }
    FilterSeries commonA, firstA, secondA, commonB, firstB, secondB;
    a.buildSeries(commonA, firstA, secondA);
    b.buildSeries(commonB, firstB, secondB);
    // Side-by-side processing needs the same topology and equally long series. The filter values
    // themselves may differ.
    const bool alike = a.topology_ == b.topology_ && commonA.size() == commonB.size() &&
                       firstA.size() == firstB.size() && secondA.size() == secondB.size();
    if (alike && a.topology_ != kBMT1) {
        if (FilterSeries::processPair(commonA, inA, outA, commonB, inB, outB, numSamples))
            return;
    } else if (alike && FilterSeries::processBranchesPair(commonA, firstA, secondA, a.mix1_, a.mix2_, inA, outA,
                                                          commonB, firstB, secondB, b.mix1_, b.mix2_, inB, outB,
                                                          numSamples)) {
        return;
    } else if (alike && !a.runBranches(commonA, firstA, secondA, inA, outA, numSamples)) {
        // Neither network fits the branch kernel (alike, they fit alike):
        // the common part's last links with the branches where they fill
        // its lanes, else the three series of each channel side by side.
        if (FilterSeries::processBranchesPairCut(commonA, firstA, secondA, a.mix1_, a.mix2_, inA, outA, commonB,
                                                 firstB, secondB, b.mix1_, b.mix2_, inB, outB, numSamples))
            return;
        float* workA = a.work_.resizeTo(numSamples);
        float* workB = b.work_.resizeTo(numSamples);
        float* path1A = a.mid1Path_.resizeTo(numSamples);
        float* path2A = a.mid2Path_.resizeTo(numSamples);
        float* path1B = b.mid1Path_.resizeTo(numSamples);
        float* path2B = b.mid2Path_.resizeTo(numSamples);
        FilterSeries::processPairOrApart(commonA, inA, workA, commonB, inB, workB, numSamples);
        FilterSeries::processPairOrApart(firstA, workA, path1A, firstB, workB, path1B, numSamples);
        FilterSeries::processPairOrApart(secondA, workA, path2A, secondB, workB, path2B, numSamples);
        a.mixPaths(outA, numSamples);
        b.mixPaths(outB, numSamples);
        return;
    } else if (alike) {
        // Channel a went through the branch kernel already.
        b.runBlock(inB, outB, numSamples);
        return;
    }
    a.runBlock(inA, outA, numSamples);
    b.runBlock(inB, outB, numSamples);
}

void tarnOneTonestack::process(float** in, float** out, int numSamples)
{
    processWithFade(in, out, numSamples, 1, [&] { runBlock(in[0], out[0], numSamples); });
}

bool tarnOneTonestack::processPaired(DravikLib::IFxCommon& twin, const ProcessParam& mine, const ProcessParam& theirs)
{
    // The first callback handles both channels together, the second a single one.
    return processTwinWithFade(
        *this, twin, mine, theirs,
        [](tarnOneTonestack& a, float* inA, float* outA, tarnOneTonestack& b, float* inB, float* outB, int n) { runBlockPair(a, inA, outA, b, inB, outB, n); },
        [](tarnOneTonestack& x, float* in, float* out, int n) { x.runBlock(in, out, n); });
}

void tarnOneTonestack::reset()
{
    // The frame resets between a power fade-out and the fade-in: the old
    // filter memories must not ring into the fade-in.
    releaseNetwork();
    // Done after the release, so the clearing acts on the sections once no network is held.
    baseline_.clearHistory();
    for (auto& b : bands_)
        b.clearHistory();
}

void tarnOneTonestack::onSampleRateChanged()
{
    releaseNetwork();
    // The buffers are reserved for the largest block here, ahead of the processing that resizes
    // them to each block.
    for (AutoBuffer* b : {&work_, &mid1Path_, &mid2Path_})
        b->reserve(maxBlockSize());
    // The rates must be in place before the parameters are reapplied, because every filter design
    // reads them.
    baseline_.rateHz = rate();
    for (auto& b : bands_)
        b.rateHz = rate();
    // The model goes first: it resets the sections and the record of applied knobs. With the knobs
    // alone, unchanged values would be skipped and the bands would keep designs made for the old
    // rate.
    reapply({kModel, kBass, kMid, kTreble, kTone});
}
