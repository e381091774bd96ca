#include "Distortion/FxDsOne.h"

#include "Common/DspMath.h"
#include "Distortion/DriveSections.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr std::array<FxParam, FxDsOne::kNumParams> kParams = {{
    {.name = "Level", .defaultValue = 0.6f},
    {.name = "Tone", .defaultValue = 0.35f},
    {.name = "Distortion", .defaultValue = 0.2f},
}};

// Four times the rate with the curve averaged over half steps: the
// pre-emphasis and the drive push the tube curve far into its limits, and at
// twice the rate what folds back would reach -41 dB.
constexpr int kFactor = 4;
constexpr float kMakeUp = 2.8184f; // +9 dB

} // namespace

FxDsOne::ToneDesign FxDsOne::toneDesign(float t)
{
    const float depth = t < 0.5f ? 2.0f * t : 1.0f - 2.0f * (t - 0.5f);
    return {-4.8f * depth, 750.0f - 500.0f * t, 11.0f * (1.0f - t) - 5.5f, 11.0f * t - 5.5f, 600.0f + 400.0f * t};
}

FxDsOne::FxDsOne()
    : DriveFx(kParams)
{
    level_.setType(3);
    onSampleRateChanged();
    // The 12BH7 curve (loaded over the 12AX7 values), its offset taken at a
    // bias of 0.2 and worked at 0.15.
    curve_.setPoly4Bias(1.0f, 0.15848932f, 0.2f, -0.61768f, 0.83328f, 0.47988397f, -1.7458496f, -1.4632617f,
                        0.82414556f, 1.0662631f);
    curve_.poly4SetCurve(4);
    curve_.setBias(0.15f);
    applyDefaults();
}

void FxDsOne::applyParameter(int index, float v)
{
    switch (index) {
    case kLevel:
        level_.setKnob(0.65f * v);
        break;
    case kTone:
        toneTarget_ = v;
        break;
    case kDistortion:
        driveTarget_ = dbToGain(26.5f * v - 15.0f);
        envelopeWeight_ = 0.1f;
        break;
    }
}

void FxDsOne::reset()
{
    envelope_.clear();
    inputDcBlocker_.clearHistory();
    outputDcBlocker_.clearHistory();
    postCurveHighPass_.clearState();
    for (FiltBiquad& f : preEmphasis_)
        f.clearHistory();
    for (FiltBiquad& f : toneFilters_)
        f.clearHistory();
    stage_.clear();
    shaper_.clear(tubeQuartic(curve_));
}

void FxDsOne::onSampleRateChanged()
{
    const float fs = rate();
    stage_.prepare(kFactor, blockCapacity(), fs);
    shaper_.prepare(blockCapacity() * stage_.factor(), true);
    const float factor = static_cast<float>(stage_.factor());
    envelopeCoeff_ = onePoleCoefficient(0.001f, factor * fs);
    // 72 Hz, run after the decimation: the same response in the band as at
    // the oversampled rate, for a fraction of the work.
    postCurveHighPass_.setHPF(72.0f, fs);
    preEmphasis_[0].setLS(-25.0f, 40.0f, 2.0f, fs);
    preEmphasis_[1].setHS(35.0f, 40.0f, 2.0f, fs);
    preEmphasis_[2].setPK(9.0f, 100.0f, 0.6f, fs);
    preEmphasis_[3].setPK(8.0f, 700.0f, 0.7f, fs);
    setDCBlocker(inputDcBlocker_, onePolePole(20.0f, fs));
    setDCBlocker(outputDcBlocker_, onePolePole(20.0f, fs));
    designedTone_ = kStale;
    reapply({kDistortion, kTone, kLevel});
}

void FxDsOne::updateToneKnob()
{
    const float fs = rate();
    const ToneDesign d = toneDesign(tone_);
    toneFilters_[0].setPK(d.midDb, d.midHz, 0.7f, fs);
    toneFilters_[1].setLS(d.lowDb, 500.0f, 3.0f, fs);
    toneFilters_[2].setHS(d.highDb, d.highHz, 2.0f, fs);
}

void FxDsOne::stepControls()
{
    tone_ += 0.1f * (toneTarget_ - tone_);
    if (knobMoved(tone_, designedTone_))
        updateToneKnob();
}

void FxDsOne::processBlock(const float* x, float* y, int n)
{
    const unsigned count = static_cast<unsigned>(n);
    std::copy(x, x + n, y);
    runSeries(y, n, {&inputDcBlocker_, &preEmphasis_[0], &preEmphasis_[1], &preEmphasis_[2], &preEmphasis_[3]});
    stage_.process(y, n, [this](float* s, int m) {
        float g = drive_;
        const float target = driveTarget_;
        if (g + 0.001f * (target - g) == g) {
            // The glide has settled: the gain stays as it is.
            for (int i = 0; i < m; ++i)
                s[i] *= g;
        } else {
            for (int i = 0; i < m; ++i) {
                g = g + 0.001f * (target - g);
                s[i] *= g;
            }
        }
        drive_ = g;
        envelope_.process(s, m, envelopeCoeff_, envelopeWeight_, -1.0f, 0.0f);
        shaper_.process(tubeQuartic(curve_), s, m);
    });
    FilterSeries output;
    output.addHighPass(postCurveHighPass_);
    for (FiltBiquad& f : toneFilters_)
        output.add(f);
    output.add(outputDcBlocker_);
    output.process(y, y, n);
    level_.process(y, y, count);
    for (int i = 0; i < n; ++i)
        y[i] *= kMakeUp;
}
