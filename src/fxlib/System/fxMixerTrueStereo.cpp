#include "System/fxMixerTrueStereo.h"

#include "Common/DspMath.h"
#include "System/MixerLaws.h"

#include <cmath>

namespace {

float weight(float db)
{
    return db > -60.0f ? dbToGain(db) : 0.0f;
}

// A value that is not a number means nothing: the knob goes to its default.
constexpr FxParam kParams[] = {
    {.name = "Mode", .defaultValue = 1.0f},
    {.name = "Level A", .defaultValue = 0.76f},
    {.name = "Pan A", .defaultValue = 0.5f},
    {.name = "Level B", .defaultValue = 0.76f},
    {.name = "Pan B", .defaultValue = 0.5f},
};

} // namespace

fxMixerTrueStereo::fxMixerTrueStereo()
    : DualPathFrame(kParams, Storage::NanAsDefault)
{
    applyDefaults();
}

float fxMixerTrueStereo::levelDb(float x)
{
    return mixerLevelDb(x) + kUnityAtDefaultDb;
}

fxMixerTrueStereo::Balance fxMixerTrueStereo::balanceFor(float pan, std::array<float, 4>& db)
{
    // a: 0 at the centre, 1 at either end. c is how much of the far channel
    // moves to the near side, s what is left of it on its own side.
    const float a = pan < 0.5f ? (0.5f - pan) * 2.0f : (pan - 0.5f) * 2.0f;
    float c, s;
    if (a < 0.25f) {
        const float t = 4.0f * a;
        c = -60.0f + 48.0f * t;
        s = -t;
    } else if (a < 0.5f) {
        const float t = 4.0f * (a - 0.25f);
        c = -12.0f + 9.0f * t;
        s = -1.0f - 2.0f * t;
    } else if (a < 0.75f) {
        const float t = 4.0f * (a - 0.5f);
        c = -3.0f + 2.0f * t;
        s = -3.0f - 9.0f * t;
    } else {
        const float t = 4.0f * (a - 0.75f);
        c = -1.0f + t;
        s = -12.0f - 48.0f * t;
    }
    Balance b;
    if (pan < 0.5f) {
        b = {1.0f, 0.0f, weight(c), weight(s)};
        db = {0.0f, -60.0f, c, s};
    } else {
        b = {weight(s), weight(c), 0.0f, 1.0f};
        db = {s, c, -60.0f, 0.0f};
    }
    return b;
}

void fxMixerTrueStereo::applyParameter(int index, float value)
{
    switch (index) {
    case kMode:
        mode = value < 0.5f ? kMono : kStereo;
        break;
    case kLevelA:
    case kLevelB: {
        const float db = levelDb(value);
        // Knob 0 is silence; its dB value is still kept for the text.
        const float gain = value == 0.0f ? 0.0f : dbToGain(db);
        (index == kLevelA ? level_a_db : level_b_db) = db;
        (index == kLevelA ? gain_a : gain_b) = gain;
        break;
    }
    case kPanA:
        pan_a = value;
        balance_a = balanceFor(value, balance_a_db);
        break;
    default:
        pan_b = value;
        balance_b = balanceFor(value, balance_b_db);
        break;
    }
}

std::wstring fxMixerTrueStereo::getParameterText(int index)
{
    switch (index) {
    case kMode:
        return mode == kStereo ? L"Stereo Mode" : L"Mono Mode";
    case kLevelA:
        return unityMixerLevelText(level_a_db);
    case kLevelB:
        return unityMixerLevelText(level_b_db);
    case kPanA:
        return mixerPanText(pan_a);
    case kPanB:
        return mixerPanText(pan_b);
    default:
        return DualPathFrame::getParameterText(index);
    }
}

std::wstring fxMixerTrueStereo::getParameterText(int index, float value)
{
    if (validIndex(index) && std::isnan(value))
        value = param(index).defaultValue;
    switch (index) {
    case kMode:
        return value < 0.5f ? L"Mono Mode" : L"Stereo Mode";
    case kLevelA:
    case kLevelB:
        return unityMixerLevelText(levelDb(value));
    case kPanA:
    case kPanB:
        return mixerPanText(value);
    default:
        return DualPathFrame::getParameterText(index, value);
    }
}

void fxMixerTrueStereo::process(const ProcessParam& param)
{
    processWithFade(param, [&] {
        const int n = param.iNumSamples;
        // With one channel per path only slots 0 and 2 carry buffers: each
        // mono path stands for both channels of its path.
        const bool stereo = param.iChannels >= 2;
        const float* inA0 = param.inputs[0];
        const float* inA1 = stereo ? param.inputs[1] : param.inputs[0];
        const float* inB0 = param.inputs[2];
        const float* inB1 = stereo ? param.inputs[3] : param.inputs[2];
        float* out0 = param.outputs[0];
        float* out1 = param.outputs[1];
        const Balance& ba = balance_a;
        const Balance& bb = balance_b;
        // Every input of a sample is read before its outputs are written.
        if (mode == kStereo) {
            for (int i = 0; i < n; ++i) {
                const float a0 = inA0[i], a1 = inA1[i], b0 = inB0[i], b1 = inB1[i];
                out0[i] = gain_a * (a0 * ba.ll + a1 * ba.rl) + gain_b * (b0 * bb.ll + b1 * bb.rl);
                out1[i] = gain_a * (a0 * ba.lr + a1 * ba.rr) + gain_b * (b0 * bb.lr + b1 * bb.rr);
            }
        } else {
            for (int i = 0; i < n; ++i) {
                const float a = gain_a * (inA0[i] + inA1[i]);
                const float b = gain_b * (inB0[i] + inB1[i]);
                out0[i] = (1.0f - pan_a) * a + (1.0f - pan_b) * b;
                out1[i] = pan_a * a + pan_b * b;
            }
        }
    });
}
