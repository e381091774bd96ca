/*
 * Runs two separate mono spring reverb engines, the first on channel one and the second on channel
 * two, each followed by its own low cut filter. Knob changes enter through applyParameter, which
 * sorts them by index to side A or side B and, with the link on, repeats them on the other side.
 * Audio passes through engine and low cut inside the fade wrapper, and the finished output is then
 * metered. The meter publishes its smoothed levels through atomics, which getRealtimeData reads.
 */
#include "Reverb/SpringReverb/fxRCM2RDualSpring.h"

#include "Common/DspMath.h"
#include "Common/ParamBounds.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// The engines' settings the effect never changes, then the ones its own
// knobs overwrite while it is built (0 to 3 and 15 to 17).
constexpr std::array<float, springrevb::kNumParams> kEngineSettings = {
    0.329f, 0.5f, 0.151f, 0.562f, 0.0f,   0.411f, 0.397f, 0.5f,   0.712f, 0.5f, 0.5f,
    0.438f, 0.5f, 0.603f, 0.329f, 0.603f, 0.767f, 0.247f, 0.808f, 0.5f,   0.5f};

// Per decay step: the engine's feedback knob and its network damping.
struct DecayStep {
    float feedback, damping;
};
// Indexed by decayStep's 0 to 2, so each table needs three rows. Every further step raises the
// feedback and lowers the damping.
constexpr DecayStep kStepsA[3] = {{0.151f, 0.247f}, {0.3f, 0.2f}, {0.5f, 0.16f}};
constexpr DecayStep kStepsB[3] = {{0.436f, 0.151f}, {0.6f, 0.13f}, {0.8f, 0.1f}};

std::wstring decayText(float v)
{
    static const wchar_t* const names[3] = {L"2", L"3", L"4"};
    return names[fxRCM2RDualSpring::decayStep(v)];
}

// One value inside each of decayStep's ranges: 0.0 gives step 0, 0.5 step 1 and 1.0 step 2.
constexpr float kDecayValues[] = {0.0f, 0.5f, 1.0f};
constexpr const wchar_t* kLinkLabels[] = {L"OFF", L"ON"};
// Side A's knobs, the link, then side B's knobs in the same order.
constexpr FxParam kParams[] = {
    {.name = "Level A", .defaultValue = 0.5f},
    {.name = "Tone A", .defaultValue = 0.6f},
    {.name = "Low Cut A", .defaultValue = 0.0f},
    {.name = "Decay A", .defaultValue = 0.5f, .text = decayText, .choices = kDecayValues},
    {.name = "Delay A", .defaultValue = 0.534f},
    {.name = "Room A", .defaultValue = 0.8f},
    switchParam("Link", 0.0f, kLinkLabels, LabelRule::FromHalf),
    {.name = "Level B", .defaultValue = 0.5f},
    {.name = "Tone B", .defaultValue = 0.6f},
    {.name = "Low Cut B", .defaultValue = 0.0f},
    {.name = "Decay B", .defaultValue = 0.5f, .text = decayText, .choices = kDecayValues},
    {.name = "Delay B", .defaultValue = 0.534f},
    {.name = "Room B", .defaultValue = 0.8f},
};

constexpr float kPeakFloor = 1e-5f;

} // namespace

int fxRCM2RDualSpring::decayStep(float v)
{
    // Compared in single precision, so that the knob's own 0.7 (0.69999999
    // as a double) reaches step "4" as 0.3 reaches step "3".
    const float x = boundedUnit(v);
    return x < 0.3f ? 0 : (x < 0.7f ? 1 : 2);
}

fxRCM2RDualSpring::fxRCM2RDualSpring()
    : FxFrame(kParams, Storage::AsGiven)
{
    for (auto& level : levels_)
        level.store(0.0f, std::memory_order_relaxed);
    // The engines are prepared for the rate and block size before they are cleared and given their
    // settings.
    onSampleRateChanged();
    reset();
    for (int i = 0; i < springrevb::kNumParams; ++i)
        engines_[0].setParameter(i, kEngineSettings[static_cast<size_t>(i)]);
    engines_[1].setRevmodelCoefExchange(true);
    for (int i = 0; i < springrevb::kNumParams; ++i)
        engines_[1].setParameter(i, kEngineSettings[static_cast<size_t>(i)]);
    // The link is off until its default is set, so neither side follows the
    // other while the defaults go in.
    applyDefaults();
    meterCount_ = 0;
    peaks_ = {kPeakFloor, kPeakFloor};
}

void fxRCM2RDualSpring::designLowCut(int side)
{
    // Reads the stored knob instead of taking an argument, so a knob change and a rate change can
    // share this call. The corner runs from 22 Hz to 152 Hz; a knob at 0.5 gives 87 Hz.
    const float v = boundedUnit(value(side == 0 ? kLowCutA : kLowCutB));
    lowCuts_[static_cast<size_t>(side)].setHP(0.0f, 130.0f * v + 22.0f, 0.7f, rate());
}

// knob 0 .. 5 of one side.
void fxRCM2RDualSpring::apply(int side, int knob, float value)
{
    springrevb& e = engines_[static_cast<size_t>(side)];
    const float v = boundedUnit(value);
    switch (knob) {
    case 0:
        // One knob moves two engine levels over different ranges: 0.5 sends 0.3 to the spring and
        // 0.625 to the core.
        e.setParameter(springrevb::kSpringLevel, 0.2f * v + 0.2f);
        e.setParameter(springrevb::kCoreLevel, 0.25f * v + 0.5f);
        break;
    case 1:
        // Inverted: turning the tone knob up lowers the engine's value.
        e.setParameter(springrevb::kToneHz, 1.0f - v);
        break;
    case 2:
        designLowCut(side);
        break;
    case 3: {
        const DecayStep& s = (side == 0 ? kStepsA : kStepsB)[decayStep(value)];
        e.setParameter(springrevb::kFeedback, s.feedback);
        e.setParameter(springrevb::kCoreDamping, s.damping);
        break;
    }
    case 4:
        // Keeps the engine's knob within 0.01 to 0.6; the default 0.534 becomes about 0.325.
        e.setParameter(springrevb::kDelay, 0.59f * v + 0.01f);
        break;
    case 5:
        e.setParameter(springrevb::kCoreRoomSize, 0.4f * v + 0.6f);
        break;
    default:
        break;
    }
}

void fxRCM2RDualSpring::applyParameter(int index, float v)
{
    const bool linked = value(kLink) > 0.5f;
    if (index == kLink) {
        // Switching the link on copies side A's six knobs over side B's, so A's settings win.
        // setParameter leads back into this method, which is how side B's engine gets them.
        if (linked)
            for (int k = 0; k < 6; ++k)
                setParameter(kLevelB + k, value(k));
    } else if (index < kLink) {
        apply(0, index, v);
    } else {
        apply(1, index - kLevelB, v);
    }
    // Repeats the change on the partner knob, seven places away in kParams: Decay A at 3 pairs
    // with Decay B at 10. Clearing mirror_ around the nested call stops the partner from mirroring
    // back without end.
    if (linked && mirror_ && index != kLink) {
        mirror_ = false;
        setParameter(index < kLink ? index + kLevelB : index - kLevelB, v);
        mirror_ = true;
    }
}

void fxRCM2RDualSpring::reset()
{
    for (springrevb& e : engines_)
        e.clear();
}

void fxRCM2RDualSpring::onSampleRateChanged()
{
    // The engines follow the rate: their networks retune and their shelves
    // and tone filters are designed again, as are the low cuts.
    for (springrevb& e : engines_)
        e.prepare(rate(), maxBlockSize());
    designLowCut(0);
    designLowCut(1);
}

void fxRCM2RDualSpring::process(const ProcessParam& param)
{
    float** in = param.inputs;
    float** out = param.outputs;
    const int n = param.iNumSamples;
    // With a single channel only side A's engine runs; channels past the second are not touched
    // here.
    const int channels = std::min(param.iChannels, 2);
    if (channels < 1)
        return;
    processWithFade(in, out, n, channels, [&] {
        if (n <= 0)
            return;
        for (int c = 0; c < channels; ++c) {
            float* ins[1] = {in[c]};
            float* outs[1] = {out[c]};
            ProcessParam one;
            one.iChannels = 1;
            one.iNumSamples = n;
            one.inputs = ins;
            one.outputs = outs;
            engines_[static_cast<size_t>(c)].process(one);
            // Filters the engine's output in place, so it must come after the engine has written
            // the block.
            lowCuts_[static_cast<size_t>(c)].vDSP_process(out[c], out[c], static_cast<unsigned>(n));
        }
    });
    if (n > 0)
        meter(out, channels, n);
}

void fxRCM2RDualSpring::meter(float** out, int channels, int n)
{
    // A window is 50 ms of samples, 2400 at 48000 Hz. The sample after a full window publishes the
    // peaks and restarts the count. Count and peaks carry over between calls, so windows do not
    // depend on the block size.
    const double window = 0.05 * static_cast<double>(rate());
    int counted = meterCount_;
    std::array<float, 2> peak = peaks_;
    for (int t = 0; t < n; ++t) {
        if (static_cast<double>(counted) < window) {
            // A NaN sample fails the comparison inside std::max and leaves the peak as it was.
            for (int c = 0; c < channels; ++c)
                peak[static_cast<size_t>(c)] = std::max(peak[static_cast<size_t>(c)], std::fabs(out[c][t]));
            ++counted;
            continue;
        }
        for (int c = 0; c < channels; ++c) {
            std::atomic<float>& level = levels_[static_cast<size_t>(c)];
            const float db = gainToDb(std::max(peak[static_cast<size_t>(c)], kPeakFloor));
            const float old = level.load(std::memory_order_relaxed);
            // Moves 40 percent of the way to the new reading: from 0 dB towards -10 dB it gives
            // -4, then -6.4. The separate load and store rely on one thread at a time running the
            // meter.
            level.store(old + 0.4f * (db - old), std::memory_order_relaxed);
            peak[static_cast<size_t>(c)] = kPeakFloor;
        }
        counted = 0;
    }
    meterCount_ = counted;
    peaks_ = peak;
}

int fxRCM2RDualSpring::realtimeDataSize(int dataId)
{
    return dataId == kLevelLeft || dataId == kLevelRight ? static_cast<int>(sizeof(float)) : 0;
}

bool fxRCM2RDualSpring::getRealtimeData(int dataId, void* buffer, int bufferSize)
{
    if ((dataId != kLevelLeft && dataId != kLevelRight) || buffer == nullptr)
        return false;
    // Only a buffer that holds the float is written.
    if (bufferSize < static_cast<int>(sizeof(float)))
        return false;
    const float db = levelDb(dataId);
    // std::clamp would pass NaN through, so NaN is reported as the bottom of the -20 to 3 dB
    // range.
    const float level = std::isnan(db) ? -20.0f : std::clamp(db, -20.0f, 3.0f);
    std::memcpy(buffer, &level, sizeof level);
    return true;
}
