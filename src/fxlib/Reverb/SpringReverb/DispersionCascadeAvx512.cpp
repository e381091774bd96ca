// The AVX-512 kernel of the dispersion cascade (DispersionCascadeWaves.h).
#include "Reverb/SpringReverb/DispersionCascadeWaves.h"

namespace dispersioncascade {

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"

// The target attribute covers this function alone, so flatten draws the shared templates into it,
// where they are built with AVX-512.
[[gnu::target("avx512f"), gnu::flatten]] void cascadeAvx512(FiltBiquad* const* filters, int count, const float* in, float* out,
                                                         int n)
{
    using L = platform::WaveLanes<platform::Isa::Avx512>;
    // A remainder runs in a partly filled wave.
    runCascade<L, L>(filters, count, in, out, n);
}

#pragma GCC diagnostic pop

} // namespace dispersioncascade
