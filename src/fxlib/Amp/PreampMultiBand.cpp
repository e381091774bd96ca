/*
 * Splits a block into low, mid and high bands, runs an expander and then a compressor on the low
 * and mid bands, and sums all three, with switchable filter slots before and after. The split also
 * yields the expanders' envelopes; the compressors' envelopes are followed afterwards, from the
 * bands as the expanders left them. Each band has one envelope buffer that serves its expander
 * first and its compressor second, so expand, follow and compressAndSum must run in that order.
 * Gain computers hold copies of a unit's settings and are rebuilt whenever those change. The pair
 * versions take the same steps for two channels, sharing passes where they can.
 */
#include "Amp/PreampMultiBand.h"

#include "Amp/BandSplit.h"
#include "Common/dynamics/Dynamics.h"
#include "Amp/PreampHistory.h"
#include "Common/DspMath.h"
#include "Common/filters/FilterSeries.h"

#include <cmath>

using namespace dynamics;

namespace {

using Unit = PreampMultiBand::DynamicsUnit;

// The envelopes of up to four units (the compressors of both channels of a
// preamp), each over its own band, in one pass: their recursions overlap.
// Each unit's envelope takes followEnvelope's steps in its own order, so it
// is what a pass over its band alone gives. The gains come after in a pass
// of their own, where nothing waits on the previous sample.
using Followed = PreampMultiBand::Followed;

// N is a template argument so that the inner loop has a fixed length the compiler can unroll.
template <int N>
void followAll(const Followed* f, int n)
{
    // The coefficients in locals, which the stores to the envelopes cannot
    // alias.
    float e[N], attack[N], release[N];
    const float* x[N];
    float* out[N];
    for (int k = 0; k < N; ++k) {
        e[k] = f[k].unit->envelope;
        attack[k] = f[k].unit->attackCoef;
        release[k] = f[k].unit->releaseCoef;
        x[k] = f[k].x;
        out[k] = f[k].envelopes;
    }
    for (int i = 0; i < n; ++i)
        for (int k = 0; k < N; ++k) {
            // Decay comes before attack: an envelope of 0.5 meeting a magnitude of 1 with attack
            // 0.1 and release 0.01 falls to 0.495, then rises to 0.5455.
            e[k] = followEnvelope(e[k], std::fabs(x[k][i]), attack[k], release[k]);
            out[k][i] = e[k];
        }
    // Stored back so that the next block continues from the last sample of this one.
    for (int k = 0; k < N; ++k)
        f[k].unit->envelope = e[k];
}

// A count of 0, when no compressor is on, does nothing. Four is the most that can occur: two
// compressors for each of two channels.
void follow(const Followed* f, int count, int n)
{
    switch (count) {
    case 1: followAll<1>(f, n); break;
    case 2: followAll<2>(f, n); break;
    case 3: followAll<3>(f, n); break;
    case 4: followAll<4>(f, n); break;
    default: break;
    }
}

// The computer copies the unit's numbers, so a later change to the unit does not reach it until it
// is built again.
template <GainLaw law>
GainComputer<law> gainLawOf(const Unit& u)
{
    return GainComputer<law>(u.thresDb, u.ratio, u.kneeDb, u.kneeLow, u.kneeHigh);
}

// The gains come as a block from the envelopes, which they overwrite. An
// expander's make-up of 1 changes no product.
template <GainLaw law>
void applyGains(const GainComputer<law>& computer, float makeup, float* envelope, float* x, int n)
{
    // From here on the buffer holds gains, not levels. The running envelope must already be saved
    // in the unit, and the buffer filled anew before another unit uses it.
    gainsFor(computer, envelope, envelope, n);
    const float* gain = envelope;
    for (int i = 0; i < n; ++i)
        x[i] = x[i] * gain[i] * makeup;
}


} // namespace

PreampMultiBand::PreampMultiBand()
{
    setUnit(midExpd, 0.01f, 1.5f, 0.003f, 0.015f, 1.0f);
    // A ratio of 1 makes the slope 0, so both compressors and the low expander start with a gain
    // of 0 dB at any level.
    setUnit(midComp, 0.1f, 1.0f, 0.01f, 0.1f, 1.0f);
    setUnit(lowComp, 0.05f, 1.0f, 0.01f, 0.1f, 1.0f);
    setUnit(lowExpd, 0.05f, 1.0f, 0.003f, 0.1f, 5.0f);
    midExpdGain = gainLawOf<GainLaw::DownwardExpander>(midExpd);
    midCompGain = gainLawOf<GainLaw::Compressor>(midComp);
    lowCompGain = gainLawOf<GainLaw::Compressor>(lowComp);
    lowExpdGain = gainLawOf<GainLaw::UpwardExpander>(lowExpd);
    // Gives every slot its stored settings first, because onSampleRateChanged redesigns the slots
    // from them.
    resetAllFilters();
    onSampleRateChanged();
}

void PreampMultiBand::reserveBlock(int samples)
{
    for (AutoBuffer* b : {&bandIn, &bandLow, &bandMid, &bandHigh, &envelopeMid, &envelopeLow})
        b->reserve(samples);
}

void PreampMultiBand::setSampleRate(float sr)
{
    sampleRate = sr;
    onSampleRateChanged();
}

void PreampMultiBand::onSampleRateChanged()
{
    LibCommon::sampleRate = sampleRate;
    lowPass.setLP(0.0f, subbandLowPassFreq, 0.7f, sampleRate);
    highCut.setLP(0.0f, subbandHighCutFreq, 0.7f, sampleRate);
    // Coefficients depend on the rate and are derived again from the stored times. The gain
    // computers work on levels alone and stay valid.
    for (Unit* u : {&midExpd, &midComp, &lowComp, &lowExpd}) {
        u->envelope = 0.0f;
        u->attackCoef = onePoleCoefficient(u->attackTime, sampleRate);
        u->releaseCoef = onePoleCoefficient(u->releaseTime, sampleRate);
    }
    // Feeds each slot its own stored settings, so the type, frequency and on flag survive while
    // the design follows the new rate.
    for (FilterSlot& s : pre)
        setSlot(s, s.gainDb, s.freq, s.q, s.type, s.on);
    for (FilterSlot& s : post)
        setSlot(s, s.gainDb, s.freq, s.q, s.type, s.on);
}

void PreampMultiBand::setSubbandLowPassFreq(float hz)
{
    // Remembered so that a change of sample rate can repeat the design.
    subbandLowPassFreq = hz;
    lowPass.setLP(0.0f, hz, 0.7f, sampleRate);
}

void PreampMultiBand::setSubbandHighCutFreq(float hz)
{
    subbandHighCutFreq = hz;
    highCut.setLP(0.0f, hz, 0.7f, sampleRate);
}

// Sets the detector and the curve but leaves make-up and the on flag alone. The envelope restarts
// from silence each time, so any settings change makes the unit detect its level afresh.
void PreampMultiBand::setUnit(Unit& u, float thresDb, float ratio, float attackSec, float releaseSec, float kneeDb)
{
    u.envelope = 0.0f;
    u.attackTime = attackSec;
    u.releaseTime = releaseSec;
    u.attackCoef = onePoleCoefficient(attackSec, sampleRate);
    u.releaseCoef = onePoleCoefficient(releaseSec, sampleRate);
    u.ratio = ratio;
    u.thresDb = thresDb;
    u.kneeDb = kneeDb;
    // The knee is centred on the threshold: -20 dB with a 6 dB knee spans -23 to -17. For a
    // compressor of ratio 4 the slope is -0.75, and at -17 both the knee formula (-0.75 * 36 / 12)
    // and the straight part (-0.75 * 3) give -2.25 dB, so the curve has no step there.
    u.kneeHigh = thresDb + kneeDb * 0.5f;
    u.kneeLow = thresDb - kneeDb * 0.5f;
}

void PreampMultiBand::setLowComp(float thresDb, float ratio, float attackSec, float releaseSec, float kneeDb,
                                 float makeupDb)
{
    setUnit(lowComp, thresDb, ratio, attackSec, releaseSec, kneeDb);
    // Kept as a linear factor, since applyGains multiplies it into each sample.
    lowComp.makeup = dbToGain(makeupDb);
    lowCompGain = gainLawOf<GainLaw::Compressor>(lowComp);
}

void PreampMultiBand::setMidComp(float thresDb, float ratio, float attackSec, float releaseSec, float kneeDb,
                                 float makeupDb)
{
    setUnit(midComp, thresDb, ratio, attackSec, releaseSec, kneeDb);
    midComp.makeup = dbToGain(makeupDb);
    midCompGain = gainLawOf<GainLaw::Compressor>(midComp);
}

// Raises what lies above the threshold: with ratio 2 and a threshold of -20 dB, a level of -10 dB
// above the knee gains 10 dB.
void PreampMultiBand::setLowExpd(float thresDb, float ratio, float attackSec, float releaseSec, float kneeDb)
{
    setUnit(lowExpd, thresDb, ratio, attackSec, releaseSec, kneeDb);
    lowExpdGain = gainLawOf<GainLaw::UpwardExpander>(lowExpd);
}

// Lowers what lies below the threshold: with ratio 2 and a threshold of -60 dB, a level of -70 dB
// below the knee loses 10 dB.
void PreampMultiBand::setMidExpd(float thresDb, float ratio, float attackSec, float releaseSec, float kneeDb)
{
    setUnit(midExpd, thresDb, ratio, attackSec, releaseSec, kneeDb);
    midExpdGain = gainLawOf<GainLaw::DownwardExpander>(midExpd);
}

void PreampMultiBand::setSlot(FilterSlot& slot, float gainDb, float hz, float q, int type, bool on)
{
    // The settings are recorded next to the design so that a rate change can replay them.
    slot.gainDb = gainDb;
    slot.freq = hz;
    slot.q = q;
    slot.type = type;
    switch (type) {
    case kPeak: slot.filter.setPK(gainDb, hz, q, sampleRate); break;
    case kLowShelf: slot.filter.setLS(gainDb, hz, q, sampleRate); break;
    case kHighShelf: slot.filter.setHS(gainDb, hz, q, sampleRate); break;
    case kLowPass: slot.filter.setLP(gainDb, hz, q, sampleRate); break;
    case kHighPass: slot.filter.setHP(gainDb, hz, q, sampleRate); break;
    // An unknown type leaves the filter's previous design in place, yet the type is stored and the
    // on flag below still takes effect.
    default: break;
    }
    slot.on = on;
}

// slot is used directly as an index, so it must lie within the pre array; setPostFilters has the
// same condition for post.
void PreampMultiBand::setPreFilters(int slot, float gainDb, float hz, float q, int type, bool on)
{
    setSlot(pre[static_cast<size_t>(slot)], gainDb, hz, q, type, on);
}

void PreampMultiBand::setPostFilters(int slot, float gainDb, float hz, float q, int type, bool on)
{
    setSlot(post[static_cast<size_t>(slot)], gainDb, hz, q, type, on);
}

// A 0 dB peak is neutral, and the slots are switched off as well. The two band-split filters are
// not touched.
void PreampMultiBand::resetAllFilters()
{
    for (FilterSlot& s : pre)
        setSlot(s, 0.0f, 100.0f, 0.7f, kPeak, false);
    for (FilterSlot& s : post)
        setSlot(s, 0.0f, 100.0f, 0.7f, kPeak, false);
}

// Clears the detectors only; the filters' memories carry on, and clearHistory is the call that
// drops both.
void PreampMultiBand::reset()
{
    midExpd.envelope = midComp.envelope = lowComp.envelope = lowExpd.envelope = 0.0f;
}

void PreampMultiBand::clearHistory()
{
    reset();
    preamphistory::forget(lowPass);
    preamphistory::forget(highCut);
    for (FilterSlot& s : pre)
        preamphistory::forget(s.filter);
    for (FilterSlot& s : post)
        preamphistory::forget(s.filter);
}

void PreampMultiBand::process(float* in, float* out, int n)
{
    // Buffers are sized before the split pass is built, because that pass takes their data
    // pointers.
    float* x = bandIn.resizeTo(n);
    resizeBands(n);
    if (n <= 0)
        return;
    FilterSeries preSeries;
    addPre(preSeries);
    preSeries.process(in, x, n);
    BandSplitPass split = splitPass(n);
    runBandSplit(split, midExpd.on, lowExpd.on);
    bands(split, out, n);
    FilterSeries postSeries;
    addPost(postSeries);
    // Runs in place on the summed bands.
    postSeries.process(out, out, n);
}

void PreampMultiBand::processPair(PreampMultiBand& a, float* inA, float* outA, PreampMultiBand& b, float* inB,
                                  float* outB, int n)
{
    float* xa = a.bandIn.resizeTo(n);
    float* xb = b.bandIn.resizeTo(n);
    a.resizeBands(n);
    b.resizeBands(n);
    if (n <= 0)
        return;
    FilterSeries preA, preB;
    a.addPre(preA);
    b.addPre(preB);
    FilterSeries::processPairOrApart(preA, inA, xa, preB, inB, xb, n);
    BandSplitPass splitA = a.splitPass(n);
    BandSplitPass splitB = b.splitPass(n);
    // The paired split takes a single set of expander flags for both channels, so it can serve
    // only when the two agree; otherwise each channel is split alone with its own flags.
    if (a.midExpd.on == b.midExpd.on && a.lowExpd.on == b.lowExpd.on) {
        runBandSplitPair(splitA, splitB, a.midExpd.on, a.lowExpd.on);
    } else {
        runBandSplit(splitA, a.midExpd.on, a.lowExpd.on);
        runBandSplit(splitB, b.midExpd.on, b.lowExpd.on);
    }
    bandsPair(a, splitA, outA, b, splitB, outB, n);
    FilterSeries postA, postB;
    a.addPost(postA);
    b.addPost(postB);
    FilterSeries::processPairOrApart(postA, outA, outA, postB, outB, outB, n);
}

void PreampMultiBand::resizeBands(int n)
{
    bandLow.resizeTo(n);
    bandMid.resizeTo(n);
    bandHigh.resizeTo(n);
}

void PreampMultiBand::addPre(FilterSeries& series)
{
    for (FilterSlot& s : pre)
        if (s.on)
            series.add(s.filter);
}

void PreampMultiBand::addPost(FilterSeries& series)
{
    for (FilterSlot& s : post)
        if (s.on)
            series.add(s.filter);
}

// The values fill the struct by position, so their order must match its fields. bandIn and the
// band buffers must already be sized for n; only the envelope buffers are sized here.
BandSplitPass PreampMultiBand::splitPass(int n)
{
    // Each band runs its expander, then its compressor; the two bands go
    // side by side. The expanders' envelopes come with the split.
    return BandSplitPass{highCut.sampler(),
                         lowPass.sampler(),
                         midExpd.envelope,
                         midExpd.attackCoef,
                         midExpd.releaseCoef,
                         lowExpd.envelope,
                         lowExpd.attackCoef,
                         lowExpd.releaseCoef,
                         bandIn.data,
                         bandLow.data,
                         bandMid.data,
                         bandHigh.data,
                         envelopeMid.resizeTo(n),
                         envelopeLow.resizeTo(n),
                         n};
}

void PreampMultiBand::expand(const BandSplitPass& split, int n)
{
    // The split filters run whether or not an expander is on, so their state is kept
    // unconditionally.
    highCut.keepState(split.highCut);
    lowPass.keepState(split.crossover);
    // With the expander off, its envelope keeps its last value and the band passes on unchanged.
    if (midExpd.on) {
        midExpd.envelope = split.midEnvelope;
        applyGains(midExpdGain, 1.0f, envelopeMid.data, bandMid.data, n);
    }
    if (lowExpd.on) {
        lowExpd.envelope = split.lowEnvelope;
        applyGains(lowExpdGain, 1.0f, envelopeLow.data, bandLow.data, n);
    }
}

// Lists just the compressors that are on, mid before low, and returns how many; f needs room for
// two. The envelope buffers are handed out again here, which is possible because expand has
// finished with the expanders' gains.
int PreampMultiBand::compressorsTo(Followed* f)
{
    int count = 0;
    if (midComp.on)
        f[count++] = {&midComp, bandMid.data, envelopeMid.data};
    if (lowComp.on)
        f[count++] = {&lowComp, bandLow.data, envelopeLow.data};
    return count;
}

void PreampMultiBand::compressAndSum(float* out, int n)
{
    float* low = bandLow.data;
    float* mid = bandMid.data;
    const float* high = bandHigh.data;
    // Tests the same flags as compressorsTo: only for a compressor that is on does the buffer hold
    // its envelope rather than leftovers.
    if (midComp.on)
        applyGains(midCompGain, midComp.makeup, envelopeMid.data, mid, n);
    if (lowComp.on)
        applyGains(lowCompGain, lowComp.makeup, envelopeLow.data, low, n);

    // The high band joins the sum without any dynamics of its own.
    for (int i = 0; i < n; ++i)
        out[i] = low[i] + mid[i] + high[i];
}

void PreampMultiBand::bands(const BandSplitPass& split, float* out, int n)
{
    expand(split, n);
    Followed f[2];
    // The argument call fills f before follow reads it.
    follow(f, compressorsTo(f), n);
    compressAndSum(out, n);
}

void PreampMultiBand::bandsPair(PreampMultiBand& a, const BandSplitPass& splitA, float* outA, PreampMultiBand& b,
                                const BandSplitPass& splitB, float* outB, int n)
{
    // Both channels' compressors follow their bands in one pass: alone, each
    // channel's two recursions leave the processor waiting.
    a.expand(splitA, n);
    b.expand(splitB, n);
    Followed f[4];
    // The first count places b's entries right behind a's: with both of a's compressors on and
    // only b's mid one, b starts at f[2] and three envelopes are followed together.
    const int count = a.compressorsTo(f);
    follow(f, count + b.compressorsTo(f + count), n);
    a.compressAndSum(outA, n);
    b.compressAndSum(outB, n);
}
