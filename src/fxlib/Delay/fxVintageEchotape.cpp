#include "Delay/fxVintageEchotape.h"

#include "Common/ParamBounds.h"
#include "Common/Taper.h"

#include <algorithm>

namespace {

float freeMs(float v)
{
    return 25.0f + 925.0f * v;
}

float freeSeconds(float v)
{
    return freeMs(v) * 0.001f;
}

constexpr const wchar_t* kFreeTimeLabels[] = {L"OFF", L"ON"};
constexpr FxParam kParams[] = {
    {.name = "Time", .defaultValue = 0.54f},
    {.name = "Feedback", .defaultValue = 0.6f},
    {.name = "Mix", .defaultValue = 0.5f},
    switchParam("Free Time", 1.0f, kFreeTimeLabels),
};
// The switch frees the time: at 0.5 the time still picks notes while the
// texts read milliseconds (kept, stored presets read that way). The texts
// take the free time from its millisecond law (freeTimeMs).
constexpr SyncedTime kSyncedTime = {.knobs = {fxVintageEchotape::kTime, -1},
                                    .syncSwitch = fxVintageEchotape::kFreeTime,
                                    .freeSeconds = freeSeconds,
                                    .onBelowHalf = true,
                                    .timesSyncedAtHalf = true};

} // namespace

fxVintageEchotape::fxVintageEchotape()
    : SyncedDelayFrame(kParams, kSyncedTime)
{
    m_loop.line.prepare(rate());
    applyDefaults();
    onSampleRateChanged();
}

void fxVintageEchotape::applyOtherParameter(int index, float value)
{
    const float v = boundedUnit(value);
    switch (index) {
    case kFeedback:
        m_feedback = 1.125f * Taper::reverseAudio(v);
        break;
    case kMix:
        m_dryGain = 1.0f;
        m_wetGain = v < 0.7f ? 0.9f * v / 0.7f : 0.9f;
        break;
    default:
        break;
    }
}

void fxVintageEchotape::applyTime(int knob)
{
    // Held inside the line whatever the rate and tempo.
    m_loop.setTarget(timeSeconds(knob) * rate());
}

float fxVintageEchotape::freeTimeMs(float v) const
{
    return freeMs(v);
}

float fxVintageEchotape::timeInUseMs() const
{
    return m_loop.delay.target() / rate() * 1000.0f;
}

void fxVintageEchotape::reset()
{
    m_loop.clear();
    for (FiltBiquad* filter :
         {&m_inputLowPass, &m_sendHighPass, &m_sendLowPass, &m_feedbackLowPass, &m_feedbackHighPass})
        filter->clearHistory();
}

void fxVintageEchotape::onSampleRateChanged()
{
    const float r = rate();
    m_dry.reserve(ControlSteps::pieceCapacity(maxBlockSize()));
    m_loop.prepare(r);
    m_inputLowPass.setLP(0.0f, 14000.0f, 0.3f, r);
    m_sendHighPass.setHP(0.0f, 100.0f, 0.5f, r);
    m_sendLowPass.setLP(0.0f, 5000.0f, 1.0f, r);
    m_feedbackHighPass.setHP(0.0f, 200.0f, 0.7f, r);
    m_feedbackLowPass.setLP(0.0f, 2000.0f, 0.38f, r);
    reapply({kFeedback, kMix, kTime, kFreeTime});
}

void fxVintageEchotape::onBpmChanged()
{
    if (!followsTempo())
        return;
    // The echoes go and the read lands on its new target; the sample read
    // last still feeds back once.
    m_loop.line.clear();
    applyTimes();
    m_loop.delay.jumpToTarget();
}

void fxVintageEchotape::process(float** in, float** out, int numSamples)
{
    processWithFade(in, out, numSamples, 1, [this, in, out, numSamples] {
        m_steps.run(numSamples, m_dry.capacity, [this, in, out](int offset, int n, bool starts) {
            body(in[0] + offset, out[0] + offset, n, starts);
        });
    });
}

void fxVintageEchotape::body(const float* in, float* out, int n, bool stepStarts)
{
    if (stepStarts)
        m_loop.delay.setOffset(m_wow.next());
    // The input is low-passed into a buffer of its own, so a shared input and
    // output buffer keeps its dry signal.
    float* dry = m_dry.resizeTo(n);
    m_inputLowPass.vDSP_process(in, dry, static_cast<unsigned>(n));

    const float feedback = m_feedback;
    const float dryGain = m_dryGain, wetGain = m_wetGain;
    float last = m_loop.last;
    FiltBiquad::Sampler sendHp = m_sendHighPass.tickSampler(), sendLp = m_sendLowPass.tickSampler();
    FiltBiquad::Sampler fbLp = m_feedbackLowPass.tickSampler(), fbHp = m_feedbackHighPass.tickSampler();
    for (int i = 0; i < n; ++i) {
        const float d = m_loop.line.clampDelay(m_loop.delay.step());
        const float send = sendLp.stepScalar(sendHp.stepScalar(dry[i]));
        last = fbHp.stepScalar(fbLp.stepScalar(last));
        // The feedback reaches 1.126 over the band-pass: the limiter (exact
        // up to full scale) bounds the self-oscillation.
        m_loop.line.push(limitFeedback(last * feedback + send));
        last = m_loop.line.read(d);
        out[i] = dry[i] * dryGain + last * wetGain;
    }
    m_sendHighPass.keepState(sendHp);
    m_sendLowPass.keepState(sendLp);
    m_feedbackLowPass.keepState(fbLp);
    m_feedbackHighPass.keepState(fbHp);
    m_loop.last = last;
}
