/*
 * Two delay lines feed each other, and parameter calls only set values that the audio loop picks
 * up. A time knob becomes a target in samples through applyTime, and body glides each read
 * distance toward it. A tempo change under sync instead empties the lines and lands on the new
 * times at once. Delays, level and last reads are carried from block to block, so the sound
 * continues across block edges.
 */
#include "Delay/FxPingPongDelay.h"

#include "Common/Glide.h"
#include "Common/ParamBounds.h"

namespace {

constexpr float kDelayGlide = 5e-5f;
constexpr float kDelaySnap = 1e-4f;
// The share of the remaining distance covered per sample: about 63 % of a level change is done
// after 1000 samples.
constexpr float kLevelGlide = 0.001f;

float freeSeconds(float v)
{
    return 0.39f * v + 0.01f;
}

constexpr FxParam kParams[] = {
    {.name = "Left Time", .defaultValue = 0.4f},
    {.name = "Right Time", .defaultValue = 0.6f},
    {.name = "Feedback", .defaultValue = 0.6f},
    {.name = "Level", .defaultValue = 0.6f},
    tempoSyncParam(1.0f),
};
constexpr SyncedTime kSyncedTime = {.knobs = {FxPingPongDelay::kLeftTime, FxPingPongDelay::kRightTime},
                                    .syncSwitch = FxPingPongDelay::kTempoSync,
                                    .freeSeconds = freeSeconds,
                                    .timesSyncedAtHalf = true,
                                    .textsSyncedAtHalf = true};

} // namespace

FxPingPongDelay::FxPingPongDelay()
    : SyncedDelayFrame(kParams, kSyncedTime)
{
    reset();
    m_lines[0].prepare(rate());
    m_lines[1].prepare(rate());
    applyDefaults();
    onSampleRateChanged();
}

void FxPingPongDelay::applyOtherParameter(int index, float value)
{
    const float v = boundedUnit(value);
    switch (index) {
    case kFeedback:
        m_feedback = v;
        break;
    case kLevel:
        m_levelTarget = v;
        break;
    default:
        break;
    }
}

void FxPingPongDelay::applyTime(int side)
{
    m_target[static_cast<size_t>(side)] = m_lines[static_cast<size_t>(side)].clampDelay(timeSeconds(side) * rate());
}

float FxPingPongDelay::timeInUseMs() const
{
    return timeInUseMs(kLeftTime);
}

// Works from the clamped target, not the gliding delay: 19200 samples at 48 kHz give 400 ms.
float FxPingPongDelay::timeInUseMs(int knob) const
{
    return m_target[static_cast<size_t>(knob)] / rate() * 1000.0f;
}

void FxPingPongDelay::reset()
{
    for (auto& line : m_lines)
        line.clear();
    m_output = {};
}

void FxPingPongDelay::onSampleRateChanged()
{
    for (size_t side = 0; side < 2; ++side) {
        m_lines[side].prepare(rate());
        // The delay is held in samples, so a line of another length could leave it out of range.
        m_delay[side] = m_lines[side].clampDelay(m_delay[side]);
    }
    reapply({kLeftTime, kRightTime, kFeedback, kLevel});
}

void FxPingPongDelay::onBpmChanged()
{
    if (!followsTempo())
        return;
    reset();
    applyTimes();
    // Must follow applyTimes, or the reads would land on the old tempo's targets.
    m_delay = m_target;
}

void FxPingPongDelay::process(const ProcessParam& param)
{
    processWithFade(param, [this, &param] { body(param); });
}

void FxPingPongDelay::body(const ProcessParam& param)
{
    const int n = param.iNumSamples;
    const bool stereo = param.iChannels >= 2;
    const float* inL = param.inputs[0];
    // In mono one input feeds both lines, so only their times set the two echoes apart.
    const float* inR = stereo ? param.inputs[1] : inL;
    float* outL = param.outputs[0];
    float* outR = stereo ? param.outputs[1] : nullptr;
    const float feedback = m_feedback;
    const float levelTarget = m_levelTarget;
    float level = m_level;
    std::array<float, 2> d = m_delay;
    float yL = m_output[0], yR = m_output[1];
    DelayLine& left = m_lines[0];
    DelayLine& right = m_lines[1];
    DelayLine::Position atL = DelayLine::split(d[0]), atR = DelayLine::split(d[1]);
    for (int i = 0; i < n; ++i) {
        level += (levelTarget - level) * kLevelGlide;
        for (size_t side = 0; side < 2; ++side) {
            const float target = m_target[side];
            // A side that has arrived keeps its split position and skips the glide.
            if (d[side] == target)
                continue;
            d[side] = glide::snapped(d[side], target, kDelayGlide, kDelaySnap);
            (side == 0 ? atL : atR) = DelayLine::split(d[side]);
        }
        // Inputs are read before outputs are written: buffers may be shared.
        const float xL = inL[i];
        const float xR = inR[i];
        // Both pushes use the previous sample's reads, so neither side runs ahead. With feedback
        // 0.6, a left impulse of 1 returns as 1 left, 0.6 right, then 0.36 left, as long as
        // limitFeedback leaves it unchanged.
        left.push(limitFeedback(feedback * yR + xL));
        right.push(limitFeedback(feedback * yL + xR));
        yL = left.read(atL);
        yR = right.read(atR);
        if (stereo) {
            outL[i] = level * yL + xL;
            outR[i] = level * yR + xR;
        } else {
            outL[i] = level * 0.5f * (yL + yR) + xL;
        }
    }
    m_level = level;
    m_delay = d;
    m_output = {yL, yR};
}
