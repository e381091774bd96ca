/*
 * Turns the input into tape-style echoes and adds them to the dry signal. Parameter calls store
 * targets or set the shelves; process() cuts each block into pieces, for which body() scales the
 * input into the send buffers, has runChannels() turn those into echoes in place, and mixes them
 * out. The echoes pass a high-pass, the saturation, the recirculating loops, the echo level and
 * the colouring filters, in that order. Gains glide sample by sample, and their positions carry
 * over between pieces in members.
 */
#include "Delay/fxDelayEchoplex.h"

#include "Common/filters/FilterSeries.h"
#include "Common/Glide.h"
#include "Common/ParamBounds.h"
#include "Common/Taper.h"

#include <algorithm>
#include <cmath>

namespace {

// Each sample covers a thousandth of the distance left, so about 37% of a jump remains after 1000
// samples.
constexpr float kGlide = 0.001f;
constexpr float kLoopLowPassHz = 8000.0f;
constexpr float kLoopHighPassHz = 100.0f;
constexpr float kSendHighPassHz = 20.0f;

float freeSeconds(float v)
{
    return 0.08f + 0.62f * Taper::audio(v);
}

constexpr FxParam kParams[] = {
    {.name = "Input Level", .defaultValue = 0.5f},
    {.name = "Feedback", .defaultValue = 0.6f},
    {.name = "Echo Level", .defaultValue = 0.6f},
    {.name = "Time", .defaultValue = 0.75f},
    {.name = "Tone", .defaultValue = 0.5f},
    {.name = "Bass", .defaultValue = 0.5f},
    {.name = "Balance", .defaultValue = 0.5f},
    tempoSyncParam(1.0f),
};
// The time picks notes from a switch of 0.5, where the texts still read
// milliseconds: kept, stored presets read that way.
constexpr SyncedTime kSyncedTime = {.knobs = {fxDelayEchoplex::kTime, -1},
                                    .syncSwitch = fxDelayEchoplex::kTempoSync,
                                    .freeSeconds = freeSeconds,
                                    .timesSyncedAtHalf = true};

} // namespace

fxDelayEchoplex::fxDelayEchoplex()
    : SyncedDelayFrame(kParams, kSyncedTime)
{
    m_saturation.setPoly4Bias(0.5f, 2.0f, 0.0f, -0.4534f, 0.4966f, 0.35f, -1.3f, -1.1f, 1.8f, 2.166f);
    for (auto& line : m_lines)
        line.prepare(rate(), kLoopLowPassHz, kLoopHighPassHz);
    applyDefaults();
    onSampleRateChanged();
}

void fxDelayEchoplex::applyOtherParameter(int index, float value)
{
    const float v = boundedUnit(value);
    switch (index) {
    case kInputLevel:
        // Spans 30 dB with unity at the top: v = 1 gives 1.0, 0.5 gives about 0.178 and 0 about
        // 0.032, so the knob never mutes the send fully.
        m_inputTarget = std::pow(10.0f, -30.0f * (1.0f - v) / 20.0f);
        break;
    case kFeedback:
        m_feedbackTarget = Taper::reverseAudio(0.935f * v);
        break;
    case kEchoLevel:
        m_echoLevelTarget = v;
        break;
    case kTone:
        // The gain runs from -10 to +10 with 0 at mid-knob, as it does for the bass.
        for (auto& shelf : m_toneShelf)
            shelf.setLS(20.0f * v - 10.0f, 2500.0f, 0.7f, rate());
        break;
    case kBass:
        for (auto& shelf : m_bassShelf)
            shelf.setLS(20.0f * v - 10.0f, 150.0f, 0.7f, rate());
        break;
    case kBalance:
        m_balanceTarget = v;
        break;
    default:
        break;
    }
}

void fxDelayEchoplex::applyTime(int knob)
{
    const float seconds = timeSeconds(knob);
    for (auto& line : m_lines)
        line.setTarget(seconds * rate());
    // Both lines are given the same target, so the first one's stands for both.
    m_targetDelay = m_lines[0].target();
}

float fxDelayEchoplex::timeInUseMs() const
{
    // Reports the time being headed for, not the glide's present position: 24000 samples at 48000
    // Hz read 500 ms.
    return m_targetDelay / rate() * 1000.0f;
}

void fxDelayEchoplex::reset()
{
    for (auto& line : m_lines)
        line.clear();
    // Only the audio history goes; the gliding gains and their targets stay as they are.
    for (size_t c = 0; c < 2; ++c) {
        m_sendFilter[c].clearState();
        m_toneShelf[c].clearHistory();
        m_bassShelf[c].clearHistory();
        for (auto& filter : m_voicing[c])
            filter.clearHistory();
    }
}

void fxDelayEchoplex::onSampleRateChanged()
{
    const int capacity = ControlSteps::pieceCapacity(maxBlockSize());
    for (auto& buffer : m_send)
        buffer.reserve(capacity);
    m_loopScratch.reserve(capacity);
    const float r = rate();
    for (size_t c = 0; c < 2; ++c) {
        m_sendFilter[c].setHPF(kSendHighPassHz, r);
        // The line is sized for the rate (its write index back to 0); the
        // glide goes on from the time it had reached.
        float countedAt = m_delayRate;
        // Must be read before prepare() sets the line up anew. The same time is another count of
        // samples at the new rate: 500 ms is 22050 at 44100 Hz but 24000 at 48000 Hz.
        const double current = delayAtNewRate(static_cast<float>(m_lines[c].currentDelay()), countedAt, r);
        m_lines[c].prepare(r, kLoopLowPassHz, kLoopHighPassHz);
        m_lines[c].setCurrentClamped(current);
        auto& voicing = m_voicing[c];
        voicing[0].setHP(0.0f, 80.0f, 1.24f, r);
        voicing[1].setPK(-4.05f, 251.0f, 1.0f, r);
        voicing[2].setPK(1.92f, 774.0f, 0.38f, r);
        voicing[3].setPK(-2.69f, 1600.0f, 1.0f, r);
    }
    // Updated only after the loop, since both channels convert from the old rate.
    m_delayRate = r;
    // The shelf coefficients and the delay target in samples depend on the rate, so they are
    // worked out again. The input level and balance do not.
    reapply({kEchoLevel, kFeedback, kTime, kTone, kBass, kTempoSync});
}

void fxDelayEchoplex::onBpmChanged()
{
    if (!followsTempo())
        return;
    // A tempo change empties the lines and jumps to the new time, so old echoes are not swept in
    // pitch by a glide. The jump has to follow applyTimes(), which sets the target it lands on.
    for (auto& line : m_lines)
        line.clear();
    applyTimes();
    for (auto& line : m_lines)
        line.jumpToTarget();
}

void fxDelayEchoplex::process(const ProcessParam& param)
{
    processWithFade(param, [this, &param] {
        const bool stereo = param.iChannels >= 2;
        // Passing the send buffer's capacity as the limit keeps a piece within what
        // onSampleRateChanged() reserved. The flag starts tells body() when a new control step
        // begins.
        m_steps.run(param.iNumSamples, m_send[0].capacity, [this, &param, stereo](int offset, int n, bool starts) {
            if (stereo)
                body<true>(param, offset, n, starts);
            else
                body<false>(param, offset, n, starts);
        });
    });
}

void fxDelayEchoplex::runChannels(float* const* signals, int channels, int n)
{
    std::array<tapeloops::Loop, 2> loops;
    // Two channels' filters run side by side (the same floats as one after
    // the other).
    const auto runPair = [&](FilterSeries& a, FilterSeries& b) {
        // When processPair() returns false, the two series run one after the other. In mono
        // signals[1] is null, so b must not be run.
        if (channels < 2 || !FilterSeries::processPair(a, signals[0], signals[0], b, signals[1], signals[1], n)) {
            a.process(signals[0], signals[0], n);
            if (channels >= 2)
                b.process(signals[1], signals[1], n);
        }
    };
    FilterSeries sendL, sendR;
    sendL.addHighPass(m_sendFilter[0]);
    sendR.addHighPass(m_sendFilter[1]);
    runPair(sendL, sendR);
    for (size_t c = 0; c < static_cast<size_t>(channels); ++c) {
        m_saturation.poly4BiasProcess(signals[c], signals[c], static_cast<unsigned>(n));
        // The loops glide the line's feedback value as they run, so the channel's position is
        // loaded here and stored back after run(). The signal buffer is both input and output: it
        // goes in as the send and comes out as the echo alone.
        m_lines[c].feedback = m_feedback[c];
        loops[c] = m_lines[c].loop(signals[c], signals[c], m_feedbackTarget);
    }
    // The echo is the head's read; the loop filters shape only the repeats.
    // The channels' loops run side by side.
    tapeloops::Options options;
    options.sections = 3;
    options.unfiltered = true;
    options.glides = true;
    options.glide = kGlide;
    tapeloops::run(loops.data(), channels, options, m_loopScratch, n);
    std::array<FilterSeries, 2> colour;
    for (size_t c = 0; c < static_cast<size_t>(channels); ++c) {
        m_feedback[c] = m_lines[c].feedback;
        float* signal = signals[c];
        float level = m_echoLevel[c];
        const float levelTarget = m_echoLevelTarget;
        // Once settled, one constant gain serves the whole piece; otherwise the level takes its
        // step before each sample is scaled.
        if (glide::settled(level, levelTarget, kGlide)) {
            const float gain = kEchoMakeup * level;
            for (int i = 0; i < n; ++i)
                signal[i] = gain * signal[i];
        } else {
            for (int i = 0; i < n; ++i) {
                level += (levelTarget - level) * kGlide;
                signal[i] = kEchoMakeup * level * signal[i];
            }
        }
        m_echoLevel[c] = level;
        colour[c].add(m_toneShelf[c]);
        colour[c].add(m_bassShelf[c]);
        for (auto& filter : m_voicing[c])
            colour[c].add(filter);
    }
    // In mono colour[1] has no filters added and runPair() leaves it alone.
    runPair(colour[0], colour[1]);
}

template <bool stereo>
void fxDelayEchoplex::body(const ProcessParam& param, int offset, int n, bool stepStarts)
{
    const float* inL = param.inputs[0] + offset;
    const float* inR = stereo ? param.inputs[1] + offset : nullptr;
    float* outL = param.outputs[0] + offset;
    float* outR = stereo ? param.outputs[1] + offset : nullptr;
    // Every sample of these is written before it is read.
    float* echoL = m_send[0].resizeForOverwrite(n);
    float* echoR = stereo ? m_send[1].resizeForOverwrite(n) : nullptr;

    if (stepStarts) {
        // The wow advances once per channel at the start of a control step, so in stereo the two
        // lines get successive values, and pieces within a step keep them.
        for (size_t c = 0; c < (stereo ? 2u : 1u); ++c)
            m_lines[c].setWow(m_wow.next());
    }

    float gain = m_inputGain;
    const float gainTarget = m_inputTarget;
    if (glide::settled(gain, gainTarget, kGlide)) {
        for (int i = 0; i < n; ++i) {
            echoL[i] = gain * inL[i] * kInputPad;
            if constexpr (stereo)
                echoR[i] = inR[i] * gain * kInputPad;
        }
    } else {
        for (int i = 0; i < n; ++i) {
            gain += (gainTarget - gain) * kGlide;
            echoL[i] = gain * inL[i] * kInputPad;
            if constexpr (stereo)
                echoR[i] = inR[i] * gain * kInputPad;
        }
    }
    m_inputGain = gain;

    float* const echoes[2] = {echoL, echoR};
    runChannels(echoes, stereo ? 2 : 1, n);
    if constexpr (!stereo) {
        // Mono has no second side to pan to, so the balance is neither used nor moved.
        for (int i = 0; i < n; ++i)
            outL[i] = inL[i] + echoL[i];
        return;
    } else {
        float b = m_balance;
        const float target = m_balanceTarget;
        // The dry samples are read before the outputs are written.
        if (glide::settled(b, target, kGlide)) {
            if (b <= 0.5f) {
                // At 0.5 each echo stays on its own side. Below that the right echo moves left,
                // its two weights summing to 1: b = 0.25 puts half of it on each side, and b = 0
                // all of it on the left. The left echo stays full. Above 0.5 the roles swap.
                const float toLeft = 2.0f * (0.5f - b), right = 2.0f * b;
                for (int i = 0; i < n; ++i) {
                    const float xL = inL[i], xR = inR[i];
                    outL[i] = xL + echoL[i] + toLeft * echoR[i];
                    outR[i] = xR + right * echoR[i];
                }
            } else {
                const float left = 2.0f * (1.0f - b), toRight = 2.0f * (b - 0.5f);
                for (int i = 0; i < n; ++i) {
                    const float xL = inL[i], xR = inR[i];
                    outL[i] = xL + left * echoL[i];
                    outR[i] = xR + echoR[i] + toRight * echoL[i];
                }
            }
            return;
        }
        for (int i = 0; i < n; ++i) {
            b += (target - b) * kGlide;
            const float xL = inL[i], xR = inR[i];
            // The balance may cross 0.5 in mid-piece, so the side is chosen per sample; at 0.5
            // both formulas agree and the crossing makes no step.
            if (b <= 0.5f) {
                outL[i] = xL + echoL[i] + 2.0f * (0.5f - b) * echoR[i];
                outR[i] = xR + 2.0f * b * echoR[i];
            } else {
                outL[i] = xL + 2.0f * (1.0f - b) * echoL[i];
                outR[i] = xR + echoR[i] + 2.0f * (b - 0.5f) * echoL[i];
            }
        }
        m_balance = b;
    }
}
