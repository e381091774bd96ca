#include "Modulation/fxDigitechWhammy.h"

#include "Common/FiniteSamples.h"
#include "Common/ParamBounds.h"
#include "Common/StringFormat.h"
#include "Common/Taper.h"
#include "Modulation/ShiftSettle.h"

#include <algorithm>
#include <cmath>

const std::array<fxDigitechWhammy::Interval, fxDigitechWhammy::kShifterRows> fxDigitechWhammy::kShifterTable = {{
    {L"2 Oct Up", 24.0f},
    {L"1 Oct Up", 12.0f},
    {L"P5 Up", 7.0f},
    {L"P4 Up", 5.0f},
    {L"M2 Up", 2.0f},
    {L"P4 Down", -5.0f},
    {L"P5 Down", -7.0f},
    {L"1 Oct Down", -12.0f},
    {L"2 Oct Down", -24.0f},
    {L"2 Oct Down", -24.0f},
}};

const std::array<fxDigitechWhammy::HarmonyPair, fxDigitechWhammy::kHarmonyRows> fxDigitechWhammy::kHarmonyTable = {{
    {L"Oct Dn/Oct Up", -12.0f, 12.0f},
    {L"P5 Dn/P4 Dn", -7.0f, -5.0f},
    {L"P4 Dn/m3 Dn", -5.0f, -3.0f},
    {L"P5 Up/M7 Up", 7.0f, 11.0f},
    {L"P5 Up/M6 Up", 7.0f, 9.0f},
    {L"P4 Up/P5 Up", 5.0f, 7.0f},
    {L"M3 Up/P4 Up", 4.0f, 5.0f},
    {L"m3 Up/M3 Up", 3.0f, 4.0f},
    {L"M2 Up/M3 Up", 2.0f, 4.0f},
}};

namespace {

constexpr float kPedalGlide = 0.1f;
constexpr float kMixGlide = 0.01f;
// Leaving the heel: the first step goes half way to 0.001 only, below which
// the output still crossfades to the dry signal.
constexpr float kHeelZone = 0.001f;
constexpr float kFirstStepBelow = 0.0005f;

// int(10 v), the row a value names; anything at or below -1 (or not a
// number) comes out as -1, anything from 10 up as 10.
int rowOf(float value)
{
    return boundedIndex(10.0f * value, -1, 10);
}

constexpr FxParam kParams[] = {
    {.name = "Interval", .defaultValue = 0.5f},
    {.name = "Mix", .defaultValue = 0.5f},
    {.name = "Pedal", .defaultValue = 0.0f},
    {.name = "Mode", .defaultValue = 1.0f, .choices = kSwitchValues},
};

} // namespace

float fxDigitechWhammy::shiftFor(Mode mode, int row, float pedal)
{
    if (mode == Shifter)
        return pedal * kShifterTable[static_cast<size_t>(std::clamp(row, 0, kShifterRows - 1))].semitones;
    const HarmonyPair& pair = kHarmonyTable[static_cast<size_t>(std::clamp(row, 0, kHarmonyRows - 1))];
    return pair.heel + (pair.toe - pair.heel) * pedal;
}

fxDigitechWhammy::fxDigitechWhammy()
    : FxFrame(kParams, Storage::AsGiven)
{
    shifter_.setSampleRate(44100.0f);
    shifter_.reset();
    mode_ = Shifter;
    mix_ = 0.0f;
    pedal_ = 0.0f;
    onSampleRateChanged();
    applyDefaults();
}

void fxDigitechWhammy::applyParameter(int index, float value)
{
    switch (index) {
    case kInterval:
        // A row below the tables reads the first; one above them the last.
        shifterRow_ = std::clamp(rowOf(value), 0, kShifterRows - 1);
        harmonyRow_ = std::clamp(rowOf(value), 0, kHarmonyRows - 1);
        break;
    case kMix:
        mixTarget_ = Taper::law(0, boundedUnit(value));
        break;
    case kPedal:
        pedalTarget_ = boundedUnit(value);
        break;
    case kMode:
        // Only the two modes exist: any other floor would leave the block
        // without a path.
        mode_ = boundedIndex(std::floor(value), Shifter, Harmony) == Harmony ? Harmony : Shifter;
        break;
    default:
        break;
    }
}

std::wstring fxDigitechWhammy::getParameterText(int index)
{
    return text(index, getParameter(index), true);
}

std::wstring fxDigitechWhammy::getParameterText(int index, float value)
{
    return text(index, value, false);
}

std::wstring fxDigitechWhammy::text(int index, float value, bool stored)
{
    switch (index) {
    case kInterval: {
        const int row = rowOf(value);
        if (mode_ == Shifter && row >= 0 && row < kShifterRows)
            return kShifterTable[static_cast<size_t>(row)].name;
        if (mode_ == Harmony && row >= 0 && row < kHarmonyRows)
            return kHarmonyTable[static_cast<size_t>(row)].name;
        break;
    }
    case kMix:
        if (stored)
            return mode_ == Harmony ? wstringWithFormat(L"%1.0f%%", value * 100.0f) : L"Off";
        break;
    case kMode:
        return value >= 0.5f ? L"Harmony" : L"Shifter";
    default:
        break;
    }
    return wstringWithFormat(L"%1.1f", value * 10.0f);
}

DravikLib::IFxCommon::TypeAndValueList fxDigitechWhammy::getParameterTypeAndValueList(int index)
{
    if (index == kInterval) {
        const int rows = mode_ == Shifter ? kShifterRows : kHarmonyRows;
        std::vector<float> values;
        for (int i = 0; i < rows; ++i)
            values.push_back(static_cast<float>(i) / 10.0f);
        return {1, values};
    }
    return FxFrame::getParameterTypeAndValueList(index);
}

void fxDigitechWhammy::reset()
{
    // A power cycle starts the shifter afresh, at the shift it had: its
    // queue would otherwise replay the moments before the effect was
    // switched off.
    const float target = shifter_.getSemitone();
    shifter_.reset();
    shifter_.setSemitone(target);
    settleShift(shifter_);
    clearIfNonFinite(mix_);
}

void fxDigitechWhammy::onSampleRateChanged()
{
    shifted_.reserve(maxBlockSize());
    dry_.reserve(maxBlockSize());
    shifter_.setSampleRate(rate());
    shifter_.setMaxBlockSize(maxBlockSize());
    shifter_.reset();
    pedalSteps_.reset();
}

void fxDigitechWhammy::process(float** in, float** out, int numSamples)
{
    processWithFade(in, out, numSamples, 1, [&] {
        const int most = maxBlockSize();
        for (int done = 0; done < numSamples; done += most)
            block(in[0] + done, out[0] + done, std::min(most, numSamples - done));
    });
}

void fxDigitechWhammy::block(const float* in, float* out, int n)
{
    if (n <= 0)
        return;
    float* shifted = shifted_.resizeTo(n);
    float* dry = dry_.resizeTo(n);
    // The shifter writes before the dry signal is read again: a copy, as the
    // host may hand one buffer as input and output.
    std::copy_n(in, n, dry);
    pedalSteps_.run(n, n, [&](int at, int length, bool startsStep) {
        if (startsStep)
            glidePedal();
        shifter_.process(dry + at, shifted + at, length);
        mixOutput(dry + at, shifted + at, out + at, length);
    });
}

void fxDigitechWhammy::glidePedal()
{
    if (pedal_ < kFirstStepBelow && pedalTarget_ > kHeelZone) {
        pedal_ += (kHeelZone - pedal_) * 0.5f;
    } else {
        const float next = pedal_ + (pedalTarget_ - pedal_) * kPedalGlide;
        // In floats the glide stalls a few steps short of its target; held
        // there, the toe would shift a hair less than the interval, and the
        // shifter's whole-sample hop would fall one short (an octave 14
        // cents flat). A glide that no longer moves settles on its target.
        pedal_ = next == pedal_ ? pedalTarget_ : next;
    }
    const int row = mode_ == Shifter ? shifterRow_ : harmonyRow_;
    shifter_.setSemitone(shiftFor(mode_, row, pedal_));
}

void fxDigitechWhammy::mixOutput(const float* dry, const float* shifted, float* out, int n)
{
    if (mode_ == Shifter) {
        if (pedal_ < kHeelZone) {
            // Toward the heel the output crossfades to the direct signal.
            const float t = pedal_ / kHeelZone;
            for (int i = 0; i < n; ++i)
                out[i] = t * (shifted[i] * kWetGain) + (1.0f - t) * dry[i];
        } else {
            for (int i = 0; i < n; ++i)
                out[i] = shifted[i] * kWetGain;
        }
        return;
    }
    float mix = mix_;
    const float target = mixTarget_;
    for (int i = 0; i < n; ++i) {
        mix += (target - mix) * kMixGlide;
        out[i] = mix * (shifted[i] * kWetGain) + (1.0f - mix) * dry[i];
    }
    mix_ = mix;
}
