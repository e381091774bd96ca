#include "Reverb/ReverbCore/TapEcho.h"

#include "Reverb/ReverbCore/TapRing.h"

#include <algorithm>

namespace {

// Samples taken at once: at most the long line's delay, so that a piece
// never reads what it writes there.
constexpr int kPiece = 256;

// The path the input filters take: none, the vector path's direct form,
// tick's scalar path, or each its own (channels that differ).
enum class InPath { None, Vector, Scalar, Either };

template <InPath path>
[[gnu::always_inline]] inline float stepInput(FiltBiquad::Sampler& f, float x)
{
    if constexpr (path == InPath::Vector)
        return f.stepVector(x);
    else if constexpr (path == InPath::Scalar)
        return f.stepScalar(x);
    else
        return f.step(x);
}

// The filtered returns of a piece for Channels channels side by side:
// zs[c][i] = peak(shelf(back[c][i])), each channel's chain from sample to
// sample, the channels' chains independent of each other; and, with a path,
// the piece's inputs x[c] through their own filters in place, chains of
// their own too.
template <int Channels, InPath path>
void filterReturns(FiltBiquad::Sampler* shelf, FiltBiquad::Sampler* peak, const float (*back)[kPiece],
                   float (*zs)[kPiece], FiltBiquad::Sampler* inShelf, float* const* x, int m)
{
    for (int i = 0; i < m; ++i)
        for (int c = 0; c < Channels; ++c) {
            zs[c][i] = peak[c].stepScalar(shelf[c].stepScalar(back[c][i]));
            if constexpr (path != InPath::None)
                x[c][i] = stepInput<path>(inShelf[c], x[c][i]);
        }
}

template <int Channels>
void filterReturnsOn(InPath path, FiltBiquad::Sampler* shelf, FiltBiquad::Sampler* peak,
                     const float (*back)[kPiece], float (*zs)[kPiece], FiltBiquad::Sampler* inShelf,
                     float* const* x, int m)
{
    switch (path) {
    case InPath::None: filterReturns<Channels, InPath::None>(shelf, peak, back, zs, inShelf, x, m); break;
    case InPath::Vector: filterReturns<Channels, InPath::Vector>(shelf, peak, back, zs, inShelf, x, m); break;
    case InPath::Scalar: filterReturns<Channels, InPath::Scalar>(shelf, peak, back, zs, inShelf, x, m); break;
    case InPath::Either: filterReturns<Channels, InPath::Either>(shelf, peak, back, zs, inShelf, x, m); break;
    }
}

} // namespace

// Per piece: the long line's returns, which lie a delay back, first; then
// the returns through their filters (and the inputs through theirs); then
// the four-tap ring's sums for every sample (no sample of the ring reads
// what the piece writes: the taps are longer than a piece, or the ring goes
// sample by sample), and last the long line's inputs and the outputs. Every
// sample's floats are those of the one-sample order: input filter, sum,
// ring, line input, return, output, filtered return.
void runTapEcho(TapEchoChannel* channels, int count, float loopGain, int delay, int n)
{
    count = std::clamp(count, 0, 2);
    if (count == 0)
        return;
    FiltBiquad::Sampler shelf[2], peak[2], inShelf[2];
    const bool shelved = channels[0].inShelf != nullptr;
    bool vector = shelved, scalar = shelved;
    for (int c = 0; c < count; ++c) {
        shelf[c] = channels[c].shelf->tickSampler();
        peak[c] = channels[c].peak->tickSampler();
        if (shelved) {
            inShelf[c] = channels[c].inShelf->sampler();
            vector = vector && !inShelf[c].scalarPath;
            scalar = scalar && inShelf[c].scalarPath;
        }
    }
    const InPath path = !shelved ? InPath::None
                        : vector ? InPath::Vector
                        : scalar ? InPath::Scalar
                                 : InPath::Either;
    float sums[2][kPiece], back[2][kPiece], zs[2][kPiece];
    const int piece = std::clamp(delay, 1, kPiece);
    for (int done = 0; done < n; done += piece) {
        const int m = std::min(piece, n - done);
        float* x[2] = {};
        for (int c = 0; c < count; ++c) {
            TapEchoChannel& e = channels[c];
            x[c] = e.in + done;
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
            filterReturnsOn<2>(path, shelf, peak, back, zs, inShelf, x, m);
        else
            filterReturnsOn<1>(path, shelf, peak, back, zs, inShelf, x, m);
        for (int c = 0; c < count; ++c) {
            TapEchoChannel& e = channels[c];
            e.ringWrite = runTapRing(e.ring, e.ringLength, e.ringWrite, e.taps, e.gains, kTapEchoRecirculation,
                                     e.in + done, sums[c], m);
        }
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
        if (shelved)
            channels[c].inShelf->keepState(inShelf[c]);
    }
}
