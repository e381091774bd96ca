/*
 * Runs a mono delay whose repeats are filtered, saturated and inverted inside the feedback loop,
 * then voiced by four filters and added to the untouched dry signal. Parameter changes leave gains
 * and a delay target in members; process cuts each block into pieces, and body carries the loop
 * through a piece sample by sample. A tempo change jumps to the new delay, where a knob change
 * only sets a new target.
 */
#include "Delay/FxDelayDM3.h"

#include "Common/filters/FilterSeries.h"
#include "Common/ParamBounds.h"
#include "Common/Taper.h"

#include <algorithm>

namespace {

float freeSeconds(float v)
{
    return Taper::audio(v) * 0.57f + 0.03f;
}

// The longest free time (599.3 ms) reads as the pedal's 600.
float shownMs(float ms)
{
    return ms > 599.0f ? 600.0f : ms;
}

constexpr FxParam kParams[] = {
    {.name = "Time", .defaultValue = 0.75f},
    {.name = "Level", .defaultValue = 0.6f},
    {.name = "Feedback", .defaultValue = 0.4f},
    tempoSyncParam(0.0f),
};
constexpr SyncedTime kSyncedTime = {
    .knobs = {FxDelayDM3::kTime, -1}, .syncSwitch = FxDelayDM3::kTempoSync, .freeSeconds = freeSeconds};

} // namespace

FxDelayDM3::FxDelayDM3()
    : SyncedDelayFrame(kParams, kSyncedTime)
{
    m_shaper.setPreGain(0.6f);
    m_shaper.setPostGain(1.0f);
    m_shaper.setBias(0.0f);
    m_shaper.poly4SetCurve(0);
    m_curveHighPass.setHPF(20.0f, rate());
    // The line gets its length before applyDefaults, which leads to applyTime and a target that
    // has to fit inside the line.
    m_loop.line.prepare(rate());
    applyDefaults();
    onSampleRateChanged();
}

float FxDelayDM3::shape(float x)
{
    m_shaper.poly4BiasProcess(&x, &x, 1);
    return x;
}

void FxDelayDM3::applyOtherParameter(int index, float value)
{
    const float v = boundedUnit(value);
    switch (index) {
    case kLevel:
        m_level = Taper::audio(v);
        break;
    case kFeedback:
        m_feedback = v;
        break;
    default:
        break;
    }
}

void FxDelayDM3::applyTime(int knob)
{
    // A whole note below about 26.6 BPM is longer than the line: held inside.
    m_loop.setTarget(timeSeconds(knob) * rate());
}

float FxDelayDM3::freeTimeMs(float v) const
{
    return shownMs(freeSeconds(v) * 1000.0f);
}

float FxDelayDM3::timeInUseMs() const
{
    return shownMs(m_loop.delay.target() / rate() * 1000.0f);
}

void FxDelayDM3::reset()
{
    m_loop.clear();
    m_loopHighPass.clearState();
    m_curveHighPass.clearState();
    m_loopLowPass.clearHistory();
    for (auto& filter : m_output)
        filter.clearHistory();
}

void FxDelayDM3::onSampleRateChanged()
{
    const float r = rate();
    m_wet.reserve(ControlSteps::pieceCapacity(maxBlockSize()));
    m_loop.prepare(r);
    m_output[0].setHP(0.0f, 100.0f, 1.0f, r);
    m_output[1].setPK(-4.05f, 251.0f, 1.0f, r);
    m_output[2].setPK(1.92f, 774.0f, 0.38f, r);
    m_output[3].setLP(0.0f, 4000.0f, 1.0f, r);
    m_loopLowPass.setLP(0.0f, 1400.0f, 0.8f, r);
    m_loopHighPass.setHPF(150.0f, r);
    m_curveHighPass.setHPF(20.0f, r);
    // The time is stored as a knob position but used in samples, 100 ms being 4410 at 44.1 kHz and
    // 9600 at 96 kHz, so it is applied again here.
    reapply({kLevel, kFeedback, kTime, kTempoSync});
}

void FxDelayDM3::onBpmChanged()
{
    if (followsTempo())
        m_loop.jumpTo(timeSeconds(kTime) * rate());
}

void FxDelayDM3::process(float** in, float** out, int numSamples)
{
    processWithFade(in, out, numSamples, 1, [this, in, out, numSamples] {
        m_steps.run(numSamples, m_wet.capacity, [this, in, out](int offset, int n, bool starts) {
            body(in[0] + offset, out[0] + offset, n, starts);
        });
    });
}

void FxDelayDM3::body(const float* in, float* out, int n, bool stepStarts)
{
    // Only a piece that opens a control step draws a new wander offset; the pieces that continue a
    // step keep the one already set.
    if (stepStarts)
        m_loop.delay.setOffset(m_wander.next());
    float* wet = m_wet.resizeTo(n);
    const float inputGain = m_inputGain, feedback = m_feedback, level = m_level;
    float last = m_loop.last;
    FiltBiquad::Sampler lowPass = m_loopLowPass.tickSampler();
    FiltOnePole::HighPassSampler loopHp = m_loopHighPass.highPassSampler();
    FiltOnePole::HighPassSampler curveHp = m_curveHighPass.highPassSampler();
    for (int i = 0; i < n; ++i) {
        // The wander offset comes on top of the delay, so the position is clamped for each sample:
        // near the line's end the sum could otherwise reach past it.
        const float d = m_loop.line.clampDelay(m_loop.delay.step());
        // The feedback takes the sample read one turn earlier: input 0.2 at unity gain, feedback
        // 0.4 and last 0.5 send 0.2 + 0.4 x 0.5 = 0.4 into the filters.
        float s = in[i] * inputGain + feedback * last;
        s = curveHp.step(loopHp.step(lowPass.stepScalar(s)));
        // The waveshaper's clamp bounds every pass; its slope of about -1.05
        // flips the repeats' polarity.
        m_shaper.poly4BiasProcess(&s, &s, 1);
        m_loop.line.push(s);
        last = m_loop.line.read(d);
        wet[i] = last * level;
    }
    // The samplers are working copies of the filters' states; unless they are handed back, the
    // next piece starts from stale histories.
    m_loopLowPass.keepState(lowPass);
    m_loopHighPass.keepState(loopHp);
    m_curveHighPass.keepState(curveHp);
    m_loop.last = last;
    FilterSeries voicing;
    for (auto& filter : m_output)
        voicing.add(filter);
    voicing.process(wet, wet, n);
    for (int i = 0; i < n; ++i)
        out[i] = in[i] + wet[i];
}
