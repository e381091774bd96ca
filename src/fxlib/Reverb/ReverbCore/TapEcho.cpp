#include "Reverb/ReverbCore/TapEcho.h"

#include "Reverb/ReverbCore/TapRing.h"

#include <algorithm>

namespace {

// Samples taken at once: at most the long line's delay, so that a piece
// never reads what it writes there.
constexpr int kPiece = 256;

// The filtered returns of a piece for Channels channels side by side:
// zs[c][i] = peak(shelf(back[c][i])), each channel's chain from sample to
// sample, the channels' chains independent of each other.
template <int Channels>
void filterReturns(FiltBiquad::Sampler* shelf, FiltBiquad::Sampler* peak, const float (*back)[kPiece],
                   float (*zs)[kPiece], int m)
{
    for (int i = 0; i < m; ++i)
        for (int c = 0; c < Channels; ++c)
            zs[c][i] = peak[c].stepScalar(shelf[c].stepScalar(back[c][i]));
}

} // namespace

// Per piece: the four-tap ring's sums for every sample first (no sample of
// the ring reads what the piece writes: the taps are longer than a piece, or
// the ring goes sample by sample), then the long line's returns, which lie a
// delay back, then the returns through the filters, and last the long line's
// inputs and the outputs. Every sample's floats are those of the one-sample
// order: sum, ring, line input, return, output, filtered return.
void runTapEcho(TapEchoChannel* channels, int count, float loopGain, int delay, int n)
{
    count = std::clamp(count, 0, 2);
    if (count == 0)
        return;
    FiltBiquad::Sampler shelf[2], peak[2];
    for (int c = 0; c < count; ++c) {
        shelf[c] = channels[c].shelf->tickSampler();
        peak[c] = channels[c].peak->tickSampler();
    }
    float sums[2][kPiece], back[2][kPiece], zs[2][kPiece];
    const int piece = std::clamp(delay, 1, kPiece);
    for (int done = 0; done < n; done += piece) {
        const int m = std::min(piece, n - done);
        for (int c = 0; c < count; ++c) {
            TapEchoChannel& e = channels[c];
            e.ringWrite = runTapRing(e.ring, e.ringLength, e.ringWrite, e.taps, e.gains, kTapEchoRecirculation,
                                     e.in + done, sums[c], m);
            int at = e.lineWrite - delay;
            if (at < 0)
                at += e.lineLength;
            for (int i = 0; i < m; ++i) {
                back[c][i] = e.line[at];
                if (++at >= e.lineLength)
                    at = 0;
            }
        }
        if (count == 2)
            filterReturns<2>(shelf, peak, back, zs, m);
        else
            filterReturns<1>(shelf, peak, back, zs, m);
        for (int c = 0; c < count; ++c) {
            TapEchoChannel& e = channels[c];
            float z = e.fedBack;
            float* y = e.out + done;
            int write = e.lineWrite;
            for (int i = 0; i < m; ++i) {
                e.line[write] = (sums[c][i] + z) * loopGain;
                if (++write >= e.lineLength)
                    write = 0;
                y[i] = back[c][i] + sums[c][i];
                z = zs[c][i];
            }
            e.lineWrite = write;
            e.fedBack = z;
        }
    }
    for (int c = 0; c < count; ++c) {
        channels[c].shelf->keepState(shelf[c]);
        channels[c].peak->keepState(peak[c]);
    }
}
