/*
 * Adds up to 40 delayed copies of the input to the dry signal, with no feedback. Parameter changes
 * fill per-tap tables of delay, level and pan through computeTimes, computeLevels and computePans;
 * body then just reads those tables. For each piece it writes the input into the lines, sums the
 * taps into wet buffers, adds the dry signal and meters the result. The delay table is in samples,
 * so it has to be rebuilt when the rate changes. Peaks pass to getRealtimeData through atomics.
 */
#include "Delay/FxMegaTapDelay.h"

#include "Common/tempo/DelayBPM.h"
#include "Common/ParamBounds.h"
#include "Common/StringFormat.h"
#include "Common/Taper.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// The shape curves of the patterns: R and S rise fast, T and Q slowly.
constexpr auto curveR = Taper::reverseAudio;
constexpr auto curveS = Taper::reverseSteep;
constexpr auto curveT = Taper::audio;
constexpr auto curveQ = Taper::steep;

enum class Pattern { Constant, Increasing, Decreasing, UpDown, DownUp };

// The limits lie halfway between the stored values 0, 0.001 .. 0.004, so rounding in a stored
// value cannot change the pattern. Everything from 0.0035 up, a full knob included, is DownUp.
Pattern patternOf(float v)
{
    if (v < 0.0005f)
        return Pattern::Constant;
    if (v < 0.0015f)
        return Pattern::Increasing;
    if (v < 0.0025f)
        return Pattern::Decreasing;
    if (v < 0.0035f)
        return Pattern::UpDown;
    return Pattern::DownUp;
}

const wchar_t* patternName(float v)
{
    // Indexed by the enum's value, so the names must stay in the order of Pattern.
    static const wchar_t* const names[] = {L"Constant", L"Increasing", L"Decreasing", L"UpDown", L"DownUp"};
    return names[static_cast<int>(patternOf(v))];
}

// Uses the same limits as computePans; change them together or the text will not match the sound.
const wchar_t* panPatternName(float v)
{
    if (v < 0.0005f)
        return L"Center";
    if (v < 0.0015f)
        return L"Left to Right";
    return L"Right to Left";
}

float freeTotalMs(float v)
{
    return 2499.0f * v + 1.0f;
}

// The default 0.25 gives 39 x 0.25 + 1 = 10.75, so 10 taps. The upper bound matters: the result
// sets how far the loops run into tables of kMaxTaps entries.
int tapCountOf(float v)
{
    return boundedIndex(39.0 * static_cast<double>(boundedUnit(v)) + 1.0, 1, FxMegaTapDelay::kMaxTaps);
}

std::wstring tapsText(float value)
{
    return wstringWithFormat(L"%d", tapCountOf(value));
}

std::wstring patternText(float value)
{
    return patternName(value);
}

std::wstring panPatternText(float value)
{
    return panPatternName(value);
}

std::wstring amountText(float value)
{
    return wstringWithFormat(L"%1.0f", boundedUnit(value) * 99.0f);
}

constexpr float kPatterns[] = {0.0f, 0.001f, 0.002f, 0.003f, 0.004f};
constexpr float kPanPatterns[] = {0.0f, 0.001f, 0.002f};
// The switch reads "ON" at 0.5 and below, where the taps follow the tempo.
constexpr const wchar_t* kSyncLabels[] = {L"ON", L"OFF"};
constexpr FxParam kParams[] = {
    {.name = "Wet Level", .defaultValue = 0.8f},
    switchParam("Tempo Sync", 1.0f, kSyncLabels),
    {.name = "Total Time", .defaultValue = 0.5f},
    {.name = "Taps", .defaultValue = 0.25f, .text = tapsText},
    {.name = "Time Pattern", .defaultValue = 0.0f, .text = patternText, .choices = kPatterns},
    {.name = "Time Amount", .defaultValue = 0.0f, .text = amountText},
    {.name = "Level Pattern", .defaultValue = 0.0f, .text = patternText, .choices = kPatterns},
    {.name = "Level Amount", .defaultValue = 0.0f, .text = amountText},
    {.name = "Pan Pattern", .defaultValue = 0.0f, .text = panPatternText, .choices = kPanPatterns},
    {.name = "Pan Amount", .defaultValue = 0.0f, .text = amountText},
};
// The free total time is a law in milliseconds: freeTimeMs gives it.
constexpr SyncedTime kSyncedTime = {.knobs = {FxMegaTapDelay::kTotalTime, -1},
                                    .syncSwitch = FxMegaTapDelay::kTempoSync,
                                    .onBelowHalf = true,
                                    .timesSyncedAtHalf = true,
                                    .textsSyncedAtHalf = true};

} // namespace

// The lines and the tap count are set up before applyDefaults, whose handlers fill the tap tables.
// onSampleRateChanged comes last to size the buffers and give the meters their rate.
FxMegaTapDelay::FxMegaTapDelay()
    : SyncedDelayFrame(kParams, kSyncedTime)
{
    for (auto& line : m_lines)
        line.prepare(rate());
    reset();
    m_tapCount = kMaxTaps;
    applyDefaults();
    for (auto& meter : m_meters) {
        meter.SetAttackTime(0.5f);
        meter.SetReleaseTime(750.0f);
        meter.SetAttackJumpLowerValue(0.04f);
    }
    onSampleRateChanged();
}

void FxMegaTapDelay::applyOtherParameter(int index, float value)
{
    const float v = boundedUnit(value);
    switch (index) {
    case kWetLevel:
        m_wetLevel = v;
        break;
    // All three tables depend on the count, so all are rebuilt; entries past the new count keep
    // old values that body does not reach.
    case kTaps:
        m_tapCount = tapCountOf(value);
        computeTimes();
        computeLevels();
        computePans();
        break;
    case kTimeAmount:
        m_timeAmount = v;
        computeTimes();
        break;
    case kLevelAmount:
        m_levelAmount = v;
        computeLevels();
        break;
    case kPanAmount:
        m_panAmount = v;
        computePans();
        break;
    // The pattern is not cached: the compute methods read it with value(), so these cases just
    // start the rebuild.
    case kTimePattern:
        computeTimes();
        break;
    case kLevelPattern:
        computeLevels();
        break;
    case kPanPattern:
        computePans();
        break;
    default:
        break;
    }
}

// getBPMTime's result is scaled by 1000 to milliseconds, the unit of the free law, so computeTimes
// need not know which source was used.
void FxMegaTapDelay::applyTime(int knob)
{
    const float v = boundedUnit(value(knob));
    m_totalTimeMs = timeSynced() ? DelayBPM::getBPMTime(v, bpm()) * 1000.0f : freeTotalMs(v);
    computeTimes();
}

// Fills the tap times in ms and the delays in samples. With Constant, 4 taps and 1000 ms the taps
// fall at 250, 500, 750 and 1000 ms.
void FxMegaTapDelay::computeTimes()
{
    const int n = m_tapCount;
    const float total = m_totalTimeMs;
    const float a = m_timeAmount;
    const int half = n / 2;
    // The amount blends two curves of the same direction: 0 gives the first alone, 1 the second,
    // and 0.5 their average.
    const auto inc = [a](float u) { return (1.0f - a) * curveR(u) + a * curveS(u); };
    const auto dec = [a](float u) { return (1.0f - a) * curveT(u) + a * curveQ(u); };
    const Pattern pattern = patternOf(value(kTimePattern));
    const float fn = static_cast<float>(n);
    for (int i = 0; i < n; ++i) {
        // Counting from i + 1 puts the first tap after the dry signal and the last at t = 1.
        const float t = static_cast<float>(i + 1) / fn;
        float fraction = 0.0f, time = 0.0f;
        switch (pattern) {
        case Pattern::Constant:
            fraction = t;
            time = t * total;
            break;
        case Pattern::Increasing:
            fraction = inc(t);
            time = fraction * total;
            break;
        case Pattern::Decreasing:
            fraction = dec(t);
            time = fraction * total;
            break;
        case Pattern::UpDown:
        case Pattern::DownUp: {
            const bool firstHalf = i < half;
            // Each half restarts its own 0 .. 1 position. With 5 taps, half is 2, so u runs 0.4,
            // 0.8, then 0.4, 0.8, 1.2; the clamp brings that last one back to 1. A single tap
            // gives 2 and needs it too.
            const float u = std::clamp(firstHalf ? 2.0f * static_cast<float>(i + 1) / fn
                                                 : 2.0f * static_cast<float>(i - half + 1) / fn,
                                       0.0f, 1.0f);
            // True for the first half of UpDown and the second half of DownUp, so one comparison
            // picks the curve for both patterns.
            const bool rising = firstHalf == (pattern == Pattern::UpDown);
            fraction = rising ? inc(u) : dec(u);
            // In these two patterns the fraction covers half the total, so the second half starts
            // from the midpoint.
            time = firstHalf ? 0.5f * total * fraction : 0.5f * total + 0.5f * total * fraction;
            break;
        }
        }
        const size_t k = static_cast<size_t>(i);
        m_tapFractions[k] = fraction;
        m_tapTimes[k] = time;
        // Depends on the rate, unlike the ms value beside it, and is kept unrounded.
        m_tapDelays[k] = time / 1000.0f * rate();
    }
}

// Gives each tap a linear weight by its place in the pattern, then bends it by the amount. With 4
// taps Increasing starts from 0.25, 0.5, 0.75, 1 and Decreasing from the reverse.
void FxMegaTapDelay::computeLevels()
{
    const int n = m_tapCount;
    const int half = n / 2;
    const float b = m_levelAmount;
    const float fn = static_cast<float>(n);
    const Pattern pattern = patternOf(value(kLevelPattern));
    for (int i = 0; i < n; ++i) {
        float f = 1.0f;
        switch (pattern) {
        case Pattern::Constant:
            break;
        case Pattern::Increasing:
            f = static_cast<float>(i + 1) / fn;
            break;
        case Pattern::Decreasing:
            f = static_cast<float>(n - i) / fn;
            break;
        case Pattern::UpDown:
            f = i <= half ? 2.0f * static_cast<float>(i + 1) / fn : 2.0f * static_cast<float>(n - i) / fn;
            break;
        case Pattern::DownUp:
            f = i <= half ? 2.0f * static_cast<float>(n - half - i) / fn : 2.0f * static_cast<float>(i + 1 - half) / fn;
            break;
        }
        // Constant skips the blend, so the amount has no effect there and every tap stays at full
        // level.
        m_tapLevels[static_cast<size_t>(i)] = pattern == Pattern::Constant ? 1.0f : (1.0f - b) * f + b * curveQ(f);
    }
}

void FxMegaTapDelay::computePans()
{
    const int n = m_tapCount;
    const float c = m_panAmount;
    const float v = value(kPanPattern);
    for (int i = 0; i < n; ++i) {
        // Dividing by n - 1 puts the first tap at 0 and the last at 1: 5 taps give 0, 0.25, 0.5,
        // 0.75, 1. A single tap would divide by zero, so it takes 0.
        const float o = n > 1 ? static_cast<float>(i) / static_cast<float>(n - 1) : 0.0f;
        float pan = 0.5f;
        if (v < 0.0005f) {
            pan = 0.5f;
        } else if (v < 0.0015f) {
            pan = (1.0f - c) * o + c * curveQ(o);
        } else {
            // Mirrors the position, so the first tap starts at 1, the right side, and then bends
            // toward a different curve than Left to Right.
            const float r = 1.0f - o;
            pan = (1.0f - c) * r + c * curveS(r);
        }
        m_tapPans[static_cast<size_t>(i)] = pan;
    }
}

// Shares freeTotalMs with applyTime, so the time reported to the base class and the time applied
// cannot drift apart.
float FxMegaTapDelay::freeTimeMs(float v) const
{
    return freeTotalMs(v);
}

float FxMegaTapDelay::timeInUseMs() const
{
    return m_totalTimeMs;
}

// Empties the lines alone; tap tables, meters and published peaks stay as they are.
void FxMegaTapDelay::reset()
{
    for (auto& line : m_lines)
        line.clear();
}

void FxMegaTapDelay::onSampleRateChanged()
{
    for (auto& line : m_lines)
        line.prepare(rate());
    for (auto& meter : m_meters)
        meter.SetSampleRate(rate());
    for (auto* buffer : {&m_tap, &m_wet[0], &m_wet[1]})
        buffer->reserve(maxBlockSize());
    // The delays in samples are stale after a rate change; the kTimePattern case leads to
    // computeTimes, which converts them again.
    reapply({kTimePattern});
}

void FxMegaTapDelay::onBpmChanged()
{
    // A free total time does not depend on the tempo, so the tables are left alone then.
    if (followsTempo())
        applyTimes();
}

bool FxMegaTapDelay::getRealtimeData(int dataId, void* buffer, int bufferSize)
{
    // The id also indexes m_published, so it must be checked before the load. Left and right match
    // channels 0 and 1 in body.
    if ((dataId != kLeftPeakDb && dataId != kRightPeakDb) || buffer == nullptr ||
        bufferSize < static_cast<int>(sizeof(float)))
        return false;
    const float peak = m_published[static_cast<size_t>(dataId)].load(std::memory_order_relaxed);
    // A silent peak of 0 gives minus infinity, which the clamp turns into -20 dB; a peak of 2 is
    // 6.02 dB and reads 6.
    const float db = std::clamp(20.0f * std::log10(peak), -20.0f, 6.0f);
    std::memcpy(buffer, &db, sizeof db);
    return true;
}

int FxMegaTapDelay::realtimeDataSize(int dataId)
{
    return dataId == kLeftPeakDb || dataId == kRightPeakDb ? static_cast<int>(sizeof(float)) : 0;
}

void FxMegaTapDelay::process(const ProcessParam& param)
{
    processWithFade(param, [this, &param] {
        forEachPiece(param.iNumSamples, [&](int done, int n) { body(param, done, n); });
    });
}

// Relies on n staying within maxBlockSize, since the longest delay leaves that much room for the
// cells just written.
void FxMegaTapDelay::body(const ProcessParam& param, int offset, int n)
{
    const int channels = std::min(param.iChannels, 2);
    // Each tap reads the line a whole block at a time, after the block is
    // written: the delay is one sample or more (the newest sample at the
    // least) and leaves the block's own cells alone.
    const float longest = static_cast<float>(m_lines[0].length() - 2 - maxBlockSize());
    int first[2] = {0, 0};
    for (int c = 0; c < channels; ++c)
        first[c] = m_lines[static_cast<size_t>(c)].writeBlock(param.inputs[c] + offset, n);
    float* wetL = m_wet[0].resizeTo(n);
    float* wetR = m_wet[1].resizeTo(n);
    std::fill_n(wetL, n, 0.0f);
    std::fill_n(wetR, n, 0.0f);
    float* tap = m_tap.resizeTo(n);
    for (int j = 0; j < m_tapCount; ++j) {
        const size_t k = static_cast<size_t>(j);
        // Read right after the advance: d samples back from the next cell is
        // d - 1 back from the one just written.
        const DelayLine::Position at = DelayLine::split(boundedValue(m_tapDelays[k], 1.0f, longest) - 1.0f);
        const float gain = m_tapLevels[k] * m_wetLevel;
        // In mono the tap goes straight into the wet sum and its pan is ignored.
        if (channels == 1) {
            m_lines[0].addBlock(first[0], at, gain, wetL, n);
            continue;
        }
        // The scratch buffer is cleared per tap because addBlock accumulates. Both lines are
        // summed into it, so a tap is the mono sum of the inputs and its pan alone sets its place.
        std::fill_n(tap, n, 0.0f);
        m_lines[0].addBlock(first[0], at, gain, tap, n);
        m_lines[1].addBlock(first[1], at, gain, tap, n);
        const float pan = m_tapPans[k];
        // Linear panning: the two gains add up to 1, so a centred tap goes to each side at half
        // level.
        const float left = 1.0f - pan;
        for (int i = 0; i < n; ++i) {
            wetL[i] += left * tap[i];
            wetR[i] += pan * tap[i];
        }
    }
    for (int c = 0; c < channels; ++c) {
        const float* in = param.inputs[c] + offset;
        float* out = param.outputs[c] + offset;
        const float* wet = c == 0 ? wetL : wetR;
        PeakDetector& meter = m_meters[static_cast<size_t>(c)];
        for (int i = 0; i < n; ++i) {
            out[i] = in[i] + wet[i];
            meter.UpdatePeak(out[i]);
        }
        // Published once per piece, after the last sample. In mono the right value is not updated.
        m_published[static_cast<size_t>(c)].store(meter.GetCurrentPeak(), std::memory_order_relaxed);
    }
}
