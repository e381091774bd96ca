/*
 * Applies one of three voicings on the way from x to y, then works on y in place: drive, a biased
 * curve between two DC blockers, bass, treble and level. The voicing has no case in
 * applyParameter, since processBlock reads the stored value for each block. The voicing filters
 * are fixed and change with the sample rate alone.
 */
#include "Distortion/fxPellixBooster.h"

#include "Common/DspMath.h"

#include <algorithm>

namespace {

std::wstring voicingText(float value)
{
    switch (fxPellixBooster::voicingOf(value)) {
    case fxPellixBooster::kMidVoicing: return L"Mid";
    case fxPellixBooster::kCleanVoicing: return L"Clean";
    default: return L"Fat";
    }
}

constexpr float kVoicingValues[] = {0.0f, 0.5f, 1.0f};

constexpr std::array<FxParam, fxPellixBooster::kNumParams> kParams = {{
    {.name = "Gain", .defaultValue = 0.56f},
    {.name = "Level", .defaultValue = 0.7f},
    {.name = "Voicing", .defaultValue = 0.0f, .text = voicingText, .choices = kVoicingValues},
    {.name = "Treble", .defaultValue = 0.6f},
    {.name = "Bass", .defaultValue = 0.4f},
}};

} // namespace

// The choices 0, 0.5 and 1 fall clear of the borders. 0.33 itself is Clean and 0.66 is Fat; NaN
// fails both tests and so is Fat too.
fxPellixBooster::Voicing fxPellixBooster::voicingOf(float v)
{
    if (v < 0.33f)
        return kMidVoicing;
    return v < 0.66f ? kCleanVoicing : kFatVoicing;
}

fxPellixBooster::fxPellixBooster()
    : DriveFx(kParams)
{
    // The 6G6GB valve's curve, +3 dB into it, biased at 0.2 and clamped.
    curve_.setRationalBias(1.4125376f, 1.0f, 0.2f, -0.60028f, 1.0f, 0.49206388f, -2.206259f, 1.0f, -0.6478665f,
                           1.3620616f);
    drive_.setType(3);
    applyDefaults();
    onSampleRateChanged();
}

void fxPellixBooster::applyParameter(int index, float v)
{
    const float fs = rate();
    switch (index) {
    case kGain:
        // The knob covers 0.9 of the taper's travel; the default 0.56 becomes 0.504.
        drive_.setKnob(0.9f * v);
        break;
    case kLevel:
        levelTarget_ = dbToGain(24.0f * v - 12.0f);
        break;
    case kTreble:
        treble_.setHS(24.0f * v - 12.0f, 3000.0f, 4.0f, fs);
        break;
    case kBass:
        bass_.setLS(24.0f * v - 12.0f, 100.0f, 4.0f, fs);
        break;
    }
}

void fxPellixBooster::reset()
{
    dcBlockerIn_.clearState();
    dcBlockerOut_.clearState();
    for (FiltBiquad* f : {&treble_, &bass_, &midPeak_, &fat_[0], &fat_[1]})
        f->clearHistory();
}

void fxPellixBooster::onSampleRateChanged()
{
    const float fs = rate();
    // The blockers take a fixed coefficient and no rate, so their corners in Hz move with the
    // sample rate.
    dcBlockerIn_.DCBlockSet(0.997f);
    dcBlockerOut_.DCBlockSet(0.997f);
    midPeak_.setPK(6.0f, 800.0f, 0.4f, fs);
    fat_[0].setLS(6.0f, 600.0f, 2.8f, fs);
    fat_[1].setLS(-3.0f, 1200.0f, 4.0f, fs);
    reapply({kLevel, kTreble, kBass});
}

void fxPellixBooster::processBlock(const float* x, float* y, int n)
{
    const unsigned count = static_cast<unsigned>(n);
    switch (voicingOf(getParameter(kVoicing))) {
    case kMidVoicing:
        midPeak_.process(x, y, count);
        break;
    case kCleanVoicing:
        std::copy(x, x + n, y);
        break;
    case kFatVoicing:
        fat_[0].process(x, y, count);
        fat_[1].process(y, y, count);
        break;
    }
    drive_.process(y, y, count);
    dcBlockerIn_.DCBlockProcess(y, y, count);
    curve_.rationalBiasProcess(y, y, count);
    // The biased curve leaves an offset that varies with the signal; it is removed here, ahead of
    // the shelves and the level.
    dcBlockerOut_.DCBlockProcess(y, y, count);
    bass_.process(y, y, count);
    treble_.process(y, y, count);
    // level_ starts at 0, so the first samples fade in, each closing 1% of the gap to the target.
    float l = level_;
    for (int i = 0; i < n; ++i) {
        l = l + (levelTarget_ - l) * 0.01f;
        y[i] *= l;
    }
    level_ = l;
}
