#pragma once

#include "Common/FastMath.h"

#include <algorithm>

// Per-sample helpers shared by the power amp's blocks.
namespace poweramp {

inline constexpr int kChunk = 64;

// Runs step over n samples from in to out (which may be the same array)
// through a local array per chunk. Stores there cannot alias the state of
// the filters that step calls (FiltBiquad::tick keeps its state in the
// object), so the compiler holds that state in registers for the chunk
// instead of reloading it after every store; filters in series inside step
// then overlap their recursions.
template <class Step>
void runInChunks(const float* in, float* out, int n, Step&& step)
{
    for (int at = 0; at < n; at += kChunk) {
        const int m = std::min(kChunk, n - at);
        float chunk[kChunk];
        for (int i = 0; i < m; ++i)
            chunk[i] = step(in[at + i]);
        std::copy_n(chunk, m, out + at);
    }
}

// Level in dB of a detector envelope: -100 dB below 1e-5.
inline float envelopeDb(float envelope)
{
    const bool silent = envelope < 1e-5f;
    return fastmath::select(silent, -100.0f, fastmath::gainToDb(fastmath::select(silent, 1e-5f, envelope)));
}

} // namespace poweramp
