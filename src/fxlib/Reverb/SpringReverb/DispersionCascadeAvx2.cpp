// The AVX2 kernel of the dispersion cascade (DispersionCascadeWaves.h).
#include "Reverb/SpringReverb/DispersionCascadeWaves.h"

namespace dispersioncascade {

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"

// The target attribute covers this function alone, so flatten draws the shared templates into it,
// where they are built with AVX2.
[[gnu::target("avx2"), gnu::flatten]] void cascadeAvx2(FiltBiquad* const* filters, int count, const float* in, float* out,
                                                         int n)
{
    using L = platform::WaveLanes<platform::Isa::Avx2>;
    // A remainder runs in a partly filled wave.
    runCascade<L, L>(filters, count, in, out, n);
}

#pragma GCC diagnostic pop

} // namespace dispersioncascade
