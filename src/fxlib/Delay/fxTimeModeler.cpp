/*
 * Runs an eight-tap rhythm delay with a feedback loop on one or two channels. Parameter writes are
 * turned into delays, gains and filter settings as they arrive, with the cycle length feeding the
 * tap delays, so the audio code reads finished values. Audio is cut into pieces; each piece is
 * band-limited, written to the input lines, read back by the taps that are switched on, and their
 * sum runs through one feedback line per channel before the shelves and the dry signal. Lines,
 * filters and loop state carry on from piece to piece. Delays are held to the line length, so the
 * lines must be prepared before parameters are applied.
 */
#include "Delay/fxTimeModeler.h"

#include "Common/ParamBounds.h"
#include "Common/StringFormat.h"
#include "Common/Taper.h"

#include <algorithm>
#include <cmath>

namespace {

// Law 0 of the shared taper, used for the feedback and wet gains so that both knobs follow one
// curve.
float taper(float v)
{
    return Taper::law(0, v);
}

// The longest fixed cycle a value of the division parameter may ask for;
// the delays are held to the line in any case.
constexpr float kLongestCycleMs = 60000.0f;

std::wstring tapLevelText(float value)
{
    return wstringWithFormat(L"%1.0f%%", boundedUnit(value) * 100.0f);
}

// Spreads 0 to 1 over 90 L to 90 R: 0.33 gives b = -0.34 and 30.6, shown as "31 L". The small dead
// zone makes a value a rounding step off centre read "0" with no side.
std::wstring tapPositionText(float value)
{
    const float b = (boundedUnit(value) - 0.5f) * 2.0f;
    if (std::fabs(b) < 0.001f)
        return L"0";
    return wstringWithFormat(b < 0.0f ? L"%1.0f L" : L"%1.0f R", std::fabs(b) * 90.0f);
}

// From the value as given: NaN reads as quarter notes, as the grid takes it.
std::wstring gridText(float value)
{
    // The limits lie halfway between the stored choices 0, 0.001 and 0.002, so a choice that comes
    // back slightly rounded still finds its label.
    if (value < 0.0005f)
        return L"Quarter Note";
    if (value < 0.0015f)
        return L"Triple Note";
    if (value < 0.0025f)
        return L"Time Length";
    return unitKnobText(value);
}

std::wstring wetLevelText(float value)
{
    return wstringWithFormat(L"%1.0f", boundedUnit(value) * 100.0f);
}

// The same mapping as the shelf gains in applyParameter, so the two must change together: the
// default 0.4 is 9.6 - 12 = -2.4 dB and reads "-2dB".
std::wstring shelfText(float value)
{
    return wstringWithFormat(L"%1.0fdB", 24.0f * boundedUnit(value) - 12.0f);
}

constexpr const wchar_t* kTapSwitchLabels[] = {L"OFF", L"ON"};
constexpr float kGrids[] = {0.0f, 0.001f, 0.002f};

// Tap j's four parameters; the first four taps sound at the start, a beat
// apart across the cycle, from loud to soft and spread across the field.
constexpr std::array<FxParam, fxTimeModeler::kParamsPerTap> tapParams(int tap)
{
    constexpr std::string_view names[fxTimeModeler::kTaps][fxTimeModeler::kParamsPerTap] = {
        {"Tap 1 Time", "Tap 1 Level", "Tap 1 Position", "Tap 1 Switch"},
        {"Tap 2 Time", "Tap 2 Level", "Tap 2 Position", "Tap 2 Switch"},
        {"Tap 3 Time", "Tap 3 Level", "Tap 3 Position", "Tap 3 Switch"},
        {"Tap 4 Time", "Tap 4 Level", "Tap 4 Position", "Tap 4 Switch"},
        {"Tap 5 Time", "Tap 5 Level", "Tap 5 Position", "Tap 5 Switch"},
        {"Tap 6 Time", "Tap 6 Level", "Tap 6 Position", "Tap 6 Switch"},
        {"Tap 7 Time", "Tap 7 Level", "Tap 7 Position", "Tap 7 Switch"},
        {"Tap 8 Time", "Tap 8 Level", "Tap 8 Position", "Tap 8 Switch"},
    };
    constexpr float times[] = {0.25f, 0.5f, 0.75f, 1.0f};
    constexpr float levels[] = {0.6f, 0.5f, 0.4f, 0.3f};
    constexpr float positions[] = {0.33f, 0.66f, 0.167f, 0.833f};
    // Guards the four-entry arrays above, which have nothing for taps 5 to 8; those start switched
    // off, at time 0, level 0 and the centre.
    const bool on = tap < 4;
    const auto& name = names[tap];
    // The order must match TapParam: makeParams copies by position, and applyParameter finds the
    // role from index % kParamsPerTap.
    return {{
        {.name = name[0], .defaultValue = on ? times[tap] : 0.0f},
        {.name = name[1], .defaultValue = on ? levels[tap] : 0.0f, .text = tapLevelText},
        {.name = name[2], .defaultValue = on ? positions[tap] : 0.5f, .text = tapPositionText},
        switchParam(name[3], on ? 1.0f : 0.0f, kTapSwitchLabels, LabelRule::FromHalf),
    }};
}

// Lays the table out by parameter index: the taps fill 0 to 31, so the third tap's level lands on
// 2 * 4 + 1 = 9, and the shared parameters follow from kGrid at 32.
constexpr std::array<FxParam, fxTimeModeler::kNumParams> makeParams()
{
    std::array<FxParam, fxTimeModeler::kNumParams> params{};
    for (int tap = 0; tap < fxTimeModeler::kTaps; ++tap) {
        const auto four = tapParams(tap);
        for (int k = 0; k < fxTimeModeler::kParamsPerTap; ++k)
            params[static_cast<size_t>(tap * fxTimeModeler::kParamsPerTap + k)] = four[static_cast<size_t>(k)];
    }
    params[fxTimeModeler::kGrid] = {.name = "Grid", .defaultValue = 0.0f, .text = gridText, .choices = kGrids};
    params[fxTimeModeler::kDivision] = {.name = "Division", .defaultValue = 0.0f};
    params[fxTimeModeler::kFeedback] = {.name = "Feedback", .defaultValue = 0.4f, .text = unitKnobText};
    params[fxTimeModeler::kUnused] = {.name = "Unused", .defaultValue = 0.0f, .text = unitKnobText};
    params[fxTimeModeler::kWetLevel] = {.name = "Wet Level", .defaultValue = 0.8f, .text = wetLevelText};
    params[fxTimeModeler::kTreble] = {.name = "Treble", .defaultValue = 0.4f, .text = shelfText};
    params[fxTimeModeler::kBass] = {.name = "Bass", .defaultValue = 0.4f, .text = shelfText};
    params[fxTimeModeler::kBandLimit] = {.name = "Band Limit", .defaultValue = 0.6f, .text = unitKnobText};
    return params;
}

// Built at compile time, so the table is complete before any constructor can hand it to the base
// class.
constexpr std::array<FxParam, fxTimeModeler::kNumParams> kParams = makeParams();

} // namespace

// The lines are prepared before the defaults go in, because the cycle and the taps are clamped to
// the line length. The final call reserves the block buffers and applies the parameters once more.
// Virtual calls made here reach this class's own versions, not those of a derived class.
fxTimeModeler::fxTimeModeler()
    : FxFrame(kParams, Storage::AsGiven)
{
    for (auto* lines : {&m_inputLines, &m_loopLines})
        for (auto& line : *lines)
            line.prepare(rate());
    reset();
    m_loopState = {};
    m_cycleSamples = 0.0f;
    applyDefaults();
    onSampleRateChanged();
}

// Turns one parameter into what body reads. Indices below 32 split into tap and role: 14 is 3 * 4
// + 2, the fourth tap's position. Tap times, grid and division reach their helpers through the
// stored values, so a value must be stored before this runs.
void fxTimeModeler::applyParameter(int index, float value)
{
    const float v = boundedUnit(value);
    if (index < kGrid) {
        const size_t tap = static_cast<size_t>(index / kParamsPerTap);
        switch (index % kParamsPerTap) {
        case kTapTime:
            applyTapTime(static_cast<int>(tap));
            break;
        case kTapLevel:
            m_tapLevels[tap] = v;
            break;
        case kTapPosition:
            m_tapPositions[tap] = v;
            break;
        default:
            m_tapSwitches[tap] = v;
            break;
        }
        return;
    }
    switch (index) {
    case kGrid:
        // The cycle follows the grid and the division (both stored before
        // they are applied) whichever is written last. The mode comes from
        // the value alone (not a number reads as quarter notes), so that no
        // earlier value shows through.
        if (value >= 0.0015f)
            m_gridMode = kTimeLength;
        else if (value >= 0.0005f)
            m_gridMode = kTripletNote;
        else
            m_gridMode = kQuarterNote;
        applyCycle();
        break;
    case kDivision:
        applyCycle();
        break;
    case kFeedback:
        m_feedback = taper(v);
        break;
    case kWetLevel:
        m_wetLevel = taper(v);
        break;
    case kTreble:
        // The gain runs from -12 to +12 dB with 0.5 flat. Each channel has its own filter, set
        // alike, since the filter history cannot be shared.
        for (auto& shelf : m_treble)
            shelf.setHS(24.0f * v - 12.0f, 2500.0f, 2.0f, rate());
        break;
    case kBass:
        for (auto& shelf : m_bass)
            shelf.setLS(24.0f * v - 12.0f, 200.0f, 2.0f, rate());
        break;
    case kBandLimit: {
        // The cutoff falls as the knob rises, in two straight pieces that meet at 2900 Hz for v =
        // 0.5, so there is no jump. The default 0.6 gives u = 0.4 and 0.8 * 1500 + 1400 = 2600 Hz,
        // with the high-pass at 130 * 0.6 + 20 = 98 Hz.
        const float u = 1.0f - v;
        const float cutoff = u >= 0.5f ? (u - 0.5f) * 2.0f * 7000.0f + 1500.0f + 1400.0f : u * 2.0f * 1500.0f + 1400.0f;
        for (size_t c = 0; c < 2; ++c) {
            m_loopLowPass[c].setLP(0.0f, cutoff, 0.8f, rate());
            m_inputLowPass[c].setLP(0.0f, cutoff, 0.8f, rate());
            m_loopHighPass[c].setHPF(130.0f * v + 20.0f, rate());
            m_inputHighPass[c].setHPF(130.0f * v + 20.0f, rate());
        }
        break;
    }
    default:
        break;
    }
}

// In the bar modes the cycle is four beats: at 120 beats per minute 2000 ms, or 96000 samples at
// 48 kHz. The clamp touches the loop delay alone; m_cycleMs keeps the full length, so with a cycle
// longer than the line the early taps keep their places.
void fxTimeModeler::applyCycle()
{
    if (m_gridMode == kTimeLength)
        m_cycleMs = boundedValue(value(kDivision), 0.0f, kLongestCycleMs);
    else
        m_cycleMs = 60.0f / bpm() * 4.0f * 1000.0f;
    m_cycleSamples = m_loopLines[0].clampDelay(m_cycleMs / 1000.0f * rate());
    // Tap times are shares of the cycle, so a new cycle moves all of them.
    for (int tap = 0; tap < kTaps; ++tap)
        applyTapTime(tap);
}

// A share of 0.25 in a 2000 ms cycle is 500 ms, 24000 samples at 48 kHz. A tap applied before the
// grid uses the old cycle for the moment; applyCycle then sets it again.
void fxTimeModeler::applyTapTime(int tap)
{
    const float v = boundedUnit(value(tap * kParamsPerTap + kTapTime));
    m_tapDelays[static_cast<size_t>(tap)] = m_inputLines[0].clampDelay(m_cycleMs * v / 1000.0f * rate());
}

// Serves the tap time text and moves no tap. Quarter notes give 4, 8 or 16 steps and triplets 3, 6
// or 12; a division from 2.5 up, such as 2000 ms left from the fixed mode, gives 1.
int fxTimeModeler::stepsPerBeat() const
{
    const float division = value(kDivision);
    const int base = m_gridMode == kTripletNote ? 3 : 4;
    if (division < 0.5f)
        return base;
    if (division < 1.5f)
        return 2 * base;
    if (division < 2.5f)
        return 4 * base;
    return 1;
}

std::wstring fxTimeModeler::getParameterText(int index, float value)
{
    if (!validIndex(index))
        return unitKnobText(value);
    if (index < kGrid && index % kParamsPerTap == kTapTime) {
        const float v = boundedUnit(value);
        if (m_gridMode == kTimeLength)
            return wstringWithFormat(L"%1.0f ms", v * m_cycleMs);
        const float n = static_cast<float>(stepsPerBeat());
        const float beat = std::floor(4.0f * v);
        return wstringWithFormat(L"%1.0f %1.1f/%1.0f", beat + 1.0f, (v - beat / 4.0f) / (0.25f / n), n);
    }
    if (index != kDivision)
        return FxFrame::getParameterText(index, value);
    static const wchar_t* const quarter[] = {L"1/4", L"1/8", L"1/16"};
    static const wchar_t* const triplet[] = {L"1/3", L"1/6", L"1/12"};
    if (m_gridMode == kTimeLength) {
        if (value < 2000.5f)
            return L"2000ms";
        if (value < 4000.5f)
            return L"4000ms";
    } else {
        const wchar_t* const* names = m_gridMode == kTripletNote ? triplet : quarter;
        if (value < 0.5f)
            return names[0];
        if (value < 1.5f)
            return names[1];
        if (value < 2.5f)
            return names[2];
    }
    return wstringWithFormat(L"%1.1f", boundedValue(value, -kLongestCycleMs, kLongestCycleMs) * 10.0f);
}

// The division's choices follow the grid in use, so a list fetched before a grid change no longer
// fits after it.
DravikLib::IFxCommon::TypeAndValueList fxTimeModeler::getParameterTypeAndValueList(int index)
{
    switch (index) {
    case kDivision:
        if (m_gridMode == kTimeLength)
            return {1, {2000.0f, 4000.0f}};
        return {1, {0.0f, 1.0f, 2.0f}};
    case kUnused:
        return {2, {-1.0f}};
    default:
        return FxFrame::getParameterTypeAndValueList(index);
    }
}

// Drops sound only: delays, gains and the grid mode stay, so playing goes on with the same
// settings.
void fxTimeModeler::reset()
{
    for (auto* lines : {&m_inputLines, &m_loopLines})
        for (auto& line : *lines)
            line.clear();
    // The loop states and filters too, so a reset leaves no tail at all.
    m_loopState = {};
    for (size_t c = 0; c < 2; ++c) {
        for (FiltBiquad* f : {&m_treble[c], &m_bass[c], &m_loopLowPass[c], &m_inputLowPass[c]})
            f->clearHistory();
        m_loopHighPass[c].clearState();
        m_inputHighPass[c].clearState();
    }
}

// The delays count samples and the filter settings depend on the rate, so the parameters are
// applied again once the lines are ready: 500 ms is 22050 samples at 44.1 kHz but 24000 at 48 kHz.
void fxTimeModeler::onSampleRateChanged()
{
    for (auto* lines : {&m_inputLines, &m_loopLines})
        for (auto& line : *lines)
            line.prepare(rate());
    for (size_t c = 0; c < 2; ++c) {
        m_filtered[c].reserve(maxBlockSize());
        m_taps[c].reserve(maxBlockSize());
    }
    reapplyAll();
}

// Applying the division runs applyCycle, which reads the tempo and moves the taps along. In the
// fixed mode it finds the same cycle again.
void fxTimeModeler::onBpmChanged()
{
    reapply({kDivision});
}

void fxTimeModeler::process(const ProcessParam& param)
{
    processWithFade(param, [this, &param] {
        forEachPiece(param.iNumSamples, [&](int done, int n) { body(param, done, n); });
    });
}

void fxTimeModeler::body(const ProcessParam& param, int offset, int n)
{
    // Any count from two up is handled as stereo, using the first two channels.
    const int channels = param.iChannels >= 2 ? 2 : 1;
    // The taps read the band-limited input a block at a time, once the
    // block is in the input lines: a tap delay leaves the block's own cells
    // alone when it stays below the line less one block.
    const float longestTap = static_cast<float>(std::max(0, m_inputLines[0].length() - 2 - maxBlockSize()));
    int first[2] = {0, 0};
    float* taps[2] = {nullptr, nullptr};
    for (int c = 0; c < channels; ++c) {
        const size_t ch = static_cast<size_t>(c);
        float* x = m_filtered[ch].resizeTo(n);
        const float* in = param.inputs[c] + offset;
        // The samplers carry the filter state through the loop, and keepState puts it back;
        // without that the next piece would start from old history and click.
        FiltBiquad::Sampler low = m_inputLowPass[ch].tickSampler();
        FiltOnePole::HighPassSampler high = m_inputHighPass[ch].highPassSampler();
        for (int k = 0; k < n; ++k)
            x[k] = high.step(low.stepScalar(in[k]));
        m_inputLowPass[ch].keepState(low);
        m_inputHighPass[ch].keepState(high);
        first[c] = m_inputLines[ch].writeBlock(x, n);
        taps[c] = m_taps[ch].resizeTo(n);
        std::fill_n(taps[c], n, 0.0f);
    }
    // Runs after both channels are written, since a tap may send either line to either output.
    for (size_t t = 0; t < kTaps; ++t) {
        // Written as a negated comparison so that a value that is not a number counts as off.
        if (!(m_tapSwitches[t] >= 0.5f))
            continue;
        const DelayLine::Position at = DelayLine::split(std::min(m_tapDelays[t], longestTap));
        const float level = m_tapLevels[t];
        if (channels == 1) {
            m_inputLines[0].addBlock(first[0], at, level, taps[0], n);
            continue;
        }
        // Balance: a tap left of centre sends part of its right signal to
        // the left output, and right of centre the other way.
        const float q = m_tapPositions[t];
        // At q = 0.25, a is 0.5 and g is 1: the left output gets all of the left line and half of
        // the right, the right output the other half. At the centre both are 1 and each channel
        // stays on its side.
        const float a = q < 0.5f ? 2.0f * q : 1.0f;
        const float g = q < 0.5f ? 1.0f : 2.0f - 2.0f * q;
        const struct {
            int line, out;
            float gain;
        } sends[4] = {{0, 0, g}, {1, 0, 1.0f - a}, {1, 1, a}, {0, 1, 1.0f - g}};
        // Skipping zero gains halves the reads for a centred tap.
        for (const auto& send : sends)
            if (send.gain != 0.0f)
                m_inputLines[static_cast<size_t>(send.line)].addBlock(first[send.line], at, level * send.gain,
                                                                      taps[send.out], n);
    }

    // The loop, each channel on its own: the pattern comes back once per
    // cycle plus one sample, through the loop filters on every pass.
    const DelayLine::Position loopAt = DelayLine::split(m_cycleSamples);
    const float feedback = m_feedback, wet = m_wetLevel;
    for (int c = 0; c < channels; ++c) {
        const size_t ch = static_cast<size_t>(c);
        DelayLine& loopLine = m_loopLines[ch];
        FiltBiquad::Sampler low = m_loopLowPass[ch].tickSampler();
        FiltOnePole::HighPassSampler high = m_loopHighPass[ch].highPassSampler();
        FiltBiquad::Sampler treble = m_treble[ch].sampler();
        FiltBiquad::Sampler bass = m_bass[ch].sampler();
        const float* in = param.inputs[c] + offset;
        float* out = param.outputs[c] + offset;
        const float* tap = taps[c];
        float s = m_loopState[ch];
        for (int k = 0; k < n; ++k) {
            // Limited above full scale: the loop's gain passes 1 at the top
            // of the feedback knob (0.9988 times the low-pass's peak).
            loopLine.write(limitFeedback(feedback * s));
            // The tap sum joins after this read, so a tap is first heard at its own delay and
            // returns a cycle later: with a 96000-sample cycle, a tap at 24000 comes back at 24000
            // + 96001, apart from the filters' own delay.
            s = loopLine.read(loopAt);
            loopLine.advance();
            s = high.step(low.stepScalar(s + tap[k]));
            // The input is read before the output is written: in and out
            // may be one buffer.
            const float dry = in[k];
            // The shelves sit outside the loop: s goes back without them, so their boost or cut
            // does not build up from one repeat to the next.
            out[k] = wet * bass.step(treble.step(s)) + dry;
        }
        m_loopLowPass[ch].keepState(low);
        m_loopHighPass[ch].keepState(high);
        m_treble[ch].keepState(treble);
        m_bass[ch].keepState(bass);
        // The last sample is fed back at the start of the next piece, so the cut between pieces
        // leaves no gap in the loop.
        m_loopState[ch] = s;
    }
}
