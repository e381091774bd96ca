#include "Delay/FxDelayHarmonizer.h"

#include "Common/tempo/DelayBPM.h"
#include "Common/ParamBounds.h"
#include "Common/StringFormat.h"
#include "Delay/SettledEcho.h"
#include "Delay/WhammyHarmonyVoices.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

constexpr float kDelayGlide = 0.001f; // delays and levels: about 1000 samples
constexpr float kMixGlide = 0.01f;    // dry and wet gains: about 100 samples
constexpr std::array<float, FxDelayHarmonizer::kVoices> kQuarters = {0.25f, 0.5f, 0.75f, 1.0f};

// Echo time of the free knob: 1 ms at 0, 0.7032 s at 0.5, 1 s at 1.
float freeSeconds(float v)
{
    const float p = 2.1152706f * v - 1.8343599f * v * v + 0.9410628f * v * v * v - 0.2210745f * v * v * v * v;
    return 0.001f + 0.999f * boundedUnit(p);
}

// 0 to 0.9988: the loops always decay.
float feedbackOf(float v)
{
    return 0.3762384f * v + 0.3146793f * v * v + 0.1633570f * v * v * v + 0.1445363f * v * v * v * v;
}

// Row round(1000 v) of the spread table, or -1 off the table (NaN too).
int spreadRow(float v)
{
    const float k = std::round(1000.0f * v);
    return k >= 0.0f && k <= 8.0f ? static_cast<int>(k) : -1;
}

// The key row 2 trunc(1000 v) + minor, or -1 off the table (NaN too). The
// product is taken in float, so the offered values 0.005, 0.009, 0.010 and
// 0.011 land on their own rows.
int keyRow(float v, int minor)
{
    const float t = std::trunc(1000.0f * v);
    return t >= 0.0f && t <= 11.0f ? 2 * static_cast<int>(t) + minor : -1;
}

// d = 2 (v - 0.5); h = round(10 |d|), kept from 2 to 8.
int harmonyStep(float v)
{
    const float h = std::round(10.0f * std::fabs(2.0f * (v - 0.5f)));
    return h >= 2.0f && h <= 8.0f ? static_cast<int>(h) : 0;
}

bool harmonyAbove(float v)
{
    return 2.0f * (v - 0.5f) >= 0.0f;
}

std::wstring signedText(int value)
{
    return wstringWithFormat(value > 0 ? L"+%d" : L"%d", value);
}

int voiceOf(int index)
{
    return (index - FxDelayHarmonizer::kVoiceLevel) / 3;
}

int roleOf(int index)
{
    return FxDelayHarmonizer::kVoiceLevel + (index - FxDelayHarmonizer::kVoiceLevel) % 3;
}

std::wstring boundedKnobText(float value)
{
    return knobText(boundedUnit(value));
}

std::wstring tempoText(float value)
{
    return boundedUnit(value) < 0.5f ? L"BPM OFF" : L"BPM ON";
}

std::wstring spreadText(float value)
{
    const int row = spreadRow(value);
    return row >= 0 ? FxDelayHarmonizer::s_SpreadTable[static_cast<size_t>(row)].text : boundedKnobText(value);
}

std::wstring scaleText(float value)
{
    return value > 0.5f ? L"Minor" : L"Major";
}

std::wstring unusedText(float)
{
    return L"0";
}

std::wstring intervalText(float value)
{
    const int h = harmonyStep(value);
    return harmonyAbove(value) ? wstringWithFormat(L"+%d", h) : wstringWithFormat(L"%d", -h);
}

// Above 1 (and not a number) the octave reads 0, though it stays.
std::wstring octaveText(float value)
{
    if (value < 0.333f)
        return L"-1";
    if (value < 0.666f)
        return L"0";
    return value <= 1.0f ? L"+1" : L"0";
}

// The lists of index / 1000 the stepped controls offer.
template <int Count>
constexpr std::array<float, Count> thousandths()
{
    std::array<float, Count> steps{};
    for (int i = 0; i < Count; ++i)
        steps[static_cast<size_t>(i)] = static_cast<float>(i) / 1000.0f;
    return steps;
}

constexpr auto kSpreadSteps = thousandths<9>();
constexpr auto kKeySteps = thousandths<12>();
constexpr auto kUnusedSteps = thousandths<8>();
constexpr float kIntervalValues[] = {0.1f, 0.15f, 0.2f,  0.25f, 0.3f,  0.35f, 0.4f, 0.5f,
                                     0.6f, 0.65f, 0.7f, 0.75f, 0.8f, 0.85f, 0.9f};
constexpr float kOctaveValues[] = {0.0f, 0.5f, 1.0f};

constexpr FxParam voiceLevel(float defaultValue)
{
    return {.name = "Voice Level", .defaultValue = defaultValue, .text = boundedKnobText};
}
constexpr FxParam voiceInterval(float defaultValue)
{
    return {.name = "Voice Interval", .defaultValue = defaultValue, .text = intervalText, .choices = kIntervalValues};
}
constexpr FxParam voiceOctave(float defaultValue)
{
    return {.name = "Voice Octave", .defaultValue = defaultValue, .text = octaveText, .choices = kOctaveValues};
}

constexpr FxParam kParams[] = {
    {.name = "Tempo", .defaultValue = 0.0f, .text = tempoText, .choices = kSwitchValues},
    {.name = "Time", .defaultValue = 0.0f, .text = boundedKnobText},
    {.name = "Spread", .defaultValue = 0.004f, .text = spreadText, .choices = kSpreadSteps},
    {.name = "Feedback", .defaultValue = 0.43f, .text = boundedKnobText},
    {.name = "Mix", .defaultValue = 0.5f, .text = boundedKnobText},
    {.name = "Scale", .defaultValue = 0.0f, .text = scaleText, .choices = kSwitchValues},
    // The key's text reads the scale: the effect gives it.
    {.name = "Key", .defaultValue = 0.0f, .text = boundedKnobText, .choices = kKeySteps},
    {.name = "Unused", .defaultValue = 0.0f, .text = unusedText, .choices = kUnusedSteps},
    voiceLevel(0.6f),
    voiceInterval(0.65f),
    voiceOctave(0.5f),
    voiceLevel(0.35f),
    voiceInterval(0.35f),
    voiceOctave(0.5f),
    voiceLevel(0.2f),
    voiceInterval(0.25f),
    voiceOctave(0.5f),
    voiceLevel(0.3f),
    voiceInterval(0.09999999f),
    voiceOctave(0.0f),
};
static_assert(std::size(kParams) == FxDelayHarmonizer::kNumParams);

} // namespace

FxDelayHarmonizer::FxDelayHarmonizer()
    : FxDelayHarmonizer(std::make_unique<WhammyHarmonyVoices>())
{
}

FxDelayHarmonizer::FxDelayHarmonizer(std::unique_ptr<HarmonyVoices> voices)
    : FxFrame(kParams, Storage::AsGiven)
    , m_shifters(std::move(voices))
{
    m_shifters->prepare(rate(), maxBlockSize());
    for (size_t k = 0; k < kVoices; ++k) {
        m_lines[k].prepare(rate());
        m_shifters->setHarmonizerMode(static_cast<int>(k), k == 0 ? kMaster : kSlave);
        m_targetDelay[k] = m_delay[k] = kQuarters[k] * 0.001f * rate();
        m_delayRate[k] = rate();
    }
    // Index order: the unused index 7 does nothing wherever it comes.
    applyDefaults();
    onSampleRateChanged();
}

void FxDelayHarmonizer::applyParameter(int index, float value)
{
    const float v = boundedUnit(value);
    switch (index) {
    case kTempoSwitch:
        m_tempoSwitch = v;
        applyTime();
        break;
    case kTime:
        applyTime();
        break;
    case kSpread:
        applySpread();
        break;
    case kFeedback:
        m_feedback = feedbackOf(v);
        break;
    case kMix:
        m_dryTarget = v <= 0.5f ? 1.0f : 2.0f - 2.0f * v;
        m_wetTarget = v <= 0.5f ? 2.0f * v : 1.0f;
        break;
    case kScale:
        m_minor = value > 0.5f ? 1 : 0;
        // The rate is the one the shifters were prepared for; the reset is
        // what a new scale asks of them.
        m_shifters->reset();
        applyKey();
        break;
    case kKey:
        applyKey();
        break;
    case kUnused:
        break;
    default: {
        const size_t voice = static_cast<size_t>(voiceOf(index));
        switch (roleOf(index)) {
        case kVoiceLevel:
            m_levelTarget[voice] = v;
            break;
        case kVoiceInterval: {
            const int h = harmonyStep(value);
            m_interval[voice] = harmonyAbove(value) ? h : -h;
            applyHarmony(static_cast<int>(voice));
            break;
        }
        default:
            // Above 1 (and not a number) the octave stays.
            if (value < 0.333f)
                m_octave[voice] = -1;
            else if (value < 0.666f)
                m_octave[voice] = 0;
            else if (value <= 1.0f)
                m_octave[voice] = 1;
            applyHarmony(static_cast<int>(voice));
            break;
        }
        break;
    }
    }
}

void FxDelayHarmonizer::applyTime()
{
    const float v = boundedUnit(value(kTime));
    const float seconds = tempoMode() ? DelayBPM::getBPMTime(v, bpm()) : freeSeconds(v);
    // A long note at a slow tempo may ask more than the lines hold.
    for (size_t k = 0; k < kVoices; ++k)
        m_targetDelay[k] = m_lines[k].clampDelay(kQuarters[k] * seconds * rate());
    applySpread();
}

void FxDelayHarmonizer::applySpread()
{
    const int row = spreadRow(value(kSpread));
    const float factor = row >= 0 ? s_SpreadTable[static_cast<size_t>(row)].factor : 0.0f;
    const float offset = 0.25f * m_targetDelay[3] * factor * 0.999f;
    m_offset = {offset, 0.0f, offset, 0.0f};
}

void FxDelayHarmonizer::applyKey()
{
    m_keyRow = keyRow(value(kKey), m_minor);
    const bool onTable = m_keyRow >= 0 && m_keyRow < static_cast<int>(s_ScaleTypeDatabase.size());
    m_key = onTable ? s_ScaleTypeDatabase[static_cast<size_t>(m_keyRow)].key : 0;
    m_scale = onTable ? s_ScaleTypeDatabase[static_cast<size_t>(m_keyRow)].scale : 0;
    for (int voice = 0; voice < kVoices; ++voice)
        applyHarmony(voice);
}

void FxDelayHarmonizer::applyHarmony(int voice)
{
    const size_t k = static_cast<size_t>(voice);
    m_shifters->setHarmonizer(voice, m_key, m_scale, m_interval[k], m_octave[k], m_levelThreshold);
}

std::wstring FxDelayHarmonizer::getParameterText(int index)
{
    if (!validIndex(index))
        return L"empty";
    switch (index) {
    case kTime:
        if (tempoMode())
            return DelayBPM::getBPMName(boundedUnit(value(kTime)));
        return wstringWithFormat(L"%1.0f ms", m_targetDelay[3] / rate() * 1000.0f);
    case kScale:
        return m_minor != 0 ? L"Minor" : L"Major";
    case kKey:
        // A value off the offered list selects C major, and says so.
        return m_keyRow >= 0 && m_keyRow < static_cast<int>(s_ScaleTypeDatabase.size())
                   ? s_ScaleTypeDatabase[static_cast<size_t>(m_keyRow)].name
                   : s_ScaleTypeDatabase[0].name;
    case kMix:
        return wstringWithFormat(L"%1.0f%%", 100.0f * boundedUnit(value(kMix)));
    case kTempoSwitch:
    case kSpread:
    case kFeedback:
    case kUnused:
        return FxFrame::getParameterText(index);
    default:
        break;
    }
    const size_t voice = static_cast<size_t>(voiceOf(index));
    switch (roleOf(index)) {
    case kVoiceLevel:
        return wstringWithFormat(L"%1.1f", 10.0f * m_levelTarget[voice]);
    case kVoiceInterval:
        return signedText(m_interval[voice]);
    default:
        return signedText(m_octave[voice]);
    }
}

std::wstring FxDelayHarmonizer::getParameterText(int index, float value)
{
    if (index == kKey) {
        const int row = keyRow(value, m_minor);
        return s_ScaleTypeDatabase[static_cast<size_t>(row >= 0 ? row : 0)].name;
    }
    if (!validIndex(index))
        return boundedKnobText(value);
    return FxFrame::getParameterText(index, value);
}

void FxDelayHarmonizer::reset()
{
    for (auto& line : m_lines)
        line.clear();
    m_shifters->reset();
    m_noteSteps.reset();
    // The loops' last samples go with the lines, so no echo outlives a reset.
    m_lastRead = {};
}

void FxDelayHarmonizer::onSampleRateChanged()
{
    // Every rate gets lines of 9.01 s (at most the 192 kHz size); a re-size
    // puts the write index back inside the line.
    for (size_t k = 0; k < kVoices; ++k) {
        m_lines[k].prepare(rate());
        // The glides go on from the times they had reached, inside the new lines.
        m_delay[k] = m_lines[k].clampDelay(delayAtNewRate(m_delay[k], m_delayRate[k], rate()));
        m_voiceBuffers[k].reserve(maxBlockSize());
    }
    m_shifters->prepare(rate(), maxBlockSize());
    m_mono.reserve(maxBlockSize());
    m_noteSteps.reset();
    m_lastRead = {};
    reapply({kTempoSwitch, kTime, kSpread, kFeedback, kMix, kKey, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19});
}

void FxDelayHarmonizer::onBpmChanged()
{
    // The voices glide to the new note times; the lines keep their echoes.
    if (tempoMode())
        reapply({kTempoSwitch});
}

void FxDelayHarmonizer::process(const ProcessParam& param)
{
    processWithFade(param, [this, &param] {
        forEachPiece(param.iNumSamples, [&](int done, int n) { body(param, done, n); });
    });
}

void FxDelayHarmonizer::body(const ProcessParam& param, int offset, int n)
{
    const bool stereo = param.iChannels >= 2;
    const float* inL = param.inputs[0] + offset;
    const float* inR = stereo ? param.inputs[1] + offset : nullptr;
    float* mono = m_mono.resizeTo(n);
    if (stereo)
        for (int j = 0; j < n; ++j)
            mono[j] = (inL[j] + inR[j]) * 0.5f;
    else
        std::copy_n(inL, n, mono);

    for (auto& buffer : m_voiceBuffers)
        buffer.resizeTo(n);
    // The slaves follow the note the master had found by the step's start.
    const auto handOverNote = [this] {
        const float masterHz = m_shifters->getHarmonizerMasterFreq(0);
        for (int k = 1; k < kVoices; ++k)
            m_shifters->setHarmonizerSlaveFreq(k, masterHz);
    };
    m_noteSteps.run(n, n, [&](int at, int length, bool startsStep) {
        if (startsStep)
            handOverNote();
        std::array<float*, kVoices> outs{};
        for (size_t k = 0; k < kVoices; ++k)
            outs[k] = m_voiceBuffers[k].data + at;
        m_shifters->process(mono + at, outs.data(), length);
    });

    for (size_t k = 0; k < kVoices; ++k) {
        float* voice = m_voiceBuffers[k].data;
        DelayLine& line = m_lines[k];
        const float feedback = m_feedback;
        const float levelTarget = m_levelTarget[k];
        const float delayTarget = line.clampDelay(m_targetDelay[k] + m_offset[k]);
        float level = m_level[k];
        float delay = m_delay[k];
        float last = m_lastRead[k];
        // A level whose glide step no longer moves it, and a delay at its
        // goal, stay where they are: the block reads one position at one gain.
        if (level + (levelTarget - level) * kDelayGlide == level && delay == delayTarget) {
            last = settledEcho(line, DelayLine::split(line.clampDelay(delay)), feedback, level, last, voice, n);
        } else {
            for (int j = 0; j < n; ++j) {
                line.push(voice[j] + feedback * last);
                level += (levelTarget - level) * kDelayGlide;
                // In float the step stops moving a long delay up to half a
                // sample short of its goal; there it arrives.
                const float next = delay + (delayTarget - delay) * kDelayGlide;
                delay = next == delay ? delayTarget : next;
                last = line.read(line.clampDelay(delay));
                voice[j] = level * last;
            }
        }
        m_level[k] = level;
        m_delay[k] = delay;
        m_lastRead[k] = last;
    }

    // The input is read again here, after the voices: in and out may share buffers.
    const float* v0 = m_voiceBuffers[0].data;
    const float* v1 = m_voiceBuffers[1].data;
    const float* v2 = m_voiceBuffers[2].data;
    const float* v3 = m_voiceBuffers[3].data;
    float* outL = param.outputs[0] + offset;
    float* outR = stereo ? param.outputs[1] + offset : nullptr;
    float wet = m_wet, dry = m_dry;
    const float wetTarget = m_wetTarget, dryTarget = m_dryTarget;
    if (wet + (wetTarget - wet) * kMixGlide == wet && dry + (dryTarget - dry) * kMixGlide == dry) {
        // Settled gains: the same sums without the glides' chain, the voices'
        // sum first (into the first voice's buffer), then a pass per side,
        // each over few enough arrays to run in vector registers. A side
        // written over the other's input is read as the one loop read it:
        // the right after the left has been written.
        if (stereo) {
            float* sum = m_voiceBuffers[0].data;
            for (int j = 0; j < n; ++j)
                sum[j] = v0[j] + v1[j] + v2[j] + v3[j];
            for (int j = 0; j < n; ++j)
                outL[j] = dry * inL[j] + wet * sum[j];
            for (int j = 0; j < n; ++j)
                outR[j] = dry * inR[j] + wet * sum[j];
        } else {
            for (int j = 0; j < n; ++j)
                outL[j] = dry * inL[j] + wet * (v0[j] + v1[j] + v2[j] + v3[j]);
        }
    } else {
        for (int j = 0; j < n; ++j) {
            wet += (wetTarget - wet) * kMixGlide;
            dry += (dryTarget - dry) * kMixGlide;
            const float s = v0[j] + v1[j] + v2[j] + v3[j];
            outL[j] = dry * inL[j] + wet * s;
            if (stereo)
                outR[j] = dry * inR[j] + wet * s;
        }
    }
    m_wet = wet;
    m_dry = dry;
}
