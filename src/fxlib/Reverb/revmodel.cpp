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
    const int networks = channels == 2 ? 2 : 1;
    float* scaled = scaled_.resizeTo(networks * n);
    if (n <= 0)
        return;
    const float gain = inputGain();
    const float* x[2] = {scaled, scaled + n};
    for (int c = 0; c < networks; ++c)
        for (int i = 0; i < n; ++i)
            scaled[c * n + i] = in[c][i] * gain;
    if (networks == 2)
        runBothChannels(x, out, n);
    else
        runChannel(0, x[0], out[0], n);
}

void revmodel::process(float** in, float** out, int numSamples)
{
    const float gain = inputGain();
    for (int i = 0; i < numSamples; ++i)
        out[0][i] = tick(0, in[0][i] * gain);
}
