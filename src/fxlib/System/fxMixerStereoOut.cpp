/*
 * Mixes two delayed paths into a stereo pair through one linear pan, with a final halving that
 * brings stereo paths to the level of mono ones.
 */
#include "System/fxMixerStereoOut.h"

#include "System/MixerLaws.h"

fxMixerStereoOut::fxMixerStereoOut()
    : DelayedPathMixer(kUnityAtDefaultDb, true)
{
    applyDefaults();
}

std::wstring fxMixerStereoOut::levelText(float db) const
{
    return unityMixerLevelText(db);
}

void fxMixerStereoOut::process(const ProcessParam& param)
{
    processWithFade(param, [&] {
        const int n = param.iNumSamples;
        float* out0 = param.outputs[0];
        float* out1 = param.outputs[1];
        float a0, a1, b0, b1;
        if (param.iChannels < 2) {
            // Always two outputs: the caller supplies both.
            for (int i = 0; i < n; ++i) {
                delayed<false>(param, i, a0, a1, b0, b1);
                const float a = gain_a * a0;
                const float b = gain_b * b0;
                out0[i] = (1.0f - pan_a) * a + (1.0f - pan_b) * b;
                out1[i] = pan_a * a + pan_b * b;
            }
            return;
        }
        for (int i = 0; i < n; ++i) {
            delayed<true>(param, i, a0, a1, b0, b1);
            const float a = gain_a * (a0 + a1);
            const float b = gain_b * (b0 + b1);
            // Halving makes up for adding two channels: with a0 = a1 = 1, gain 1 and pan 0.5, a is
            // 2 and path A adds 0.5 to each side, as a single channel of 1 does above.
            out0[i] = ((1.0f - pan_a) * a + (1.0f - pan_b) * b) * 0.5f;
            out1[i] = (pan_a * a + pan_b * b) * 0.5f;
        }
    });
}
