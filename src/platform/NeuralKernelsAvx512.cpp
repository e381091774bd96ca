// The AVX-512 versions of the neural kernels (NeuralLanes.h).
#include "platform/NeuralLanes.h"

namespace platform::neural::lanes {

namespace {

[[gnu::target("avx512f")]] void denseAvx512(const DenseProduct& p)
{
    // Weight rows are padded to a multiple of 16 floats, so a load of one full register stays
    // inside its column.
    denseAll<Float16>(p);
}

template <class Op>
[[gnu::target("avx512f")]] void mapAvx512(float* x, long n)
{
    mapLanes<Float16>(x, n, [](Float16 v) { return Op::apply(v); });
}

// Two registers make 32 frames, the most a scratch row of kMaxTileFrames holds.
[[gnu::target("avx512f")]] void layerAvx512(const WaveNetLayer& p) { layerLanes<Float16, 2>(p); }

// Sixteen hidden units make 64 gate rows, four registers, run as two pairs.
[[gnu::target("avx512f")]] void lstmAvx512(const LstmLayer& p) { lstmLanes<Float16, 8>(p); }

} // namespace

constexpr Versions avx512Versions{
    denseAvx512,
    mapAvx512<TanhOp>,
    mapAvx512<SigmoidOp>,
    mapAvx512<FastTanhOp>,
    mapAvx512<HardTanhOp>,
    mapAvx512<ReluOp>,
    layerAvx512,
    lstmAvx512,
};

} // namespace platform::neural::lanes
