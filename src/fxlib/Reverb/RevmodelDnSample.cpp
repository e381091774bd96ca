/*
 * Runs one Freeverb-style network on the mono sum, or one network for each channel, one sample or
 * chunk at a time. The setters fix the room first, and a rate change is accepted only inside the
 * range given to the base class.
 */
#include "Reverb/RevmodelDnSample.h"

#include <algorithm>

RevmodelDnSample::RevmodelDnSample()
    : FreeverbNetwork(kHighestRate, kLowestRate)
{
    attach(kLowestRate);
    setwet(1.0f);
    setroomsize(0.84f);
    setdry(0.0f);
    setdamp(0.5f);
    setwidth(1.0f);
    setmode(0.0f);
}

void RevmodelDnSample::setSampleRate(int rate)
{
    if (rate < kLowestRate || rate > kHighestRate)
        return;
    attach(rate);
}

void RevmodelDnSample::vDSP_process(float** in, float** out, int channels, int n)
{
    if (n <= 0)
        return;
    const float gain = inputGain();
    if (pseudoStereo_) {
        // Short stack buffers let a block of any length through without allocating: 150 samples go
        // as 64, 64 and 22.
        constexpr int kChunk = 64;
        alignas(64) float x[kChunk];
        alignas(64) float y[kChunk];
        for (int done = 0; done < n; done += kChunk) {
            const int m = std::min(kChunk, n - done);
            for (int i = 0; i < m; ++i)
                x[i] = (in[0][done + i] + in[1][done + i]) * 0.5f * gain;
            runChannel(0, x, y, m);
            std::copy_n(y, m, out[0] + done);
            std::copy_n(y, m, out[1] + done);
        }
        return;
    }
    // Any channel count but 2 leaves out[1] unwritten.
    for (int i = 0; i < n; ++i)
        out[0][i] = tick(0, in[0][i] * gain);
    if (channels == 2)
        for (int i = 0; i < n; ++i)
            out[1][i] = tick(1, in[1][i] * gain);
}

void RevmodelDnSample::process(float** in, float** out, int numSamples)
{
    // This route ignores pseudoStereo_.
    const float gain = inputGain();
    for (int i = 0; i < numSamples; ++i)
        out[0][i] = tick(0, in[0][i] * gain);
}
