#include "Amp/tarnOnePostComp.h"

#include "Amp/CompressorTexts.h"
#include "Common/DspMath.h"
#include "Common/StringFormat.h"

#include <cmath>

namespace {

constexpr FxParam kParams[] = {
    {.name = "Threshold", .defaultValue = 0.2f, .text = compressorThresholdText},
    {.name = "Ratio", .defaultValue = 0.1f, .text = compressorRatioValueText},
    {.name = "Knee", .defaultValue = 1.0f, .text = compressorKneeValueText},
    {.name = "Attack", .defaultValue = 0.5f, .text = compressorAttackText<40>},
    {.name = "Release", .defaultValue = 0.5f, .text = compressorReleaseText<800>},
    {.name = "MakeUp", .defaultValue = 1.0f / 6.0f, .text = compressorMakeUpText<12>},
};

} // namespace

tarnOnePostComp::tarnOnePostComp()
    : FxFrame(kParams, Storage::AsGiven)
{
    applyDefaults();
    onSampleRateChanged();
}

void tarnOnePostComp::applyParameter(int index, float value)
{
    switch (index) {
    case kThreshold:
        m_thresholdDb = -30.0f * value;
        reapply({kKnee});
        break;
    case kRatio:
        m_ratio = 7.0f * value + 1.0f;
        break;
    case kKnee:
        m_knee = value;
        m_kneeWidthDb = -m_thresholdDb * value;
        m_kneeUpperDb = m_thresholdDb + m_kneeWidthDb * 0.5f;
        m_kneeLowerDb = m_thresholdDb - m_kneeWidthDb * 0.5f;
        break;
    case kAttack:
        m_attackMs = 40.0f * value;
        m_attackCoeff = onePoleCoefficient(m_attackMs * 0.001f, rate());
        break;
    case kRelease:
        m_releaseMs = 800.0f * value;
        m_releaseCoeff = onePoleCoefficient(m_releaseMs * 0.001f, rate());
        break;
    default:
        m_makeUpGain = std::pow(10.0f, value * 12.0f / 20.0f);
        break;
    }
}

std::wstring tarnOnePostComp::getParameterText(int index)
{
    if (index == kRatio)
        return compressorRatioText(m_ratio);
    if (index == kKnee)
        return wstringWithFormat(L"Knee %1.2f", m_knee);
    return FxFrame::getParameterText(index);
}

void tarnOnePostComp::reset()
{
    m_envelope = 0.0f;
}

void tarnOnePostComp::clearNonFiniteState()
{
    if (!std::isfinite(m_envelope))
        m_envelope = 0.0f;
}

void tarnOnePostComp::onSampleRateChanged()
{
    m_envelope = 0.0f;
    reapply({kThreshold, kRatio, kKnee, kAttack, kRelease, kMakeUp});
}

void tarnOnePostComp::process(float** in, float** out, int numSamples)
{
    processWithFade(in, out, numSamples, 1, [&] {
        const float slope = 1.0f - 1.0f / m_ratio;
        // Below the knee (a decibel short of it, wider than any rounding of
        // the level) the gain is 0 dB, a factor of exactly 1: the level and
        // the gain need not be computed there.
        const float quiet = std::pow(10.0f, (std::min(m_kneeLowerDb, m_kneeUpperDb) - 1.0f) / 20.0f);
        // Settings and envelope in locals: a store to out[] could alias the
        // members and would send the envelope through memory every sample.
        const float releaseCoeff = m_releaseCoeff, attackCoeff = m_attackCoeff, makeUpGain = m_makeUpGain;
        const float kneeWidthDb = m_kneeWidthDb, kneeLowerDb = m_kneeLowerDb, kneeUpperDb = m_kneeUpperDb;
        const float thresholdDb = m_thresholdDb;
        const float* input = in[0];
        float* output = out[0];
        float envelope = m_envelope;
        for (int n = 0; n < numSamples; ++n) {
            const float x = input[n];
            const float a = std::fabs(x);
            envelope = envelope + (0.0f - envelope) * releaseCoeff;
            if (a > envelope)
                envelope = envelope + (a - envelope) * attackCoeff;
            if (envelope < quiet) {
                output[n] = x * makeUpGain;
                continue;
            }
            const float level = static_cast<double>(envelope) < 1e-5 ? -100.0f : 20.0f * std::log10(envelope);
            float gainDb = 0.0f;
            if (kneeWidthDb > 0.0f && level > kneeLowerDb && level < kneeUpperDb) {
                const float over = level - kneeLowerDb;
                gainDb = -slope * over * over / (2.0f * kneeWidthDb);
            } else if (level >= kneeUpperDb) {
                gainDb = -slope * (level - thresholdDb);
            }
            output[n] = x * std::pow(10.0f, gainDb / 20.0f) * makeUpGain;
        }
        m_envelope = envelope;
    });
}
