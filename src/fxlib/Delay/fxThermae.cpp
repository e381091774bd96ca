#include "Delay/fxThermae.h"

#include "Common/FastMath.h"
#include "Common/Glide.h"
#include "Common/ParamBounds.h"
#include "Common/shapers/LoopSaturator.h"
#include "Common/Taper.h"

#include <algorithm>
#include <cmath>

namespace {

float taper(float v)
{
    return Taper::law(0, v);
}

struct Interval {
    float below; // the row holds values below this
    float ratio;
    const wchar_t* name;
};

constexpr std::array<Interval, 11> kIntervals = {{
    {0.09f, 0.25f, L"- 2OCT"},
    {0.18f, 1.0f / 3.0f, L"- OCT+5th"},
    {0.27f, 0.5f, L"- OCT"},
    {0.36f, 2.0f / 3.0f, L"- 5th"},
    {0.45f, 0.75f, L"- 4th"},
    {0.55f, 1.0f, L"OFF"},
    {0.64f, 4.0f / 3.0f, L"+ 4th"},
    {0.73f, 1.5f, L"+ 5th"},
    {0.82f, 2.0f, L"+ OCT"},
    {0.91f, 3.0f, L"+ OCT+5th"},
    {2.0f, 4.0f, L"+ 2OCT"}, // every value from 0.91 on
}};

const Interval& intervalOf(float v)
{
    const float x = boundedUnit(v);
    for (const Interval& row : kIntervals)
        if (x < row.below)
            return row;
    return kIntervals.back();
}

float freeSeconds(float v)
{
    return taper(v) * 1.17f + 0.03f;
}

// Share of the way to a new speed per sample, from the glide knob.
float glideStepOf(float x)
{
    if (x < 0.25f)
        return (1.0f - 4.0f * x) * 0.995f + 0.005f;
    if (x < 0.5f)
        return (1.0f - 4.0f * (x - 0.25f)) * 0.0045f + 0.0005f;
    if (x < 0.75f)
        return (1.0f - 4.0f * (x - 0.5f)) * 0.00045f + 0.00005f;
    return (1.0f - 4.0f * (x - 0.75f)) * 0.00004f + 0.00001f;
}

// The loop's soft saturator around a bias of 0.2.
float saturate(float s)
{
    return loopSaturate(s - 0.2f);
}


std::wstring intervalText(float value)
{
    return intervalOf(value).name;
}

constexpr const wchar_t* kLengthLabels[] = {L"1.0X", L"0.5X"};
constexpr const wchar_t* kOffOn[] = {L"OFF", L"ON"};
constexpr FxParam kParams[] = {
    {.name = "Time", .defaultValue = 0.6f},
    {.name = "Mix", .defaultValue = 0.5f},
    {.name = "Tone", .defaultValue = 0.5f},
    {.name = "Feedback", .defaultValue = 0.5f},
    {.name = "Glide", .defaultValue = 0.0f},
    {.name = "First Interval", .defaultValue = 0.81f, .text = intervalText},
    switchParam("First Length", 0.0f, kLengthLabels),
    {.name = "Second Interval", .defaultValue = 0.5f, .text = intervalText},
    switchParam("Second Length", 0.0f, kLengthLabels),
    switchParam("Modulation", 1.0f, kOffOn),
    tempoSyncParam(1.0f),
};
constexpr SyncedTime kSyncedTime = {
    .knobs = {fxThermae::kTime, -1}, .syncSwitch = fxThermae::kTempoSync, .freeSeconds = freeSeconds};

} // namespace

fxThermae::fxThermae()
    : SyncedDelayFrame(kParams, kSyncedTime)
{
    m_line.prepare(rate());
    reset();
    applyDefaults();
    onSampleRateChanged();
}

void fxThermae::applyOtherParameter(int index, float value)
{
    const float v = boundedUnit(value);
    switch (index) {
    case kMix:
        if (v < 0.75f) {
            m_dryGain = 1.0f;
            m_wetGain = taper(v / 0.75f);
        } else {
            m_wetGain = 1.0f;
            m_dryGain = 1.0f - 4.0f * (v - 0.75f);
        }
        break;
    case kTone:
        m_toneLowPass.setLP(0.0f, taper(v) * 11000.0f + 1000.0f, 0.7f, rate());
        break;
    case kFeedback:
        m_feedback = taper(v) * 1.1f;
        break;
    case kGlide:
        m_glideStep = glideStepOf(v);
        break;
    case kFirstInterval:
        m_firstRatio = m_storedFirstRatio = intervalOf(v).ratio;
        resetSequence();
        break;
    case kFirstLength:
        m_stepLength[0] = v < 0.5f ? m_delayTime : 0.5f * m_delayTime;
        resetSequence();
        break;
    case kSecondInterval:
        m_secondRatio = intervalOf(v).ratio;
        resetSequence();
        break;
    case kSecondLength:
        m_stepLength[1] = v < 0.5f ? m_delayTime : 0.5f * m_delayTime;
        resetSequence();
        break;
    case kModulation:
        m_modRateTarget = 1.0f;
        m_modDepthTarget = 0.002f * 0.8f * rate();
        break;
    default:
        break;
    }
}

void fxThermae::applyTime(int knob)
{
    m_delayTime = m_line.clampDelay(timeSeconds(knob) * rate());
    reapply({kFirstLength, kSecondLength, kGlide, kModulation});
}

void fxThermae::resetSequence()
{
    const float d = m_delayTime;
    m_playbackRate = 1.0f;
    m_counter = 0;
    m_marks = {};
    m_firstRatio = m_storedFirstRatio;
    const float r1 = m_firstRatio, r2 = m_secondRatio;
    const float l1 = m_stepLength[0], l2 = m_stepLength[1];
    m_firstStep = l1 / r1;
    m_secondStep = l2 / r2;
    const float s6 = 0.5f * d * r1;
    const float s7 = l1 - m_firstStep < 0.0f ? 0.5f * d * r1 * r2 : 0.5f * d;
    m_hold = std::max(0.0f, d - s6 - s7);
    m_firstStep = std::min(m_firstStep, l1);
    m_secondStep = std::min(m_secondStep, l2);
    m_firstReturn = std::min(s6, 0.5f * d);
    m_secondReturn = std::min(s7, 0.5f * d);
}

std::array<float, 7> fxThermae::segmentLengths() const
{
    return {m_firstStep, m_stepLength[0] - m_firstStep, m_secondStep, m_stepLength[1] - m_secondStep,
            m_hold,      m_firstReturn,                 m_secondReturn};
}

float fxThermae::timeInUseMs() const
{
    return m_delayTime / rate() * 1000.0f;
}

void fxThermae::reset()
{
    m_line.clear();
    m_lastMain = 0.0f;
    m_loopLowPass.clearHistory();
    m_toneLowPass.clearHistory();
    m_loopHighPass.clearState();
    m_outerHighPass.clearState();
}

void fxThermae::onSampleRateChanged()
{
    m_currentDelay = m_line.prepareKeeping(rate(), m_currentDelay, m_delayRate);
    m_loopLowPass.setLP(0.0f, 1400.0f, 0.8f, rate());
    m_loopHighPass.setHPF(150.0f, rate());
    m_outerHighPass.setHPF(25.0f, rate());
    m_modBase = 0.003f * rate();
    for (AutoBuffer* buffer : {&m_headOffset, &m_delayRun, &m_modulation, &m_depthRun})
        buffer->reserve(maxBlockSize());
    reapplyAll();
}

void fxThermae::onBpmChanged()
{
    if (!followsTempo())
        return;
    // The pending echoes go, the loop's last sample with them; the filters
    // keep their state (the one after the saturator holds its bias away).
    m_line.clear();
    m_lastMain = 0.0f;
    applyTimes();
    m_currentDelay = m_delayTime;
}

void fxThermae::sequenceBlock(float* headOffset, int n)
{
    // The sequence runs segment by segment: within a segment the speed
    // glides toward one target and the offset grows from one mark, so a run
    // of samples needs no tests but its end. Once the glide stops moving the
    // speed (it has reached its float), the rest of the run is a plain
    // product per sample. Every sample computes what a step-by-step
    // evaluation of the seven segments gives.
    const float l1 = m_stepLength[0], l2 = m_stepLength[1];
    const float a = m_firstStep, bStep = m_secondStep;
    const float r2 = m_secondRatio, glideStep = m_glideStep;
    float rate = m_playbackRate;
    int counter = m_counter;
    int i = 0;
    while (i < n) {
        const float r1 = m_firstRatio;
        const float b = static_cast<float>(counter);
        // The segment b lies in: its end, its target, where its offset
        // starts from and the mark it adds to.
        int segment = 6;
        float end = 0.0f, target = 1.0f, from = l1, mark = 0.0f;
        if (b < a) {
            segment = 0, end = a, target = r1, from = 0.0f;
        } else if (b < l1) {
            segment = 1, end = l1, from = a, mark = m_marks[1];
        } else if (b < l1 + bStep) {
            segment = 2, end = l1 + bStep, target = r1 < 1.0f ? r1 * r2 : r2, mark = m_marks[2];
        } else if (b < l1 + l2) {
            segment = 3, end = l1 + l2, mark = m_marks[3];
        } else if (b < l1 + l2 + m_hold) {
            segment = 4, end = l1 + l2 + m_hold, mark = m_marks[4];
        } else if (b < l1 + l2 + m_hold + m_firstReturn) {
            segment = 5, end = l1 + l2 + m_hold + m_firstReturn, target = 1.0f / r1, mark = m_marks[5];
        }
        if (segment == 6) {
            // The last segment runs to the end of the cycle.
            const float lastTarget = 1.0f / (r1 * r2);
            const float cycle = l1 + l2 + m_delayTime;
            const float lastMark = m_marks[6];
            while (i < n) {
                rate += glideStep * (lastTarget - rate);
                const float x = static_cast<float>(counter);
                const float c = (rate - 1.0f) * (x - l1 - l2 - m_hold - m_firstReturn) + lastMark;
                ++counter;
                if (static_cast<float>(counter) >= cycle) {
                    // A new cycle; the speed glides on from where it is.
                    counter = 0;
                    m_marks = {};
                    m_firstRatio = m_storedFirstRatio;
                    headOffset[i++] = 0.0f;
                    break;
                }
                headOffset[i++] = c;
            }
            continue;
        }
        // The offset's distance into the segment, with the subtractions of
        // the step-by-step form: b, b - A, b - L1, b - L1 - B, b - L1 - L2.
        const auto offset = [segment, from, bStep, l2](float x) {
            switch (segment) {
            case 0: return x;
            case 1:
            case 2: return x - from;
            case 3: return x - from - bStep;
            default: return x - from - l2;
            }
        };
        const int first = i;
        float c = 0.0f;
        bool settled = false;
        for (; i < n && static_cast<float>(counter) < end && !settled; ++i, ++counter) {
            const float next = rate + glideStep * (target - rate);
            settled = next == rate;
            rate = next;
            const float x = offset(static_cast<float>(counter));
            c = segment == 0 ? (rate - 1.0f) * x : (rate - 1.0f) * x + mark;
            headOffset[i] = c;
        }
        if (settled) {
            const float slope = rate - 1.0f;
            if (segment == 0) {
                for (; i < n && static_cast<float>(counter) < end; ++i, ++counter)
                    headOffset[i] = c = slope * static_cast<float>(counter);
            } else {
                for (; i < n && static_cast<float>(counter) < end; ++i, ++counter)
                    headOffset[i] = c = slope * offset(static_cast<float>(counter)) + mark;
            }
        }
        if (i == first)
            continue;
        switch (segment) {
        case 0: m_marks[1] = m_marks[2] = c; break;
        case 1: m_marks[2] = c; break;
        case 2: m_marks[3] = m_marks[4] = m_marks[5] = c; break;
        case 3: m_marks[4] = c; break;
        case 4: m_marks[5] = c; break;
        default: m_marks[6] = c; break;
        }
    }
    m_playbackRate = rate;
    m_counter = counter;
}

void fxThermae::process(float** in, float** out, int numSamples)
{
    processWithFade(in, out, numSamples, 1, [this, in, out, numSamples] {
        forEachPiece(numSamples, [&](int done, int n) { body(in[0] + done, out[0] + done, n); });
    });
}

void fxThermae::body(const float* in, float* out, int n)
{
    const int length = m_line.length();
    const float* line = m_line.data();
    const float fs = rate();
    const bool modulated = value(kModulation) > 0.5f;
    const float omega = LibCommon::twoPi / fs;
    FiltBiquad::Sampler loopLowPass = m_loopLowPass.tickSampler();
    FiltOnePole::HighPassSampler loopHighPass = m_loopHighPass.highPassSampler();
    FiltOnePole::HighPassSampler outerHighPass = m_outerHighPass.highPassSampler();
    FiltBiquad::Sampler tone = m_toneLowPass.sampler();
    // A head reads the nearest earlier cell; one that has run ahead of the
    // writer, or more than a line behind it, is silent.
    const auto head = [line, length](double position, int w) {
        if (!(position < static_cast<double>(w)) || position + length < 0.0)
            return 0.0f;
        if (position < 0.0)
            position += length;
        int index = static_cast<int>(position);
        if (index >= length)
            index -= length;
        return line[index];
    };
    // What does not depend on the signal first, a block at a time: the
    // head offsets of the sequence, the delay glide and the second head's
    // modulation (its cosines in one vector loop).
    float* headOffset = m_headOffset.resizeTo(n);
    float* delayRun = m_delayRun.resizeTo(n);
    float* modulation = m_modulation.resizeTo(n);
    float* depthRun = m_depthRun.resizeTo(n);
    {
        float modRate = m_modRate, modDepth = m_modDepth, current = m_currentDelay;
        const float modRateTarget = m_modRateTarget, modDepthTarget = m_modDepthTarget, delayTime = m_delayTime;
        int modCounter = m_modCounter;
        sequenceBlock(headOffset, n);
        // Glides that have reached their floats stay there: the block then
        // needs only the modulation's phase.
        const bool settled = modRate + (modRateTarget - modRate) * 0.01f == modRate &&
                             modDepth + (modDepthTarget - modDepth) * 0.0005f == modDepth && current == delayTime;
        for (int i = 0; settled && i < n; ++i) {
            modulation[i] = static_cast<float>(modCounter) * omega * modRate;
            ++modCounter;
            if (static_cast<float>(modCounter) * modRate >= fs)
                modCounter = 0;
        }
        if (settled) {
            std::fill_n(depthRun, n, modDepth);
            std::fill_n(delayRun, n, current);
        }
        for (int i = 0; !settled && i < n; ++i) {
            modRate += (modRateTarget - modRate) * 0.01f;
            modDepth += (modDepthTarget - modDepth) * 0.0005f;
            modulation[i] = static_cast<float>(modCounter) * omega * modRate;
            depthRun[i] = modDepth;
            ++modCounter;
            if (static_cast<float>(modCounter) * modRate >= fs)
                modCounter = 0;
            current = glide::snapped(current, delayTime, 0.00005f, 0.00001f);
            delayRun[i] = current;
        }
        m_modRate = modRate;
        m_modDepth = modDepth;
        m_modCounter = modCounter;
        m_currentDelay = current;
    }
    const float modBase = m_modBase;
    const float modulatedScale = modulated ? 1.0f : 0.0f;
    for (int i = 0; i < n; ++i)
        modulation[i] = (fastmath::cos(modulation[i]) * depthRun[i] + modBase) * modulatedScale;

    const float feedback = m_feedback, dry = m_dryGain, wet = m_wetGain;
    float lastMain = m_lastMain;
    for (int i = 0; i < n; ++i) {
        // The input is read before the output is written: in and out may be
        // one buffer.
        const float x = in[i];
        float s = feedback * lastMain + x;
        s = outerHighPass.step(saturate(loopHighPass.step(loopLowPass.stepScalar(s))));
        m_line.push(s);
        const int w = m_line.writeIndex();

        const double main =
            static_cast<double>(headOffset[i]) + (static_cast<double>(w) - static_cast<double>(delayRun[i]));
        const float second = head(main - static_cast<double>(modulation[i]), w);
        const float first = head(main, w);
        lastMain = first;
        out[i] = dry * x + wet * tone.step(0.6f * first + 0.4f * second);
    }
    m_lastMain = lastMain;
    m_loopLowPass.keepState(loopLowPass);
    m_loopHighPass.keepState(loopHighPass);
    m_outerHighPass.keepState(outerHighPass);
    m_toneLowPass.keepState(tone);
}
