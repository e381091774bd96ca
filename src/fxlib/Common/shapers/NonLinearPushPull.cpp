#include "Common/shapers/NonLinearPushPull.h"

#include "Common/shapers/TubeKnee.h"
#include "platform/VectorDispatch.h"

#include <algorithm>

void NonLinearPushPull::setCurveType(int type)
{
    float limit, headroom;
    if (type == 0) {
        limit = 0.57f;
        headroom = 0.16999999f;
    } else if (type == 1) {
        limit = 0.52f;
        headroom = 0.119999975f;
    } else {
        return;
    }
    upperLimit = limit;
    lowerLimit = -limit;
    upperKnee = 0.4f;
    lowerKnee = -0.4f;
    upperNumerator = upperDenominator = lowerNumerator = lowerDenominator = headroom;
    upperSlope = lowerSlope = 1.0f;
}

namespace {

// The settings the shaping reads, copied into a local: the output array
// cannot alias it, so the kernel keeps them in registers.
struct Shaping {
    float upperKnee, upperNumerator, upperDenominator, upperSlope;
    float lowerKnee, lowerNumerator, lowerDenominator, lowerSlope;
    float fixedBias, postGain, postGainConst;

    explicit Shaping(const NonLinearPushPull& s)
        : upperKnee(s.upperKnee), upperNumerator(s.upperNumerator), upperDenominator(s.upperDenominator),
          upperSlope(s.upperSlope), lowerKnee(s.lowerKnee), lowerNumerator(s.lowerNumerator),
          lowerDenominator(s.lowerDenominator), lowerSlope(s.lowerSlope), fixedBias(s.fixedBias),
          postGain(s.postGain), postGainConst(s.postGainConst)
    {
    }

    // One sample, or a register of them lane by lane.
    template <class T>
    [[gnu::always_inline]] T operator()(T v, T shift) const
    {
        const T push = (v + fixedBias) + shift;
        const T pull = (fixedBias - v) + shift;
        return (tubeKnee::curveBranchFree(*this, push) - tubeKnee::curveBranchFree(*this, pull)) * postGain
               * postGainConst;
    }

    // A register of the set isa, each bend worked out only where a lane
    // needs it; the lanes are operator()'s.
    template <platform::Isa isa>
    [[gnu::always_inline]] platform::FloatsOf<isa> shapeRegister(platform::FloatsOf<isa> v,
                                                                 platform::FloatsOf<isa> shift) const
    {
        using V = platform::FloatsOf<isa>;
        const V push = (v + fixedBias) + shift;
        const V pull = (fixedBias - v) + shift;
        return (tubeKnee::curveOfRegister<isa>(*this, push) - tubeKnee::curveOfRegister<isa>(*this, pull)) * postGain
               * postGainConst;
    }
};

// A register of the set's width at a time; the last few one by one.
template <platform::Isa isa>
[[gnu::always_inline]] inline void shapeAll(const Shaping& shaping, const float* v, const float* shift, float* out,
                                            int n)
{
    // A copy no store to out can reach: the settings stay in registers.
    const Shaping s = shaping;
    constexpr int W = platform::lanesOf(isa);
    int i = 0;
    for (; i + W <= n; i += W)
        platform::storeFloats<isa>(out + i, s.template shapeRegister<isa>(platform::loadFloats<isa>(v + i),
                                                                          platform::loadFloats<isa>(shift + i)));
    for (; i < n; ++i)
        out[i] = s(v[i], shift[i]);
}

using ShapeFn = void(const Shaping&, const float*, const float*, float*, int);

// Flattened: the lane operations of a wider set inline only into a body
// built for it.
[[gnu::flatten]] void shapeBaseline(const Shaping& shaping, const float* v, const float* shift, float* out, int n)
{
    shapeAll<platform::Isa::Baseline>(shaping, v, shift, out, n);
}

[[gnu::target("avx2"), gnu::flatten]] void shapeAvx2(const Shaping& shaping, const float* v, const float* shift, float* out, int n)
{
    shapeAll<platform::Isa::Avx2>(shaping, v, shift, out, n);
}

[[gnu::target("avx512f"), gnu::flatten]] void shapeAvx512(const Shaping& shaping, const float* v, const float* shift, float* out,
                                            int n)
{
    shapeAll<platform::Isa::Avx512>(shaping, v, shift, out, n);
}

const platform::Kernel<ShapeFn> shapeKernel{"NonLinearPushPull.shape", shapeBaseline, shapeAvx2, shapeAvx512};

// Samples per pass of the front end before the shaping takes them.
constexpr int kChunk = 64;

} // namespace

void NonLinearPushPull::shape(const float* v, const float* shift, float* out, int n) const
{
    shapeKernel(Shaping(*this), v, shift, out, n);
}

void NonLinearPushPull::process(const float* in, float* out, int n)
{
    FrontEnd f = frontEnd();
    for (int at = 0; at < n; at += kChunk) {
        const int m = std::min(kChunk, n - at);
        float v[kChunk], shift[kChunk];
        for (int i = 0; i < m; ++i)
            v[i] = f(in[at + i], shift[i]);
        shape(v, shift, out + at, m);
    }
    keep(f);
}
