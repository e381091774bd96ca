#include "Reverb/revmodel.h"

namespace {

// The network keeps its memory for this rate from the start; higher host
// rates grow it when they are set.
constexpr int kMemoryRate = 96000;

} // namespace

revmodel::revmodel()
    : FreeverbNetwork(kMemoryRate, 44100)
{
}

void revmodel::setroomsize_roomMic(float x)
{
    setRoomSizeValue(0.455f * x + 0.15f);
}

void revmodel::vDSP_process(float** in, float** out, int channels, int n)
{
    float* scaled = scaled_.resizeTo(n);
    if (n <= 0)
        return;
    const float gain = inputGain();
    for (int c = 0; c < (channels == 2 ? 2 : 1); ++c) {
        const float* x = in[c];
        for (int i = 0; i < n; ++i)
            scaled[i] = x[i] * gain;
        runChannel(c, scaled, out[c], n);
    }
}

void revmodel::process(float** in, float** out, int numSamples)
{
    const float gain = inputGain();
    for (int i = 0; i < numSamples; ++i)
        out[0][i] = tick(0, in[0][i] * gain);
}
