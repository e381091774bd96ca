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

// The envelopes of two units, each over its own band, in one pass: the two
// recursions overlap. Either unit may be absent (off). The gains come after
// in a pass of their own, where nothing waits on the previous sample.
void follow(Unit* a, const float* xa, float* ea, Unit* b, const float* xb, float* eb, int n)
{
    // The coefficients in locals, which the stores to the envelopes cannot
    // alias.
    if (a != nullptr && b != nullptr) {
        float e = a->envelope, f = b->envelope;
        const float attackA = a->attackCoef, releaseA = a->releaseCoef;
        const float attackB = b->attackCoef, releaseB = b->releaseCoef;
        for (int i = 0; i < n; ++i) {
            e = followEnvelope(e, std::fabs(xa[i]), attackA, releaseA);
            f = followEnvelope(f, std::fabs(xb[i]), attackB, releaseB);
            ea[i] = e;
            eb[i] = f;
        }
        a->envelope = e;
        b->envelope = f;
        return;
    }
    if (b != nullptr) {
        a = b;
        xa = xb;
        ea = eb;
    }
    if (a != nullptr) {
        float e = a->envelope;
        const float attack = a->attackCoef, release = a->releaseCoef;
        for (int i = 0; i < n; ++i) {
            e = followEnvelope(e, std::fabs(xa[i]), attack, release);
            ea[i] = e;
        }
        a->envelope = e;
    }
}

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
    gainsFor(computer, envelope, envelope, n);
    const float* gain = envelope;
    for (int i = 0; i < n; ++i)
        x[i] = x[i] * gain[i] * makeup;
}


} // namespace

PreampMultiBand::PreampMultiBand()
{
    setUnit(midExpd, 0.01f, 1.5f, 0.003f, 0.015f, 1.0f);
    setUnit(midComp, 0.1f, 1.0f, 0.01f, 0.1f, 1.0f);
    setUnit(lowComp, 0.05f, 1.0f, 0.01f, 0.1f, 1.0f);
    setUnit(lowExpd, 0.05f, 1.0f, 0.003f, 0.1f, 5.0f);
    midExpdGain = gainLawOf<GainLaw::DownwardExpander>(midExpd);
    midCompGain = gainLawOf<GainLaw::Compressor>(midComp);
    lowCompGain = gainLawOf<GainLaw::Compressor>(lowComp);
    lowExpdGain = gainLawOf<GainLaw::UpwardExpander>(lowExpd);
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
    for (Unit* u : {&midExpd, &midComp, &lowComp, &lowExpd}) {
        u->envelope = 0.0f;
        u->attackCoef = onePoleCoefficient(u->attackTime, sampleRate);
        u->releaseCoef = onePoleCoefficient(u->releaseTime, sampleRate);
    }
    for (FilterSlot& s : pre)
        setSlot(s, s.gainDb, s.freq, s.q, s.type, s.on);
    for (FilterSlot& s : post)
        setSlot(s, s.gainDb, s.freq, s.q, s.type, s.on);
}

void PreampMultiBand::setSubbandLowPassFreq(float hz)
{
    subbandLowPassFreq = hz;
    lowPass.setLP(0.0f, hz, 0.7f, sampleRate);
}

void PreampMultiBand::setSubbandHighCutFreq(float hz)
{
    subbandHighCutFreq = hz;
    highCut.setLP(0.0f, hz, 0.7f, sampleRate);
}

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
    u.kneeHigh = thresDb + kneeDb * 0.5f;
    u.kneeLow = thresDb - kneeDb * 0.5f;
}

void PreampMultiBand::setLowComp(float thresDb, float ratio, float attackSec, float releaseSec, float kneeDb,
                                 float makeupDb)
{
    setUnit(lowComp, thresDb, ratio, attackSec, releaseSec, kneeDb);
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

void PreampMultiBand::setLowExpd(float thresDb, float ratio, float attackSec, float releaseSec, float kneeDb)
{
    setUnit(lowExpd, thresDb, ratio, attackSec, releaseSec, kneeDb);
    lowExpdGain = gainLawOf<GainLaw::UpwardExpander>(lowExpd);
}

void PreampMultiBand::setMidExpd(float thresDb, float ratio, float attackSec, float releaseSec, float kneeDb)
{
    setUnit(midExpd, thresDb, ratio, attackSec, releaseSec, kneeDb);
    midExpdGain = gainLawOf<GainLaw::DownwardExpander>(midExpd);
}

void PreampMultiBand::setSlot(FilterSlot& slot, float gainDb, float hz, float q, int type, bool on)
{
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
    default: break;
    }
    slot.on = on;
}

void PreampMultiBand::setPreFilters(int slot, float gainDb, float hz, float q, int type, bool on)
{
    setSlot(pre[static_cast<size_t>(slot)], gainDb, hz, q, type, on);
}

void PreampMultiBand::setPostFilters(int slot, float gainDb, float hz, float q, int type, bool on)
{
    setSlot(post[static_cast<size_t>(slot)], gainDb, hz, q, type, on);
}

void PreampMultiBand::resetAllFilters()
{
    for (FilterSlot& s : pre)
        setSlot(s, 0.0f, 100.0f, 0.7f, kPeak, false);
    for (FilterSlot& s : post)
        setSlot(s, 0.0f, 100.0f, 0.7f, kPeak, false);
}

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
    if (!FilterSeries::processPair(preA, inA, xa, preB, inB, xb, n)) {
        preA.process(inA, xa, n);
        preB.process(inB, xb, n);
    }
    BandSplitPass splitA = a.splitPass(n);
    BandSplitPass splitB = b.splitPass(n);
    if (a.midExpd.on == b.midExpd.on && a.lowExpd.on == b.lowExpd.on) {
        runBandSplitPair(splitA, splitB, a.midExpd.on, a.lowExpd.on);
    } else {
        runBandSplit(splitA, a.midExpd.on, a.lowExpd.on);
        runBandSplit(splitB, b.midExpd.on, b.lowExpd.on);
    }
    a.bands(splitA, outA, n);
    b.bands(splitB, outB, n);
    FilterSeries postA, postB;
    a.addPost(postA);
    b.addPost(postB);
    if (!FilterSeries::processPair(postA, outA, outA, postB, outB, outB, n)) {
        postA.process(outA, outA, n);
        postB.process(outB, outB, n);
    }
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

void PreampMultiBand::bands(const BandSplitPass& split, float* out, int n)
{
    float* low = bandLow.data;
    float* mid = bandMid.data;
    float* high = bandHigh.data;
    float* midEnvelope = envelopeMid.data;
    float* lowEnvelope = envelopeLow.data;
    highCut.keepState(split.highCut);
    lowPass.keepState(split.crossover);
    if (midExpd.on) {
        midExpd.envelope = split.midEnvelope;
        applyGains(midExpdGain, 1.0f, midEnvelope, mid, n);
    }
    if (lowExpd.on) {
        lowExpd.envelope = split.lowEnvelope;
        applyGains(lowExpdGain, 1.0f, lowEnvelope, low, n);
    }
    follow(midComp.on ? &midComp : nullptr, mid, midEnvelope, lowComp.on ? &lowComp : nullptr, low, lowEnvelope, n);
    if (midComp.on)
        applyGains(midCompGain, midComp.makeup, midEnvelope, mid, n);
    if (lowComp.on)
        applyGains(lowCompGain, lowComp.makeup, lowEnvelope, low, n);

    for (int i = 0; i < n; ++i)
        out[i] = low[i] + mid[i] + high[i];
}
