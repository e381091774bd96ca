#include "Amp/tarnOneTransformer.h"

#include "Common/DspMath.h"
#include "Common/StringFormat.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr std::array<float, tarnOneTransformer::kNumParams> kDefaults = {
    0.35f, 0.43f, 0.525f, 0.03f, 0.8f, 0.2f, 1.0f, 0.4f, 0.5f, 0.21f, 0.0f};

constexpr float kPunchFrequencyHz = 53.5f;
constexpr float kPunchQ = 1.8f;

// The usual block in one chunk.
constexpr int kChunk = 128;

} // namespace

tarnOneTransformer::tarnOneTransformer()
{
    for (int i = 0; i < kNumParams; ++i)
        setParameter(i, kDefaults[static_cast<size_t>(i)]);
    onSampleRateChanged();
}

void tarnOneTransformer::setParameter(int index, float value)
{
    if (index < 0 || index >= kNumParams)
        return;
    // Every mapping is laid out for 0..1; outside it the ratio reaches 0 and
    // the time constants turn negative, which drives the envelope away.
    const float v = std::clamp(value, 0.0f, 1.0f);
    params_[static_cast<size_t>(index)] = v;
    const float fs = LibCommon::sampleRate;
    switch (index) {
    case kThreshold:
        thresholdDb_ = -30.0f * v;
        // The knee bounds sit around the threshold.
        setParameter(kKneeWidth, params_[kKneeWidth]);
        break;
    case kRatio:
        ratio_ = 7.0f * v + 1.0f;
        break;
    case kKneeWidth:
        kneeDb_ = 20.0f * v;
        kneeUpperDb_ = thresholdDb_ + kneeDb_ * 0.5f;
        kneeLowerDb_ = thresholdDb_ - kneeDb_ * 0.5f;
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
        compressor_ = decltype(compressor_)(thresholdDb_, ratio_, kneeDb_, kneeLowerDb_, kneeUpperDb_);
}

float tarnOneTransformer::getParameter(int index)
{
    return index >= 0 && index < kNumParams ? params_[static_cast<size_t>(index)] : 0.0f;
}

std::wstring tarnOneTransformer::getParameterText(int index)
{
    switch (index) {
    case kRatio:
        return wstringWithFormat(L"Ratio %1.2f", ratio_);
    case kKneeWidth:
        return wstringWithFormat(L"KneeWidth %1.2f dB", kneeDb_);
    default:
        return getParameterText(index, getParameter(index));
    }
}

std::wstring tarnOneTransformer::getParameterText(int index, float x)
{
    switch (index) {
    case kThreshold:
        return wstringWithFormat(L"Thres -%1.2fdB", 30.0f * x);
    case kRatio:
        return wstringWithFormat(L"Ratio -%1.2f", 7.0f * x + 1.0f);
    case kKneeWidth:
        return wstringWithFormat(L"Knee -%1.2f", x);
    case kAttack:
        return wstringWithFormat(L"Attack %1.1f ms", 10.0f * x);
    case kRelease:
        return wstringWithFormat(L"Release %1.1f ms", 1000.0f * x);
    case kMakeUpGain:
        return wstringWithFormat(L"makeUpGain %1.2fdB", 10.0f * x);
    case kSpikeGain:
        return wstringWithFormat(L"SpikeGain %1.1f", 3.0f * x);
    case kSpikeLimit:
        return wstringWithFormat(L"SpikeLimit %1.2f", x);
    case kOutputLevel:
        return wstringWithFormat(L"OutputLevel %1.1f dB", 12.0f * x - 6.0f);
    case kMixDry:
        return wstringWithFormat(L"MixDry %1.2f", x);
    case kPunchEnhance:
        return x > 0.5f ? L"Punch Enhance On" : L"Punch Enhance Off";
    default:
        return wstringWithFormat(L"%1.1f", x * 10.0f);
    }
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
    spikeDelay_ = LibCommon::sampleRate <= 48000.0f ? 3 : kMaxSpikeDelay;
    punch_.setHP(0.0f, kPunchFrequencyHz, kPunchQ);
    for (int i = 0; i < kNumParams; ++i)
        setParameter(i, params_[static_cast<size_t>(i)]);
}

void tarnOneTransformer::process(float** in, float** out, int numSamples)
{
    processWithFade(in, out, numSamples, 1, [&] { processBlock(in[0], out[0], numSamples); });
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
