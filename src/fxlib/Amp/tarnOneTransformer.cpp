#include "Amp/tarnOneTransformer.h"

#include "Amp/CompressorTexts.h"
#include "Common/DspMath.h"
#include "Common/StringFormat.h"

#include <algorithm>
#include <cmath>

namespace {

std::wstring spikeGainText(float value)
{
    return wstringWithFormat(L"SpikeGain %1.1f", 3.0f * value);
}

std::wstring spikeLimitText(float value)
{
    return wstringWithFormat(L"SpikeLimit %1.2f", value);
}

std::wstring outputLevelText(float value)
{
    return wstringWithFormat(L"OutputLevel %1.1f dB", 12.0f * value - 6.0f);
}

std::wstring mixDryText(float value)
{
    return wstringWithFormat(L"MixDry %1.2f", value);
}

constexpr const wchar_t* kPunchLabels[] = {L"Punch Enhance Off", L"Punch Enhance On"};

// Every mapping is laid out for 0..1; outside it the ratio reaches 0 and the
// time constants turn negative, which drives the envelope away. The punch
// switch lists no values (hosts see a plain 0..1 knob).
constexpr FxParam kParams[] = {
    {.name = "Threshold", .defaultValue = 0.35f, .text = compressorThresholdText},
    {.name = "Ratio", .defaultValue = 0.43f, .text = compressorRatioValueText},
    {.name = "KneeWidth", .defaultValue = 0.525f, .text = compressorKneeValueText},
    {.name = "Attack", .defaultValue = 0.03f, .text = compressorAttackText<10>},
    {.name = "Release", .defaultValue = 0.8f, .text = compressorReleaseText<1000>},
    {.name = "MakeUpGain", .defaultValue = 0.2f, .text = compressorMakeUpText<10>},
    {.name = "SpikeGain", .defaultValue = 1.0f, .text = spikeGainText},
    {.name = "SpikeLimit", .defaultValue = 0.4f, .text = spikeLimitText},
    {.name = "OutputLevel", .defaultValue = 0.5f, .text = outputLevelText},
    {.name = "MixDry", .defaultValue = 0.21f, .text = mixDryText},
    {.name = "PunchEnhance", .defaultValue = 0.0f, .labels = kPunchLabels},
};

constexpr float kPunchFrequencyHz = 53.5f;
constexpr float kPunchQ = 1.8f;

// The usual block in one chunk.
constexpr int kChunk = 128;

} // namespace

tarnOneTransformer::tarnOneTransformer()
    : MonoFrame(kParams)
{
    applyDefaults();
    onSampleRateChanged();
}

void tarnOneTransformer::applyParameter(int index, float v)
{
    const float fs = rate();
    switch (index) {
    case kThreshold:
        knee_.thresholdDb = -30.0f * v;
        // The knee bounds sit around the threshold.
        reapply({kKneeWidth});
        break;
    case kRatio:
        knee_.ratio = 7.0f * v + 1.0f;
        break;
    case kKneeWidth:
        knee_ = dynamics::SoftKnee::centred(knee_.thresholdDb, knee_.ratio, 20.0f * v);
        break;
    case kAttack:
        attackMs_ = 10.0f * v;
        attackCoeff_ = onePoleCoefficient(attackMs_ * 0.001f, fs);
        break;
    case kRelease:
        releaseMs_ = 1000.0f * v;
        releaseCoeff_ = onePoleCoefficient(releaseMs_ * 0.001f, fs);
        break;
    case kMakeUpGain:
        makeUpGain_ = dbToGain(10.0f * v);
        break;
    case kSpikeGain:
        spikeGain_ = 3.0f * v;
        break;
    case kSpikeLimit:
        spikeLimit_ = v;
        break;
    case kOutputLevel:
        outputLevelDb_ = 12.0f * v - 6.0f;
        outputGain_ = dbToGain(outputLevelDb_);
        break;
    case kMixDry:
        mixDry_ = v;
        break;
    case kPunchEnhance:
        punchEnhance_ = v > 0.5f;
        break;
    default:
        break;
    }
    if (index == kThreshold || index == kRatio || index == kKneeWidth)
        compressor_ = decltype(compressor_)(knee_);
}

std::wstring tarnOneTransformer::getParameterText(int index)
{
    if (index == kRatio)
        return compressorRatioText(knee_.ratio);
    if (index == kKneeWidth)
        return wstringWithFormat(L"KneeWidth %1.2f dB", knee_.kneeDb);
    return FxFrame::getParameterText(index);
}

void tarnOneTransformer::reset()
{
    envelope_ = 0.0f;
    // Stale input in the spike history and the punch filter would replay the
    // signal from before a power cycle into the fade-in.
    earlierInput_.fill(0.0f);
    punch_.clearBuffer();
    std::fill(std::begin(punch_.vectorHistory), std::end(punch_.vectorHistory), 0.0f);
}

void tarnOneTransformer::onSampleRateChanged()
{
    history_.reserve(maxBlockSize() + kMaxSpikeDelay);
    envelope_ = 0.0f;
    spikeDelay_ = rate() <= 48000.0f ? 3 : kMaxSpikeDelay;
    punch_.setHP(0.0f, kPunchFrequencyHz, kPunchQ, rate());
    reapply({kThreshold, kRatio, kKneeWidth, kAttack, kRelease, kMakeUpGain, kSpikeGain, kSpikeLimit, kOutputLevel,
             kMixDry, kPunchEnhance});
}

void tarnOneTransformer::processBlock(const float* in, float* out, int n)
{
    if (n <= 0)
        return;
    // The earlier input comes from the last block whatever its length: a
    // history that restarted from silence at a new length would add a click
    // wherever the host changes its block length.
    float* history = history_.resizeTo(n + kMaxSpikeDelay);
    std::copy(earlierInput_.begin(), earlierInput_.end(), history);
    float* x = history + kMaxSpikeDelay;
    std::copy(in, in + n, x);

    // Per chunk: the spike-enhanced signal, then its envelope (the one
    // recursion), then the compressor's gains over the chunk in vectors.
    const int delay = spikeDelay_;
    const float spikeGain = spikeGain_, spikeLimit = spikeLimit_;
    const float attack = attackCoeff_, release = releaseCoeff_;
    const float makeUp = makeUpGain_, dry = mixDry_, output = outputGain_;
    float envelope = envelope_;
    for (int at = 0; at < n; at += kChunk) {
        const int m = std::min(kChunk, n - at);
        const float* xs = x + at;
        float s[kChunk], gains[kChunk];
        for (int i = 0; i < m; ++i) {
            const float d = xs[i] - xs[i - delay];
            const float spike = std::min(spikeLimit, spikeGain * d * d) * d;
            s[i] = xs[i] + spike;
        }
        for (int i = 0; i < m; ++i) {
            envelope = dynamics::followEnvelope(envelope, std::fabs(s[i]), attack, release);
            gains[i] = envelope;
        }
        dynamics::gainsFor(compressor_, gains, gains, m);
        for (int i = 0; i < m; ++i)
            out[at + i] = (s[i] * gains[i] * makeUp + dry * s[i]) * output;
    }
    envelope_ = envelope;

    // The last samples of this block are the earlier input of the next one,
    // also when the block is shorter than the delay.
    std::copy(history + n, history + n + kMaxSpikeDelay, earlierInput_.begin());

    if (punchEnhance_)
        punch_.vDSP_process(out, out, static_cast<unsigned>(n));
}
