/*
 * Turns knob values into targets for three chorus voices, runs each block through the voices,
 * their low-passes and a gliding wet level, and meters the result. onSampleRateChanged() has to
 * come before processing: it sizes the scratch buffers, and depths and delays are held in samples,
 * so they are set anew for the rate. process() cuts a block into pieces that fit those buffers and
 * processBlock() does the audio. The output peaks then pass through atomics to getRealtimeData().
 */
#include "Modulation/fxTriChorus.h"

#include "Common/FiniteSamples.h"
#include "Common/ParamBounds.h"
#include "Common/Taper.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Has to stay below the centre delay: 5 - 4 leaves 1 ms, which keeps the read point behind the
// write point, and 5 + 4 = 9 ms still fits the 10 ms line.
constexpr float kMaxDepthSeconds = 0.004f;
constexpr float kCentreDelaySeconds = 0.005f;
// Centre delay plus the deepest sweep, with room to spare.
constexpr float kLongestDelaySeconds = 0.01f;
constexpr float kLowPassHz = 2500.0f;
// Applied per sample, so its time depends on the sample rate: after 100 samples 0.99^100, about 37
// %, of the gap is left, which takes some 2.3 ms at 44.1 kHz.
constexpr float kWetGlide = 0.01f;
constexpr float kMeterFloorDb = -20.0f;
constexpr float kMeterCeilingDb = 6.0f;

constexpr const wchar_t* kOutputLabels[] = {L"Stereo", L"Mono"};

constexpr FxParam kParams[] = {
    switchParam("Output", 0.0f, kOutputLabels),
    {.name = "Depth Left", .defaultValue = 0.6f},
    {.name = "Depth Centre", .defaultValue = 0.4f},
    {.name = "Depth Right", .defaultValue = 0.6f},
    {.name = "Rate Left", .defaultValue = 0.15f},
    {.name = "Rate Centre", .defaultValue = 0.4f},
    {.name = "Rate Right", .defaultValue = 0.15f},
    {.name = "Wet Level", .defaultValue = 0.6f},
};

} // namespace

float fxTriChorus::rateLawHz(float value)
{
    const float v = boundedUnit(value);
    // Two straight pieces: 0.7 of the travel reaches the middle of the curve.
    const float k = v <= 0.7f ? v * 5.0f / 7.0f : 0.5f + (v - 0.7f) * 5.0f / 3.0f;
    return 9.92f * Taper::law(0, k) + 0.08f;
}

fxTriChorus::fxTriChorus()
    : FxFrame(kParams, Storage::AsGiven)
{
    for (auto& v : voices_) {
        v.setVoices(1);
        v.setWave(ChorusSide::Wave::Sin);
    }
    // This sets the wet target to 0.6 while wetLevel_ is still 0, so the effect fades in over the
    // first samples processed.
    applyDefaults();
    for (auto& f : followers_) {
        f.SetAttackTime(0.5f);
        f.SetReleaseTime(750.0f);
        f.SetAttackJumpLowerValue(0.04f);
    }
    onSampleRateChanged();
}

void fxTriChorus::applyParameter(int index, float value)
{
    const float v = boundedUnit(value);
    switch (index) {
    case kOutputMode:
        monoMix_ = v >= 0.5f;
        break;
    case kDepthLeft:
    case kDepthCentre:
    case kDepthRight:
        // The subtraction yields the voice number, so the depth parameters, like the rates below,
        // must keep the left, centre, right order of Voice. The target is in samples: 0.6 x 0.004
        // s x 44100 = 105.84.
        voices_[static_cast<size_t>(index - kDepthLeft)].setDepthTarget(v * kMaxDepthSeconds * rate());
        break;
    case kRateLeft:
    case kRateCentre:
    case kRateRight:
        voices_[static_cast<size_t>(index - kRateLeft)].setRateTarget(rateLawHz(v));
        break;
    case kWetLevel:
        wetTarget_ = v;
        break;
    default:
        break;
    }
}

void fxTriChorus::reset()
{
    for (auto& v : voices_)
        v.clear();
    // The low-passes' memories are part of the tail too.
    for (auto& f : lowPasses_)
        f.clearState();
    // A finite peak carries over the reset, as does the gliding wetLevel_.
    for (auto& f : followers_)
        clearIfNonFinite(f.currentPeak);
}

void fxTriChorus::onSampleRateChanged()
{
    const float fs = rate();
    for (auto& v : voices_)
        v.prepare(fs, kLongestDelaySeconds);
    reset();
    centreDelay_ = kCentreDelaySeconds * fs;
    for (size_t v = 0; v < voices_.size(); ++v) {
        voices_[v].setVoiceDelay(0, centreDelay_);
        lowPasses_[v].setLPF(kLowPassHz, fs);
    }
    // Depth targets are in samples, so the stored knob values must be converted again: 105.84
    // samples at 44.1 kHz become 230.4 at 96 kHz for the same 2.4 ms.
    reapply({kDepthLeft, kDepthCentre, kDepthRight, kRateLeft, kRateCentre, kRateRight});
    for (auto& f : followers_)
        f.SetSampleRate(fs);
    for (auto& w : wet_)
        w.assign(static_cast<size_t>(maxBlockSize()), 0.0f);
    centreIn_.assign(static_cast<size_t>(maxBlockSize()), 0.0f);
}

void fxTriChorus::process(const ProcessParam& param)
{
    processWithFade(param, [this, &param] {
        const int piece = static_cast<int>(centreIn_.size());
        // Any count other than 2 takes the one-channel path, which uses just the first input and
        // output.
        const bool stereo = param.iChannels == 2;
        for (int done = 0; done < param.iNumSamples; done += piece) {
            float* ins[2] = {param.inputs[0] + done, stereo ? param.inputs[1] + done : nullptr};
            float* outs[2] = {param.outputs[0] + done, stereo ? param.outputs[1] + done : nullptr};
            processBlock(ins, outs, std::min(piece, param.iNumSamples - done), stereo ? 2 : 1);
        }
        // Each peak stands alone, with no other data to be ordered against it, so relaxed stores
        // are enough. They follow the last piece, once per call.
        publishedPeaks_[0].store(followers_[0].GetCurrentPeak(), std::memory_order_relaxed);
        publishedPeaks_[1].store(followers_[1].GetCurrentPeak(), std::memory_order_relaxed);
    });
}

void fxTriChorus::processBlock(float** in, float** out, int n, int channels)
{
    if (n <= 0)
        return;
    float* left = wet_[kLeft].data();
    float* centre = wet_[kCentre].data();
    float* right = wet_[kRight].data();
    float* centreIn = centreIn_.data();
    const float* inL = in[0];
    const float* inR = channels == 2 ? in[1] : in[0];
    if (channels == 2)
        for (int i = 0; i < n; ++i)
            centreIn[i] = (inL[i] + inR[i]) * 0.5f;
    else
        std::memcpy(centreIn, inL, sizeof(float) * static_cast<size_t>(n));

    // Each voice's delays are read before any output is written, so the
    // output may share the input's buffer.
    voices_[kLeft].run(inL, left, n);
    voices_[kCentre].run(centreIn, centre, n);
    if (channels == 2)
        voices_[kRight].run(inR, right, n);

    // The samplers carry the filter memory through the loop. keepState() must hand it back
    // afterwards, or the next piece would start from old memory.
    FiltOnePole::LowPassSampler lpL = lowPasses_[kLeft].lowPassSampler();
    FiltOnePole::LowPassSampler lpC = lowPasses_[kCentre].lowPassSampler();
    float w = wetLevel_;
    const float target = wetTarget_;
    float* outL = out[0];
    if (channels != 2) {
        for (int i = 0; i < n; ++i) {
            w += (target - w) * kWetGlide;
            outL[i] = inL[i] + w * (lpL.step(left[i]) + lpC.step(centre[i]));
        }
    } else {
        FiltOnePole::LowPassSampler lpR = lowPasses_[kRight].lowPassSampler();
        float* outR = out[1];
        if (monoMix_) {
            for (int i = 0; i < n; ++i) {
                w += (target - w) * kWetGlide;
                const float all = lpL.step(left[i]) + lpC.step(centre[i]) + lpR.step(right[i]);
                // Both inputs are read before either output is written, so the right dry sample
                // survives even if outL shares the right input's buffer.
                const float xl = inL[i], xr = inR[i];
                outL[i] = xl + w * all;
                outR[i] = xr + w * all;
            }
        } else {
            for (int i = 0; i < n; ++i) {
                w += (target - w) * kWetGlide;
                const float l = lpL.step(left[i]), c = lpC.step(centre[i]), r = lpR.step(right[i]);
                const float xl = inL[i], xr = inR[i];
                outL[i] = xl + w * (l + c);
                outR[i] = xr + w * (r + c);
            }
        }
        lowPasses_[kRight].keepState(lpR);
        followers_[1].UpdatePeaks(outR, n);
    }
    lowPasses_[kLeft].keepState(lpL);
    lowPasses_[kCentre].keepState(lpC);
    wetLevel_ = w;
    // Runs on the finished output, so the meter shows dry and wet together.
    followers_[0].UpdatePeaks(outL, n);
}

int fxTriChorus::realtimeDataSize(int dataId)
{
    return dataId == 0 || dataId == 1 ? static_cast<int>(sizeof(float)) : 0;
}

bool fxTriChorus::getRealtimeData(int dataId, void* buffer, int bufferSize)
{
    if (buffer == nullptr || (dataId != 0 && dataId != 1) || bufferSize < static_cast<int>(sizeof(float)))
        return false;
    const float peak = publishedPeaks_[static_cast<size_t>(dataId)].load(std::memory_order_relaxed);
    // A peak of 0 gives minus infinity, and since the lower bound and the fallback are both -20 it
    // reads as -20 dB. A peak of 0.5 reads as about -6 dB.
    const float db = boundedValue(20.0f * std::log10(peak), kMeterFloorDb, kMeterCeilingDb, kMeterFloorDb);
    std::memcpy(buffer, &db, sizeof db);
    return true;
}
