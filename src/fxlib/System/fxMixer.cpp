/*
 * Sums two weighted, delayed paths into one or two outputs, sample by sample inside the base
 * class's fade, using inherited gains, pans and delays.
 */
#include "System/fxMixer.h"

#include "System/MixerLaws.h"

fxMixer::fxMixer()
    : DelayedPathMixer(0.0f, false)
{
    applyDefaults();
}

std::wstring fxMixer::levelText(float db) const
{
    return mixerLevelText(db);
}

void fxMixer::process(const ProcessParam& param)
{
    processWithFade(param, [&] {
        const int n = param.iNumSamples;
        float* out0 = param.outputs[0];
        float a0, a1, b0, b1;
        if (param.iChannels < 2) {
            for (int i = 0; i < n; ++i) {
                delayed<false>(param, i, a0, a1, b0, b1);
                out0[i] = gain_a * a0 + gain_b * b0;
            }
            return;
        }
        float* out1 = param.outputs[1];
        for (int i = 0; i < n; ++i) {
            delayed<true>(param, i, a0, a1, b0, b1);
            const float a = gain_a * (a0 + a1);
            const float b = gain_b * (b0 + b1);
            // The two weights of a path add up to 1: at pan 0.5 each side gets half of the summed
            // path, at 1 the left gets nothing.
            out0[i] = (1.0f - pan_a) * a + (1.0f - pan_b) * b;
            out1[i] = pan_a * a + pan_b * b;
        }
    });
}
