#include "Amp/PowerampMultiBand.h"

#include "Amp/PowerampDsp.h"
#include "Amp/PreampDynamics.h"
#include "Common/DspMath.h"
#include "platform/CpuFeatures.h"

#include <algorithm>
#include <cmath>
#include <cstring>

using namespace preampdynamics;

namespace {

constexpr float kSplitQ = 0.7f;

// FiltBiquad::tick's arithmetic (the sampler's scalar path) on the
// filter's coefficients and state held in locals.
FiltBiquad::Sampler tickSampler(const FiltBiquad& f)
{
    FiltBiquad::Sampler s;
    s.scalarPath = true;
    s.b0 = f.b0;
    s.b1 = f.b1;
    s.b2 = f.b2;
    s.a1 = f.a1;
    s.a2 = f.a2;
    s.z1 = f.s1;
    s.z2 = f.s2;
    return s;
}

// The two low-passes run in one pass so their recursions overlap, with their
// states in registers. The bands are differences of the same signal, so they
// sum back exactly. The baseline's 16 registers do not hold both filters and
// the pass; the AVX2 and AVX-512 versions (platform/CpuFeatures.h) do the
// same float operations in more registers.
[[gnu::always_inline]] inline void splitBandsOf(FiltBiquad& highCut, FiltBiquad& crossover, const float* full,
                                                float* low, float* mid, float* high, int n)
{
    FiltBiquad::Sampler h = tickSampler(highCut), c = tickSampler(crossover);
    for (int i = 0; i < n; ++i) {
        const float x = full[i];
        const float belowHighCut = h.step(x);
        const float belowCrossover = c.step(belowHighCut);
        high[i] = x - belowHighCut;
        mid[i] = belowHighCut - belowCrossover;
        low[i] = belowCrossover;
    }
    highCut.s1 = h.z1;
    highCut.s2 = h.z2;
    crossover.s1 = c.z1;
    crossover.s2 = c.z2;
}

[[gnu::flatten]] void splitBandsBaseline(FiltBiquad& highCut, FiltBiquad& crossover, const float* full, float* low,
                                         float* mid, float* high, int n)
{
    splitBandsOf(highCut, crossover, full, low, mid, high, n);
}

[[gnu::target("avx2"), gnu::flatten]] void splitBandsAvx2(FiltBiquad& highCut, FiltBiquad& crossover,
                                                          const float* full, float* low, float* mid, float* high,
                                                          int n)
{
    splitBandsOf(highCut, crossover, full, low, mid, high, n);
}

[[gnu::target("avx512f"), gnu::flatten]] void splitBandsAvx512(FiltBiquad& highCut, FiltBiquad& crossover,
                                                               const float* full, float* low, float* mid,
                                                               float* high, int n)
{
    splitBandsOf(highCut, crossover, full, low, mid, high, n);
}

const platform::Isa isa = platform::bestIsa();

void splitBands(FiltBiquad& highCut, FiltBiquad& crossover, const float* full, float* low, float* mid, float* high,
                int n)
{
    switch (isa) {
    case platform::Isa::Avx512: splitBandsAvx512(highCut, crossover, full, low, mid, high, n); break;
    case platform::Isa::Avx2: splitBandsAvx2(highCut, crossover, full, low, mid, high, n); break;
    default: splitBandsBaseline(highCut, crossover, full, low, mid, high, n); break;
    }
}

} // namespace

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
    for (auto* bank : {&pre_, &post_})
        for (FilterSlot& slot : *bank)
            slot.set(slot.gainDb, slot.frequencyHz, slot.q, slot.kind);
}

void PowerampMultiBand::setLowComp(float thresholdDb, float ratio, float attackSeconds, float releaseSeconds,
                                   float kneeDb, float makeupDb)
{
    lowComp_.set(thresholdDb, ratio, attackSeconds, releaseSeconds, kneeDb, sampleRate_);
    lowComp_.makeup = dbToGain(makeupDb);
    lowCompGain_ = gainLawOf<GainLaw::Compressor>(lowComp_);
}

void PowerampMultiBand::setMidComp(float thresholdDb, float ratio, float attackSeconds, float releaseSeconds,
                                   float kneeDb, float makeupDb)
{
    midComp_.set(thresholdDb, ratio, attackSeconds, releaseSeconds, kneeDb, sampleRate_);
    midComp_.makeup = dbToGain(makeupDb);
    midCompGain_ = gainLawOf<GainLaw::Compressor>(midComp_);
}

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
    crossover_.setLP(0.0f, freqHz, kSplitQ);
}

void PowerampMultiBand::setSubbandHighCutFreq(float freqHz)
{
    highCutHz_ = freqHz;
    highCut_.setLP(0.0f, freqHz, kSplitQ);
}

void PowerampMultiBand::setSlot(std::array<FilterSlot, kNumFilterSlots>& bank, int slot, float gainDb, float freqHz,
                                float q, int kind, bool on)
{
    if (slot < 0 || slot >= kNumFilterSlots)
        return;
    FilterSlot& s = bank[static_cast<size_t>(slot)];
    s.set(gainDb, freqHz, q, kind);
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

template <GainLaw law>
void PowerampMultiBand::applyDynamics(Dynamics& unit, const GainComputer<law>& gainLaw, float* x, int n,
                                      float makeup)
{
    // First the envelope, a recursion, per chunk into a local array; then the
    // gains, independent per sample, over the chunk in vectors.
    float envelope = unit.envelope;
    const float attack = unit.attack;
    const float release = unit.release;
    for (int at = 0; at < n; at += poweramp::kChunk) {
        const int m = std::min(poweramp::kChunk, n - at);
        float* xs = x + at;
        float gains[poweramp::kChunk];
        for (int i = 0; i < m; ++i) {
            envelope -= envelope * release;
            const float magnitude = std::fabs(xs[i]);
            if (magnitude > envelope)
                envelope += (magnitude - envelope) * attack;
            gains[i] = envelope;
        }
        gainsFor(gainLaw, gains, gains, m);
        for (int i = 0; i < m; ++i)
            xs[i] *= gains[i] * makeup;
    }
    unit.envelope = envelope;
}

void PowerampMultiBand::process(float* in, float* out, int n)
{
    if (n <= 0)
        return;
    float* low = low_.resizeTo(n);
    float* mid = mid_.resizeTo(n);
    float* high = high_.resizeTo(n);
    float* full = full_.resizeTo(n);
    std::memcpy(full, in, sizeof(float) * static_cast<size_t>(n));

    for (FilterSlot& slot : pre_)
        slot.run(full, n);
    splitBands(highCut_, crossover_, full, low, mid, high, n);

    if (midExpd_.on)
        applyDynamics(midExpd_, midExpdGain_, mid, n, 1.0f);
    if (midComp_.on)
        applyDynamics(midComp_, midCompGain_, mid, n, midComp_.makeup);
    if (lowExpd_.on)
        applyDynamics(lowExpd_, lowExpdGain_, low, n, 1.0f);
    if (lowComp_.on)
        applyDynamics(lowComp_, lowCompGain_, low, n, lowComp_.makeup);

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
    poweramp::runInChunks(out, out, n, [&post, active](float y) {
        for (size_t s = 0; s < active; ++s)
            y = post[s]->tick(y);
        return y;
    });
}
