/*
 * Boosts the input, saturates it at the oversampled rate, then removes the offset, applies the two
 * shelves and scales by the level. A change of the gain or a tone knob only stores a target: each
 * stepControls call moves the knob positions a tenth of the remaining way and derives the shelves
 * and the gain target from them. processBlock then glides the gain and the level per sample
 * towards their targets.
 */
#include "Distortion/FxBoosterBasicMod.h"

#include "Common/DspMath.h"
#include "Common/Taper.h"
#include "Distortion/DriveSections.h"

#include <cmath>

namespace {

constexpr std::array<FxParam, FxBoosterBasicMod::kNumParams> kParams = {{
    {.name = "Treble", .defaultValue = 0.4f},
    {.name = "Bass", .defaultValue = 0.4f},
    {.name = "Level", .defaultValue = 0.7f},
    {.name = "Gain", .defaultValue = 0.3f},
}};

constexpr int kFactor = 4;
constexpr float kBaseDb = 20.4f;
constexpr float kBias = 0.5275f;
// Cancels nearly all of the constant that kBias puts into the curve at rest; the DC blocker takes
// what is left.
constexpr float kOffset = -0.524732f;
constexpr float kScale = 0.08128307f; // -21.8 dB

// A centred law: +range P(2 (k - 0.5)) above the middle, -range D(2 (0.5 - k))
// below, 0 dB at the middle (P, D the Taper laws 3 and 5).
float centredDb(float k, float range)
{
    if (k > 0.5f)
        return range * Taper::law(3, 2.0f * (k - 0.5f));
    if (k < 0.5f)
        return -range * Taper::law(5, 2.0f * (0.5f - k));
    return 0.0f;
}

} // namespace

float FxBoosterBasicMod::gainDb(float g)
{
    if (g > 0.2f)
        return kBaseDb + 15.0f * Taper::law(3, 1.25f * (g - 0.2f));
    if (g < 0.2f)
        return kBaseDb - 24.0f * Taper::law(5, 5.0f * (0.2f - g));
    return kBaseDb;
}

float FxBoosterBasicMod::trebleDb(float t)
{
    return centredDb(t, 12.0f);
}

float FxBoosterBasicMod::bassDb(float b)
{
    return centredDb(b, 13.0f);
}

float FxBoosterBasicMod::shape(float s)
{
    const float v = s + kBias;
    return (v / (1.0f + 0.03f * std::fabs(v)) + kOffset) * kScale;
}

FxBoosterBasicMod::FxBoosterBasicMod()
    : DriveFx(kParams)
{
    applyDefaults();
    onSampleRateChanged();
}

void FxBoosterBasicMod::applyParameter(int index, float v)
{
    switch (index) {
    case kTreble:
        trebleKnobTarget_ = v;
        break;
    case kBass:
        bassKnobTarget_ = v;
        break;
    case kLevel:
        levelTarget_ = dbToGain(24.0f * v - 12.0f);
        break;
    case kGain:
        gainKnobTarget_ = v;
        break;
    }
}

void FxBoosterBasicMod::reset()
{
    dcBlocker_.clearHistory();
    bass_.clearHistory();
    treble_.clearHistory();
    stage_.clear();
}

void FxBoosterBasicMod::onSampleRateChanged()
{
    stage_.prepare(kFactor, blockCapacity(), rate());
    setDCBlocker(dcBlocker_, 0.997f);
    // The shelves are not designed here: stepControls rebuilds them on each call, moved or not,
    // and so picks up the new rate.
    reapply({kLevel, kTreble, kBass, kGain});
}

void FxBoosterBasicMod::updateGainKnob()
{
    inputGainTarget_ = dbToGain(gainDb(gainKnob_));
}

void FxBoosterBasicMod::updateTrebleKnob()
{
    treble_.setHS(trebleDb(trebleKnob_), 2910.0f, 3.5f, rate());
}

void FxBoosterBasicMod::updateBassKnob()
{
    bass_.setLS(bassDb(bassKnob_), 85.0f, 4.0f, rate());
}

void FxBoosterBasicMod::stepControls()
{
    gainKnob_ += (gainKnobTarget_ - gainKnob_) * 0.1f;
    updateGainKnob();
    trebleKnob_ += (trebleKnobTarget_ - trebleKnob_) * 0.1f;
    updateTrebleKnob();
    bassKnob_ += (bassKnobTarget_ - bassKnob_) * 0.1f;
    updateBassKnob();
}

void FxBoosterBasicMod::processBlock(const float* x, float* y, int n)
{
    float g = inputGain_;
    for (int i = 0; i < n; ++i) {
        // The second of two glides on the gain: 1% per sample smooths the steps that stepControls
        // leaves in the target.
        g = g + (inputGainTarget_ - g) * 0.01f;
        y[i] = g * x[i];
    }
    inputGain_ = g;
    stage_.process(y, n, [](float* s, int m) {
        for (int i = 0; i < m; ++i)
            s[i] = shape(s[i]);
    });
    runSeries(y, n, {&dcBlocker_, &bass_, &treble_});
    float l = level_;
    for (int i = 0; i < n; ++i) {
        l = l + (levelTarget_ - l) * 0.01f;
        y[i] *= l;
    }
    level_ = l;
}
