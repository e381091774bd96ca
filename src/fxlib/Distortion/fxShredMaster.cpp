/*
 * Narrows the input to a band around 1 kHz, scales it, clips it at a raised rate and shapes the
 * result with four tone sections and a level. The first filter series reads x and writes y; from
 * there on the steps work in place on y. applyParameter redesigns single tone sections by their
 * index, so the order bass, treble, fixed, contour has to match between it and
 * onSampleRateChanged.
 */
#include "Distortion/fxShredMaster.h"

#include "Common/DspMath.h"
#include "Common/filters/FilterSeries.h"

namespace {

constexpr std::array<FxParam, fxShredMaster::kNumParams> kParams = {{
    {.name = "Gain", .defaultValue = 0.6f},
    {.name = "Bass", .defaultValue = 0.5f},
    {.name = "Contour", .defaultValue = 0.5f},
    {.name = "Treble", .defaultValue = 0.5f},
    {.name = "Level", .defaultValue = 0.6f},
}};

// Three times the rate with the curve averaged over half steps (twice the
// rate with whole steps left folded content at -24 dB at full gain).
constexpr int kFactor = 3;

} // namespace

// The two halves meet at v = 0.5, where both give -3.5 dB, 300 Hz and q 0.2, so the sweep has no
// jump. At v = 1 the scoop reaches -20 dB at 700 Hz with q 0.6.
fxShredMaster::Peak fxShredMaster::contour(float v)
{
    if (v < 0.5f)
        return {-3.0f * v - 2.0f, 200.0f + 200.0f * v, 0.2f};
    const float w = 2.0f * (v - 0.5f);
    return {-3.5f - 16.5f * w, 300.0f + 400.0f * w, 0.2f + 0.4f * w};
}

float fxShredMaster::gainDb(float v)
{
    // A taper value of 0 gives -38 dB and 1 gives 0 dB, so within that range the knob only
    // attenuates; the boost into the curve sits in clipper_.
    return 38.0f * Taper::law(5, v) - 38.0f;
}

fxShredMaster::fxShredMaster()
    : DriveFx(kParams)
{
    level_.setType(3);
    onSampleRateChanged();
    applyDefaults();
}

void fxShredMaster::applyParameter(int index, float v)
{
    const float fs = rate();
    switch (index) {
    case kGain:
        inputGainDb_ = gainDb(v);
        inputGain_ = dbToGain(inputGainDb_);
        break;
    case kBass:
        tone_[0].setLS(8.0f * v - 22.0f, 100.0f, 2.0f, fs);
        break;
    case kContour: {
        const Peak p = contour(v);
        tone_[3].setPK(p.gainDb, p.hz, p.q, fs);
        break;
    }
    case kTreble:
        tone_[1].setHS(12.0f * v - 12.0f, 2000.0f, 2.0f, fs);
        break;
    case kLevel:
        level_.setKnob(v);
        break;
    }
}

void fxShredMaster::reset()
{
    lowPass_.clearState();
    highPass_.clearState();
    dcBlocker_.clearState();
    for (FiltBiquad& f : tone_)
        f.clearHistory();
    stage_.clear();
    shaper_.clear(clipper_);
}

void fxShredMaster::onSampleRateChanged()
{
    const float fs = rate();
    stage_.prepare(kFactor, blockCapacity(), fs);
    // The shaper runs inside the oversampled stage, so it needs room for a full block times the
    // stage's factor: 256 samples become 768 at three times the rate.
    shaper_.prepare(blockCapacity() * stage_.factor(), true);
    dcBlocker_.DCBlockSet(0.997f);
    // The two one-pole corners nearly coincide, so together they pass a broad hump near 1.1 kHz,
    // at little more than half the input's level.
    lowPass_.setLPF(1200.0f, fs);
    highPass_.setHPF(1000.0f, fs);
    tone_[2].setLS(-3.5f, 4000.0f, 2.5f, fs);
    reapply({kBass, kTreble, kGain, kContour, kLevel});
}

void fxShredMaster::processBlock(const float* x, float* y, int n)
{
    const unsigned count = static_cast<unsigned>(n);
    FilterSeries input;
    input.addLowPass(lowPass_);
    input.addHighPass(highPass_);
    input.addGain(inputGain_);
    input.process(x, y, n);
    stage_.process(y, n, [this](float* s, int m) { shaper_.process(clipper_, s, m); });
    dcBlocker_.DCBlockProcess(y, y, count);
    for (FiltBiquad& f : tone_)
        f.process(y, y, count);
    level_.process(y, y, count);
}
