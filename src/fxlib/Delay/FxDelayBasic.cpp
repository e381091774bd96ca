#include "Delay/FxDelayBasic.h"

#include "Common/Glide.h"
#include "Common/ParamBounds.h"
#include "Common/StringFormat.h"

std::wstring delayMillisecondsText(float ms)
{
    if (ms < 10.0f)
        return wstringWithFormat(L"%1.2fms", ms);
    if (ms < 100.0f)
        return wstringWithFormat(L"%1.1fms", ms);
    return wstringWithFormat(L"%1.0fms", ms);
}

namespace {

constexpr float kGlide = 5e-5f;       // per sample: a time constant of 20000 samples
constexpr float kGlideSnap = 1e-4f;   // samples from the target where the glide lands
constexpr float kShelfHz = 1500.0f;

float freeSeconds(float v)
{
    return 0.001f + 0.999f * v;
}

constexpr FxParam kParams[] = {
    {.name = "Time", .defaultValue = 0.6f},
    {.name = "Feedback", .defaultValue = 0.4f},
    {.name = "Level", .defaultValue = 0.4f},
    {.name = "Tone", .defaultValue = 0.5f},
    tempoSyncParam(1.0f),
};
// The texts take the switch as on only above 0.5, where the time already
// picks notes at 0.5: kept, stored presets read that way.
constexpr SyncedTime kSyncedTime = {.knobs = {FxDelayBasic::kTime, -1},
                                    .syncSwitch = FxDelayBasic::kTempoSync,
                                    .freeSeconds = freeSeconds,
                                    .timesSyncedAtHalf = true,
                                    .millisecondsText = delayMillisecondsText};

} // namespace

FxDelayBasic::FxDelayBasic()
    : SyncedDelayFrame(kParams, kSyncedTime)
{
    onSampleRateChanged();
    applyDefaults();
    onSampleRateChanged();
}

void FxDelayBasic::applyOtherParameter(int index, float value)
{
    const float v = boundedUnit(value);
    switch (index) {
    case kFeedback:
        m_feedback = v;
        break;
    case kLevel:
        m_level = v;
        break;
    case kTone:
        m_toneShelf.setHS((v - 1.0f) * 18.0f, kShelfHz, 1.0f, rate());
        break;
    default:
        break;
    }
}

void FxDelayBasic::applyTime(int knob)
{
    m_targetDelay = m_line.clampDelay(timeSeconds(knob) * rate());
}

float FxDelayBasic::timeInUseMs() const
{
    return m_targetDelay / rate() * 1000.0f;
}

void FxDelayBasic::reset()
{
    // The whole tail goes: the line, the loop's last sample and the shelf.
    m_line.clear();
    m_feedbackMemory = 0.0f;
    m_toneShelf.clearHistory();
}

void FxDelayBasic::onSampleRateChanged()
{
    m_currentDelay = m_line.prepareKeeping(rate(), m_currentDelay, m_delayRate);
    reapply({kLevel, kFeedback, kTime, kTone});
}

void FxDelayBasic::onBpmChanged()
{
    if (!followsTempo())
        return;
    // The pending echoes go, the loop's last sample with them.
    m_line.clear();
    m_feedbackMemory = 0.0f;
    applyTimes();
    m_currentDelay = m_targetDelay;
}

void FxDelayBasic::process(float** in, float** out, int numSamples)
{
    processWithFade(in, out, numSamples, 1, [this, in, out, numSamples] { body(in[0], out[0], numSamples); });
}

void FxDelayBasic::body(const float* in, float* out, int n)
{
    const float target = m_targetDelay;
    const float feedback = m_feedback;
    const float level = m_level;
    const float inputGain = m_inputGain;
    float d = m_currentDelay;
    float y = m_feedbackMemory;
    FiltBiquad::Sampler shelf = m_toneShelf.sampler();
    DelayLine::Position at = DelayLine::split(d);
    for (int k = 0; k < n; ++k) {
        if (d != target) {
            d = glide::snapped(d, target, kGlide, kGlideSnap);
            at = DelayLine::split(d);
        }
        // The input is read before the output is written: in and out may be
        // one buffer.
        const float x = in[k];
        m_line.push(limitFeedback(feedback * y + inputGain * x));
        y = m_line.read(at);
        out[k] = shelf.step(level * y) + x;
    }
    m_toneShelf.keepState(shelf);
    m_currentDelay = d;
    m_feedbackMemory = y;
}
