#include "Modulation/FxBassOctaver.h"

#include "Common/ParamBounds.h"

namespace {

constexpr int kTaperType = 3;
constexpr float kOctaveSemitones = -12.0f;
constexpr float kOctaveGain = 4.0f;
constexpr float kToneGainDb = 6.0f;
constexpr float kToneQ = 0.7f;

// The tone steps compare in double: the float nearest 0.66 lies just above
// 0.66 and picks "High", the one nearest 0.33 just above 0.33 and picks "Mid".
// Any value, out of range or not a number, lands on one of the three.
int toneStep(float value)
{
    const double v = value;
    return v > 0.66 ? 2 : (v > 0.33 ? 1 : 0);
}

constexpr float kToneHz[3] = {50.0f, 150.0f, 400.0f};
constexpr const wchar_t* kToneText[3] = {L"Low", L"Mid", L"High"};

std::wstring toneText(float value)
{
    return kToneText[toneStep(value)];
}

constexpr float kToneChoices[] = {0.0f, 0.5f, 1.0f};

constexpr FxParam kParams[] = {
    {.name = "Direct Level", .defaultValue = 1.0f},
    {.name = "Tone", .defaultValue = 0.4f, .text = toneText, .choices = kToneChoices},
    {.name = "Octave Level", .defaultValue = 1.0f},
};

} // namespace

FxBassOctaver::FxBassOctaver()
    : MonoFrame(kParams, Storage::AsGiven)
{
    directLevel_.setType(kTaperType);
    octaveLevel_.setType(kTaperType);
    applyDefaults();
    onSampleRateChanged();
}

void FxBassOctaver::applyParameter(int index, float value)
{
    switch (index) {
    case kDirectLevel:
        directLevel_.setKnob(boundedUnit(value));
        break;
    case kTone:
        toneHz_ = kToneHz[toneStep(value)];
        tone_.setPK(kToneGainDb, toneHz_, kToneQ, rate());
        break;
    case kOctaveLevel:
        octaveLevel_.setKnob(boundedUnit(value));
        break;
    default:
        break;
    }
}

void FxBassOctaver::reset()
{
    // The octave voice's frames and queue would otherwise play on after a
    // power cycle.
    shifter_.reset();
    tone_.clearHistory();
}

void FxBassOctaver::onSampleRateChanged()
{
    direct_.reserve(maxBlockSize());
    octave_.reserve(maxBlockSize());
    shifter_.setSampleRate(rate());
    shifter_.setMaxBlockSize(maxBlockSize());
    shifter_.reset();
    shifter_.setSemitone(kOctaveSemitones);
    reapply({kTone});
}

void FxBassOctaver::processBlock(const float* in, float* out, int n)
{
    if (n <= 0)
        return;
    float* direct = direct_.resizeTo(n);
    float* octave = octave_.resizeTo(n);
    std::copy_n(in, n, octave);
    shifter_.process(octave, octave, n);
    for (int i = 0; i < n; ++i)
        octave[i] *= kOctaveGain;
    const auto count = static_cast<unsigned>(n);
    directLevel_.process(in, direct, count);
    octaveLevel_.process(octave, octave, count);
    tone_.vDSP_process(octave, octave, count);
    for (int i = 0; i < n; ++i)
        out[i] = direct[i] + octave[i];
}
