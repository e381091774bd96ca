#include "Reverb/ReverbCore/TapRing.h"

#include "platform/VectorDispatch.h"

#include <algorithm>

namespace {

constexpr int kMostTaps = 16;

struct TapRun {
    float* ring;
    int length;
    int write;
    const int* taps;
    int tapCount;
    const float* gains;
    float feedback;
    const float* x;
    float* y;
    int n;
};

// One sample, as every form computes it.
[[gnu::always_inline]] inline void tapSample(TapRun& r, int i)
{
    float sum = 0.0f;
    for (int k = 0; k < r.tapCount; ++k) {
        int at = r.write - r.taps[k];
        if (at < 0)
            at += r.length;
        sum += r.gains[k] * r.ring[at];
    }
    r.ring[r.write] = r.feedback * sum + r.x[i];
    if (++r.write >= r.length)
        r.write = 0;
    r.y[i] = sum;
}

// Consecutive samples in the lanes of a register: with every tap at least a
// register long, no sample of a register reads what another of it writes
// (a later register reads what an earlier one wrote, as the samples one by
// one would), and each lane adds its products in tap order as the
// one-sample form does. Registers run in stretches up to the next wrap of a
// read or the write around the ring; the samples at a wrap go one by one.
// Count: the taps, known when the kernel is built (0: as the run says), so
// that every tap's gain stays in a register and its read in the loop's own
// instructions.
template <platform::Isa isa, int Count>
[[gnu::always_inline]] inline void runLanes(TapRun& r)
{
    using V = platform::FloatsOf<isa>;
    constexpr int lanes = platform::lanesOf(isa);
    const int count = Count > 0 ? Count : r.tapCount;
    bool wide = count <= kMostTaps;
    for (int k = 0; k < count && wide; ++k)
        wide = r.taps[k] >= lanes && r.taps[k] < r.length;
    int i = 0;
    if (wide) {
        V gain[kMostTaps];
        for (int k = 0; k < count; ++k)
            gain[k] = V{} + r.gains[k];
        while (i + lanes <= r.n) {
            const float* from[kMostTaps];
            int room = r.length - r.write;
            for (int k = 0; k < count; ++k) {
                int at = r.write - r.taps[k];
                if (at < 0)
                    at += r.length;
                from[k] = r.ring + at;
                room = std::min(room, r.length - at);
            }
            const int registers = std::min(room, r.n - i) / lanes;
            if (registers == 0) {
                tapSample(r, i++);
                continue;
            }
            float* to = r.ring + r.write;
            for (int g = 0; g < registers; ++g, i += lanes) {
                const int o = g * lanes;
                V sum = V{} + 0.0f;
                for (int k = 0; k < count; ++k)
                    sum += gain[k] * platform::loadFloats<isa>(from[k] + o);
                platform::storeFloats<isa>(to + o, r.feedback * sum + platform::loadFloats<isa>(r.x + i));
                platform::storeFloats<isa>(r.y + i, sum);
            }
            r.write += registers * lanes;
            if (r.write >= r.length)
                r.write = 0;
        }
    }
    for (; i < r.n; ++i)
        tapSample(r, i);
}

// The reverbs' rings have four taps (the echoes) or six (the early
// reflections).
template <platform::Isa isa>
[[gnu::always_inline]] inline void runAnyLanes(TapRun& r)
{
    if (r.tapCount == 4)
        runLanes<isa, 4>(r);
    else if (r.tapCount == 6)
        runLanes<isa, 6>(r);
    else
        runLanes<isa, 0>(r);
}

void runBaseline(TapRun& r)
{
    runAnyLanes<platform::Isa::Baseline>(r);
}
[[gnu::target("avx2")]] void runAvx2(TapRun& r)
{
    runAnyLanes<platform::Isa::Avx2>(r);
}
[[gnu::target("avx512f")]] void runAvx512(TapRun& r)
{
    runAnyLanes<platform::Isa::Avx512>(r);
}

const platform::Kernel<void(TapRun&)> tapKernel{"reverb.tapRing", runBaseline, runAvx2, runAvx512};

} // namespace

int runTapRing(float* ring, int length, int write, const int* taps, int tapCount, const float* gains, float feedback,
               const float* x, float* y, int n)
{
    TapRun r{ring, length, write, taps, tapCount, gains, feedback, x, y, n};
    tapKernel(r);
    return r.write;
}
