/*
 * Runs a block through pre filters, splits it into low, middle and high bands, applies an expander
 * and then a compressor to the low and middle bands, and sums the bands through post filters. The
 * setters store settings and rebuild the matching filter or gain law at once, so the audio path
 * only reads them. A block takes three steps in fixed order: splitPass() fills a BandSplitPass
 * with buffers and running state, the band split works on it, and bandsOut() stores the state back
 * and finishes the output. processPair() takes the same steps for two instances and can split both
 * together.
 */
#include "Amp/PowerampMultiBand.h"

#include "Amp/BandSplit.h"
#include "Amp/PowerampDsp.h"
#include "Common/dynamics/Dynamics.h"
#include "Common/DspMath.h"

#include <algorithm>
#include <cmath>
#include <cstring>

using namespace dynamics;

namespace {

constexpr float kSplitQ = 0.7f;


// x times the gains of a block of envelopes (which they overwrite) and the
// make-up.
template <GainLaw law>
void scaleByGains(const GainComputer<law>& gainLaw, float* envelope, float* x, int n, float makeup)
{
    // After this the array holds gains instead of levels, so the envelope to carry into the next
    // block has to come from the split's own scalar.
    gainsFor(gainLaw, envelope, envelope, n);
    for (int i = 0; i < n; ++i)
        x[i] *= envelope[i] * makeup;
}

} // namespace

// Each gain law is built from its unit's values and therefore has to follow that unit's set(). The
// final call designs the split filters, which set() does not touch.
PowerampMultiBand::PowerampMultiBand()
{
    midExpd_.set(0.01f, 1.5f, 0.003f, 0.015f, 1.0f, sampleRate_);
    midComp_.set(0.1f, 1.0f, 0.01f, 0.1f, 1.0f, sampleRate_);
    lowComp_.set(0.05f, 1.0f, 0.01f, 0.1f, 1.0f, sampleRate_);
    lowExpd_.set(0.05f, 1.0f, 0.003f, 0.1f, 5.0f, sampleRate_);
    midExpdGain_ = gainLawOf<GainLaw::DownwardExpander>(midExpd_);
    midCompGain_ = gainLawOf<GainLaw::Compressor>(midComp_);
    lowCompGain_ = gainLawOf<GainLaw::Compressor>(lowComp_);
    lowExpdGain_ = gainLawOf<GainLaw::UpwardExpander>(lowExpd_);
    onSampleRateChanged();
}

// Also restarts the level follower from zero, so changing settings during playback makes the unit
// detect its level afresh.
void PowerampMultiBand::Dynamics::set(float threshold, float r, float attackS, float releaseS, float knee, float fs)
{
    envelope = 0.0f;
    attackSeconds = attackS;
    releaseSeconds = releaseS;
    ratio = r;
    thresholdDb = threshold;
    kneeDb = knee;
    recompute(fs);
}

// Only attack and release depend on the rate. The knee edges lie half a knee either side of the
// threshold: 0.05 dB with a 5 dB knee gives -2.45 and 2.55 dB. So a rate change needs no new gain
// laws.
void PowerampMultiBand::Dynamics::recompute(float fs)
{
    attack = onePoleCoefficient(attackSeconds, fs);
    release = onePoleCoefficient(releaseSeconds, fs);
    upperDb = thresholdDb + kneeDb * 0.5f;
    lowerDb = thresholdDb - kneeDb * 0.5f;
}

void PowerampMultiBand::reserveBlock(int samples)
{
    // All six are in use at once within a block, so each needs room for a full one.
    for (AutoBuffer* b : {&low_, &mid_, &high_, &full_, &midEnvelope_, &lowEnvelope_})
        b->reserve(samples);
}

void PowerampMultiBand::setSampleRate(float fs)
{
    sampleRate_ = fs;
    onSampleRateChanged();
}

void PowerampMultiBand::onSampleRateChanged()
{
    // A rate change returns both split frequencies to these values; a caller that uses others has
    // to set them again afterwards.
    setSubbandLowPassFreq(100.0f);
    setSubbandHighCutFreq(8000.0f);
    for (Dynamics* unit : {&midExpd_, &midComp_, &lowComp_, &lowExpd_}) {
        unit->envelope = 0.0f;
        unit->recompute(sampleRate_);
    }
    // Each slot is redesigned from its own stored settings, because its coefficients hold for one
    // rate only.
    for (auto* bank : {&pre_, &post_})
        for (FilterSlot& slot : *bank)
            slot.set(slot.gainDb, slot.frequencyHz, slot.q, slot.kind, sampleRate_);
}

void PowerampMultiBand::setLowComp(float thresholdDb, float ratio, float attackSeconds, float releaseSeconds,
                                   float kneeDb, float makeupDb)
{
    lowComp_.set(thresholdDb, ratio, attackSeconds, releaseSeconds, kneeDb, sampleRate_);
    // Converted once here, so the sample loop multiplies by a plain factor; 6 dB becomes about 2.
    lowComp_.makeup = dbToGain(makeupDb);
    // Has to come after set(), which updates the knee edges that the law is built from. Without it
    // the old curve would go on playing.
    lowCompGain_ = gainLawOf<GainLaw::Compressor>(lowComp_);
}

void PowerampMultiBand::setMidComp(float thresholdDb, float ratio, float attackSeconds, float releaseSeconds,
                                   float kneeDb, float makeupDb)
{
    midComp_.set(thresholdDb, ratio, attackSeconds, releaseSeconds, kneeDb, sampleRate_);
    midComp_.makeup = dbToGain(makeupDb);
    midCompGain_ = gainLawOf<GainLaw::Compressor>(midComp_);
}

// The low band expands upward and the middle band downward, so the two setters build different
// laws. Neither takes a make-up; bandsOut() passes 1 for both.
void PowerampMultiBand::setLowExpd(float thresholdDb, float ratio, float attackSeconds, float releaseSeconds,
                                   float kneeDb)
{
    lowExpd_.set(thresholdDb, ratio, attackSeconds, releaseSeconds, kneeDb, sampleRate_);
    lowExpdGain_ = gainLawOf<GainLaw::UpwardExpander>(lowExpd_);
}

void PowerampMultiBand::setMidExpd(float thresholdDb, float ratio, float attackSeconds, float releaseSeconds,
                                   float kneeDb)
{
    midExpd_.set(thresholdDb, ratio, attackSeconds, releaseSeconds, kneeDb, sampleRate_);
    midExpdGain_ = gainLawOf<GainLaw::DownwardExpander>(midExpd_);
}

void PowerampMultiBand::setSubbandLowPassFreq(float freqHz)
{
    lowCrossoverHz_ = freqHz;
    crossover_.setLP(0.0f, freqHz, kSplitQ, sampleRate_);
}

void PowerampMultiBand::setSubbandHighCutFreq(float freqHz)
{
    highCutHz_ = freqHz;
    highCut_.setLP(0.0f, freqHz, kSplitQ, sampleRate_);
}

void PowerampMultiBand::setSlot(std::array<FilterSlot, kNumFilterSlots>& bank, int slot, float gainDb, float freqHz,
                                float q, int kind, bool on)
{
    // A slot number outside the bank is ignored, leaving the bank as it was.
    if (slot < 0 || slot >= kNumFilterSlots)
        return;
    FilterSlot& s = bank[static_cast<size_t>(slot)];
    s.set(gainDb, freqHz, q, kind, sampleRate_);
    s.on = on;
}

void PowerampMultiBand::setPreFilters(int slot, float gainDb, float freqHz, float q, int kind, bool on)
{
    setSlot(pre_, slot, gainDb, freqHz, q, kind, on);
}

void PowerampMultiBand::setPostFilters(int slot, float gainDb, float freqHz, float q, int kind, bool on)
{
    setSlot(post_, slot, gainDb, freqHz, q, kind, on);
}

void PowerampMultiBand::resetAllFilters()
{
    for (auto* bank : {&pre_, &post_})
        for (FilterSlot& slot : *bank)
            slot.reset();
}

// Clears only the level followers. The split, pre and post filters keep their signal history,
// which clearHistory() clears as well.
void PowerampMultiBand::reset()
{
    for (Dynamics* unit : {&midExpd_, &midComp_, &lowComp_, &lowExpd_})
        unit->envelope = 0.0f;
}

void PowerampMultiBand::clearHistory()
{
    reset();
    crossover_.clearHistory();
    highCut_.clearHistory();
    for (auto* bank : {&pre_, &post_})
        for (FilterSlot& slot : *bank)
            slot.clearHistory();
}

template <GainLaw law>
GainComputer<law> PowerampMultiBand::gainLawOf(const Dynamics& unit)
{
    return GainComputer<law>(unit.thresholdDb, unit.ratio, unit.kneeDb, unit.lowerDb, unit.upperDb);
}

// Scales x in place by the unit's gain and the make-up, for a compressor placed after the band's
// expander.
template <GainLaw law>
void PowerampMultiBand::applyDynamics(Dynamics& unit, const GainComputer<law>& gainLaw, float* x, int n,
                                      float makeup)
{
    // First the envelope, a recursion, per chunk into a local array; then the
    // gains, independent per sample, over the chunk in vectors.
    float envelope = unit.envelope;
    // Local copies, because a store through x could alias the unit's floats and force a reload for
    // every sample.
    const float attack = unit.attack;
    const float release = unit.release;
    for (int at = 0; at < n; at += poweramp::kChunk) {
        const int m = std::min(poweramp::kChunk, n - at);
        float* xs = x + at;
        float gains[poweramp::kChunk];
        for (int i = 0; i < m; ++i) {
            // The whole chunk is measured before any of it is scaled, so the follower sees the
            // level going in, not the result of its own gain.
            envelope = followEnvelope(envelope, std::fabs(xs[i]), attack, release);
            gains[i] = envelope;
        }
        gainsFor(gainLaw, gains, gains, m);
        for (int i = 0; i < m; ++i)
            xs[i] *= gains[i] * makeup;
    }
    // Carries the follower into the next block; without it every block would begin from the old
    // level.
    unit.envelope = envelope;
}

void PowerampMultiBand::process(float* in, float* out, int n)
{
    if (n <= 0)
        return;
    BandSplitPass split = splitPass(in, n);
    runBandSplit(split, midExpd_.on, lowExpd_.on);
    bandsOut(split, out, n);
}

void PowerampMultiBand::processPair(PowerampMultiBand& a, float* inA, float* outA, PowerampMultiBand& b, float* inB,
                                    float* outB, int n)
{
    if (n <= 0)
        return;
    // Both inputs are copied into the instances' own buffers before either output is written, so
    // outA may be the same array as inB.
    BandSplitPass splitA = a.splitPass(inA, n);
    BandSplitPass splitB = b.splitPass(inB, n);
    // The joint split takes a single pair of expander switches, so it can serve both instances
    // only when their settings match. Otherwise each is split with its own.
    if (&a != &b && a.midExpd_.on == b.midExpd_.on && a.lowExpd_.on == b.lowExpd_.on) {
        runBandSplitPair(splitA, splitB, a.midExpd_.on, a.lowExpd_.on);
    } else {
        runBandSplit(splitA, a.midExpd_.on, a.lowExpd_.on);
        runBandSplit(splitB, b.midExpd_.on, b.lowExpd_.on);
    }
    a.bandsOut(splitA, outA, n);
    b.bandsOut(splitB, outB, n);
}

// Prepares the split without running it: the pre filters work on a copy of the input, and low,
// mid, high and the envelope arrays are still to be filled. The filter state and envelopes travel
// in the returned object, so each pass must end in bandsOut().
BandSplitPass PowerampMultiBand::splitPass(const float* in, int n)
{
    float* low = low_.resizeTo(n);
    float* mid = mid_.resizeTo(n);
    float* high = high_.resizeTo(n);
    float* full = full_.resizeTo(n);
    std::memcpy(full, in, sizeof(float) * static_cast<size_t>(n));

    for (FilterSlot& slot : pre_)
        slot.run(full, n);
    // The expanders come first on their bands; their envelopes come with the
    // split (an expander that is off keeps its envelope).
    float* midEnvelope = midEnvelope_.resizeTo(n);
    float* lowEnvelope = lowEnvelope_.resizeTo(n);
    return BandSplitPass{highCut_.tickSampler(),
                         crossover_.tickSampler(),
                         midExpd_.envelope,
                         midExpd_.attack,
                         midExpd_.release,
                         lowExpd_.envelope,
                         lowExpd_.attack,
                         lowExpd_.release,
                         full,
                         low,
                         mid,
                         high,
                         midEnvelope,
                         lowEnvelope,
                         n};
}

void PowerampMultiBand::bandsOut(const BandSplitPass& split, float* out, int n)
{
    float* low = split.low;
    float* mid = split.mid;
    const float* high = split.high;
    // Returns the advanced filter state to the members, so the next block continues where this one
    // stopped.
    highCut_.keepState(split.highCut);
    crossover_.keepState(split.crossover);

    // The expander's gains go on before the compressor measures the band, so the compressor reacts
    // to the expanded signal. An expander that is off does not take over the envelope from the
    // split.
    if (midExpd_.on) {
        midExpd_.envelope = split.midEnvelope;
        scaleByGains(midExpdGain_, split.midEnvelopes, mid, n, 1.0f);
    }
    if (midComp_.on)
        applyDynamics(midComp_, midCompGain_, mid, n, midComp_.makeup);
    if (lowExpd_.on) {
        lowExpd_.envelope = split.lowEnvelope;
        scaleByGains(lowExpdGain_, split.lowEnvelopes, low, n, 1.0f);
    }
    if (lowComp_.on)
        applyDynamics(lowComp_, lowCompGain_, low, n, lowComp_.makeup);

    // Held in locals so that stores to out, which could alias the members, do not force them to be
    // read again for each sample.
    const float lowLevel = lowLevel_, midLevel = midLevel_, highLevel = highLevel_;
    for (int i = 0; i < n; ++i)
        out[i] = low[i] * lowLevel + mid[i] * midLevel + high[i] * highLevel;

    // The post filters that are on run in one pass.
    std::array<FiltBiquad*, kNumFilterSlots> post{};
    size_t active = 0;
    for (FilterSlot& slot : post_)
        if (slot.on)
            post[active++] = &slot.filter;
    if (active == 0)
        return;
    // Runs in place on the summed output, the slots in index order, each feeding the next.
    poweramp::runInChunks(out, out, n, [&post, active](float y) {
        for (size_t s = 0; s < active; ++s)
            y = post[s]->tick(y);
        return y;
    });
}
