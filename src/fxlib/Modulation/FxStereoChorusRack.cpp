/*
 * Turns each channel into a multi-voice delayed signal, filters it, and mixes it with the dry
 * input; a stereo call also applies width and pan. Parameter changes arrive in applyParameter,
 * which splits the index into a side and a role, and the helpers turn the 0 to 1 values into Hz,
 * samples or filter settings. Those settings are targets and coefficients that block then reads,
 * gliding the mix itself. Depths, delays and filters depend on the sample rate, so
 * onSampleRateChanged prepares the sides first and then applies those parameters again.
 */
#include "Modulation/FxStereoChorusRack.h"

#include "Common/tempo/DelayBPM.h"
#include "Common/ParamBounds.h"
#include "Common/StringFormat.h"
#include "Common/Taper.h"

#include <algorithm>

namespace {

constexpr float kMaxDepthSeconds = 0.002f;
constexpr float kVoiceOffsets[ChorusSide::kMaxVoices] = {0.002f, 0.004f, 0.009f, 0.019f};
// Room for the worst case: 20 ms of base delay, 19 ms of offset for the last voice and 2 ms of
// depth make 41 ms. Raise this if any of the three grows.
constexpr float kLongestDelaySeconds = 0.041f;
constexpr float kRoot2 = 1.414214f;
constexpr float kStereoWet = 0.707f;
constexpr float kMixGlide = 0.01f;

// Roles of a side's parameters, in index order from the side's first.
enum Role { kRate, kDepth, kWave, kVoices, kDelay, kLowCut, kHighCut };

// The limits lie halfway between the steps of 0.001, so a value slightly off its step still picks
// the right wave. NaN fails every comparison and gives 3.
int waveOf(float x)
{
    if (x < 0.0005f)
        return 0;
    if (x < 0.0015f)
        return 1;
    if (x < 0.0025f)
        return 2;
    return 3;
}

// Cuts the range into quarters: the default 0.3 gives 2 voices, and exactly 0.75 already gives 4.
// NaN ends at 4 too.
int voicesOf(float x)
{
    if (x < 0.25f)
        return 1;
    if (x < 0.5f)
        return 2;
    if (x < 0.75f)
        return 3;
    return 4;
}

float lowCutHz(float x)
{
    return 480.0f * boundedUnit(x) + 20.0f;
}

float highCutHz(float x)
{
    return 17000.0f * boundedUnit(x) + 1000.0f;
}

const wchar_t* waveName(int wave)
{
    switch (wave) {
    case 0: return L"Sin";
    case 1: return L"Tri";
    case 2: return L"SawUp";
    default: return L"SawDown";
    }
}

// The distance from the centre is cut to a whole number, so 0.25 reads "25L", 1 reads "50R", and
// anything less than a hundredth off the centre reads "0".
std::wstring panText(float value)
{
    const float x = boundedUnit(value);
    const int k = static_cast<int>(100.0f * (x - 0.5f));
    if (k == 0)
        return L"0";
    if (x < 0.5f)
        return wstringWithFormat(L"%dL", static_cast<int>(100.0f * (0.5f - x)));
    return wstringWithFormat(L"%dR", k);
}

std::wstring waveText(float value)
{
    return waveName(waveOf(value));
}

std::wstring voicesText(float value)
{
    return wstringWithFormat(L"%d", voicesOf(value));
}

std::wstring lowCutText(float value)
{
    const float f = lowCutHz(value);
    return wstringWithFormat(f < 100.0f ? L"%1.1fHz" : L"%1.0fHz", f);
}

std::wstring highCutText(float value)
{
    const float f = highCutHz(value);
    return wstringWithFormat(f < 10000.0f ? L"%1.1fKHz" : L"%1.0fKHz", f / 1000.0f);
}

std::wstring percentText(float value)
{
    return wstringWithFormat(L"%d", static_cast<int>(100.0f * boundedUnit(value)));
}

std::wstring onOffText(float value)
{
    return value >= 0.5f ? L"ON" : L"OFF";
}

// Each choice must fall inside its own band in waveOf, and likewise for the voices in voicesOf, or
// picking it would select a neighbour.
constexpr float kWaveChoices[] = {0.0f, 0.001f, 0.002f, 0.003f};
constexpr float kVoicesChoices[] = {0.0f, 0.33f, 0.66f, 1.0f};

// The order must match the Param enum, as values are handled by index. The seven entries of A and
// of B also follow the order of Role.
constexpr FxParam kParams[] = {
    {.name = "Rate A", .defaultValue = 0.3f},
    {.name = "Depth A", .defaultValue = 0.5f},
    {.name = "Wave A", .text = waveText, .choices = kWaveChoices},
    {.name = "Voices A", .defaultValue = 0.3f, .text = voicesText, .choices = kVoicesChoices},
    {.name = "Delay A", .defaultValue = 0.5f},
    {.name = "Low Cut A", .text = lowCutText},
    {.name = "High Cut A", .defaultValue = 1.0f, .text = highCutText},
    {.name = "Rate B", .defaultValue = 0.3f},
    {.name = "Depth B", .defaultValue = 0.5f},
    {.name = "Wave B", .text = waveText, .choices = kWaveChoices},
    {.name = "Voices B", .defaultValue = 0.3f, .text = voicesText, .choices = kVoicesChoices},
    {.name = "Delay B", .defaultValue = 0.5f},
    {.name = "Low Cut B", .text = lowCutText},
    {.name = "High Cut B", .defaultValue = 1.0f, .text = highCutText},
    {.name = "Width", .defaultValue = 0.2f, .text = percentText},
    {.name = "Mix", .defaultValue = 1.0f, .text = percentText},
    {.name = "Pan A", .text = panText},
    {.name = "Pan B", .defaultValue = 1.0f, .text = panText},
    {.name = "Sync A", .text = onOffText, .choices = kSwitchValues},
    {.name = "Sync B", .text = onOffText, .choices = kSwitchValues},
    {.name = "Link", .defaultValue = 1.0f, .text = onOffText, .choices = kSwitchValues},
};

} // namespace

// Shared by applyRate and the value text, so the Hz shown for a value agree with the Hz sent to
// the side.
float FxStereoChorusRack::freeRateHz(float value)
{
    const float x = boundedUnit(value);
    return 0.08f + 9.92f * Taper::lawFromTop(0, x);
}

FxStereoChorusRack::FxStereoChorusRack()
    : StereoFrame(kParams, Storage::AsGiven)
{
    // The sides and filters need their sample rate before the defaults reach them. propagate_ is
    // still false here, so copyToOtherSide does nothing until both sides hold their defaults.
    onSampleRateChanged();
    applyDefaults();
    propagate_ = true;
}

bool FxStereoChorusRack::synced(int side) const
{
    return value(side == 0 ? kSyncA : kSyncB) >= 0.5f;
}

// Works from the stored rate, sync switch and tempo, so it has to run again when any of them
// changes.
void FxStereoChorusRack::applyRate(int side)
{
    const float x = value(first(side));
    // A tempo of 0 gives an endless note (rate 0); the side holds its rate
    // at its slowest then.
    const float hz = synced(side) ? 1.0f / DelayBPM::getBPMTime(boundedUnit(x), bpm()) : freeRateHz(x);
    sides_[static_cast<size_t>(side)].setRateTarget(hz);
}

void FxStereoChorusRack::applySide(int side, int role, float x)
{
    ChorusSide& s = sides_[static_cast<size_t>(side)];
    switch (role) {
    case kRate:
        applyRate(side);
        break;
    case kDepth:
        // Depth goes to the side in samples: at 48 kHz the default 0.5 gives 48.
        s.setDepthTarget(rate() * kMaxDepthSeconds * boundedUnit(x));
        break;
    case kWave:
        s.setWave(static_cast<ChorusSide::Wave>(waveOf(x)));
        break;
    case kVoices:
        s.setVoices(voicesOf(x));
        break;
    // All four delays are set whatever the voice count, so a later change of voices finds them
    // ready. At 0.5 the base is 10.5 ms, which puts the voices at 12.5, 14.5, 19.5 and 29.5 ms.
    case kDelay: {
        const float baseMs = 19.0f * boundedUnit(x) + 1.0f;
        for (int v = 0; v < ChorusSide::kMaxVoices; ++v)
            s.setVoiceDelay(v, rate() * (baseMs * 0.001f + kVoiceOffsets[v]));
        break;
    }
    case kLowCut:
        lowCut_[static_cast<size_t>(side)].setHP(0.0f, lowCutHz(x), 2.0f, rate());
        break;
    case kHighCut:
        // The design keeps the corner below Nyquist: 18 kHz at 22.05 or 32 kHz
        // would give an unstable section.
        highCut_[static_cast<size_t>(side)].setLP(0.0f, highCutHz(x), 2.0f, rate());
        break;
    default:
        break;
    }
}

// setParameter leads back into applyParameter for the other side, which calls this again. Clearing
// propagate_ around the call ends the exchange after one copy.
void FxStereoChorusRack::copyToOtherSide(int index, float x)
{
    if (value(kLink) > 0.5f && propagate_) {
        propagate_ = false;
        setParameter(index, x);
        propagate_ = true;
    }
}

void FxStereoChorusRack::applyParameter(int index, float value)
{
    // Relies on both side blocks coming first in Param. Index 8, for example, is side 1 with role
    // 8 - 7 = 1, the depth of B.
    if (index <= kHighCutB) {
        const int side = index < kRateB ? 0 : 1;
        const int role = index - first(side);
        applySide(side, role, value);
        // Wave, voices, delay and cuts stay separate even when the sides are linked.
        if (role == kRate || role == kDepth)
            copyToOtherSide(first(1 - side) + role, value);
        return;
    }
    switch (index) {
    case kWidth:
        width_ = boundedUnit(value);
        break;
    case kMix:
        mixTarget_ = boundedUnit(value);
        break;
    case kPanA:
    case kPanB:
        pans_[index == kPanA ? 0 : 1] = boundedUnit(value);
        break;
    case kSyncA:
    case kSyncB: {
        const int side = index == kSyncA ? 0 : 1;
        // applyRate reads the stored switch and not the argument, so the new value must be stored
        // before this runs.
        applyRate(side);
        copyToOtherSide(side == 0 ? kSyncB : kSyncA, value);
        break;
    }
    case kLink:
        // A leads when the link is switched on: B takes over its rate, depth and sync. Switching
        // it off leaves both sides as they are.
        if (value > 0.5f) {
            setParameter(kRateB, this->value(kRateA));
            setParameter(kDepthB, this->value(kDepthA));
            setParameter(kSyncB, this->value(kSyncA));
        }
        break;
    default:
        break;
    }
}

std::wstring FxStereoChorusRack::getParameterText(int index, float value)
{
    if (index == kRateA || index == kRateB) {
        if (synced(index == kRateA ? 0 : 1))
            return DelayBPM::getBPMName(boundedUnit(value));
        return wstringWithFormat(L"%1.2fHz", freeRateHz(value));
    }
    return FxFrame::getParameterText(index, value);
}

std::wstring FxStereoChorusRack::getParameterText(int index)
{
    switch (index) {
    case kRateA:
    case kRateB: {
        const int side = index == kRateA ? 0 : 1;
        if (synced(side))
            return DelayBPM::getBPMName(boundedUnit(value(index)));
        // Asks the side for its rate instead of working it out from the value, so a limit applied
        // by the side shows up here.
        return wstringWithFormat(L"%1.2fHz", sides_[static_cast<size_t>(side)].rateTarget());
    }
    case kWaveA:
    case kWaveB:
        return waveName(static_cast<int>(sides_[index == kWaveA ? 0 : 1].wave()));
    case kVoicesA:
    case kVoicesB:
        return wstringWithFormat(L"%d", sides_[index == kVoicesA ? 0 : 1].voices());
    case kWidth:
        return wstringWithFormat(L"%d", static_cast<int>(100.0f * width_));
    case kMix:
        return wstringWithFormat(L"%d", static_cast<int>(100.0f * mixTarget_));
    case kSyncA:
    case kSyncB:
    case kLink:
        return value(index) < 0.5f ? L"OFF" : L"ON";
    default:
        return FxFrame::getParameterText(index);
    }
}

// mixSmoothed_ is left alone, so the wet share does not fade in again after a reset.
void FxStereoChorusRack::reset()
{
    for (auto& s : sides_)
        s.clear();
    // The filters' memories are part of the tail too.
    for (size_t s = 0; s < 2; ++s) {
        lowCut_[s].clearHistory();
        highCut_[s].clearHistory();
    }
}

void FxStereoChorusRack::onSampleRateChanged()
{
    for (size_t s = 0; s < 2; ++s) {
        sides_[s].prepare(rate(), kLongestDelaySeconds);
        // block writes up to n samples into these buffers, so n must not exceed maxBlockSize().
        wet_[s].assign(static_cast<size_t>(maxBlockSize()), 0.0f);
    }
    reapply({kDepthA, kDepthB, kDelayA, kDelayB, kLowCutA, kHighCutA, kLowCutB, kHighCutB});
    // Rates in Hz do not follow the rate, but their bound (half of it) does.
    applyRate(0);
    applyRate(1);
}

void FxStereoChorusRack::onBpmChanged()
{
    // A side that is not synced just gets the same rate in Hz again.
    reapply({kRateA, kRateB});
}

void FxStereoChorusRack::block(float** in, float** out, int channels, int n)
{
    float* wetA = wet_[0].data();
    float* wetB = wet_[1].data();
    sides_[0].run(in[0], wetA, n);
    // The glide and the filters run in locals: the stores to out could
    // alias the members, which would have every sample reload them.
    const float mixTarget = mixTarget_;
    float mix = mixSmoothed_;
    auto lowA = lowCut_[0].tickSampler(), highA = highCut_[0].tickSampler();
    // With one channel only side A runs. Width, pans and the stereo wet gain play no part, and the
    // state of side B stands still.
    if (channels == 1) {
        for (int t = 0; t < n; ++t) {
            // Covers 1% of the remaining distance per sample, about 63% after 100 samples, so a
            // jump of the Mix knob does not click.
            mix += (mixTarget - mix) * kMixGlide;
            const float wet = highA.stepScalar(lowA.stepScalar(wetA[t]));
            out[0][t] = (1.0f - mix) * in[0][t] + mix * wet;
        }
        mixSmoothed_ = mix;
        lowCut_[0].keepState(lowA);
        highCut_[0].keepState(highA);
        return;
    }
    // Both sides have read their input before the loop below writes any output, which matters if
    // the host passes the same buffers for both.
    sides_[1].run(in[1], wetB, n);
    auto lowB = lowCut_[1].tickSampler(), highB = highCut_[1].tickSampler();
    const float panA = pans_[0], panB = pans_[1], width = width_;
    for (int t = 0; t < n; ++t) {
        mix += (mixTarget - mix) * kMixGlide;
        const float a = highA.stepScalar(lowA.stepScalar(wetA[t]));
        const float b = highB.stepScalar(lowB.stepScalar(wetB[t]));
        const float sum = (a + b) / kRoot2;
        const float difference = (a - b) / kRoot2;
        // At width 0.5 both factors are 1 and l, r come back as a, b. Width 0 gives a + b on both,
        // width 1 gives a - b and b - a, and the default 0.2 gives l = a + 0.6 b.
        const float mid = 2.0f * (1.0f - width) * sum;
        const float side = 2.0f * width * difference;
        const float l = (side + mid) / kRoot2;
        const float r = (mid - side) / kRoot2;
        const float g = mix * kStereoWet;
        // Both inputs are read before either output is written, so an output sharing a buffer with
        // an input cannot spoil the dry signal.
        const float x0 = in[0][t], x1 = in[1][t];
        // The pans are linear: at 0.5 a side goes to both outputs at half its level.
        out[0][t] = (1.0f - mix) * x0 + g * ((1.0f - panA) * l + (1.0f - panB) * r);
        out[1][t] = (1.0f - mix) * x1 + g * (panA * l + panB * r);
    }
    mixSmoothed_ = mix;
    lowCut_[0].keepState(lowA);
    highCut_[0].keepState(highA);
    lowCut_[1].keepState(lowB);
    highCut_[1].keepState(highB);
}
