#include "Common/resamplers/BlendRun.h"

#include "platform/VectorDispatch.h"
#include "platform/VectorLanes.h"

#include <cstring>

namespace {

using BlendRunFn = void(const float* frac, const std::int32_t* whole, int offset, const float* src, int available,
                        float* out, int len);

[[gnu::always_inline]] inline void blendOneByOne(const float* frac, const std::int32_t* whole, int offset,
                                                 const float* src, float* out, int from, int to)
{
    for (int i = from; i < to; ++i) {
        const float f = frac[i];
        const std::int32_t j = offset + whole[i];
        out[i] = (1.0f - f) * src[j] + f * src[j + 1];
    }
}

// A register of outputs a step: where the places move by less than two
// samples a step, their samples lie in a run of two registers from the first
// one's, loaded as a run and picked lane by lane (gathers were no faster than
// one by one); wider steps go one by one.
template <platform::Isa isa>
[[gnu::always_inline]] inline void blendRunOf(const float* frac, const std::int32_t* whole, int offset,
                                              const float* src, int available, float* out, int len)
{
    using Floats = platform::FloatsOf<isa>;
    using Ints = platform::IntsOf<isa>;
    using Lanes = platform::LaneOps<isa>;
    constexpr int W = platform::lanesOf(isa);
    int i = 0;
    for (; i + W <= len; i += W) {
        const std::int32_t first = whole[i];
        if (whole[i + W - 1] - first + 1 >= 2 * W) {
            blendOneByOne(frac, whole, offset, src, out, i, i + W);
            continue;
        }
        Ints at;
        std::memcpy(&at, whole + i, sizeof at);
        at -= first;
        const int j = offset + first;
        const int left = available - j;
        Floats lo, hi;
        if (left >= 2 * W) {
            lo = platform::loadFloats<isa>(src + j);
            hi = platform::loadFloats<isa>(src + j + W);
        } else {
            // The end of the source: no read past its last sample, and no
            // pointer formed past it for a second register it cannot fill.
            Lanes::loadFirst(lo, src + j, left);
            hi = Floats{};
            if (left > W)
                Lanes::loadFirst(hi, src + j + W, left - W);
        }
        Floats a, b;
        Lanes::pickFrom(a, lo, hi, at);
        Lanes::pickFrom(b, lo, hi, at + 1);
        const Floats f = platform::loadFloats<isa>(frac + i);
        platform::storeFloats<isa>(out + i, (1.0f - f) * a + f * b);
    }
    blendOneByOne(frac, whole, offset, src, out, i, len);
}

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"

// Four outputs a step, their samples loaded one by one into registers (the
// set has no lane pick), the arithmetic in lanes.
void blendRunBaseline(const float* frac, const std::int32_t* whole, int offset, const float* src, int available,
                      float* out, int len)
{
    using Floats = platform::FloatsOf<platform::Isa::Baseline>;
    int i = 0;
    for (; i + 4 <= len; i += 4) {
        const std::int32_t j0 = offset + whole[i], j1 = offset + whole[i + 1];
        const std::int32_t j2 = offset + whole[i + 2], j3 = offset + whole[i + 3];
        const Floats a = {src[j0], src[j1], src[j2], src[j3]};
        const Floats b = {src[j0 + 1], src[j1 + 1], src[j2 + 1], src[j3 + 1]};
        const Floats f = platform::loadFloats<platform::Isa::Baseline>(frac + i);
        platform::storeFloats<platform::Isa::Baseline>(out + i, (1.0f - f) * a + f * b);
    }
    blendOneByOne(frac, whole, offset, src, out, i, len);
}
[[gnu::target("avx2"), gnu::flatten]] void blendRunAvx2(const float* frac, const std::int32_t* whole,
                                                        int offset, const float* src, int available, float* out,
                                                        int len)
{
    blendRunOf<platform::Isa::Avx2>(frac, whole, offset, src, available, out, len);
}
[[gnu::target("avx512f"), gnu::flatten]] void blendRunAvx512(const float* frac, const std::int32_t* whole,
                                                             int offset, const float* src, int available, float* out,
                                                             int len)
{
    blendRunOf<platform::Isa::Avx512>(frac, whole, offset, src, available, out, len);
}

#pragma GCC diagnostic pop

const platform::Kernel<BlendRunFn> blendRunKernel("FixedRateBridge.blend", blendRunBaseline, blendRunAvx2,
                                                   blendRunAvx512);

} // namespace

void blendRun(const float* frac, const std::int32_t* whole, int offset, const float* src, int available, float* out,
              int len)
{
    blendRunKernel(frac, whole, offset, src, available, out, len);
}
