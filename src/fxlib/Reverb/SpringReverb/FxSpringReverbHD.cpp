/*
 * Turns seven normalised knob values into settings for a one-channel spring engine and measures
 * what comes out. applyParameter maps each value to gains, delay, feedback or filters, and the
 * length case also runs the decay case. Audio passes through the engine and then meter, alone or
 * in step with a twin instance, inside the fade helpers. The smoothed level is atomic because
 * another thread reads it.
 */
#include "Reverb/SpringReverb/FxSpringReverbHD.h"

#include "Common/PairedFade.h"
#include "Common/ParamBounds.h"
#include "Common/StringFormat.h"
#include "Reverb/SpringReverb/SpringCoreTables.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr float kRoomLowest = 0.8f, kRoomHighest = 0.95f;
constexpr float kDampingLowest = 8000.0f, kDampingHighest = 12000.0f;

float toneGainDb(float v)
{
    return 12.0f * v - 6.0f;
}

int springsChoice(float v)
{
    // 0.0 gives 0 and 0.1 gives 1; 0.2 and above give 2, which stands for no choice, so it reads
    // as "Error" and leaves the engine's weights as they were.
    return boundedIndex(std::round(static_cast<double>(v) * 10.0), -1, 2);
}

std::wstring springsText(int s)
{
    return s == 0 ? L"1 Spring" : (s == 1 ? L"2 Springs" : L"Error");
}

std::wstring springsValueText(float v)
{
    return springsText(springsChoice(v));
}

constexpr float kSpringsValues[] = {0.0f, 0.1f};
constexpr FxParam kParams[] = {
    {.name = "Mix", .defaultValue = 0.5f},
    {.name = "Spring Length", .defaultValue = 0.4f},
    {.name = "Chirp", .defaultValue = 0.0f},
    {.name = "Decay", .defaultValue = 0.4f},
    {.name = "Low", .defaultValue = 0.5f},
    {.name = "High", .defaultValue = 0.5f},
    {.name = "Springs", .defaultValue = 0.0f, .text = springsValueText, .choices = kSpringsValues},
};

} // namespace

FxSpringReverbHD::FxSpringReverbHD()
    : FxFrame(kParams, Storage::NanAsDefault)
{
    engine_.setChirp(&chirp_);
    // These starting values last only until the reapply below: with the default decay of 0.4 the
    // input target becomes 0.5 and the feedback 0.2 * 0.4 + 0.6 = 0.68.
    engine_.setFeedback(0.85f);
    engine_.setInputTarget(1.0f);
    engine_.setDryTarget(1.0f);
    engine_.setWetTarget(1.0f);
    // Spring length goes before chirp because arming a chirp reads the engine's target delay.
    reapply({kSprings, kMix, kSpringLength, kChirp, kDecay, kLow, kHigh});
    onSampleRateChanged();
}

void FxSpringReverbHD::applyParameter(int index, float value)
{
    constexpr float fs = SpringCore::kInternalRate;
    switch (index) {
    case kMix:
        // One gain moves at a time: 0.25 gives wet 0.5 and dry 1, 0.75 gives wet 1 and dry 0.5.
        if (value <= 0.5f) {
            engine_.setWetTarget(2.0f * value);
            engine_.setDryTarget(1.0f);
        } else {
            engine_.setWetTarget(1.0f);
            engine_.setDryTarget(2.0f - 2.0f * value);
        }
        break;
    case kSpringLength: {
        // A higher value picks a lower row: 0.4 gives 0.6 * 19 = 11.4, so row 11, and 1.0 gives
        // row 0.
        const int row = boundedIndex(std::round(static_cast<double>(1.0f - value) * 19.0), 0, kSpringChirpRows - 1);
        engine_.setTargetDelay(SpringCoreChirpEchoTable[row][1]);
        reapply({kDecay});
        break;
    }
    case kChirp: {
        const int position = boundedIndex(std::round(static_cast<double>(value) * 6.0), -1000, 1000);
        // Moves within one step do nothing: 0.5 and 0.55 both round to 3. The burst takes the
        // delay of the moment, and a later length change does not arm it again.
        if (position != chirpPosition_) {
            chirp_.arm(engine_.targetDelay());
            chirpPosition_ = position;
        }
        break;
    }
    case kDecay:
        engine_.setInputTarget(0.5f);
        engine_.reverb().setroomsize(boundedValue(0.8f + 0.15f * value, kRoomLowest, kRoomHighest, kRoomLowest));
        engine_.reverb().setdampf0(
            boundedValue(8000.0f + 4000.0f * value, kDampingLowest, kDampingHighest, kDampingLowest));
        engine_.setFeedback(0.2f * value + 0.6f);
        break;
    case kLow:
        // The text shows this unbounded gain, while the filter gets a bounded one, designed at the
        // engine's internal rate whatever the host rate is.
        lowDb_ = toneGainDb(value);
        engine_.toneLow().setPK(boundedValue(lowDb_, -60.0f, 60.0f, 0.0f), 120.0f, 0.7f, fs);
        break;
    case kHigh:
        highDb_ = toneGainDb(value);
        engine_.toneHigh().setPK(boundedValue(highDb_, -60.0f, 60.0f, 0.0f), 2500.0f, 0.6f, fs);
        break;
    default: {
        const int s = springsChoice(value);
        if (s == 0)
            engine_.setWeights(6.0f, 2.0f);
        else if (s == 1)
            engine_.setWeights(4.0f, 3.0f);
        break;
    }
    }
}

std::wstring FxSpringReverbHD::getParameterText(int index)
{
    if (!validIndex(index))
        return L" ";
    const float v = value(index);
    switch (index) {
    case kMix:
        return wstringWithFormat(L"Dry %1.0f%%  Wet %1.0f%%", 100.0f - 100.0f * v, 100.0f * v);
    case kLow:
        return wstringWithFormat(L"%1.1f dB", lowDb_);
    case kHigh:
        return wstringWithFormat(L"%1.1f dB", highDb_);
    default:
        return FxFrame::getParameterText(index, v);
    }
}

void FxSpringReverbHD::onSampleRateChanged()
{
    engine_.prepare(rate(), maxBlockSize());
    chirp_.prepare(SpringCore::kLongestRun + 1);
    // Not the chirp: a rate change never fires a burst.
    reapply({kMix, kSpringLength, kDecay, kLow, kHigh, kSprings});
}

void FxSpringReverbHD::reset()
{
    engine_.clearNonFiniteState();
    // An infinite output sample reaches the peak and then the running level, which smoothing
    // cannot bring back to a finite value, so both are restarted here.
    if (!std::isfinite(meterPeak_))
        meterPeak_ = 0.00001f;
    if (!std::isfinite(level_.load(std::memory_order_relaxed)))
        level_.store(0.0f, std::memory_order_relaxed);
}

void FxSpringReverbHD::process(float** in, float** out, int numSamples)
{
    processWithFade(in, out, numSamples, 1, [&] {
        engine_.process(in[0], out[0], numSamples);
        meter(out[0], numSamples);
    });
}

bool FxSpringReverbHD::processPaired(DravikLib::IFxCommon& twin, const ProcessParam& mine, const ProcessParam& theirs)
{
    return processTwinWithFade(
        *this, twin, mine, theirs,
        [](FxSpringReverbHD& a, float* inA, float* outA, FxSpringReverbHD& b, float* inB, float* outB, int n) {
            SpringCore::processBoth(a.engine_, inA, outA, b.engine_, inB, outB, n);
            a.meter(outA, n);
            b.meter(outB, n);
        },
        [](FxSpringReverbHD& x, float* in, float* out, int n) {
            x.engine_.process(in, out, n);
            x.meter(out, n);
        });
}

// Holds the peak for 50 ms, then moves the level 40% of the way to it in dB: from -20, a peak of
// 1.0 (0 dB) gives -12. Count and peak carry over between calls, so the window does not depend on
// the block size.
void FxSpringReverbHD::meter(const float* out, int n)
{
    const float window = 0.05f * rate();
    float level = level_.load(std::memory_order_relaxed);
    // The peak and the count in locals: as members, which the output might
    // alias, every sample stored and reloaded them on the peak's chain.
    int counted = meterCount_;
    float peak = meterPeak_;
    for (int i = 0; i < n; ++i) {
        if (static_cast<float>(counted) < window) {
            peak = std::max(peak, std::fabs(out[i]));
            ++counted;
        } else {
            // The floor keeps the logarithm finite, at -100 dB for silence.
            level += 0.4f * (20.0f * std::log10(std::max(peak, 0.00001f)) - level);
            counted = 0;
            peak = 0.00001f;
        }
    }
    meterCount_ = counted;
    meterPeak_ = peak;
    level_.store(level, std::memory_order_relaxed);
}

int FxSpringReverbHD::realtimeDataSize(int dataId)
{
    return dataId == 0 ? static_cast<int>(sizeof(float)) : 0;
}

bool FxSpringReverbHD::getRealtimeData(int dataId, void* buffer, int bufferSize)
{
    // Writes only into a buffer that holds the value.
    if (dataId != 0 || buffer == nullptr || bufferSize < static_cast<int>(sizeof(float)))
        return false;
    // In silence the level sinks toward -100 dB, but the reader gets no less than -20.
    const float level = boundedValue(level_.load(std::memory_order_relaxed), -20.0f, 3.0f, -20.0f);
    *static_cast<float*>(buffer) = level;
    return true;
}
