/*
 * Adds a high-passed, four-voice modulated copy of a mono signal to the unchanged input. Parameter
 * changes set coefficients or targets, and the audio path glides both wet gains towards theirs.
 * Each block runs through lowCut_ into filtered_, through side_ into wet_, and is then scaled by
 * the product of the two gains. Both buffers get their size in onSampleRateChanged, so that has to
 * run before audio does.
 */
#include "Modulation/FxBassChorus.h"

#include "Common/ParamBounds.h"
#include "Common/StringFormat.h"
#include "Common/Taper.h"

#include <algorithm>

namespace {

constexpr float kMaxDepthSeconds = 0.002f;
constexpr float kTapSeconds[ChorusSide::kMaxVoices] = {0.003f, 0.005f, 0.01f, 0.03f};
// The latest tap plus the full sweep, 0.030 + 0.002 s; a later tap or a deeper sweep needs a
// longer line.
constexpr float kLongestDelaySeconds = 0.032f;
constexpr float kGainGlide = 0.01f;

// The filter sits 2 Hz above the frequency the text shows.
std::wstring lowCutText(float value)
{
    return wstringWithFormat(L"%1.0fHz", 480.0f * boundedUnit(value) + 20.0f);
}

constexpr FxParam kParams[] = {
    {.name = "Gain 1", .defaultValue = 0.5f},
    {.name = "Gain 2", .defaultValue = 0.5f},
    {.name = "Low Cut", .defaultValue = 1.0f, .text = lowCutText},
    {.name = "Rate", .defaultValue = 0.3f},
    {.name = "Depth", .defaultValue = 0.5f},
};

} // namespace

float FxBassChorus::rateLawHz(float value)
{
    const float x = boundedUnit(value);
    return 0.08f + 9.92f * Taper::lawFromTop(0, x);
}

float FxBassChorus::lowCutHz(float value)
{
    return 480.0f * boundedUnit(value) + 22.0f;
}

FxBassChorus::FxBassChorus()
    : FxFrame(kParams, Storage::AsGiven)
{
    side_.setVoices(4);
    side_.setWave(ChorusSide::Wave::Sin);
    onSampleRateChanged();
    applyDefaults();
}

void FxBassChorus::applyParameter(int index, float value)
{
    const float x = boundedUnit(value);
    switch (index) {
    case kGainOne:
        gainOneTarget_ = x;
        break;
    case kGainTwo:
        gainTwoTarget_ = x;
        break;
    case kLowCut:
        lowCut_.setHP(0.0f, lowCutHz(x), 0.7f, rate());
        break;
    case kRate:
        side_.setRateTarget(rateLawHz(x));
        break;
    case kDepth:
        // The depth is held in samples: at 48 kHz, 0.5 gives 48.
        side_.setDepthTarget(rate() * kMaxDepthSeconds * x);
        break;
    default:
        break;
    }
}

void FxBassChorus::reset()
{
    side_.clear();
    lowCut_.clearHistory();
}

void FxBassChorus::onSampleRateChanged()
{
    side_.prepare(rate(), kLongestDelaySeconds);
    for (int v = 0; v < ChorusSide::kMaxVoices; ++v)
        side_.setVoiceDelay(v, rate() * kTapSeconds[v]);
    wet_.assign(static_cast<size_t>(maxBlockSize()), 0.0f);
    filtered_.assign(static_cast<size_t>(maxBlockSize()), 0.0f);
    // Cutoff coefficients and depth in samples depend on the sample rate, so they are computed
    // again.
    reapply({kLowCut, kDepth});
}

void FxBassChorus::process(float** in, float** out, int numSamples)
{
    processWithFade(in, out, numSamples, 1, [&] {
        // With 512-sample buffers, 1200 samples run as 512, 512 and 176, so no piece outgrows the
        // scratch buffers.
        const int piece = static_cast<int>(wet_.size());
        for (int done = 0; done < numSamples; done += piece)
            processBlock(in[0] + done, out[0] + done, std::min(piece, numSamples - done));
    });
}

void FxBassChorus::processBlock(const float* in, float* out, int n)
{
    float* filtered = filtered_.data();
    float* wet = wet_.data();
    FiltBiquad::Sampler highPass = lowCut_.sampler();
    for (int t = 0; t < n; ++t)
        filtered[t] = highPass.step(in[t]);
    lowCut_.keepState(highPass);
    side_.run(filtered, wet, n);
    float one = gainOne_, two = gainTwo_;
    const float oneTarget = gainOneTarget_, twoTarget = gainTwoTarget_;
    // Float rounding ends the glide, not arrival: rising to 0.5, a gain stalls about 1.5e-6 short,
    // where 1 % of the gap no longer changes the sum. Comparing with the target would miss that.
    if (one + (oneTarget - one) * kGainGlide == one && two + (twoTarget - two) * kGainGlide == two) {
        // Both glides have come to rest: every step of the block leaves the
        // gains as they are.
        const float gain = two * one;
        for (int t = 0; t < n; ++t)
            out[t] = gain * wet[t] + in[t];
        return;
    }
    for (int t = 0; t < n; ++t) {
        one += (oneTarget - one) * kGainGlide;
        two += (twoTarget - two) * kGainGlide;
        // in and out may be one buffer: the filter has already read the whole block, and in[t] is
        // read before out[t] is written.
        out[t] = two * one * wet[t] + in[t];
    }
    gainOne_ = one;
    gainTwo_ = two;
}
