#include "Reverb/ReverbCore/TapEcho.h"

namespace {

template <int Channels>
void runChannels(TapEchoChannel* channels, float loopGain, int delay, int n)
{
    // Local copies, so that the state stays in registers across the loop.
    TapEchoChannel ch[Channels];
    FiltBiquad::Sampler shelf[Channels], peak[Channels];
    for (int c = 0; c < Channels; ++c) {
        ch[c] = channels[c];
        shelf[c] = ch[c].shelf->tickSampler();
        peak[c] = ch[c].peak->tickSampler();
    }
    for (int i = 0; i < n; ++i) {
        for (int c = 0; c < Channels; ++c) {
            TapEchoChannel& e = ch[c];
            float s = 0.0f;
            for (int k = 0; k < 4; ++k) {
                int at = e.ringWrite - e.taps[static_cast<size_t>(k)];
                if (at < 0)
                    at += e.ringLength;
                s += e.gains[k] * e.ring[at];
            }
            e.ring[e.ringWrite] = kTapEchoRecirculation * s + e.in[i];
            if (++e.ringWrite >= e.ringLength)
                e.ringWrite = 0;
            e.line[e.lineWrite] = (s + e.fedBack) * loopGain;
            int at = e.lineWrite - delay;
            if (at < 0)
                at += e.lineLength;
            const float back = e.line[at];
            if (++e.lineWrite >= e.lineLength)
                e.lineWrite = 0;
            e.out[i] = back + s;
            e.fedBack = peak[c].stepScalar(shelf[c].stepScalar(back));
        }
    }
    for (int c = 0; c < Channels; ++c) {
        ch[c].shelf->keepState(shelf[c]);
        ch[c].peak->keepState(peak[c]);
        channels[c].ringWrite = ch[c].ringWrite;
        channels[c].lineWrite = ch[c].lineWrite;
        channels[c].fedBack = ch[c].fedBack;
    }
}

} // namespace

void runTapEcho(TapEchoChannel* channels, int count, float loopGain, int delay, int n)
{
    if (count >= 2)
        runChannels<2>(channels, loopGain, delay, n);
    else if (count == 1)
        runChannels<1>(channels, loopGain, delay, n);
}
