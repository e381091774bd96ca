/*
 * Turns knob values into targets and coefficients, then uses them in a per-sample feedback delay.
 * applyParameter stores the targets; process cuts the host block into pieces for body, which runs
 * the input low pass and the loop, then the tilt, the optional modulate pass and the fixed
 * voicing, and last mixes dry and wet. Gains, shelf and loop delay glide toward their targets
 * inside body. Several lengths are held in samples, so onSampleRateChanged has to run before audio
 * and after a rate change. The lamp leaves through an atomic that getRealtimeData reads.
 */
#include "Delay/FxJHSPantherCubV2.h"

#include "Common/tempo/DelayBPM.h"
#include "Common/filters/FilterSeries.h"
#include "Common/FastMath.h"
#include "Common/ParamBounds.h"
#include "Common/shapers/LoopSaturator.h"
#include "Common/Taper.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

namespace {

constexpr float kSlowHz = 1.6578f;
constexpr float kFastHz = 2.6526f;
constexpr float kGateThreshold = 0.0001f;
constexpr float kGateFloor = 0.025f;
// Indexed by m_subdivision together with kSubdivisionTexts, so both tables must keep the same
// order. At 120 BPM a beat of 500 ms becomes 500, 375, 250 or about 167 ms.
constexpr float kSubdivisionFactors[4] = {1.0f, 0.75f, 0.5f, 0.3333333f};
constexpr const wchar_t* kSubdivisionTexts[4] = {L"Quarter", L"Dotted 8th", L"8th", L"Triplet"};

struct Point {
    float x, y;
};

// The x values must rise strictly, since piecewise divides by the gap between neighbours. The
// curve ends at 0.5 because applyParameter uses it for the lower half of Mix alone.
constexpr Point kWetDb[] = {{0.0f, -120.0f}, {0.05f, -38.0f}, {0.07f, -28.5f}, {0.17f, -20.0f},
                            {0.26f, -13.0f}, {0.34f, -6.0f},  {0.42f, -3.0f},  {0.5f, 0.0f}};
// Feedback passes 1 between 0.7 and 0.75, near v = 0.728. Above that the loop returns more than it
// read, before its filters, gate and saturator act.
constexpr Point kFeedbackPoints[] = {{0.0f, 0.0f},   {0.13f, 0.075f}, {0.25f, 0.15f}, {0.38f, 0.27f},
                                     {0.5f, 0.6f},   {0.57f, 0.78f},  {0.63f, 0.93f}, {0.7f, 0.95f},
                                     {0.75f, 1.04f}, {1.0f, 1.09f}};

// Interpolates in the first segment whose right end reaches x, and holds the last y beyond the
// table. A mix of 0.3 lies between 0.26 and 0.34, so kWetDb gives -13 + 7 x 0.04 / 0.08 = -9.5 dB.
template <size_t N>
float piecewise(const Point (&points)[N], float x)
{
    // The negated test also catches NaN, which would fail every comparison below and come out as
    // the last, largest y.
    if (!(x > points[0].x))
        return points[0].y;
    for (size_t k = 1; k < N; ++k)
        if (x <= points[k].x)
            return points[k - 1].y +
                   (points[k].y - points[k - 1].y) * (x - points[k - 1].x) / (points[k].x - points[k - 1].x);
    return points[N - 1].y;
}

// The switches' value texts read as knobs, and every parameter types as a
// range: kept, hosts list them that way.
constexpr FxParam kParams[] = {
    {.name = "Volume", .defaultValue = 0.4f},
    {.name = "Mix", .defaultValue = 0.4f},
    {.name = "Time", .defaultValue = 0.6703f},
    {.name = "Subdivision", .defaultValue = 0.0f},
    {.name = "Repeats", .defaultValue = 0.4f},
    {.name = "EQ", .defaultValue = 0.5f},
    {.name = "Tempo Sync", .defaultValue = 0.0f},
    {.name = "Modulation", .defaultValue = 0.0f},
    {.name = "Mod Speed", .defaultValue = 0.0f},
};

} // namespace

float FxJHSPantherCubV2::wetLevelDb(float mix)
{
    return piecewise(kWetDb, mix);
}

float FxJHSPantherCubV2::repeatsFeedback(float v)
{
    return piecewise(kFeedbackPoints, v);
}

// Three straight pieces that meet at +5 dB (v = 0.25) and -5 dB (v = 0.75). The middle one is
// twice as steep and crosses 0 dB at 0.5, so changing one slope means moving the others to avoid a
// jump.
float FxJHSPantherCubV2::eqShelfDb(float v)
{
    if (v <= 0.25f)
        return 7.5f - 10.0f * v;
    if (v <= 0.75f)
        return 5.0f - 20.0f * (v - 0.25f);
    return -5.0f - 10.0f * (v - 0.75f);
}

float FxJHSPantherCubV2::saturate(float h)
{
    return loopSaturate(h);
}

FxJHSPantherCubV2::FxJHSPantherCubV2()
    : FxFrame(kParams, Storage::AsGiven)
{
    m_loopHighPass.setHPF(20.0f, rate());
    m_wetHighPass.setHPF(20.0f, rate());
    m_loop.line.prepare(rate());
    applyDefaults();
    onSampleRateChanged();
}

// The time cases ignore v and go through timeSamples, which reads the stored knob, so the new
// value must be stored before this runs.
void FxJHSPantherCubV2::applyParameter(int index, float value)
{
    const float v = boundedUnit(value);
    switch (index) {
    // Both halves give 1 at v = 0.5, so the gain has no step there. For example, 0.25 gives 0.5
    // and 0.75 gives +6 dB, about 2.
    case kVolume:
        if (v < 0.5f)
            m_volumeTarget = v < 0.001f ? 0.0f : 2.0f * v;
        else
            m_volumeTarget = std::pow(10.0f, (v - 0.5f) * 2.0f * 12.0f / 20.0f);
        break;
    case kMix:
        if (v <= 0.5f) {
            m_dryTarget = std::pow(10.0f, (9.0f - 18.0f * v) / 20.0f);
            m_wetTarget = std::pow(10.0f, wetLevelDb(v) / 20.0f);
        } else {
            // The upper half maps to e = 0 .. 1: dry falls linearly to silence while wet rises in
            // dB. At v = 0.75, e is 0.5, so dry is 0.5 and wet is +4.5 dB, about 1.68.
            const float e = 2.0f * v - 1.0f;
            m_dryTarget = 1.0f - e;
            m_wetTarget = std::pow(10.0f, 9.0f * e / 20.0f);
        }
        break;
    case kTime:
        applyTime();
        break;
    case kSubdivision:
        // The index has to be set before applyTime, which scales the time by it; the same holds
        // for m_sync below.
        m_subdivision = v < 0.25f ? 0 : (v < 0.5f ? 1 : (v < 0.75f ? 2 : 3));
        applyTime();
        break;
    case kRepeats:
        m_feedback = repeatsFeedback(v);
        break;
    case kEq:
        m_eqTarget = v;
        break;
    case kTempoSync:
        m_sync = v;
        applyTime();
        break;
    case kModulation:
        m_modulationOn = v >= 0.5f;
        break;
    case kModSpeed:
        applySpeed(v >= 0.5f);
        break;
    default:
        break;
    }
}

// Sets the swing and centre of the modulation delay in samples. Fast swings 2.5 x 0.35 = 0.875 ms
// around 16 ms; slow swings up to 15 x 0.4 = 6 ms, so from 10 to 22 ms.
void FxJHSPantherCubV2::applySpeed(bool fast)
{
    const float r = rate();
    m_fast = fast;
    if (fast) {
        m_lfo.setRate(kFastHz);
        m_lfo.setType(LFO::sine);
        m_modDepth = 0.0025f * r;
        m_depthScale = 0.35f;
    } else {
        // Slow starts again from the centre of its swing. The LFO keeps its rate setting, as
        // modulate does not use its value in this speed.
        m_slow = 0.0f;
        m_modDepth = 0.015f * r;
        m_depthScale = 0.4f;
    }
    m_baseDelay = 0.016f * r;
}

float FxJHSPantherCubV2::timeSamples()
{
    const float v = boundedUnit(value(kTime));
    // The cap bounds the beat at very low tempos, where 60 / bpm grows without limit.
    const float seconds = m_sync > 0.5f ? std::min(9.00099f, 60.0f / bpm()) : (1.0f - v) * 0.91f + 0.09f;
    // The 90 ms floor applies after the subdivision: a free time of 150 ms as a triplet would be
    // 50 ms and is raised to 90.
    return std::max(seconds * rate() * kSubdivisionFactors[m_subdivision], 0.09f * rate());
}

void FxJHSPantherCubV2::applyTime()
{
    m_loop.setTarget(timeSamples());
}

std::wstring FxJHSPantherCubV2::getParameterText(int index)
{
    const float v = boundedUnit(getParameter(index));
    switch (index) {
    case kTime:
        // Shows the loop's target, so the text includes sync, subdivision and the 90 ms floor, and
        // does not flicker while the delay glides.
        return DelayBPM::millisecondsText(m_loop.delay.target() / rate() * 1000.0f);
    case kSubdivision:
        return kSubdivisionTexts[m_subdivision];
    case kTempoSync:
        return v > 0.5f ? L"BPM ON" : L"BPM OFF";
    case kModulation:
        return m_modulationOn ? L"MOD ON" : L"MOD OFF";
    case kModSpeed:
        return m_fast ? L"Fast" : L"Slow";
    default:
        return knobText(v);
    }
}

bool FxJHSPantherCubV2::getRealtimeData(int dataId, void* buffer, int bufferSize)
{
    if (dataId != kLamp || buffer == nullptr || bufferSize < static_cast<int>(sizeof(float)))
        return false;
    // The stored sine runs from -1 to 1 and is mapped to 0 .. 1, so the start of a blink reads
    // 0.5.
    const float lamp = boundedUnit((m_lamp.load(std::memory_order_relaxed) + 1.0f) * 0.5f);
    std::memcpy(buffer, &lamp, sizeof lamp);
    return true;
}

int FxJHSPantherCubV2::realtimeDataSize(int dataId)
{
    return dataId == kLamp ? static_cast<int>(sizeof(float)) : 0;
}

// Empties the audio memory but keeps targets, gliding gains and oscillator phases. The gate starts
// closed and opens with its 15 ms attack.
void FxJHSPantherCubV2::reset()
{
    m_loop.clear();
    m_modLine.clear();
    for (auto& filter : m_loopFilters)
        filter.clearHistory();
    for (FiltBiquad* filter : {&m_inputLowPass, &m_presence, &m_outputLowPass, &m_outputShelf, &m_eqShelf})
        filter->clearHistory();
    m_loopHighPass.clearState();
    m_wetHighPass.clearState();
    m_gate = 0.0f;
}

void FxJHSPantherCubV2::onSampleRateChanged()
{
    const float r = rate();
    // The buffers are reserved here for the longest piece; process passes m_wet.capacity to the
    // splitter as its limit.
    const int capacity = ControlSteps::pieceCapacity(maxBlockSize());
    for (AutoBuffer* buffer : {&m_input, &m_loopInput, &m_wet, &m_lfoBlock})
        buffer->reserve(capacity);
    m_wetHighPass.setHPF(20.0f, r);
    m_inputLowPass.setLP(1.0f, 3500.0f, 0.7f, r);
    m_eqShelf.setLS(0.0f, 500.0f, 2.3f, r);
    m_presence.setHS(15.0f, 2500.0f, 2.0f, r);
    m_outputLowPass.setLP(0.0f, 8000.0f, 0.7f, r);
    m_outputShelf.setHS(-10.0f, 1500.0f, 4.0f, r);
    m_loopFilters[0].setHS(-20.0f, 2000.0f, 3.5f, r);
    m_loopFilters[1].setHS(-25.0f, 6000.0f, 4.0f, r);
    m_loopFilters[2].setPK(1.0f, 380.0f, 0.3f, r);
    m_loopFilters[3].setLS(-2.0f, 70.0f, 4.0f, r);
    m_loopHighPass.setHPF(20.0f, r);
    // One-pole coefficient for a 15 ms time constant, shared by both directions of the gate. At 48
    // kHz it is 1 - exp(-1 / 720), about 0.0014 per sample.
    m_attack = m_release = 1.0f - std::exp(-1.0f / (0.015f * r));
    m_loop.prepare(r);
    m_lfo.reset();
    m_lfo.setType(LFO::sine);
    m_lfo.setSampleRate(r);
    m_lfo.setDepth(1.0f);
    m_lfo.setRate(kSlowHz);
    m_modLine.prepare(r, 0.032f);
    // Runs last because the time and speed cases convert to samples at the new rate, and because
    // kModSpeed may replace the slow LFO rate set above. Time is first set with the old
    // subdivision and sync, then corrected when their own turns come.
    for (int index = 0; index < kNumParams; ++index)
        applyParameter(index, value(index));
}

// Jumps to the new time where a knob move would glide. With sync off the time is still the knob's,
// so the jump just ends a glide in progress.
void FxJHSPantherCubV2::onBpmChanged()
{
    m_modLine.clear();
    m_loop.jumpTo(timeSamples());
}

void FxJHSPantherCubV2::process(const ProcessParam& param)
{
    processWithFade(param, [this, &param] {
        m_steps.run(param.iNumSamples, m_wet.capacity, [this, &param](int offset, int n, bool starts) {
            body(param.inputs[0] + offset, param.outputs[0] + offset, n, starts);
        });
    });
}

void FxJHSPantherCubV2::body(const float* in, float* out, int n, bool stepStarts)
{
    const float fs = rate();
    float* input = m_input.resizeTo(n);
    float* loopInput = m_loopInput.resizeTo(n);
    float* wet = m_wet.resizeTo(n);
    // Control-rate work: a new random delay offset, and a tenth of the remaining way for the EQ.
    // From 0.5 toward 1 the EQ goes 0.55, 0.595 and so on, and the shelf is recomputed once per
    // step, not per sample.
    if (stepStarts) {
        m_loop.delay.setOffset(m_wander.next());
        m_eq += (m_eqTarget - m_eq) * 0.1f;
        m_eqShelf.setLS(eqShelfDb(m_eq), 500.0f, 2.3f, fs);
    }
    std::copy_n(in, n, input);
    m_inputLowPass.vDSP_process(input, loopInput, static_cast<unsigned>(n));

    const float feedback = m_feedback;
    const float attack = m_attack, release = m_release;
    float gate = m_gate;
    float last = m_loop.last;
    int lampCounter = m_lampCounter;
    int shownCounter = lampCounter;
    float lampPeriod = 1.0f; // samples per blink: the current delay
    // The filters run on local copies of their state during the loop; the keepState calls
    // afterwards must store them back, or the next piece would resume from old history.
    std::array<FiltBiquad::Sampler, 4> loop;
    for (size_t k = 0; k < loop.size(); ++k)
        loop[k] = m_loopFilters[k].tickSampler();
    FiltOnePole::HighPassSampler highPass = m_loopHighPass.highPassSampler();
    for (int i = 0; i < n; ++i) {
        const float current = m_loop.delay.step();
        float s = feedback * last + loopInput[i];
        s = loop[3].stepScalar(loop[2].stepScalar(loop[1].stepScalar(loop[0].stepScalar(s))));
        // The gate opens toward 1 from -80 dB upward and otherwise sinks toward 0.025, about -32
        // dB. As it sits inside the loop, a quiet tail is cut again on each pass, so it dies out
        // even with feedback above 1.
        if (std::fabs(s) >= kGateThreshold)
            gate += (1.0f - gate) * attack;
        else
            gate += (kGateFloor - gate) * release;
        // The -0.2 bias moves the saturator off centre, so even silence yields a constant. The
        // high pass removes that offset before it is stored; otherwise it would circulate with the
        // repeats.
        s = highPass.step(saturate(s * gate - 0.2f));
        m_loop.line.push(s);
        // Reading behind the loop's processing means even the first repeat is filtered and
        // saturated. This sample is both the wet output and the feedback for the next one.
        last = m_loop.line.read(m_loop.line.clampDelay(current));
        wet[i] = last;
        // The lamp blinks once per repeat: its rate fs / current turns the
        // restart test (c + 1) rate >= fs into c + 1 >= current.
        lampPeriod = current;
        shownCounter = lampCounter;
        ++lampCounter;
        if (static_cast<float>(lampCounter) >= current)
            lampCounter = 0;
    }
    for (size_t k = 0; k < loop.size(); ++k)
        m_loopFilters[k].keepState(loop[k]);
    m_loopHighPass.keepState(highPass);
    m_gate = gate;
    m_loop.last = last;
    // The page reads the lamp once a block: its phase at the last sample.
    m_lamp.store(fastmath::sinTurns(static_cast<float>(shownCounter) / lampPeriod), std::memory_order_relaxed);
    m_lampCounter = lampCounter;

    // The tilt and the voicing run as one series unless the modulation
    // comes between them.
    FilterSeries voicing;
    if (m_modulationOn) {
        FilterSeries tilt;
        tilt.add(m_eqShelf);
        tilt.addHighPass(m_wetHighPass);
        tilt.process(wet, wet, n);
        modulate(wet, n);
    } else {
        voicing.add(m_eqShelf);
        voicing.addHighPass(m_wetHighPass);
    }
    voicing.add(m_presence);
    voicing.add(m_outputLowPass);
    voicing.add(m_outputShelf);
    voicing.process(wet, wet, n);

    float dry = m_dry, wetGain = m_wetGain, volume = m_volume;
    const float dryTarget = m_dryTarget, wetTarget = m_wetTarget, volumeTarget = m_volumeTarget;
    // Each gain covers 1% of its remaining distance per sample, a time constant of about 100
    // samples, which keeps knob moves from clicking. Volume scales dry and wet alike.
    for (int i = 0; i < n; ++i) {
        wetGain += (wetTarget - wetGain) * 0.01f;
        dry += (dryTarget - dry) * 0.01f;
        volume += (volumeTarget - volume) * 0.01f;
        out[i] = (dry * input[i] + wetGain * kWetTrim * wet[i]) * volume;
    }
    m_dry = dry;
    m_wetGain = wetGain;
    m_volume = volume;
}

// Adds a moving short delay of the wet signal to itself, in place. It runs just while modulation
// is on, so both oscillators stand still when it is off.
void FxJHSPantherCubV2::modulate(float* wet, int n)
{
    const float fs = rate();
    const float perSample = 1.0f / fs;
    // The sine LFO runs in both speeds (so the fast one goes on where it
    // was); only the fast speed reads its value.
    LFO& lfo = m_lfo;
    float* sine = m_lfoBlock.resizeTo(n);
    float lfoRate = lfo.currentRate, lfoDepth = lfo.currentDepth;
    const float lfoRateTarget = lfo.targetRate, lfoDepthTarget = lfo.targetDepth;
    int lfoCounter = lfo.counter;
    // The phase of each sample in periods, then the sines in one loop the
    // compiler vectorises.
    for (int i = 0; i < n; ++i) {
        lfoRate += (lfoRateTarget - lfoRate) * 0.01f;
        sine[i] = static_cast<float>(lfoCounter) * lfoRate * perSample;
        // The INT_MAX test comes first so that the + 1 cannot overflow when the rate is near zero.
        // At 48 kHz and 2.6526 Hz the counter runs from 0 to 18095.
        lfoCounter = lfoCounter == INT_MAX || static_cast<float>(lfoCounter + 1) * lfoRate >= fs ? 0 : lfoCounter + 1;
    }
    const bool fast = m_fast;
    if (fast)
        for (int i = 0; i < n; ++i)
            sine[i] = fastmath::sinTurns(sine[i]);
    const float depth = m_modDepth * m_depthScale;
    const int cycle = static_cast<int>(fs / kSlowHz);
    const int rise = static_cast<int>(static_cast<float>(cycle) * 0.5f);
    const float perRise = 1.0f / static_cast<float>(rise);
    const float perFall = 1.0f / static_cast<float>(cycle - rise);
    // The slow counter restarts once counter x 1.6578 reaches the rate: the
    // first such count, found once, so the loop compares integers.
    int wrapAt = std::max(1, static_cast<int>(fs / kSlowHz) - 1);
    while (static_cast<float>(wrapAt) * kSlowHz < fs)
        ++wrapAt;
    int counter = m_slowCounter;
    float slow = m_slow;
    for (int i = 0; i < n; ++i) {
        lfoDepth += (lfoDepthTarget - lfoDepth) * 0.01f;
        float m;
        if (fast) {
            m = lfoDepth * sine[i];
        } else {
            // The counter restarts at ceil(rate / 1.6578) - 1 at the latest,
            // so it never passes the cycle: one subtraction takes the modulo.
            const int r = counter >= cycle ? counter - cycle : counter;
            float shape;
            if (r < rise)
                shape = Taper::law(5, static_cast<float>(r) * perRise);
            else
                shape = Taper::law(0, 1.0f - static_cast<float>(r - rise) * perFall);
            ++counter;
            if (counter >= wrapAt)
                counter = 0;
            // Maps the shape from 0 .. 1 to -1 .. 1 and smooths it over about 10000 samples, which
            // rounds the corners where rise and fall meet.
            slow += (2.0f * shape - 1.0f - slow) * 0.0001f;
            m = slow;
        }
        const float amount = m_modLine.clampDelay(depth * m + m_baseDelay);
        const float w = wet[i];
        // Read before the push, so the current sample cannot come back as its own delayed copy.
        const float delayed = m_modLine.read(amount);
        m_modLine.push(w);
        wet[i] = 0.4f * w + delayed;
    }
    // Phases and glides are stored back so the next piece continues without a jump.
    lfo.currentRate = lfoRate;
    lfo.currentDepth = lfoDepth;
    lfo.counter = lfoCounter;
    m_slowCounter = counter;
    m_slow = slow;
}
