/*
 * Turns each input channel into a two-voice chorus signal, shapes it with a treble shelf and a
 * bass peak, and blends it with the dry input. Parameters reach both sides together, except that
 * the right oscillator gets a tenth of the left rate. In stereo the filtered wet pair then goes
 * through a width and pan mix. The scratch buffers in wet_ are maxBlockSize() long, so block()
 * must not be given more samples than that.
 */
#include "Modulation/FxChorusStereo.h"

#include "Common/DspMath.h"
#include "Common/ParamBounds.h"
#include "Common/Taper.h"
#include "Modulation/WidthPanMix.h"

#include <algorithm>

namespace {

constexpr float kMaxDepthSeconds = 0.002f;
constexpr float kWidth = 0.4f;
// Voice delays in seconds: left voices 0 and 1, right voices 0 and 1.
constexpr float kVoiceSeconds[2][2] = {{0.022f, 0.024f}, {0.012f, 0.014f}};
// Longest voice delay plus the full excursion.
constexpr float kLongestDelaySeconds = 0.026f;

constexpr FxParam kParams[] = {
    {.name = "Treble", .defaultValue = 0.5f}, {.name = "Bass", .defaultValue = 0.5f},
    {.name = "Depth", .defaultValue = 1.0f},  {.name = "Spread", .defaultValue = 0.7f},
    {.name = "Rate", .defaultValue = 0.2f},
};

} // namespace

float FxChorusStereo::rateLawHz(float value)
{
    const float x = boundedUnit(value);
    return 0.5f + 9.0f * Taper::lawFromTop(1, x);
}

FxChorusStereo::FxChorusStereo()
    : StereoFrame(kParams, Storage::AsGiven)
{
    // 12 * 0.4 = 4.8 dB up for the side and 4.8 dB down for the mid, about 1.738 and 0.575, so the
    // two gains multiply to 1.
    sideGain_ = dbToGain(12.0f * kWidth);
    midGain_ = dbToGain(-12.0f * kWidth);
    for (auto& s : sides_) {
        s.setVoices(2);
        s.setWave(ChorusSide::Wave::Sin);
    }
    onSampleRateChanged();
    applyDefaults();
}

void FxChorusStereo::applyParameter(int index, float value)
{
    const float x = boundedUnit(value);
    // The centre of the knob is flat: 0.5 gives 0 dB, 0.75 gives +6 dB.
    const float gainDb = 24.0f * x - 12.0f;
    switch (index) {
    case kTreble:
        trebleL_.setHS(gainDb, 3000.0f, 4.0f, rate());
        trebleR_.setHS(gainDb, 3000.0f, 4.0f, rate());
        break;
    case kBass:
        bassL_.setPK(gainDb, 100.0f, 1.0f, rate());
        bassR_.setPK(gainDb, 100.0f, 1.0f, rate());
        break;
    case kDepth:
        for (auto& s : sides_)
            s.setDepthTarget(rate() * kMaxDepthSeconds * x);
        break;
    case kSpread:
        // The pans mirror each other around 0.5: a spread of 0.7 gives 0.85 and 0.15, and 0 puts
        // both at the centre.
        pans_[0] = 0.5f + 0.5f * x;
        pans_[1] = 0.5f - 0.5f * x;
        break;
    case kRate: {
        const float left = rateLawHz(x);
        sides_[0].setRateTarget(left);
        sides_[1].setRateTarget(left * 0.1f);
        break;
    }
    default:
        break;
    }
}

void FxChorusStereo::reset()
{
    for (auto& s : sides_)
        s.clear();
    // The filters' memories are part of the tail too.
    for (FiltBiquad* f : {&trebleL_, &bassL_, &trebleR_, &bassR_})
        f->clearHistory();
}

void FxChorusStereo::onSampleRateChanged()
{
    for (size_t s = 0; s < 2; ++s) {
        sides_[s].prepare(rate(), kLongestDelaySeconds);
        // Delays are set in samples: at 48 kHz the left voices sit at 1056 and 1152, the right
        // ones at 576 and 672.
        sides_[s].setVoiceDelay(0, rate() * kVoiceSeconds[s][0]);
        sides_[s].setVoiceDelay(1, rate() * kVoiceSeconds[s][1]);
        wet_[s].assign(static_cast<size_t>(maxBlockSize()), 0.0f);
    }
    reapply({kRate, kDepth, kTreble, kBass, kSpread});
}

void FxChorusStereo::block(float** in, float** out, int channels, int n)
{
    float* wetL = wet_[0].data();
    float* wetR = wet_[1].data();
    sides_[0].run(in[0], wetL, n);
    const float dryShare = 1.0f - mix_;
    // One channel skips width and pan, which need a pair. The right side is not run here, so its
    // state stays where the last stereo block left it.
    if (channels == 1) {
        for (int t = 0; t < n; ++t)
            out[0][t] = dryShare * in[0][t] + mix_ * bassL_.tick(trebleL_.tick(wetL[t]));
        return;
    }
    // Both wet signals are finished before any output is written, so an output sharing an input
    // buffer cannot leak into the delay lines.
    sides_[1].run(in[1], wetR, n);
    const WidthPanMix mix{midGain_, sideGain_, pans_[0], pans_[1], mix_, dryShare};
    for (int t = 0; t < n; ++t) {
        const float a = bassL_.tick(trebleL_.tick(wetL[t]));
        const float b = bassR_.tick(trebleR_.tick(wetR[t]));
        mix.step(a, b, in[0][t], in[1][t], out[0][t], out[1][t]);
    }
}
