#include "Amp/PowerampMultiBand.h"

#include "Common/DspMath.h"

#include <cmath>
#include <cstring>

namespace {

constexpr float kSplitQ = 0.7f;

} // namespace

PowerampMultiBand::PowerampMultiBand()
{
    midExpd_.set(0.01f, 1.5f, 0.003f, 0.015f, 1.0f, sampleRate_);
    midComp_.set(0.1f, 1.0f, 0.01f, 0.1f, 1.0f, sampleRate_);
    lowComp_.set(0.05f, 1.0f, 0.01f, 0.1f, 1.0f, sampleRate_);
    lowExpd_.set(0.05f, 1.0f, 0.003f, 0.1f, 5.0f, sampleRate_);
    onSampleRateChanged();
}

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

void PowerampMultiBand::Dynamics::recompute(float fs)
{
    attack = onePoleCoefficient(attackSeconds, fs);
    release = onePoleCoefficient(releaseSeconds, fs);
    upperDb = thresholdDb + kneeDb * 0.5f;
    lowerDb = thresholdDb - kneeDb * 0.5f;
}

float PowerampMultiBand::Dynamics::levelDb(float x)
{
    envelope -= envelope * release;
    const float magnitude = std::fabs(x);
    if (magnitude > envelope)
        envelope += (magnitude - envelope) * attack;
    return envelope < 1e-5f ? -100.0f : 20.0f * std::log10(envelope);
}

void PowerampMultiBand::setSampleRate(float fs)
{
    sampleRate_ = fs;
    onSampleRateChanged();
}

void PowerampMultiBand::onSampleRateChanged()
{
    setSubbandLowPassFreq(100.0f);
    setSubbandHighCutFreq(8000.0f);
    for (Dynamics* unit : {&midExpd_, &midComp_, &lowComp_, &lowExpd_}) {
        unit->envelope = 0.0f;
        unit->recompute(sampleRate_);
    }
    for (int s = 0; s < kNumFilterSlots; ++s) {
        const PowerampFilter& f = pre_.settings[static_cast<size_t>(s)];
        setPreFilters(s, f.gainDb, f.freqHz, f.q, f.kind, pre_.on[static_cast<size_t>(s)]);
    }
    for (int s = 0; s < kNumFilterSlots; ++s) {
        const PowerampFilter& f = post_.settings[static_cast<size_t>(s)];
        setPostFilters(s, f.gainDb, f.freqHz, f.q, f.kind, post_.on[static_cast<size_t>(s)]);
    }
}

void PowerampMultiBand::setLowComp(float thresholdDb, float ratio, float attackSeconds, float releaseSeconds,
                                   float kneeDb, float makeupDb)
{
    lowComp_.set(thresholdDb, ratio, attackSeconds, releaseSeconds, kneeDb, sampleRate_);
    lowComp_.makeup = dbToGain(makeupDb);
}

void PowerampMultiBand::setMidComp(float thresholdDb, float ratio, float attackSeconds, float releaseSeconds,
                                   float kneeDb, float makeupDb)
{
    midComp_.set(thresholdDb, ratio, attackSeconds, releaseSeconds, kneeDb, sampleRate_);
    midComp_.makeup = dbToGain(makeupDb);
}

void PowerampMultiBand::setLowExpd(float thresholdDb, float ratio, float attackSeconds, float releaseSeconds,
                                   float kneeDb)
{
    lowExpd_.set(thresholdDb, ratio, attackSeconds, releaseSeconds, kneeDb, sampleRate_);
}

void PowerampMultiBand::setMidExpd(float thresholdDb, float ratio, float attackSeconds, float releaseSeconds,
                                   float kneeDb)
{
    midExpd_.set(thresholdDb, ratio, attackSeconds, releaseSeconds, kneeDb, sampleRate_);
}

void PowerampMultiBand::setSubbandLowPassFreq(float freqHz)
{
    lowCrossoverHz_ = freqHz;
    crossover_.setLP(0.0f, freqHz, kSplitQ);
}

void PowerampMultiBand::setSubbandHighCutFreq(float freqHz)
{
    highCutHz_ = freqHz;
    highCut_.setLP(0.0f, freqHz, kSplitQ);
}

void PowerampMultiBand::FilterBank::set(int slot, float gainDb, float freqHz, float q, int kind, bool slotOn)
{
    if (slot < 0 || slot >= kNumFilterSlots)
        return;
    const auto s = static_cast<size_t>(slot);
    settings[s] = {gainDb, freqHz, q, kind};
    designFilterSlot(sections[s], kind, gainDb, freqHz, q);
    on[s] = slotOn;
}

void PowerampMultiBand::FilterBank::process(float* x, unsigned n)
{
    for (size_t s = 0; s < sections.size(); ++s)
        if (on[s])
            sections[s].vDSP_process(x, x, n);
}

void PowerampMultiBand::setPreFilters(int slot, float gainDb, float freqHz, float q, int kind, bool on)
{
    pre_.set(slot, gainDb, freqHz, q, kind, on);
}

void PowerampMultiBand::setPostFilters(int slot, float gainDb, float freqHz, float q, int kind, bool on)
{
    post_.set(slot, gainDb, freqHz, q, kind, on);
}

void PowerampMultiBand::resetAllFilters()
{
    for (FilterBank* bank : {&pre_, &post_})
        for (int s = 0; s < kNumFilterSlots; ++s)
            bank->set(s, 0.0f, 100.0f, 0.7f, kPowerampPeaking, false);
}

void PowerampMultiBand::reset()
{
    for (Dynamics* unit : {&midExpd_, &midComp_, &lowComp_, &lowExpd_})
        unit->envelope = 0.0f;
}

void PowerampMultiBand::clearHistory()
{
    reset();
    clearFilterState(crossover_);
    clearFilterState(highCut_);
    for (FilterBank* bank : {&pre_, &post_})
        for (FiltBiquad& section : bank->sections)
            clearFilterState(section);
}

void PowerampMultiBand::compress(Dynamics& unit, float* x, int n)
{
    const float slope = -(1.0f - 1.0f / unit.ratio);
    for (int i = 0; i < n; ++i) {
        const float level = unit.levelDb(x[i]);
        float gainDb = 0.0f;
        if (unit.kneeDb > 0.0f && level > unit.lowerDb && level < unit.upperDb) {
            const float over = level - unit.lowerDb;
            gainDb = over * over / (2.0f * unit.kneeDb) * slope;
        } else if (level >= unit.upperDb) {
            gainDb = (level - unit.thresholdDb) * slope;
        }
        x[i] *= dbToGain(gainDb) * unit.makeup;
    }
}

void PowerampMultiBand::expandDownward(Dynamics& unit, float* x, int n)
{
    for (int i = 0; i < n; ++i) {
        const float level = unit.levelDb(x[i]);
        float gainDb = 0.0f;
        if (unit.kneeDb > 0.0f && level > unit.lowerDb && level < unit.upperDb) {
            const float under = level - unit.upperDb;
            gainDb = under * under / (2.0f * unit.kneeDb) * (1.0f - unit.ratio);
        } else if (level <= unit.lowerDb) {
            gainDb = (level - unit.thresholdDb) * (unit.ratio - 1.0f);
        }
        x[i] *= dbToGain(gainDb);
    }
}

void PowerampMultiBand::expandUpward(Dynamics& unit, float* x, int n)
{
    for (int i = 0; i < n; ++i) {
        const float level = unit.levelDb(x[i]);
        float gainDb = 0.0f;
        if (unit.kneeDb > 0.0f && level > unit.lowerDb && level < unit.upperDb) {
            const float over = level - unit.lowerDb;
            gainDb = over * over / (2.0f * unit.kneeDb) * (unit.ratio - 1.0f);
        } else if (level >= unit.upperDb) {
            gainDb = (level - unit.thresholdDb) * (unit.ratio - 1.0f);
        }
        x[i] *= dbToGain(gainDb);
    }
}

void PowerampMultiBand::process(float* in, float* out, int n)
{
    if (n <= 0)
        return;
    const auto count = static_cast<unsigned>(n);
    float* low = low_.resizeTo(n);
    float* mid = mid_.resizeTo(n);
    float* high = high_.resizeTo(n);
    float* full = full_.resizeTo(n);
    std::memcpy(full, in, sizeof(float) * count);

    pre_.process(full, count);
    highCut_.vDSP_process(full, mid, count);
    crossover_.vDSP_process(mid, low, count);
    // The bands are differences of the same signal, so they sum back exactly.
    for (int i = 0; i < n; ++i) {
        high[i] = full[i] - mid[i];
        mid[i] = mid[i] - low[i];
    }

    if (midExpd_.on)
        expandDownward(midExpd_, mid, n);
    if (midComp_.on)
        compress(midComp_, mid, n);
    if (lowExpd_.on)
        expandUpward(lowExpd_, low, n);
    if (lowComp_.on)
        compress(lowComp_, low, n);

    for (int i = 0; i < n; ++i)
        out[i] = low[i] * lowLevel_ + mid[i] * midLevel_ + high[i] * highLevel_;
    post_.process(out, count);
}
