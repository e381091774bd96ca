/*
 * Splits each block into two paths by one of three routes that split_mode picks inside the base
 * class's fade. applyParameter turns knob values into the modes, filter settings and threshold
 * that the routes read; rate-dependent values are worked out in the constructor and again when the
 * rate changes. Copying keeps nothing between blocks, while the envelope and the crossfade carry
 * on from one block to the next. Path A may share its buffers with the input, so the order of
 * reads and writes matters.
 */
#include "System/fxSplitter.h"

#include "Common/DspMath.h"
#include "Common/StringFormat.h"
#include "Common/Taper.h"

#include <cstring>

namespace {

// A null source means silence. Equal pointers need no work, and memmove also copes with buffers
// that partly overlap.
void copyOrZero(const float* from, float* to, int n)
{
    if (from == nullptr)
        std::memset(to, 0, sizeof(float) * static_cast<size_t>(n));
    else if (from != to)
        std::memmove(to, from, sizeof(float) * static_cast<size_t>(n));
}

std::wstring modeText(float value)
{
    static const wchar_t* const kModeNames[3] = {L"Signal", L"Freq", L"Level"};
    return kModeNames[fxSplitter::choice(value)];
}

std::wstring targetText(float value)
{
    static const wchar_t* const kTargetNames[3] = {L"LeftOut", L"LeftRightOut", L"RightOut"};
    return kTargetNames[fxSplitter::choice(value)];
}

std::wstring crossoverText(float value)
{
    const float f = fxSplitter::crossoverHz(value);
    return f >= 1000.0f ? wstringWithFormat(L"%.2fKHz", f / 1000.0f) : wstringWithFormat(L"%.0fHz", f);
}

std::wstring thresholdText(float value)
{
    return wstringWithFormat(L"%.1fdB", 60.0f * value - 60.0f);
}

// choice() sets its limits, 0.0005 and 0.0015, halfway between these values, so small rounding
// does not change the choice. The 0.5 default of the copy target lies above both and reads as path
// B only.
constexpr float kChoices[] = {0.0f, 0.001f, 0.002f};

constexpr FxParam kParams[] = {
    {.name = "Split Mode", .defaultValue = 0.0f, .text = modeText, .choices = kChoices},
    {.name = "Copy Target", .defaultValue = 0.5f, .text = targetText, .choices = kChoices},
    {.name = "Crossover", .defaultValue = 0.0f, .text = crossoverText},
    {.name = "Threshold", .defaultValue = 0.0f, .text = thresholdText},
};

} // namespace

fxSplitter::fxSplitter()
    : DualPathFrame(kParams, Storage::AsGiven)
{
    release_coefficient = onePoleCoefficient(release_time, rate());
    attack_coefficient = onePoleCoefficient(attack_time, rate());
    // At 48000 Hz the step is 1 / 24000, so a full swing from one path to the other takes half a
    // second.
    crossfade_step = 1.0f / (crossfade_time * rate());
    applyDefaults();
}

float fxSplitter::crossoverHz(float value)
{
    // The steep audio taper spreads the knob over 100 Hz .. 1951 Hz.
    Taper steep;
    steep.setType(1);
    steep.setKnob(value);
    return 100.0f + 1900.0f * steep.targetGain;
}

int fxSplitter::choice(float value)
{
    const double v = value;
    if (v < 0.0005)
        return 0;
    if (v < 0.0015)
        return 1;
    return 2;
}

void fxSplitter::applyParameter(int index, float value)
{
    switch (index) {
    case kSplitMode:
        split_mode = choice(value);
        break;
    case kCopyTarget:
        copy_target = choice(value);
        break;
    case kCrossover:
        crossover_hz = crossoverHz(value);
        for (FiltBiquad* f : {&high_pass0, &high_pass1})
            f->setHP(0.0f, crossover_hz, 4.0f, rate());
        for (FiltBiquad* f : {&low_pass0, &low_pass1})
            f->setLP(0.0f, crossover_hz, 4.0f, rate());
        break;
    case kThreshold:
        // Knob 0 is -60 dB or a gain of 0.001, knob 0.5 is -30 dB or about 0.032; the envelope is
        // compared with the linear value.
        threshold_db = 60.0f * value - 60.0f;
        threshold = dbToGain(threshold_db);
        break;
    default:
        break;
    }
}

void fxSplitter::reset()
{
    for (FiltBiquad* f : {&high_pass0, &high_pass1, &low_pass0, &low_pass1})
        f->clearBuffer();
}

void fxSplitter::onSampleRateChanged()
{
    release_coefficient = onePoleCoefficient(release_time, rate());
    attack_coefficient = onePoleCoefficient(attack_time, rate());
    crossfade_step = 1.0f / (crossfade_time * rate());
    // The filter settings depend on the rate, so the crossover is applied again; the modes and the
    // threshold do not.
    reapply({kCrossover});
}

void fxSplitter::process(const ProcessParam& param)
{
    processWithFade(param, [&] {
        // A negative count would turn into a huge unsigned length in the copies and filters.
        if (param.iNumSamples <= 0)
            return;
        switch (split_mode) {
        case kSignal:
            processSignal(param);
            break;
        case kFrequency:
            processFrequency(param);
            break;
        default:
            processLevel(param);
            break;
        }
    });
}

void fxSplitter::processSignal(const ProcessParam& param)
{
    const int n = param.iNumSamples;
    for (int c = 0; c < (param.iChannels >= 2 ? 2 : 1); ++c) {
        float* in = param.inputs[c];
        float* pathA = param.outputs[c];
        float* pathB = param.outputs[c + 2];
        // Path B first: in place, path A's slot is the input itself.
        copyOrZero(copy_target == kPathA ? nullptr : in, pathB, n);
        copyOrZero(copy_target == kPathB ? nullptr : in, pathA, n);
    }
}

void fxSplitter::processFrequency(const ProcessParam& param)
{
    const auto n = static_cast<unsigned>(param.iNumSamples);
    // The lows first: in place, path A's slot is the input both filters read.
    low_pass0.process(param.inputs[0], param.outputs[2], n);
    high_pass0.process(param.inputs[0], param.outputs[0], n);
    if (param.iChannels >= 2) {
        low_pass1.process(param.inputs[1], param.outputs[3], n);
        high_pass1.process(param.inputs[1], param.outputs[1], n);
    }
}

void fxSplitter::processLevel(const ProcessParam& param)
{
    const int n = param.iNumSamples;
    const bool stereo = param.iChannels >= 2;
    const float* in0 = param.inputs[0];
    const float* in1 = stereo ? param.inputs[1] : nullptr;
    for (int i = 0; i < n; ++i) {
        const float x0 = in0[i];
        const float x1 = stereo ? in1[i] : 0.0f;
        // Signed: only positive excursions charge the envelope.
        const float d = stereo ? std::max(x0, x1) : x0;
        last_detector = d;
        // Release runs on each sample, also during an attack, so a steady level holds the envelope
        // slightly below itself.
        envelope -= release_coefficient * envelope;
        if (d > envelope)
            envelope += (d - envelope) * attack_coefficient;
        // The limit is tested before the step, so the crossfade can pass 0 or 1 by less than one
        // step; the two weights still add up to 1, and paths A and B together give the input.
        if (envelope > threshold) {
            if (crossfade > 0.0f)
                crossfade -= crossfade_step;
        } else if (crossfade < 1.0f) {
            crossfade += crossfade_step;
        }
        param.outputs[0][i] = (1.0f - crossfade) * x0;
        param.outputs[2][i] = crossfade * x0;
        if (stereo) {
            param.outputs[1][i] = (1.0f - crossfade) * x1;
            param.outputs[3][i] = crossfade * x1;
        }
    }
}
