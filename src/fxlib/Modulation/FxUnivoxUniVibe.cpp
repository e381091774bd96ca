/*
 * Sweeps the input through two all-pass stages in series, filters the result with a shelf and
 * blends it with the dry signal. The mode decides what Intensity controls, how much dry signal
 * joins the stages before the shelf, and the output gain. process fills a buffer with the
 * oscillator, derives one coefficient per sample from it, and glides the final mix toward its
 * target.
 */
#include "Modulation/FxUnivoxUniVibe.h"

#include "Common/ParamBounds.h"
#include "Common/Taper.h"

#include <cmath>

namespace {

// NaN reads as VIBRATO, as the mode holds it to 0.
std::wstring modeText(float value)
{
    return boundedUnit(value) < 0.5f ? L"VIBRATO" : L"CHORUS";
}

constexpr FxParam kParams[] = {
    {.name = "Speed", .defaultValue = 0.5f},
    {.name = "Mode", .text = modeText, .choices = kSwitchValues},
    {.name = "Intensity", .defaultValue = 0.7f},
};

constexpr float kScale = -0.93f;

} // namespace

FxUnivoxUniVibe::FxUnivoxUniVibe()
    : FxFrame(kParams, Storage::AsGiven)
{
    lfo_.reset();
    lfo_.setType(LFO::sine);
    lfo_.setSampleRate(rate());
    lfo_.setDepth(1.0f);
    applyDefaults();
    onSampleRateChanged();
}

void FxUnivoxUniVibe::applyParameter(int index, float value)
{
    const float v = boundedUnit(value);
    switch (index) {
    case kSpeed: lfo_.setRate((8.995f * v + 0.005f) / 2.0f); break;
    case kMode:
        chorus_ = v >= 0.5f;
        outputGain_ = chorus_ ? 1.4125376f : 1.0f;
        // Intensity means something else in each mode, so its offset and mix must be worked out
        // again once chorus_ has changed.
        reapply({kIntensity});
        break;
    default:
        // In VIBRATO the default 0.7 gives an offset of 0.042 and a fully wet target; in CHORUS
        // the offset is fixed and only the mix moves.
        offset_ = chorus_ ? 0.04f : 0.06f * v;
        mixTarget_ = chorus_ ? 0.5f * Taper::law(0, v) + 0.5f : 1.0f;
        break;
    }
}

void FxUnivoxUniVibe::onSampleRateChanged()
{
    lfo_.reset();
    lfo_.setType(LFO::sine);
    lfo_.setSampleRate(rate());
    lfo_.setDepth(1.0f);
    shelf_.setHS(-12.0f, 5000.0f, 4.0f, rate());
    signal_.reserve(maxBlockSize());
    modulator_.reserve(maxBlockSize());
    // The speed is set again after the oscillator's reset, and the mode comes before the intensity
    // that depends on it.
    reapply({kSpeed, kMode, kIntensity});
}

void FxUnivoxUniVibe::process(float** in, float** out, int numSamples)
{
    processWithFade(in, out, numSamples, 1, [&] {
        const int n = numSamples;
        float* s = signal_.resizeTo(n);
        float* l = modulator_.resizeTo(n);
        if (n <= 0)
            return;
        lfo_.getVector(l, n);
        const float e = offset_;
        const float dryWeight = chorus_ ? 0.5f : 0.0f, stageWeight = chorus_ ? 0.5f : 1.0f;
        const float* x = in[0];
        for (int i = 0; i < n; ++i) {
            // The fourth root makes the sweep leave zero quickly and linger near the peak: 0.0625
            // already becomes 0.5. At the peak with the largest offset, a is -0.93 * 1.06 =
            // -0.986, still within 1 in size.
            const float a = kScale * (std::sqrt(std::sqrt(std::fabs(l[i]))) + e);
            const float y = stages_[1].step(a, stages_[0].step(a, x[i]));
            s[i] = dryWeight * x[i] + stageWeight * y;
        }
        shelf_.vDSP_process(s, s, static_cast<unsigned>(n));
        const float target = mixTarget_, gain = outputGain_;
        float mix = mix_;
        float* y = out[0];
        for (int i = 0; i < n; ++i) {
            mix += (target - mix) * 0.01f;
            // The wet signal waits in its own buffer because the dry x is needed again here; x[i]
            // is read before y[i] is written, so both may share a buffer.
            y[i] = ((1.0f - mix) * x[i] + mix * s[i]) * gain;
        }
        mix_ = mix;
    });
}
