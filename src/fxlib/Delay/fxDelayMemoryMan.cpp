/*
 * Turns knob values into gains, LFO settings and a delay time, and renders one channel of
 * modulated echo from them. The parameter handlers set the gains directly but only set targets for
 * the delay, the LFO rate and the depth, which body() then approaches sample by sample. process()
 * cuts each block into pieces that fit the wet buffer. For each piece body() computes the LFO,
 * runs the feedback loop, filters the wet block and mixes in the dry input. The loop, the filters
 * and the LFO counter carry over from piece to piece.
 */
#include "Delay/fxDelayMemoryMan.h"

#include "Common/FastMath.h"
#include "Common/ParamBounds.h"
#include "Common/Taper.h"

#include <cmath>

namespace {

constexpr float kTwoPi = 6.28318531f;

float freeSeconds(float v)
{
    // Runs from 25 ms to 1 s; the default knob of 0.6 gives 0.975 * 0.6 + 0.025 = 0.61 s.
    return 0.975f * v + 0.025f;
}

constexpr FxParam kParams[] = {
    {.name = "Blend", .defaultValue = 0.6f},
    {.name = "Level", .defaultValue = 0.5f},
    {.name = "Feedback", .defaultValue = 0.25f},
    {.name = "Mod Rate", .defaultValue = 0.25f},
    {.name = "Mod Depth", .defaultValue = 0.5f},
    {.name = "Time", .defaultValue = 0.6f},
    tempoSyncParam(1.0f),
};
constexpr SyncedTime kSyncedTime = {
    .knobs = {fxDelayMemoryMan::kTime, -1}, .syncSwitch = fxDelayMemoryMan::kTempoSync, .freeSeconds = freeSeconds};

} // namespace

fxDelayMemoryMan::fxDelayMemoryMan()
    : SyncedDelayFrame(kParams, kSyncedTime)
{
    m_loop.line.prepare(rate());
    onSampleRateChanged();
    // A new instance glides up from the shortest time.
    m_loop.delay.setCurrent(freeSeconds(0.0f) * rate());
    m_loop.countedAtRate = rate();
    applyDefaults();
    onSampleRateChanged();
}

void fxDelayMemoryMan::applyOtherParameter(int index, float value)
{
    const float v = boundedUnit(value);
    switch (index) {
    case kBlend:
        // Both gains are full at 0.75: a knob of 0.6 gives dry 1 and wet 0.8, while 0.9 gives dry
        // 0.4 and wet 1.
        if (v < 0.75f) {
            m_dryGain = 1.0f;
            m_wetGain = v / 0.75f;
        } else {
            m_dryGain = (0.25f - (v - 0.75f)) * 4.0f;
            m_wetGain = 1.0f;
        }
        break;
    case kLevel:
        m_levelGain = std::pow(10.0f, (30.0f * v - 15.0f) / 20.0f);
        break;
    case kFeedback:
        m_feedback = v;
        break;
    case kModRate:
        m_rateTarget = 3.9f * Taper::audio(v) + 0.1f;
        break;
    case kModDepth:
        // Held in samples (144 at 48 kHz and full knob), so it has to be computed again when the
        // rate changes.
        m_depthTarget = rate() * kDepthScale * v;
        break;
    default:
        break;
    }
}

void fxDelayMemoryMan::applyTime(int knob)
{
    // A whole note below about 26.6 BPM is longer than the line: held inside.
    m_loop.setTarget(timeSeconds(knob) * rate());
}

float fxDelayMemoryMan::timeInUseMs() const
{
    return m_loop.delay.target() / rate() * 1000.0f;
}

void fxDelayMemoryMan::reset()
{
    m_loop.clear();
    m_feedbackLowPass.clearHistory();
    m_feedbackShelf.clearHistory();
    m_outputLowPass.clearHistory();
}

void fxDelayMemoryMan::onSampleRateChanged()
{
    const float r = rate();
    m_wet.reserve(ControlSteps::pieceCapacity(maxBlockSize()));
    m_loop.prepare(r);
    m_feedbackLowPass.setLP(0.0f, 2500.0f, 0.5f, r);
    m_feedbackShelf.setLS(-2.0f, 40.0f, 6.0f, r);
    m_outputLowPass.setLP(0.0f, 2700.0f, 0.55f, r);
    m_lfoCounter = 0;
    // The time and depth targets count samples and would be wrong at the new rate. They are
    // re-applied after the loop is prepared, so that the time meets a line of the new size.
    reapply({kBlend, kFeedback, kTime, kModRate, kModDepth});
}

void fxDelayMemoryMan::onBpmChanged()
{
    if (followsTempo())
        m_loop.jumpTo(timeSeconds(kTime) * rate());
}

void fxDelayMemoryMan::process(float** in, float** out, int numSamples)
{
    processWithFade(in, out, numSamples, 1, [this, in, out, numSamples] {
        m_pieces.run(numSamples, m_wet.capacity,
                     [this, in, out](int offset, int n, bool) { body(in[0] + offset, out[0] + offset, n); });
    });
}

void fxDelayMemoryMan::body(const float* in, float* out, int n)
{
    float* wet = m_wet.resizeTo(n);
    const float fs = rate();
    const float radiansPerSample = kTwoPi / fs;
    // The LFO's angle for every sample first, then its cosines in one loop
    // the compiler vectorises; the wet block holds them until the loop
    // below overwrites each with its delayed sample.
    const float rateTarget = m_rateTarget;
    float lfoRate = m_rate;
    int counter = m_lfoCounter;
    for (int i = 0; i < n; ++i) {
        lfoRate += (rateTarget - lfoRate) * 0.01f;
        wet[i] = static_cast<float>(counter) * lfoRate * radiansPerSample;
        ++counter;
        // Starts over after one LFO period, 48000 samples for 1 Hz at 48 kHz, which keeps the
        // angle to about one turn.
        if (static_cast<float>(counter) * lfoRate >= fs)
            counter = 0;
    }
    m_rate = lfoRate;
    m_lfoCounter = counter;
    for (int i = 0; i < n; ++i)
        wet[i] = fastmath::cos(wet[i]);

    const float feedback = m_feedback;
    const float depthTarget = m_depthTarget;
    const float wetGain = m_wetGain;
    float depth = m_depth;
    float last = m_loop.last;
    FiltBiquad::Sampler lowPass = m_feedbackLowPass.tickSampler(), shelf = m_feedbackShelf.tickSampler();
    for (int i = 0; i < n; ++i) {
        const float current = m_loop.delay.step();
        // The feedback is the previous sample's delayed output, taken before the wet gain, so
        // Blend does not change how long the repeats last.
        const float f = shelf.stepScalar(lowPass.stepScalar(last));
        m_loop.line.push(limitFeedback(f * feedback + in[i]));
        depth += (depthTarget - depth) * 0.0005f;
        const float lfo = wet[i] * depth;
        // The cosine swings the read to both sides of the gliding delay, so the sum is clamped to
        // stay inside the line.
        last = m_loop.line.read(m_loop.line.clampDelay(lfo + current));
        wet[i] = last * wetGain;
    }
    // The samplers worked on state of their own; without this the next piece would resume from the
    // old filter history.
    m_feedbackLowPass.keepState(lowPass);
    m_feedbackShelf.keepState(shelf);
    m_depth = depth;
    m_loop.last = last;
    m_outputLowPass.vDSP_process(wet, wet, static_cast<unsigned>(n));
    const float dryGain = m_dryGain, level = m_levelGain;
    for (int i = 0; i < n; ++i)
        out[i] = (in[i] * dryGain + wet[i]) * level;
}
