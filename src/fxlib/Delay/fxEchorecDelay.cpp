/*
 * Runs one or two channels through paths of four tape loops each and adds the selected heads'
 * echoes to the unchanged dry signal. applyParameter() routes knobs to the paths according to the
 * link mode, and applyTime() spreads the four delays evenly up to the set time. process() cuts a
 * block into pieces for runPaths(), which scales, filters and saturates the input, runs the loops,
 * then sums and tones the heads. Input and echo gains glide towards their targets there, while the
 * swell and tone handlers change the lines and filters directly. The left output's peak is
 * published through an atomic for getRealtimeData().
 */
#include "Delay/fxEchorecDelay.h"

#include "Common/filters/FilterSeries.h"
#include "Common/Glide.h"
#include "Common/ParamBounds.h"
#include "Common/StringFormat.h"
#include "Common/Taper.h"
#include "Common/tempo/TarnDelayDelayBPM.h"
#include "Delay/EchoPaths.h"
#include "Delay/HeadSum.h"
#include "Delay/RandomWander.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// The share of the remaining distance a gain covers per sample; after 1000 samples about 37 % of a
// step is still to go.
constexpr float kGlide = 0.001f;

struct HeadSet {
    std::array<bool, 4> heads;
    const wchar_t* text;
};

// Rows 0 to 12 as listed; 13 and every value above sum all four heads.
constexpr std::array<HeadSet, 14> kHeadSets = {{
    {{true, false, false, false}, L"1 - - -"},
    {{false, true, false, false}, L"- 2 - -"},
    {{false, false, true, false}, L"- - 3 -"},
    {{false, false, false, true}, L"- - - 4"},
    {{true, true, false, false}, L"1 2 - -"},
    {{false, true, true, false}, L"- 2 3 -"},
    {{false, false, true, true}, L"- - 3 4"},
    {{true, false, true, false}, L"1 - 3 -"},
    {{false, true, false, true}, L"- 2 - 4"},
    {{true, false, true, true}, L"1 - 3 4"},
    {{true, true, true, false}, L"1 2 3 -"},
    {{false, true, true, true}, L"- 2 3 4"},
    {{true, false, false, true}, L"1 - - 4"},
    {{true, true, true, true}, L"1 2 3 4"},
}};

// Indexed by m_linkMode, which is the pressed button's distance from kLeftButton, so the texts
// must keep the buttons' order.
constexpr const wchar_t* kLinkTexts[3] = {L"LEFT (LINK OFF)", L"RIGHT (LINK OFF)", L"LINK ON"};
constexpr const wchar_t* kDivisionTexts[3] = {L"BPM NOTE", L"BPM DOT", L"BPM TRIP"};

// round(1000 v) of a value held to 0..1, half away from zero.
int thousandths(float v)
{
    return static_cast<int>(std::lround(1000.0 * static_cast<double>(v)));
}

// The same for a value off the list: a negative one stays negative (no row
// of its own), a huge one stays within int; NaN reads as 0.
int thousandthsOf(float value)
{
    return thousandths(boundedValue(value, -1.0f, 1.0f, 0.0f));
}

float levelLaw(float v)
{
    return 2.0f * Taper::audio(v);
}

float swellLaw(float s)
{
    return 1.1f * Taper::reverseAudio(s);
}

float timeModeMs(float v)
{
    // Two straight pieces that meet at 300 ms: 0 gives 10 ms, 0.25 gives 155 ms, 0.75 gives 650 ms
    // and 1 gives 1000 ms.
    return v <= 0.5f ? 10.0f + 580.0f * v : 300.0f + 1400.0f * (v - 0.5f);
}

// A pressed button reads its link mode, a released one its value.
template <int mode>
std::wstring buttonText(float value)
{
    return boundedUnit(value) > 0.5f ? kLinkTexts[mode] : unitKnobText(value);
}

std::wstring divisionText(float value)
{
    const int division = thousandths(boundedUnit(value));
    return division == 1 ? L"BPM DOT" : (division == 0 ? L"BPM NOTE" : L"BPM TRIP");
}

std::wstring echoModeText(float value)
{
    const int mode = thousandthsOf(value);
    // Any value that rounds to neither 0 nor 1, a negative one included, reads as SWELL.
    return mode == 1 ? L"REP" : (mode == 0 ? L"ECHO" : L"SWELL");
}

std::wstring headSetText(float value)
{
    const int row = thousandthsOf(value);
    return row >= 0 && row <= 13 ? kHeadSets[static_cast<size_t>(row)].text : unitKnobText(value);
}

constexpr const wchar_t* kTempoLabels[] = {L"TIME MODE", L"BPM MODE"};
// The reverse of the tempo labels, because the two switches hold opposite values for the same
// mode: tempo 0 and time 1 both read TIME MODE.
constexpr const wchar_t* kTimeLabels[] = {L"BPM MODE", L"TIME MODE"};
constexpr float kThreeChoices[] = {0.0f, 0.001f, 0.002f};
// Each row is stored as its number over 1000, so row 3 is 0.003 and thousandthsOf() turns it back
// into 3.
constexpr std::array<float, 14> kHeadSetChoices = [] {
    std::array<float, 14> rows{};
    for (int row = 0; row < 14; ++row)
        rows[static_cast<size_t>(row)] = static_cast<float>(row) * 0.001f;
    return rows;
}();

constexpr FxParam knob(std::string_view name, float defaultValue)
{
    return {.name = name, .defaultValue = defaultValue, .text = unitKnobText};
}

constexpr FxParam button(std::string_view name, float defaultValue, TextLaw text)
{
    return {.name = name, .defaultValue = defaultValue, .text = text, .choices = kSwitchValues};
}

// The linked set selected, the time in milliseconds, repeats from head 4.
constexpr FxParam kParams[] = {
    knob("Left Level", 0.5f),
    knob("Left Swell", 0.65f),
    knob("Left Tone", 0.5f),
    knob("Left Echo Level", 0.5f),
    knob("Right Level", 0.5f),
    knob("Right Swell", 0.65f),
    knob("Right Tone", 0.5f),
    knob("Right Echo Level", 0.5f),
    knob("Link Level", 0.5f),
    knob("Link Swell", 0.65f),
    knob("Link Tone", 0.5f),
    knob("Link Echo Level", 0.5f),
    button("Left Button", 0.0f, buttonText<fxEchorecDelay::kLinkLeft>),
    button("Right Button", 0.0f, buttonText<fxEchorecDelay::kLinkRight>),
    button("Link Button", 1.0f, buttonText<fxEchorecDelay::kLinked>),
    {.name = "Division", .defaultValue = 0.0f, .text = divisionText, .choices = kThreeChoices},
    switchParam("Tempo Switch", 0.0f, kTempoLabels),
    switchParam("Time Switch", 1.0f, kTimeLabels),
    knob("Time", 0.5f),
    knob("Wander", 0.5f),
    {.name = "Echo Mode", .defaultValue = 0.001f, .text = echoModeText, .choices = kThreeChoices},
    {.name = "Head Set", .defaultValue = 0.003f, .text = headSetText, .choices = kHeadSetChoices},
};
// Catches a missing or extra row but not a swapped one: a row's position is the index that
// applyParameter() switches on.
static_assert(std::size(kParams) == fxEchorecDelay::kNumParams);

} // namespace

void fxEchorecDelay::TapeDelayLine::prepare(float rate)
{
    m_line.prepare(rate);
    // The target counts samples, and a line sized for another rate may no longer hold it.
    m_delay.setTarget(m_line.clampDelay(m_delay.target()));
    m_last = 0.0f;
}

void fxEchorecDelay::TapeDelayLine::setFilters(float lowPassHz, float highPassHz, float rate)
{
    m_lowPass.setLPF(lowPassHz, rate);
    m_highPass.setHPF(highPassHz, rate);
    m_peak.setPK(1.0f, 800.0f, 0.7f, rate);
}

// Silences the loop but leaves its delay, its target and its feedback gain as they are.
void fxEchorecDelay::TapeDelayLine::clear()
{
    m_line.clear();
    m_last = 0.0f;
    m_lowPass.clearState();
    m_highPass.clearState();
    m_peak.clearHistory();
}

void fxEchorecDelay::reserveBuffers()
{
    // All buffers share one capacity, because process() limits its pieces by the first path's work
    // buffer alone and every other buffer must hold such a piece too.
    const int capacity = ControlSteps::pieceCapacity(maxBlockSize());
    m_loopScratch.reserve(capacity);
    for (Path& path : m_paths) {
        path.work.reserve(capacity);
        path.echo.reserve(capacity);
        for (auto& head : path.heads)
            head.reserve(capacity);
    }
}

fxEchorecDelay::fxEchorecDelay()
    : FxFrame(kParams, Storage::AsGiven)
{
    reserveBuffers();
    for (Path& path : m_paths)
        for (TapeDelayLine& line : path.lines) {
            line.prepare(rate());
            line.setFilters(1500.0f, 100.0f, rate());
            // A placeholder in samples that gives the glide a valid target until the time knob is
            // applied.
            line.setTarget(1000.0f);
        }
    reset();
    for (Path& path : m_paths) {
        path.tube.setPreGain(0.5f);
        path.tube.setPostGain(1.0f);
        path.tube.setBias(0.0f);
        path.tube.poly4SetCurve(0);
        path.preEmphasis.setPK(6.0f, 3400.0f, 1.0f, rate());
        path.inputHighPass.setHPF(20.0f, rate());
    }
    clearLines();
    applyDefaults();
    // Records the rate the delays are counted at; onSampleRateChanged() needs it to convert them.
    m_delayRate = rate();
}

// The knob is a position within a set of four, so the left set's names also stand for the right
// and linked knobs. Level and echo level only move a target that runsPaths() glides to; swell and
// tone act at once.
void fxEchorecDelay::applyKnob(size_t path, int knob, float v)
{
    switch (knob) {
    case kLeftLevel: m_paths[path].inputTarget = levelLaw(v); break;
    case kLeftSwell: applySwell(path, v); break;
    case kLeftTone: applyTone(path, v); break;
    default: m_paths[path].echoTarget = 0.4f * v; break;
    }
}

void fxEchorecDelay::applySwell(size_t path, float s)
{
    Path& p = m_paths[path];
    p.feedback = swellLaw(s);
    // Each head is a separate loop with its own feedback gain, so all four have to be given the
    // new one.
    for (TapeDelayLine& line : p.lines)
        line.feedback = p.feedback;
}

void fxEchorecDelay::applyTone(size_t path, float v)
{
    // The two shelves share a corner and move in opposite directions, tilting the sound around 250
    // Hz: 0 is flat, and 0.5 gives -6 dB below and +6 dB above.
    m_paths[path].toneLow.setLS(-12.0f * v, 250.0f, 4.0f, rate());
    m_paths[path].toneHigh.setHS(12.0f * v, 250.0f, 4.0f, rate());
}

void fxEchorecDelay::applyParameter(int index, float given)
{
    const float v = boundedUnit(given);
    // The paths follow the set the link mode selects (the per-path values
    // or the linked ones); the other set is only stored, so that a restore
    // may write the sets and the buttons in any order.
    if (index <= kLinkEchoLevel) {
        // Each set is the same four knobs: a level, a swell, a tone, an echo level.
        const int knob = index % 4;
        const float shown = knob == kLeftSwell ? swellOf(v) : v;
        // Stored before the link check, so the text of a knob in the unselected set still follows
        // its value.
        m_shown[static_cast<size_t>(index)] = shown;
        if ((index >= kLinkLevel) != (m_linkMode == kLinked))
            return;
        if (index >= kLinkLevel) {
            applyKnob(0, knob, shown);
            applyKnob(1, knob, shown);
        } else {
            applyKnob(index >= kRightLevel ? 1 : 0, knob, shown);
        }
        return;
    }
    switch (index) {
    case kLeftButton:
    case kRightButton:
    case kLinkButton: {
        // A release does nothing. The link mode changes only on a press, so one of the three modes
        // is in force at any time.
        if (!(v > 0.5f))
            break;
        m_linkMode = index - kLeftButton;
        // The other buttons are only stored as released, which keeps their stored values in line
        // with the single selected mode.
        for (int button : {kLeftButton, kRightButton, kLinkButton})
            if (button != index)
                storeValue(button, 0.0f);
        // The newly selected set may have been changed while it was only being stored, so all of
        // it is applied now: both paths' knobs, or the four linked ones.
        const int first = m_linkMode == kLinked ? kLinkLevel : kLeftLevel;
        const int last = m_linkMode == kLinked ? kLinkEchoLevel : kRightEchoLevel;
        for (int i = first; i <= last; ++i)
            applyParameter(i, value(i));
        break;
    }
    case kDivision:
        // The limit keeps the division within the three texts it indexes; larger values count as
        // triplets.
        m_division = std::min(thousandths(v), 2);
        applyTime();
        break;
    case kTempoSwitch:
        m_tempoSwitch = v;
        applyTime();
        break;
    case kTimeSwitch:
        // The time switch has no state of its own in applyTime(). It sets the tempo switch to its
        // opposite, and that is the value the time is computed from.
        setParameter(kTempoSwitch, v > 0.5f ? 0.0f : 1.0f);
        break;
    case kTime:
        applyTime();
        break;
    case kWander:
        // The bounds are in samples. A knob of 0.5 draws between 1.1 and 2.3 ms, and the lower
        // bound stays below the upper one over the whole knob range.
        for (Path& path : m_paths) {
            path.wanderMin = (0.0001f + 0.002f * v) * rate();
            path.wanderMax = (0.0003f + 0.004f * v) * rate();
        }
        break;
    case kEchoMode:
        // Uses the value as given, not the bounded one, so that a negative value does not turn
        // into mode 0. The mode must be set before the swells and heads below are applied again,
        // as applyHeadSet() reads it.
        m_echoMode = thousandthsOf(given);
        if (m_linkMode == kLinked) {
            applyParameter(kLinkSwell, value(kLinkSwell));
        } else {
            applyParameter(kLeftSwell, value(kLeftSwell));
            applyParameter(kRightSwell, value(kRightSwell));
        }
        applyHeadSet();
        break;
    case kHeadSet:
        applyHeadSet();
        break;
    default:
        break;
    }
}

void fxEchorecDelay::applyHeadSet()
{
    // Rows 0 to 12 pick their heads; any other value (13, above, or a
    // negative one) sums all four.
    m_headSet = thousandthsOf(value(kHeadSet));
    std::array<bool, kHeads> flags{true, true, true, true};
    // Mode 2 overrides the chosen row and sums every head, which is why a change of echo mode also
    // comes through here.
    if (m_headSet >= 0 && m_headSet <= 12 && m_echoMode != 2)
        flags = kHeadSets[static_cast<size_t>(m_headSet)].heads;
    for (Path& path : m_paths)
        path.flags = flags;
}

void fxEchorecDelay::applyTime()
{
    const float v = boundedUnit(value(kTime));
    float seconds;
    if (m_tempoSwitch > 0.5f) {
        const int step = static_cast<int>(std::lround(5.0f * v));
        // Each of the six knob steps owns three rows in the order note, triplet, dotted. A knob of
        // 0.5 rounds to step 3, so dotted gives row 11 and position 11/15.
        const int row = 3 * step + (m_division == 1 ? 2 : (m_division == 2 ? 1 : 0));
        // The last step would reach rows 16 and 17 for triplet and dotted; they are held at 15, so
        // all three divisions give the same time there.
        m_tempoPosition = std::min(1.0f, static_cast<float>(row) / 15.0f);
        seconds = TarnDelayDelayBPM::getBPMTime(m_tempoPosition, bpm());
    } else {
        seconds = timeModeMs(v) * 0.001f;
    }
    // The heads sit at quarters of the time: 300 ms puts them at 75, 150, 225 and 300 ms. The last
    // head carries the whole time, and the time text is read back from it.
    for (Path& path : m_paths)
        for (int k = 0; k < kHeads; ++k)
            path.lines[static_cast<size_t>(k)].setTarget(static_cast<float>(k + 1) / 4.0f * seconds * rate());
}

std::wstring fxEchorecDelay::getParameterText(int index)
{
    if (!validIndex(index))
        return L"empty";
    const auto shown = [this](int i) { return m_shown[static_cast<size_t>(i)]; };
    switch (index) {
    case kLeftLevel:
    case kRightLevel:
    case kLeftSwell:
    case kRightSwell:
    case kLeftEchoLevel:
    case kRightEchoLevel: {
        // A left or right knob shows both sides, so a right index is first moved back by four to
        // its left partner.
        const int left = index < kRightLevel ? index : index - 4;
        return wstringWithFormat(L"L %1.1f R %1.1f", 10.0f * shown(left), 10.0f * shown(left + 4));
    }
    case kLeftTone:
    case kRightTone:
        return wstringWithFormat(L"L %1.1f R %1.1f", 20.0f * shown(kLeftTone) - 10.0f,
                                 20.0f * shown(kRightTone) - 10.0f);
    case kLinkLevel:
    case kLinkSwell:
    case kLinkEchoLevel:
        return wstringWithFormat(L"%1.1f (LINK)", 10.0f * shown(index));
    case kLinkTone:
        return wstringWithFormat(L"%1.1f (LINK)", 20.0f * shown(kLinkTone) - 10.0f);
    case kLeftButton:
    case kRightButton:
    case kLinkButton:
        return kLinkTexts[m_linkMode];
    case kDivision:
        return kDivisionTexts[m_division];
    case kTempoSwitch:
    case kTimeSwitch:
        return FxFrame::getParameterText(index);
    case kTime:
        if (m_tempoSwitch > 0.5f)
            return TarnDelayDelayBPM::getBPMName(m_tempoPosition);
        return wstringWithFormat(L"%1.0f ms", m_paths[0].lines[kHeads - 1].target() / rate() * 1000.0f);
    case kEchoMode:
        return m_echoMode == 0 ? L"ECHO" : (m_echoMode == 1 ? L"REP" : L"SWELL");
    case kHeadSet:
        return m_headSet >= 0 && m_headSet <= 13 ? kHeadSets[static_cast<size_t>(m_headSet)].text : L"empty";
    default:
        return FxFrame::getParameterText(index);
    }
}

std::wstring fxEchorecDelay::getParameterText(int index, float value)
{
    // Describes a value that need not be the current one, so it uses the parameter's own text law
    // and not the shown values or the link mode.
    return validIndex(index) ? FxFrame::getParameterText(index, value) : unitKnobText(value);
}

void fxEchorecDelay::clearLines()
{
    // Eight lines of nine seconds are megabytes to zero: a new instance (its
    // lines zeroed when sized) and one reset twice skip the clear when
    // nothing has run since.
    if (m_linesClear)
        return;
    // runPaths() drops this flag whenever it runs, so the next call clears again.
    m_linesClear = true;
    for (Path& path : m_paths) {
        for (auto& head : path.heads)
            std::fill_n(head.data, head.size, 0.0f);
        for (TapeDelayLine& line : path.lines)
            line.clear();
    }
}

void fxEchorecDelay::reset()
{
    m_meterCount = 0;
    m_runningPeak = 0.00001f;
    m_heldPeak.store(0.00001f, std::memory_order_relaxed);
    for (Path& path : m_paths) {
        // The gains restart from zero while their targets stay, so input and echoes glide in again
        // after a reset.
        path.inputGain = 0.0f;
        path.echoLevel = 0.0f;
        path.inputHighPass.clearState();
        for (FiltBiquad* filter : {&path.toneLow, &path.toneHigh, &path.preEmphasis})
            filter->clearHistory();
    }
    clearLines();
}

void fxEchorecDelay::onSampleRateChanged()
{
    const float r = rate();
    reserveBuffers();
    for (Path& path : m_paths) {
        for (TapeDelayLine& line : path.lines) {
            // Sized for the rate (write index back to 0); the glide goes on
            // from the time it had reached.
            float countedAt = m_delayRate;
            // Read before the line is sized again. 24000 samples at 48 kHz are half a second and
            // become 48000 at 96 kHz. Each line starts from a fresh copy of the old rate, and
            // m_delayRate is updated only once all lines are converted.
            const float current = delayAtNewRate(static_cast<float>(line.currentDelay()), countedAt, r);
            line.prepare(r);
            line.setCurrentClamped(current);
            line.setFilters(1000.0f, 190.0f, r);
        }
        path.preEmphasis.setPK(6.0f, 3400.0f, 1.0f, r);
    }
    m_delayRate = r;
    reset();
    // Wander bounds and head times are in samples, and the tone filters depend on the rate. Only
    // the tone of the selected set is re-applied, since the other set would merely be stored.
    reapply({kWander, kTime});
    if (m_linkMode == kLinked)
        reapply({kLinkTone});
    else
        reapply({kLeftTone, kRightTone});
    for (Path& path : m_paths)
        path.inputHighPass.setHPF(20.0f, r);
}

void fxEchorecDelay::onBpmChanged()
{
    if (!(m_tempoSwitch > 0.5f))
        return;
    // Drops the echoes recorded at the old tempo. The new targets must then be set before the
    // jump, which moves each delay there without a glide.
    clearLines();
    applyTime();
    for (Path& path : m_paths)
        for (TapeDelayLine& line : path.lines)
            line.jumpToTarget();
}

bool fxEchorecDelay::getRealtimeData(int dataId, void* buffer, int bufferSize)
{
    if (dataId != kLeftPeak || buffer == nullptr || bufferSize < static_cast<int>(sizeof(float)))
        return false;
    const float peak = boundedValue(m_heldPeak.load(std::memory_order_relaxed), 0.0f, 1.0f);
    // Copied bytewise because the caller's buffer is untyped and need not be aligned for a float.
    std::memcpy(buffer, &peak, sizeof peak);
    return true;
}

int fxEchorecDelay::realtimeDataSize(int dataId)
{
    return dataId == kLeftPeak ? static_cast<int>(sizeof(float)) : 0;
}

void fxEchorecDelay::process(const ProcessParam& param)
{
    processWithFade(param, [this, &param] {
        const bool stereo = param.iChannels >= 2;
        // A piece never exceeds the work buffer, and the last argument tells runPaths() whether a
        // control step begins with it.
        m_steps.run(param.iNumSamples, m_paths[0].work.capacity,
                    [this, &param, stereo](int offset, int n, bool starts) {
                        const float* ins[2] = {param.inputs[0] + offset, stereo ? param.inputs[1] + offset : nullptr};
                        float* outs[2] = {param.outputs[0] + offset, stereo ? param.outputs[1] + offset : nullptr};
                        runPaths(stereo ? 2 : 1, ins, outs, n, starts);
                        // The meter follows the left output.
                        const float* out = param.outputs[0] + offset;
                        const float window = 0.05f * rate();
                        int count = m_meterCount;
                        float running = m_runningPeak;
                        for (int k = 0; k < n; ++k) {
                            // Collects the peak over 50 ms, 2400 samples at 48 kHz; the next
                            // sample publishes it and restarts the window. Count and running peak
                            // are kept between pieces, so a window can span several blocks.
                            if (static_cast<float>(count) < window) {
                                running = std::max(running, std::fabs(out[k]));
                                ++count;
                            } else {
                                m_heldPeak.store(running, std::memory_order_relaxed);
                                count = 0;
                                running = 0.00001f;
                            }
                        }
                        m_meterCount = count;
                        m_runningPeak = running;
                    });
    });
}

void fxEchorecDelay::runPaths(int paths, const float* const* ins, float* const* outs, int n, bool stepStarts)
{
    // The lines are about to take in sound, so the next clearLines() has to do its work.
    m_linesClear = false;
    // Every head runs whether it is heard or not, so it sounds at once when
    // selected; each is a loop of its own on its path's input, and the loops
    // of both paths run side by side.
    std::array<tapeloops::Loop, 2 * kHeads>& loops = m_loops;
    // Each path's filters on its buffer (a, b); the two paths' side by side
    // (the same floats as one after the other).
    const auto runSeries = [paths, n](std::array<FilterSeries, 2>& series, float* a, float* b) {
        // When the pair cannot be run together, each series is processed by itself. With a single
        // path the second buffer is passed in but not touched.
        if (paths < 2 || !FilterSeries::processPair(series[0], a, a, series[1], b, b, n)) {
            series[0].process(a, a, n);
            if (paths >= 2)
                series[1].process(b, b, n);
        }
    };
    for (size_t p = 0; p < static_cast<size_t>(paths); ++p) {
        Path& path = m_paths[p];
        // Every sample of these is written before it is read.
        float* work = path.work.resizeForOverwrite(n);
        // A new offset is drawn only when a control step starts and holds for its remaining
        // pieces. The four heads of a path share it, while the two paths draw their own.
        if (stepStarts) {
            path.wander = RandomWander::between(m_random, path.wanderMin, path.wanderMax);
            for (TapeDelayLine& line : path.lines)
                line.setOffset(path.wander);
        }
        const float* in = ins[p];
        float gain = path.inputGain;
        const float gainTarget = path.inputTarget;
        // A gain that has arrived is applied as a constant, which spares the per-sample update.
        if (glide::settled(gain, gainTarget, kGlide)) {
            for (int k = 0; k < n; ++k)
                work[k] = gain * in[k];
        } else {
            for (int k = 0; k < n; ++k) {
                gain += (gainTarget - gain) * kGlide;
                work[k] = gain * in[k];
            }
        }
        path.inputGain = gain;
    }
    // The loops are laid out path by path, so the second path's first head is loop 4. They take
    // the work buffer as their input, and the input stage rewrites that buffer in place later on,
    // so it has to run before the loops record.
    for (size_t p = 0; p < static_cast<size_t>(paths); ++p)
        for (size_t h = 0; h < kHeads; ++h)
            m_paths[p].lines[h].setLoop(loops[p * kHeads + h], m_paths[p].work.data,
                                        m_paths[p].heads[h].resizeForOverwrite(n));
    tapeloops::Options options;
    options.sections = 1;
    const int count = paths * kHeads;

    // The input stage (into work) and the heads' sum and tone (into echo).
    const auto front = [&] {
        // The saturation sits between the high-pass and the emphasis, so the two filters cannot
        // share one series. The input gain is already in the signal, so it also sets how hard the
        // curve is driven.
        std::array<FilterSeries, 2> highPass, emphasis;
        for (size_t p = 0; p < static_cast<size_t>(paths); ++p)
            highPass[p].addHighPass(m_paths[p].inputHighPass);
        runSeries(highPass, m_paths[0].work.data, m_paths[1].work.data);
        for (size_t p = 0; p < static_cast<size_t>(paths); ++p) {
            Path& path = m_paths[p];
            path.tube.poly4BiasProcess(path.work.data, path.work.data, static_cast<unsigned>(n));
            emphasis[p].add(path.preEmphasis);
        }
        runSeries(emphasis, m_paths[0].work.data, m_paths[1].work.data);
    };
    const auto sumHeads = [&] {
        for (size_t p = 0; p < static_cast<size_t>(paths); ++p) {
            Path& path = m_paths[p];
            float* echo = path.echo.resizeForOverwrite(n);
            // addHead() accumulates, and the resized buffer still holds old samples.
            std::fill_n(echo, n, 0.0f);
            for (size_t h = 0; h < kHeads; ++h)
                if (path.flags[h])
                    addHead(echo, path.heads[h].data, n);
        }
    };
    // The tone follows the sum of the heads, outside the loops, so it colours each repeat once and
    // does not build up with the feedback.
    const auto back = [&] {
        sumHeads();
        std::array<FilterSeries, 2> tone;
        for (size_t p = 0; p < static_cast<size_t>(paths); ++p) {
            tone[p].add(m_paths[p].toneLow);
            tone[p].add(m_paths[p].toneHigh);
        }
        runSeries(tone, m_paths[0].echo.data, m_paths[1].echo.data);
    };

    // Where the heads read only what earlier pieces wrote, both paths' input
    // stages and tones run as one loop between the heads' reads and writes.
    std::array<echopaths::Path, 2> fused;
    // The fused loop needs two paths and filters that are not on their scalar path; one filter
    // that is rules it out for both paths.
    bool together = paths == 2;
    for (size_t p = 0; p < 2 && together; ++p) {
        Path& path = m_paths[p];
        echopaths::Path& f = fused[p];
        f.emphasis = path.preEmphasis.sampler();
        f.toneLow = path.toneLow.sampler();
        f.toneHigh = path.toneHigh.sampler();
        together = !f.emphasis.scalarPath && !f.toneLow.scalarPath && !f.toneHigh.scalarPath;
    }
    tapeloops::Piece piece;
    // On success the heads' output for this piece is ready before its input has been processed, so
    // the heads can be summed first. This branch does the same stages as front() and back(), so a
    // change to either stage has to be made in both places.
    if (together && piece.begin(loops.data(), count, options, m_loopScratch, n)) {
        sumHeads();
        for (size_t p = 0; p < 2; ++p) {
            Path& path = m_paths[p];
            echopaths::Path& f = fused[p];
            f.front = path.work.data;
            f.back = path.echo.data;
            f.highPass = path.inputHighPass.highPassSampler();
            const AudioNonLinearCurve& t = path.tube;
            f.tube = {t.preGain, t.bias, t.lowerClip, t.upperClip, t.postGain, {t.c[0], t.c[1], t.c[2], t.c[3], t.c[4]}};
        }
        echopaths::run(fused[0], fused[1], n);
        for (size_t p = 0; p < 2; ++p) {
            Path& path = m_paths[p];
            // The fused loop advanced copies of the filter states; they go back so that the next
            // piece continues from them, whichever branch it takes.
            path.inputHighPass.keepState(fused[p].highPass);
            path.preEmphasis.keepState(fused[p].emphasis);
            path.toneLow.keepState(fused[p].toneLow);
            path.toneHigh.keepState(fused[p].toneHigh);
        }
        // Records the finished input, so it must wait until the fused loop has written the work
        // buffers.
        piece.finish();
    } else if (together) {
        // Here the heads may need input from this very piece, so the input stage comes first, and
        // the heads can be summed only after finish().
        front();
        piece.finish();
        back();
    } else {
        front();
        tapeloops::run(loops.data(), count, options, m_loopScratch, n);
        back();
    }

    for (size_t p = 0; p < static_cast<size_t>(paths); ++p) {
        Path& path = m_paths[p];
        const float* echo = path.echo.data;
        const float* in = ins[p];
        float* out = outs[p];
        // The echo level glides on the echo alone; the dry input is added at unity gain.
        float level = path.echoLevel;
        const float levelTarget = path.echoTarget;
        // The dry sample is read before the output is written.
        if (glide::settled(level, levelTarget, kGlide)) {
            for (int k = 0; k < n; ++k)
                out[k] = level * echo[k] + in[k];
        } else {
            for (int k = 0; k < n; ++k) {
                level += (levelTarget - level) * kGlide;
                out[k] = level * echo[k] + in[k];
            }
        }
        path.echoLevel = level;
    }
}
