// The AVX2 versions of the neural kernels (NeuralLanes.h).
#include "platform/NeuralLanes.h"

namespace platform::neural::lanes {

namespace {

[[gnu::target("avx2")]] void denseAvx2(const DenseProduct& p)
{
    denseAll<Float8>(p);
}

template <class Op>
[[gnu::target("avx2")]] void mapAvx2(float* x, long n)
{
    mapLanes<Float8>(x, n, [](Float8 v) { return Op::apply(v); });
}

// Forty frames take two 16-frame tiles, then one register of eight as a tail.
[[gnu::target("avx2")]] void layerAvx2(const WaveNetLayer& p) { layerLanes<Float8, 2>(p); }

[[gnu::target("avx2")]] void lstmAvx2(const LstmLayer& p) { lstmLanes<Float8, 8>(p); }

} // namespace

// The order must match the fields of Versions: the five activations share a type, so a swap would
// still compile.
constexpr Versions avx2Versions{
    denseAvx2,
    mapAvx2<TanhOp>,
    mapAvx2<SigmoidOp>,
    mapAvx2<FastTanhOp>,
    mapAvx2<HardTanhOp>,
    mapAvx2<ReluOp>,
    layerAvx2,
    lstmAvx2,
};

} // namespace platform::neural::lanes
