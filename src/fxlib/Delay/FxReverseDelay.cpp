#include "Delay/FxReverseDelay.h"

#include "Common/ParamBounds.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr float kDelayGlide = 0.01f;
constexpr float kFadeSeconds = 0.0075f;

float freeSeconds(float v)
{
    return 1.9f * v + 0.1f;
}

constexpr FxParam kParams[] = {
    {.name = "Mix", .defaultValue = 0.732599f},
    {.name = "Feedback", .defaultValue = 0.391129f},
    {.name = "Tone", .defaultValue = 0.6774193f},
    {.name = "Time", .defaultValue = 0.5730994f},
    tempoSyncParam(1.0f),
};
// The texts take the switch as on only above 0.5, where the time already
// picks notes at 0.5: kept, stored presets read that way.
constexpr SyncedTime kSyncedTime = {.knobs = {FxReverseDelay::kTime, -1},
                                    .syncSwitch = FxReverseDelay::kTempoSync,
                                    .freeSeconds = freeSeconds,
                                    .timesSyncedAtHalf = true};

} // namespace

FxReverseDelay::FxReverseDelay()
    : SyncedDelayFrame(kParams, kSyncedTime)
{
    reset();
    onSampleRateChanged();
    m_newRead = 0;
    m_fadeIn = m_fadeOut = 0.0f;
    m_delay = 0.0f;
    m_write = 0;
    applyDefaults();
}

float FxReverseDelay::longestDelay() const
{
    // A segment's oldest read lags three delays, and the fading segment one
    // crossfade more.
    return std::max(0.0f, (static_cast<float>(m_line.length()) - m_fadeLength - 4.0f) / 3.0f);
}

void FxReverseDelay::applyOtherParameter(int index, float value)
{
    const float v = boundedUnit(value);
    switch (index) {
    case kMix:
        if (v < 0.75f) {
            m_dryGain = 1.0f;
            m_wetGain = v / 0.75f;
        } else {
            m_dryGain = 4.0f * (1.0f - v);
            m_wetGain = 1.0f;
        }
        break;
    case kFeedback:
        m_feedback = 1.005f * v;
        break;
    case kTone:
        m_outputLowPass.setLPF(6000.0f * v + 500.0f, rate());
        break;
    default:
        break;
    }
}

void FxReverseDelay::applyTime(int knob)
{
    m_targetDelay = boundedValue(timeSeconds(knob) * rate(), 0.0f, longestDelay());
}

float FxReverseDelay::timeInUseMs() const
{
    return m_targetDelay / rate() * 1000.0f;
}

void FxReverseDelay::restartSegments()
{
    m_segmentStart = m_segmentEnd = m_line.length() - 1;
    m_newRead = 0;
    m_newSegment = true;
    m_oldRead = 0;
    m_write = 0;
}

void FxReverseDelay::reset()
{
    m_line.clear();
    restartSegments();
    m_lastReversed = 0.0f;
    m_feedbackLowShelf.clearHistory();
    m_feedbackHighShelf.clearHistory();
    m_outputLowPass.clearState();
}

void FxReverseDelay::onSampleRateChanged()
{
    m_fadeLength = kFadeSeconds * rate();
    m_fadeStep = 1.0f / m_fadeLength;
    m_line.prepare(rate(), 3.0f * kLongestDelaySeconds + kFadeSeconds + 0.01f);
    // Every index points into the new line.
    restartSegments();
    m_delay = boundedValue(m_delay, 0.0f, longestDelay());
    m_feedbackLowShelf.setLS(-2.6f, 30.0f, 2.2f, rate());
    m_feedbackHighShelf.setHS(-3.5f, 7500.0f, 2.0f, rate());
    reapply({kMix, kFeedback, kTone, kTempoSync, kTime});
}

void FxReverseDelay::onBpmChanged()
{
    if (followsTempo())
        applyTimes();
}

void FxReverseDelay::process(float** in, float** out, int numSamples)
{
    processWithFade(in, out, numSamples, 1, [this, in, out, numSamples] { body(in[0], out[0], numSamples); });
}

void FxReverseDelay::body(const float* in, float* out, int n)
{
    const int length = m_line.length();
    float* line = m_line.data();
    const float target = m_targetDelay;
    const float step = m_fadeStep;
    const float feedback = m_feedback;
    const float wet = m_wetGain, dry = m_dryGain;
    FiltBiquad::Sampler lowShelf = m_feedbackLowShelf.tickSampler();
    FiltBiquad::Sampler highShelf = m_feedbackHighShelf.tickSampler();
    FiltOnePole::LowPassSampler tone = m_outputLowPass.lowPassSampler();
    float delay = m_delay;
    float last = m_lastReversed;
    int w = m_write;
    // The segment's reads and fades live in locals for the block. As members
    // they would go through memory on every sample: for all the compiler
    // knows, the line's and the output's float stores could reach them.
    bool newSegment = m_newSegment;
    float fadeIn = m_fadeIn, fadeOut = m_fadeOut;
    int oldRead = m_oldRead, newRead = m_newRead;
    int segmentEnd = m_segmentEnd;
    for (int j = 0; j < n; ++j) {
        // The reversed signal re-enters on the next sample through the
        // shelves (whatever the host's block length), limited above full
        // scale so feedback at its top (1.005) cannot grow without bound.
        const float x = in[j];
        line[w] = limitFeedback(feedback * highShelf.stepScalar(lowShelf.stepScalar(last)) + x);

        delay += (target - delay) * kDelayGlide;
        if (newSegment) {
            newSegment = false;
            fadeIn = 0.0f;
            fadeOut = 1.0f;
            oldRead = segmentEnd;
            // In double: a write index far into a long line has no float
            // precision left for the fraction.
            int start = static_cast<int>(std::floor(static_cast<double>(w) - static_cast<double>(delay)));
            int end = static_cast<int>(std::floor(static_cast<double>(w) - 2.0 * static_cast<double>(delay)));
            if (start < 0)
                start += length;
            if (end < 0)
                end += length;
            // A segment is at least one sample long (a delay below one
            // sample would otherwise run the read once round the line).
            if (end == start)
                end = start == 0 ? length - 1 : start - 1;
            m_segmentStart = start;
            segmentEnd = end;
            newRead = start;
        }
        const float older = line[oldRead];
        const float newer = line[newRead];
        const float rising = fadeIn, falling = fadeOut;
        fadeIn = std::min(1.0f, rising + step);
        fadeOut = std::max(0.0f, falling - step);
        newRead = newRead == 0 ? length - 1 : newRead - 1;
        if (newRead == segmentEnd)
            newSegment = true;
        last = newer * rising + older * falling;
        out[j] = tone.step(last * wet) + dry * x;
        oldRead = oldRead == 0 ? length - 1 : oldRead - 1;
        if (++w >= length)
            w = 0;
    }
    m_feedbackLowShelf.keepState(lowShelf);
    m_feedbackHighShelf.keepState(highShelf);
    m_outputLowPass.keepState(tone);
    m_delay = delay;
    m_lastReversed = last;
    m_write = w;
    m_newSegment = newSegment;
    m_fadeIn = fadeIn;
    m_fadeOut = fadeOut;
    m_oldRead = oldRead;
    m_newRead = newRead;
    m_segmentEnd = segmentEnd;
}
