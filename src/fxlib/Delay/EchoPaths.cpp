#include "Delay/EchoPaths.h"

#include "platform/VectorDispatch.h"
#include "platform/VectorLanes.h"

namespace echopaths {
namespace {

using V = platform::FloatsOf<platform::Isa::Baseline>;

// The four lanes of a sample: the left and right paths' input stage, then
// their tones.
[[gnu::always_inline]] inline V lanes(float frontL, float frontR, float backL, float backR)
{
    return V{frontL, frontR, backL, backR};
}

// A second-order section's vector path (FiltBiquad::Sampler::stepVector),
// lane by lane, its coefficients read from memory where they are used: the
// baseline's sixteen registers hold the states and the sample's values.
struct Biquads {
    alignas(16) float b0[4], b1[4], b2[4], a1[4], a2[4];
    V z1, z2, z3, z4;

    void set(int lane, const FiltBiquad::Sampler& f)
    {
        b0[lane] = f.b0, b1[lane] = f.b1, b2[lane] = f.b2, a1[lane] = f.a1, a2[lane] = f.a2;
        z1[lane] = f.z1, z2[lane] = f.z2, z3[lane] = f.z3, z4[lane] = f.z4;
    }
    void keep(int lane, FiltBiquad::Sampler& f) const
    {
        f.z1 = z1[lane], f.z2 = z2[lane], f.z3 = z3[lane], f.z4 = z4[lane];
    }
    [[gnu::always_inline]] static V at(const float* c) { return platform::loadFloats<platform::Isa::Baseline>(c); }
    [[gnu::always_inline]] V step(V x)
    {
        const V y = at(b0) * x + at(b1) * z1 + at(b2) * z2 - at(a1) * z3 - at(a2) * z4;
        z2 = z1;
        z1 = x;
        z4 = z3;
        z3 = y;
        return y;
    }
};

void runBaseline(Path& left, Path& right, int n)
{
    const Tube& tl = left.tube;
    const Tube& tr = right.tube;
    // The input stage in lanes 0 and 1; lanes 2 and 3 run the same arithmetic
    // on the heads' sums for nothing (nothing reads them), so that no
    // shuffle stands between the lanes.
    const V hpC = lanes(left.highPass.hpCoeff, right.highPass.hpCoeff, 0.0f, 0.0f);
    V hpX1 = lanes(left.highPass.x1, right.highPass.x1, 0.0f, 0.0f);
    V hpY1 = lanes(left.highPass.y1, right.highPass.y1, 0.0f, 0.0f);
    const V pre = lanes(tl.pre, tr.pre, 0.0f, 0.0f), bias = lanes(tl.bias, tr.bias, 0.0f, 0.0f);
    const V lower = lanes(tl.lower, tr.lower, 0.0f, 0.0f), upper = lanes(tl.upper, tr.upper, 0.0f, 0.0f);
    const V post = lanes(tl.post, tr.post, 0.0f, 0.0f);
    alignas(16) float c[5][4];
    for (int k = 0; k < 5; ++k) {
        const V ck = lanes(tl.c[static_cast<size_t>(k)], tr.c[static_cast<size_t>(k)], 0.0f, 0.0f);
        platform::storeFloats<platform::Isa::Baseline>(c[k], ck);
    }
    // The emphases and the low shelves side by side, the high shelves after
    // them (lanes 2 and 3 repeat the two paths' high shelves).
    Biquads first{}, second{};
    first.set(0, left.emphasis);
    first.set(1, right.emphasis);
    first.set(2, left.toneLow);
    first.set(3, right.toneLow);
    second.set(0, left.toneHigh);
    second.set(1, right.toneHigh);
    second.set(2, left.toneHigh);
    second.set(3, right.toneHigh);

    // One sample's lanes through both paths' chains.
    const auto step = [&](V v) {
        hpY1 = hpC * (hpY1 + v - hpX1);
        hpX1 = v;
        V u = hpY1 * pre + bias;
        u = u < lower ? lower : (u > upper ? upper : u);
        const V a = u * Biquads::at(c[1]) + Biquads::at(c[0]);
        const V b = u * u;
        const V sum = (b * Biquads::at(c[3])) * u + (b * Biquads::at(c[2]) + a);
        const V t = (sum + (b * b) * Biquads::at(c[4])) * post;
        const V y = first.step(__builtin_shufflevector(t, v, 0, 1, 6, 7));
        const V h = second.step(__builtin_shufflevector(y, y, 2, 3, 2, 3));
        return __builtin_shufflevector(y, h, 0, 1, 4, 5);
    };
    float* fl = left.front;
    float* fr = right.front;
    float* bl = left.back;
    float* br = right.back;
    int i = 0;
    // Four samples of the four buffers turned into four samples' lanes and
    // back, as whole registers.
    for (; i + 4 <= n; i += 4) {
        V r[4] = {platform::loadFloats<platform::Isa::Baseline>(fl + i),
                  platform::loadFloats<platform::Isa::Baseline>(fr + i),
                  platform::loadFloats<platform::Isa::Baseline>(bl + i),
                  platform::loadFloats<platform::Isa::Baseline>(br + i)};
        platform::LaneOps<platform::Isa::Baseline>::transpose(r);
        for (V& v : r)
            v = step(v);
        platform::LaneOps<platform::Isa::Baseline>::transpose(r);
        platform::storeFloats<platform::Isa::Baseline>(fl + i, r[0]);
        platform::storeFloats<platform::Isa::Baseline>(fr + i, r[1]);
        platform::storeFloats<platform::Isa::Baseline>(bl + i, r[2]);
        platform::storeFloats<platform::Isa::Baseline>(br + i, r[3]);
    }
    for (; i < n; ++i) {
        const V v = step(lanes(fl[i], fr[i], bl[i], br[i]));
        fl[i] = v[0], fr[i] = v[1], bl[i] = v[2], br[i] = v[3];
    }
    left.highPass.x1 = hpX1[0], right.highPass.x1 = hpX1[1];
    left.highPass.y1 = hpY1[0], right.highPass.y1 = hpY1[1];
    first.keep(0, left.emphasis);
    first.keep(1, right.emphasis);
    first.keep(2, left.toneLow);
    first.keep(3, right.toneLow);
    second.keep(0, left.toneHigh);
    second.keep(1, right.toneHigh);
}

using RunFn = void(Path&, Path&, int);

// Two paths fill half a register on every set, so the wider sets take the
// baseline's version.
const platform::Kernel<RunFn> runKernel{"EchoPaths.run", runBaseline, nullptr, nullptr};

} // namespace

void run(Path& left, Path& right, int n)
{
    if (n > 0)
        runKernel(left, right, n);
}

} // namespace echopaths
