#include "System/MiddleFxRouting.h"

namespace {

constexpr FxParam kParams[] = {
    {.name = "Unused", .defaultValue = 0.0f},
};

} // namespace

MiddleFxRouting::MiddleFxRouting()
    : DualPathFrame(kParams, Storage::AsGiven)
{
}

void MiddleFxRouting::process(const ProcessParam& param)
{
    processWithFade(param, [&] {
        const int n = param.iNumSamples;
        float** in = param.inputs;
        float** out = param.outputs;
        if (param.iChannels == 2) {
            // All four reads of an index before any write: a true copy whatever
            // buffers the input and output slots share.
            for (int i = 0; i < n; ++i) {
                const float a0 = in[0][i], a1 = in[1][i], b0 = in[2][i], b1 = in[3][i];
                out[0][i] = a0;
                out[1][i] = a1;
                out[2][i] = b0;
                out[3][i] = b1;
            }
        } else if (param.iChannels == 1) {
            for (int i = 0; i < n; ++i) {
                out[0][i] = in[0][i];
                out[2][i] = in[2][i];
            }
        }
    });
}
