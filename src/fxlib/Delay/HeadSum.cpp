/*
 * Adds one float array into another through a kernel that holds a build of the same loop for each
 * instruction set. The shared template is forced inline into each wrapper, so it is compiled under
 * that wrapper's target attribute.
 */
#include "Delay/HeadSum.h"

#include "platform/VectorDispatch.h"

namespace {

template <platform::Isa isa>
[[gnu::always_inline]] inline void addBody(float* acc, const float* x, int n)
{
    constexpr int lanes = platform::lanesOf(isa);
    int i = 0;
    for (; i + lanes <= n; i += lanes)
        platform::storeFloats<isa>(acc + i, platform::loadFloats<isa>(acc + i) + platform::loadFloats<isa>(x + i));
    // Takes what is left below one register: with 8 lanes and n = 19, the last 3.
    for (; i < n; ++i)
        acc[i] = acc[i] + x[i];
}

using AddFn = void(float*, const float*, int);

void addBaseline(float* acc, const float* x, int n)
{
    addBody<platform::Isa::Baseline>(acc, x, n);
}
[[gnu::target("avx2")]] void addAvx2(float* acc, const float* x, int n)
{
    addBody<platform::Isa::Avx2>(acc, x, n);
}
[[gnu::target("avx512f")]] void addAvx512(float* acc, const float* x, int n)
{
    addBody<platform::Isa::Avx512>(acc, x, n);
}

const platform::Kernel<AddFn> addKernel{"HeadSum.add", addBaseline, addAvx2, addAvx512};

} // namespace

void addHead(float* acc, const float* x, int n)
{
    addKernel(acc, x, n);
}
