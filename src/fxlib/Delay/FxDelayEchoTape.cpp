/*
 * Simulates a tape echo with three playback heads: the input is summed to mono, high-passed and
 * saturated into one send, which feeds three independent feedback loops. The head mode picks which
 * loops are heard; their sum is levelled, toned and panned, then joins the dry signal under a
 * common output gain that also feeds a peak meter. Parameters mostly set targets that body glides
 * toward, while head times all derive from the repeat-rate knob, the sync switch and the tempo.
 * Because those times are kept in samples, rate and tempo changes recompute them first and then
 * reset, so that the heads land on the new positions.
 */
#include "Delay/FxDelayEchoTape.h"

#include "Common/tempo/DelayBPM.h"
#include "Common/filters/FilterSeries.h"
#include "Common/Glide.h"
#include "Common/ParamBounds.h"
#include "Common/StringFormat.h"
#include "Common/Taper.h"
#include "Delay/HeadSum.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Share of the remaining distance covered per sample, a time constant of about 1000 samples: some
// 23 ms at 44.1 kHz and half that at twice the rate, as it is not rescaled.
constexpr float kLevelGlide = 0.001f;
constexpr float kLoopHighPassHz = 199.99f;
constexpr float kSendHighPassHz = 20.0f;

// Heads heard in each mode.
constexpr bool kModeHeads[7][FxDelayEchoTape::kHeads] = {
    {true, false, false}, {false, true, false}, {false, false, true}, {true, false, true},
    {true, true, false},  {false, true, true},  {true, true, true},
};

// The free head times: base + span v milliseconds.
constexpr float kHeadBaseMs[FxDelayEchoTape::kHeads] = {69.0f, 131.0f, 189.0f};
constexpr float kHeadSpanMs[FxDelayEchoTape::kHeads] = {197.0f, 375.0f, 545.0f};

// One knob moves all three heads: at the default 0.75 they stand at 216.75, 412.25 and 597.75 ms.
float headMs(int head, float v)
{
    return kHeadBaseMs[head] + kHeadSpanMs[head] * v;
}

// The tempo-table rows of the three heads for a repeat-rate knob: 1:2:4, rows
// 0, 1 and 4 for the shortest knob positions, else r, r + 3 and r + 6.
std::array<int, FxDelayEchoTape::kHeads> syncedRows(float v)
{
    const float first = 0.5538461f * v; // 7.2 / 13 of the knob
    if (first < 0.07692308f)
        return {0, 1, 4};
    // The default 0.75 gives first = 0.415, which is 5.4 rows, so r = 5 and the heads take rows 5,
    // 8 and 11. The cap at 7 keeps the third head's row at 13 or below.
    const int r = std::min(DelayBPM::noteIndex(first), 7);
    return {r, r + 3, r + 6};
}

// A knob position that lands on the row whatever the float rounding.
float rowKnob(int row)
{
    // Half a row is added so that the position falls in the middle of the row's span; on its lower
    // edge, a rounding error could select the row before.
    return (static_cast<float>(row) + 0.5f) / static_cast<float>(DelayBPM::noteCount - 1);
}

// Level texts: one decimal at or below -10 dB.
std::wstring levelText(float db)
{
    return signedDecibelText(db);
}

// Tone texts: one decimal only below -10 dB.
std::wstring toneText(float db)
{
    // An exact -10 dB reads "-10.00dB"; other values share the format of the level texts.
    if (db == -10.0f)
        return wstringWithFormat(L"%1.2fdB", db);
    return signedDecibelText(db);
}

std::wstring levelKnobText(float value)
{
    return levelText(30.0f * boundedUnit(value) - 15.0f);
}

std::wstring toneKnobText(float value)
{
    return toneText(24.0f * boundedUnit(value) - 12.0f);
}

std::wstring panText(float value)
{
    const float v = boundedUnit(value);
    if (v < 0.5f) {
        // The cast drops the fraction, so 0.25 reads "25L" while a position less than one percent
        // from the centre reads "0" instead of "0L".
        const int left = static_cast<int>((0.5f - v) * 100.0f);
        return left == 0 ? L"0" : wstringWithFormat(L"%dL", left);
    }
    const int right = static_cast<int>((v - 0.5f) * 100.0f);
    return right == 0 ? L"0" : wstringWithFormat(L"%dR", right);
}

std::wstring headModeText(float value)
{
    return wstringWithFormat(L"Mode: %d", choiceIndex(boundedUnit(value), 7) + 1);
}

// The stored values step by a thousandth; the default 0.006 is the seventh choice, the mode in
// which all three heads are heard.
constexpr float kHeadModes[] = {0.0f, 0.001f, 0.002f, 0.003f, 0.004f, 0.005f, 0.006f};
constexpr const wchar_t* kSyncLabels[] = {L"OFF", L"ON"};
constexpr FxParam kParams[] = {
    {.name = "Input Level", .defaultValue = 0.5f, .text = levelKnobText},
    {.name = "Pan", .defaultValue = 0.5f, .text = panText},
    {.name = "Tape Age", .defaultValue = 0.5f},
    {.name = "Head Mode", .defaultValue = 0.006f, .text = headModeText, .choices = kHeadModes},
    {.name = "Bass", .defaultValue = 0.5f, .text = toneKnobText},
    {.name = "Treble", .defaultValue = 0.5f, .text = toneKnobText},
    {.name = "Output Level", .defaultValue = 0.5f, .text = levelKnobText},
    switchParam("Tempo Sync", 1.0f, kSyncLabels),
    {.name = "Head 1 Time", .defaultValue = 0.5f},
    {.name = "Head 2 Time", .defaultValue = 0.5f},
    {.name = "Head 3 Time", .defaultValue = 0.5f},
    {.name = "Feedback", .defaultValue = 0.5f},
    {.name = "Echo Level", .defaultValue = 0.5f},
    {.name = "Repeat Rate", .defaultValue = 0.75f},
};

} // namespace

FxDelayEchoTape::FxDelayEchoTape()
    : FxFrame(kParams, Storage::AsGiven)
{
    m_saturation.setPoly4Bias(0.5f, 2.0f, 0.0f, -0.4534f, 0.4966f, 0.35f, -1.3f, -1.1f, 1.8f, 2.166f);
    m_sendFilter.setHPF(kSendHighPassHz, rate());
    for (auto& head : m_heads)
        head.prepare(rate(), m_loopLowPassHz, kLoopHighPassHz);
    applyDefaults();
    onSampleRateChanged();
}

float FxDelayEchoTape::saturate(float x)
{
    m_saturation.poly4BiasProcess(&x, &x, 1);
    return x;
}

void FxDelayEchoTape::applyParameter(int index, float value)
{
    const float v = boundedUnit(value);
    switch (index) {
    case kInputLevel:
        // The gain runs from -30 to 0 dB while the text reads -15 to +15: the default 0.5 shows 0
        // dB and applies 10^(-15/20), about 0.178.
        m_inputTarget = std::pow(10.0f, (30.0f * v - 30.0f) / 20.0f);
        break;
    case kPan:
        // A balance, with both sides at full gain in the centre: 0.75 gives left 0.5 and right 1.
        // Body applies it to the echo alone, so the dry signal keeps its place.
        m_leftTarget = v <= 0.5f ? 1.0f : 2.0f * (1.0f - v);
        m_rightTarget = v <= 0.5f ? 2.0f * v : 1.0f;
        break;
    // Older tape lowers the loops' low-pass toward 1500 Hz and widens the wow: at 0.5 the range is
    // 13.23 to 30.87 samples.
    case kTapeAge: {
        m_loopLowPassHz = 1500.0f + 13500.0f * Taper::audio(1.0f - v);
        for (auto& head : m_heads)
            head.setLowPass(m_loopLowPassHz, rate());
        // The wow is counted at 44.1 kHz whatever the rate.
        m_wow.low = (0.0001f + 0.0004f * v) * 44100.0f;
        m_wow.high = (0.0003f + 0.0008f * v) * 44100.0f;
        break;
    }
    case kHeadMode:
        // Above 6 the echo would be the bare send: the mode stays a mode.
        m_headMode = choiceIndex(v, 7);
        break;
    case kBass:
        m_bass.setLS(24.0f * v - 12.0f, 125.0f, 4.0f, rate());
        break;
    case kTreble:
        m_treble.setHS(24.0f * v - 12.0f, 3500.0f, 4.0f, rate());
        break;
    case kOutputLevel:
        m_outputTarget = std::pow(10.0f, (30.0f * v - 15.0f) / 20.0f);
        break;
    case kTempoSync:
        // The switch is stored first because applyRepeatRate reads m_sync to choose between notes
        // and milliseconds.
        m_sync = v;
        applyRepeatRate();
        break;
    case kFeedback: {
        const float f = Taper::reverseAudio(v);
        for (auto& head : m_heads)
            head.feedback = f;
        break;
    }
    case kEchoLevel:
        m_echoLevelTarget = kEchoLevelMax * v;
        break;
    case kRepeatRate:
        applyRepeatRate();
        break;
    default: // the head times are texts only
        break;
    }
}

void FxDelayEchoTape::applyRepeatRate()
{
    // The knob is read from the stored parameter, so the tempo switch, a tempo change and the knob
    // itself can all come through here.
    const float v = boundedUnit(value(kRepeatRate));
    const bool synced = m_sync >= 0.5f;
    m_headRows = syncedRows(v);
    for (int h = 0; h < kHeads; ++h) {
        const float seconds =
            synced ? DelayBPM::getBPMTime(rowKnob(m_headRows[static_cast<size_t>(h)]), bpm()) : headMs(h, v) * 0.001f;
        m_headTimes[static_cast<size_t>(h)] = seconds * rate();
    }
    applyHeadTargets();
}

void FxDelayEchoTape::applyHeadTargets()
{
    for (size_t h = 0; h < kHeads; ++h) {
        m_heads[h].setTarget(m_headTimes[h]);
        // The target the head settled on is copied back, so m_headTimes holds the delay in use,
        // not just the one requested.
        m_headTimes[h] = m_heads[h].target();
    }
}

std::wstring FxDelayEchoTape::headTimeText(int head, float repeatRate)
{
    if (m_sync >= 0.5f)
        return DelayBPM::getBPMName(rowKnob(syncedRows(repeatRate)[static_cast<size_t>(head)]));
    // Free head times read without their unit: kept, hosts show them so.
    return wstringWithFormat(L"%1.0f", headMs(head, repeatRate));
}

std::wstring FxDelayEchoTape::getParameterText(int index)
{
    switch (index) {
    case kHeadMode:
        return wstringWithFormat(L"Mode: %d", m_headMode + 1);
    case kHead1Time:
    case kHead2Time:
    case kHead3Time:
        // The head-time parameters have no sound of their own; their current text shows what the
        // repeat rate gives each head. The subtraction relies on the three indices being
        // consecutive.
        return headTimeText(index - kHead1Time, boundedUnit(value(kRepeatRate)));
    default:
        return getParameterText(index, getParameter(index));
    }
}

std::wstring FxDelayEchoTape::getParameterText(int index, float value)
{
    if (index < kHead1Time || index > kHead3Time)
        return FxFrame::getParameterText(index, value);
    const float v = boundedUnit(value);
    // For a value passed in, the synced text takes it directly as a position in the note table,
    // whereas the free text treats it as a repeat rate.
    if (m_sync >= 0.5f)
        return DelayBPM::getBPMName(v);
    return headTimeText(index - kHead1Time, v);
}

void FxDelayEchoTape::reset()
{
    for (auto& buffer : m_headOut)
        std::fill_n(buffer.data, buffer.size, 0.0f);
    // Jumping to the target ends any glide under way, so a cleared head does not slide in pitch
    // when it resumes. The level glides and the meter are left as they are.
    for (auto& head : m_heads) {
        head.clear();
        head.jumpToTarget();
    }
    // The whole tail goes, the filters' histories with it.
    m_sendFilter.clearState();
    m_bass.clearHistory();
    m_treble.clearHistory();
}

void FxDelayEchoTape::onSampleRateChanged()
{
    const int capacity = ControlSteps::pieceCapacity(maxBlockSize());
    m_send.reserve(capacity);
    for (auto& buffer : m_headOut)
        buffer.reserve(capacity);
    m_loopScratch.reserve(capacity);
    // The heads are prepared for the new rate before the parameters set their low-pass and
    // targets; reset comes after both, since it jumps to whatever targets then stand.
    for (auto& head : m_heads)
        head.prepare(rate(), m_loopLowPassHz, kLoopHighPassHz);
    reapply({kTapeAge, kRepeatRate, kHead1Time, kHead2Time, kHead3Time, kTreble, kBass});
    reset();
    m_sendFilter.setHPF(kSendHighPassHz, rate());
}

void FxDelayEchoTape::onBpmChanged()
{
    if (!(m_sync > 0.5f))
        return;
    // New times first, then the reset that jumps to them; the other way round, the heads would
    // jump to the old times and glide from there.
    applyRepeatRate();
    reset();
}

bool FxDelayEchoTape::getRealtimeData(int dataId, void* buffer, int bufferSize)
{
    if (dataId != kOutputPeakDb || buffer == nullptr || bufferSize < static_cast<int>(sizeof(float)))
        return false;
    // A silent window stores minus infinity, the logarithm of a zero peak, and it reads here as
    // -20 dB. Relaxed order is enough for a single value that announces no other data.
    const float level = boundedValue(m_levelDb.load(std::memory_order_relaxed), -20.0f, 3.0f, -20.0f);
    std::memcpy(buffer, &level, sizeof level);
    return true;
}

int FxDelayEchoTape::realtimeDataSize(int dataId)
{
    return dataId == kOutputPeakDb ? static_cast<int>(sizeof(float)) : 0;
}

void FxDelayEchoTape::process(const ProcessParam& param)
{
    processWithFade(param, [this, &param] {
        const bool stereo = param.iChannels >= 2;
        // No piece is longer than the send buffer; the head buffers and the scratch are reserved
        // to the same capacity, so they hold it too.
        m_steps.run(param.iNumSamples, m_send.capacity, [this, &param, stereo](int offset, int n, bool starts) {
            if (stereo)
                body<true>(param, offset, n, starts);
            else
                body<false>(param, offset, n, starts);
        });
    });
}

template <bool stereo>
void FxDelayEchoTape::body(const ProcessParam& param, int offset, int n, bool stepStarts)
{
    const float* inL = param.inputs[0] + offset;
    const float* inR = stereo ? param.inputs[1] + offset : nullptr;
    float* outL = param.outputs[0] + offset;
    float* outR = stereo ? param.outputs[1] + offset : nullptr;
    // Every sample of these is written before it is read.
    float* send = m_send.resizeForOverwrite(n);
    std::array<float*, kHeads> heads{};
    for (size_t h = 0; h < kHeads; ++h)
        heads[h] = m_headOut[h].resizeForOverwrite(n);

    if (stepStarts) {
        // Heads 1 and 3 read long, head 2 short.
        for (size_t h = 0; h < kHeads; ++h) {
            const float wow = m_wow.next();
            m_heads[h].setWow(h == 1 ? -wow : wow);
        }
    }

    float gain = m_inputGain;
    const float gainTarget = m_inputTarget;
    // The gain moves before it is used: from 0 toward 0.178, the first sample is already scaled by
    // 0.000178.
    if (glide::settled(gain, gainTarget, kLevelGlide)) {
        for (int i = 0; i < n; ++i)
            send[i] = stereo ? 0.5f * (inL[i] + inR[i]) * gain : inL[i] * gain;
    } else {
        for (int i = 0; i < n; ++i) {
            gain += (gainTarget - gain) * kLevelGlide;
            send[i] = stereo ? 0.5f * (inL[i] + inR[i]) * gain : inL[i] * gain;
        }
    }
    m_inputGain = gain;
    // The high-pass comes before the saturation, so a constant offset in the input does not shift
    // the point at which the curve works.
    m_sendFilter.HPF_Process(send, send, static_cast<unsigned>(n));
    m_saturation.poly4BiasProcess(send, send, static_cast<unsigned>(n));

    // The heads are independent loops on one send, run side by side (each
    // at its own feedback: a glide of 0).
    std::array<tapeloops::Loop, kHeads> loops;
    // All three heads run whatever the mode, so one that a mode change brings in already carries
    // its echoes.
    for (size_t h = 0; h < kHeads; ++h)
        loops[h] = m_heads[h].loop(send, heads[h], m_heads[h].feedback);
    tapeloops::Options options;
    options.sections = 3;
    options.glides = true;
    tapeloops::run(loops.data(), kHeads, options, m_loopScratch, n);

    // The echo takes the send's place.
    float* echo = send;
    // The loops have finished with the send, so its buffer can be reused. The first audible head
    // overwrites it and later ones add to it; as each mode has at least one head, no bare send
    // remains.
    bool first = true;
    for (size_t h = 0; h < kHeads; ++h) {
        if (!kModeHeads[m_headMode][h])
            continue;
        if (first)
            std::copy_n(heads[h], n, echo);
        else
            addHead(echo, heads[h], n);
        first = false;
    }

    float level = m_echoLevel;
    const float levelTarget = m_echoLevelTarget;
    if (glide::settled(level, levelTarget, kLevelGlide)) {
        for (int i = 0; i < n; ++i)
            echo[i] *= level;
    } else {
        for (int i = 0; i < n; ++i) {
            level += (levelTarget - level) * kLevelGlide;
            echo[i] *= level;
        }
    }
    m_echoLevel = level;
    // Bass and treble act after the loops, so repeats are not toned again on each pass.
    FilterSeries tone;
    tone.add(m_bass);
    tone.add(m_treble);
    tone.process(echo, echo, n);

    float gl = m_leftGain, gr = m_rightGain, out = m_outputGain;
    const float tl = m_leftTarget, tr = m_rightTarget, to = m_outputTarget;
    // The meter window lasts 50 ms, 2205 samples at 44.1 kHz. Its count and peak live in members
    // between pieces, so a window can span several blocks.
    const float window = 0.05f * rate();
    int count = m_meterCount;
    float peak = m_meterPeak;
    // Settled, the gains stay constants (the same floats as the steps).
    const bool settled = glide::settled(gl, tl, kLevelGlide) && glide::settled(gr, tr, kLevelGlide) &&
                         glide::settled(out, to, kLevelGlide);
    for (int i = 0; i < n; ++i) {
        // If one of the three gains is still moving, all three take their steps. The output gain
        // scales the dry signal along with the echo.
        if (!settled) {
            gl += (tl - gl) * kLevelGlide;
            gr += (tr - gr) * kLevelGlide;
            out += (to - out) * kLevelGlide;
        }
        // The dry sample is read before the output is written: in place works.
        const float left = (gl * echo[i] + inL[i]) * out;
        outL[i] = left;
        float loudest = std::fabs(left);
        if constexpr (stereo) {
            const float right = (gr * echo[i] + inR[i]) * out;
            outR[i] = right;
            loudest = std::max(loudest, std::fabs(right));
        }
        if (static_cast<float>(count) < window) {
            peak = std::max(peak, loudest);
            ++count;
        } else {
            // The sample that finds the window full publishes the peak and starts a new window; a
            // peak of 0.5 is stored as about -6 dB.
            m_levelDb.store(20.0f * std::log10(peak), std::memory_order_relaxed);
            count = 0;
            peak = 0.0f;
        }
    }
    m_leftGain = gl;
    m_rightGain = gr;
    m_outputGain = out;
    m_meterCount = count;
    m_meterPeak = peak;
}
