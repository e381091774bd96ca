/*
 * Keeps the settings of two chorus sides, converts them to samples and mixes the sides' wet
 * signals with the dry input. The setters store a value and pass on what the sides need at once;
 * width, pan and mix are picked up by the next piece processed. setSampleRate() recomputes
 * whatever is held in samples. process() splits long blocks to fit the wet buffers and
 * processPiece() renders both sides before mixing.
 */
#include "Modulation/stereoChorusCore.h"

#include "Common/DspMath.h"
#include "Modulation/WidthPanMix.h"

#include <algorithm>

namespace {

constexpr float kMaxDepthSeconds = 0.002f;
// Voice offsets over the base delay, in seconds.
constexpr std::array<float, ChorusSide::kMaxVoices> kVoiceOffsets = {0.002f, 0.004f, 0.009f, 0.019f};
// Longest base delay, voice offset and excursion: 20 + 19 + 2 ms.
constexpr float kLongestDelaySeconds = 0.041f;

// The setters that use this leave the old value in place when it fails.
bool inUnitRange(float v)
{
    return v >= 0.0f && v <= 1.0f; // false for NaN
}

} // namespace

stereoChorusCore::stereoChorusCore()
{
    setMaxBlockSize(DravikLib::kDefaultMaxBlockSize);
    setSampleRate(44100.0f);
}

void stereoChorusCore::setRate(int side, float hz)
{
    sides_[index(side)].setRateTarget(hz);
}

void stereoChorusCore::setDepth(int side, float depth)
{
    if (!inUnitRange(depth))
        return;
    depth_[index(side)] = depth;
    // In samples, so setSampleRate() repeats this product: depth 0.5 at 44.1 kHz is 44.1 samples,
    // or 1 ms.
    sides_[index(side)].setDepthTarget(sampleRate_ * kMaxDepthSeconds * depth);
}

void stereoChorusCore::setLFOType(int side, LFOType type)
{
    // The cast needs ChorusSide::Wave to number its waves as LFOType does; values outside the four
    // are dropped.
    if (type >= Sin && type <= SawDown)
        sides_[index(side)].setWave(static_cast<ChorusSide::Wave>(type));
}

void stereoChorusCore::setNoVoice(int side, int voices)
{
    sides_[index(side)].setVoices(voices);
}

void stereoChorusCore::setDelay(int side, float delay)
{
    if (!inUnitRange(delay))
        return;
    delay_[index(side)] = delay;
    baseDelayMs_[index(side)] = 1.0f + 19.0f * delay;
    updateVoiceDelays(index(side));
}

void stereoChorusCore::updateVoiceDelays(size_t side)
{
    // Sets all four voices, whatever number is sounding, so setNoVoice() need not touch the
    // delays. With delay 0.5 the first voice sits at 10.5 + 2 = 12.5 ms, or 551.25 samples at 44.1
    // kHz.
    for (int v = 0; v < ChorusSide::kMaxVoices; ++v)
        sides_[side].setVoiceDelay(v, sampleRate_ * (baseDelayMs_[side] / 1000.0f + kVoiceOffsets[static_cast<size_t>(v)]));
}

void stereoChorusCore::setPan(int side, float pan)
{
    if (inUnitRange(pan))
        pan_[index(side)] = pan;
}

void stereoChorusCore::setWidth(float width)
{
    if (!inUnitRange(width))
        return;
    width_ = width;
    // The two gains are reciprocal: width 0.5 gives +6 and -6 dB, about 1.995 and 0.501, and width
    // 0 gives 1 for both.
    sideGain_ = dbToGain(12.0f * width);
    midGain_ = dbToGain(-12.0f * width);
}

void stereoChorusCore::setMix(float mix)
{
    if (inUnitRange(mix))
        mix_ = mix;
}

void stereoChorusCore::setSampleRate(float rate)
{
    sampleRate_ = rate;
    for (size_t s = 0; s < 2; ++s) {
        sides_[s].prepare(rate, kLongestDelaySeconds);
        sides_[s].setDepthTarget(rate * kMaxDepthSeconds * depth_[s]);
        updateVoiceDelays(s);
    }
}

void stereoChorusCore::setMaxBlockSize(int samples)
{
    // At least one sample, because process() advances by this size and a zero would keep its loop
    // from moving.
    for (auto& w : wet_)
        w.assign(static_cast<size_t>(std::max(samples, 1)), 0.0f);
}

void stereoChorusCore::reset()
{
    for (auto& s : sides_)
        s.clear();
}

void stereoChorusCore::process(float** in, float** out, int numSamples, int numChannels)
{
    const int piece = static_cast<int>(wet_[0].size());
    for (int done = 0; done < numSamples; done += piece) {
        const int n = std::min(piece, numSamples - done);
        float* ins[2] = {in[0] + done, numChannels > 1 ? in[1] + done : nullptr};
        float* outs[2] = {numChannels > 0 ? out[0] + done : nullptr, numChannels > 1 ? out[1] + done : nullptr};
        processPiece(ins, outs, n, numChannels);
    }
}

void stereoChorusCore::processPiece(float** in, float** out, int n, int numChannels)
{
    float* wetL = wet_[0].data();
    float* wetR = wet_[1].data();
    sides_[0].run(in[0], wetL, n);
    if (numChannels < 1)
        return;
    const float dryShare = 1.0f - mix_;
    if (numChannels == 1) {
        // One channel has no stereo image, so width and pan are left out here.
        for (int t = 0; t < n; ++t)
            out[0][t] = dryShare * in[0][t] + mix_ * wetL[t];
        return;
    }
    // The right input is read in full before any output is written; otherwise writing in place
    // could overwrite it.
    sides_[1].run(in[1], wetR, n);
    const WidthPanMix mix{midGain_, sideGain_, pan_[0], pan_[1], mix_, dryShare};
    for (int t = 0; t < n; ++t)
        mix.step(wetL[t], wetR[t], in[0][t], in[1][t], out[0][t], out[1][t]);
}
