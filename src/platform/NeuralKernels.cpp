#include "platform/NeuralKernels.h"

#include "platform/VectorDispatch.h"

#include <cstring>

namespace platform::neural {

namespace {

using Float4 = FloatVector<4>::type;
using Float8 = FloatVector<8>::type;
using Float16 = FloatVector<16>::type;

template <class V>
constexpr long lanesIn = static_cast<long>(sizeof(V) / sizeof(float));

template <class V>
using MaskOf = decltype(V{} < V{});

template <class V>
[[gnu::always_inline]] inline V select(MaskOf<V> choose, V a, V b)
{
    using M = MaskOf<V>;
    return reinterpret_cast<V>((reinterpret_cast<M>(a) & choose) | (reinterpret_cast<M>(b) & ~choose));
}

template <class V>
[[gnu::always_inline]] inline V splat(float x)
{
    return V{} + x;
}

template <class V>
[[gnu::always_inline]] inline V absolute(V x)
{
    using M = MaskOf<V>;
    return reinterpret_cast<V>(reinterpret_cast<M>(x) & 0x7fffffff);
}

// tanh as a 13/6 rational function of x on [-7.905, 7.905] (held there; the
// function is 1 to single precision beyond), a few units in the last place
// from the true value; below 0.0004 in magnitude tanh(x) rounds to x. A NaN
// stays a NaN, so a fault inside a network reaches its output check.
template <class V>
[[gnu::always_inline]] inline V tanhLanes(V a)
{
    constexpr float bound = 7.90531110763549805f;
    V x = select<V>(a > bound, splat<V>(bound), a);
    x = select<V>(x < -bound, splat<V>(-bound), x);
    const V x2 = x * x;
    V p = x2 * -2.76076847742355e-16f + 2.00018790482477e-13f;
    p = x2 * p + -8.60467152213735e-11f;
    p = x2 * p + 5.12229709037114e-08f;
    p = x2 * p + 1.48572235717979e-05f;
    p = x2 * p + 6.37261928875436e-04f;
    p = x2 * p + 4.89352455891786e-03f;
    p = x * p;
    V q = x2 * 1.19825839466702e-06f + 1.18534705686654e-04f;
    q = x2 * q + 2.26843463243900e-03f;
    q = x2 * q + 4.89352518554385e-03f;
    return select<V>(absolute(a) < 0.0004f, a, p / q);
}

template <class V>
[[gnu::always_inline]] inline V sigmoidLanes(V x)
{
    return 0.5f + 0.5f * tanhLanes(x * 0.5f);
}

template <class V>
[[gnu::always_inline]] inline V fastTanhLanes(V x)
{
    constexpr float a = 2.45550752f, b = 0.821226656f, c = 0.893229842f, d = 2.44506645f, e = 0.814642727f;
    const V ax = absolute(x);
    const V x2 = x * x;
    const V numerator = x * ((ax * b + c) * x2 + (ax * a + a));
    const V denominator = absolute(x * e * ax + x) * (x2 + d) + d;
    return numerator / denominator;
}

template <class V>
[[gnu::always_inline]] inline V hardTanhLanes(V x)
{
    // std::max(x, -1) then std::min(., 1): a NaN passes through both.
    x = select<V>(x < -1.0f, splat<V>(-1.0f), x);
    return select<V>(splat<V>(1.0f) < x, splat<V>(1.0f), x);
}

template <class V>
[[gnu::always_inline]] inline V reluLanes(V x)
{
    return select<V>(x > 0.0f, x, V{});
}

// f over n floats in registers of V; the last few go through one register
// padded with zeros, so every value meets the same operations.
template <class V, class F>
[[gnu::always_inline]] inline void mapLanes(float* x, long n, F f)
{
    constexpr long L = lanesIn<V>;
    long i = 0;
    for (; i + L <= n; i += L) {
        V v;
        std::memcpy(&v, x + i, sizeof v);
        v = f(v);
        std::memcpy(x + i, &v, sizeof v);
    }
    if (i < n) {
        V v{};
        const auto bytes = static_cast<std::size_t>(n - i) * sizeof(float);
        std::memcpy(&v, x + i, bytes);
        v = f(v);
        std::memcpy(x + i, &v, bytes);
    }
}

// Rows [r, r + R lanes) of T output columns from t on. V may be a plain float
// (one row). Each output value sums its products in tap order, input by
// input, from 0, then adds its bias.
template <class V, int R, int T>
[[gnu::always_inline]] inline void denseTile(const DenseProduct& p, long r, long t)
{
    constexpr long L = lanesIn<V>;
    V acc[T][R];
    for (int j = 0; j < T; ++j)
        for (int i = 0; i < R; ++i)
            acc[j][i] = V{};
    const long tapSize = p.rows * p.inner;
    for (long k = 0; k < p.taps; ++k) {
        const float* w = p.weights + k * tapSize + r;
        const float* x = p.input + (t - p.tapStep * (p.taps - 1 - k)) * p.inputStride;
        for (long c = 0; c < p.inner; ++c) {
            V wv[R];
            for (int i = 0; i < R; ++i)
                std::memcpy(&wv[i], w + c * p.rows + i * L, sizeof(V));
            for (int j = 0; j < T; ++j) {
                const float xs = x[j * p.inputStride + c];
                for (int i = 0; i < R; ++i)
                    acc[j][i] += wv[i] * xs;
            }
        }
    }
    if (p.bias != nullptr)
        for (int i = 0; i < R; ++i) {
            V b;
            std::memcpy(&b, p.bias + r + i * L, sizeof b);
            for (int j = 0; j < T; ++j)
                acc[j][i] += b;
        }
    for (int j = 0; j < T; ++j)
        for (int i = 0; i < R; ++i)
            std::memcpy(p.output + (t + j) * p.outputStride + r + i * L, &acc[j][i], sizeof(V));
}

// Every column for rows [r, r + R lanes): tiles of T columns, then one by one.
template <class V, int R, int T>
[[gnu::always_inline]] inline void denseRows(const DenseProduct& p, long r)
{
    long t = 0;
    for (; t + T <= p.columns; t += T)
        denseTile<V, R, T>(p, r, t);
    for (; t < p.columns; ++t)
        denseTile<V, R, 1>(p, r, t);
}

// Rows in chunks of three, two, one register of V, then the rest narrower.
template <class V>
[[gnu::always_inline]] inline long denseChunks(const DenseProduct& p, long r)
{
    constexpr long L = lanesIn<V>;
    for (; r + 3 * L <= p.rows; r += 3 * L)
        denseRows<V, 3, 3>(p, r);
    if (r + 2 * L <= p.rows) {
        denseRows<V, 2, 4>(p, r);
        r += 2 * L;
    }
    if (r + L <= p.rows) {
        denseRows<V, 1, 4>(p, r);
        r += L;
    }
    return r;
}

[[gnu::always_inline]] inline void denseTail(const DenseProduct& p, long r)
{
    for (; r < p.rows; ++r)
        denseRows<float, 1, 4>(p, r);
}

template <class V>
[[gnu::always_inline]] inline void gatedLanes(float* work, long channels, long columns, long stride)
{
    constexpr long L = lanesIn<V>;
    for (long t = 0; t < columns; ++t) {
        float* a = work + t * stride;
        const float* b = a + channels;
        long j = 0;
        for (; j < channels; j += L) {
            const long count = channels - j < L ? channels - j : L;
            V va{}, vb{};
            const auto bytes = static_cast<std::size_t>(count) * sizeof(float);
            std::memcpy(&va, a + j, bytes);
            std::memcpy(&vb, b + j, bytes);
            const V y = tanhLanes(va) * sigmoidLanes(vb);
            std::memcpy(a + j, &y, bytes);
        }
    }
}

template <class V>
[[gnu::always_inline]] inline void lstmLanes(const float* gates, float* cell, float* state, long hidden)
{
    constexpr long L = lanesIn<V>;
    for (long j = 0; j < hidden; j += L) {
        const long count = hidden - j < L ? hidden - j : L;
        const auto bytes = static_cast<std::size_t>(count) * sizeof(float);
        V i{}, f{}, g{}, o{}, c{};
        std::memcpy(&i, gates + j, bytes);
        std::memcpy(&f, gates + hidden + j, bytes);
        std::memcpy(&g, gates + 2 * hidden + j, bytes);
        std::memcpy(&o, gates + 3 * hidden + j, bytes);
        std::memcpy(&c, cell + j, bytes);
        c = sigmoidLanes(f) * c + sigmoidLanes(i) * tanhLanes(g);
        const V h = sigmoidLanes(o) * tanhLanes(c);
        std::memcpy(cell + j, &c, bytes);
        std::memcpy(state + j, &h, bytes);
    }
}

// The versions per instruction set.

using DenseFn = void(const DenseProduct&);
using MapFn = void(float*, long);
using GatedFn = void(float*, long, long, long);
using LstmFn = void(const float*, float*, float*, long);

void denseBaseline(const DenseProduct& p)
{
    denseTail(p, denseChunks<Float4>(p, 0));
}

[[gnu::target("avx2")]] void denseAvx2(const DenseProduct& p)
{
    long r = denseChunks<Float8>(p, 0);
    if (r + 4 <= p.rows) {
        denseRows<Float4, 1, 4>(p, r);
        r += 4;
    }
    denseTail(p, r);
}

[[gnu::target("avx512f")]] void denseAvx512(const DenseProduct& p)
{
    long r = denseChunks<Float16>(p, 0);
    if (r + 8 <= p.rows) {
        denseRows<Float8, 1, 4>(p, r);
        r += 8;
    }
    if (r + 4 <= p.rows) {
        denseRows<Float4, 1, 4>(p, r);
        r += 4;
    }
    denseTail(p, r);
}

// The activations as operations on one register, for the map versions.
struct TanhOp {
    template <class V>
    [[gnu::always_inline]] static V apply(V v) { return tanhLanes(v); }
};
struct SigmoidOp {
    template <class V>
    [[gnu::always_inline]] static V apply(V v) { return sigmoidLanes(v); }
};
struct FastTanhOp {
    template <class V>
    [[gnu::always_inline]] static V apply(V v) { return fastTanhLanes(v); }
};
struct HardTanhOp {
    template <class V>
    [[gnu::always_inline]] static V apply(V v) { return hardTanhLanes(v); }
};
struct ReluOp {
    template <class V>
    [[gnu::always_inline]] static V apply(V v) { return reluLanes(v); }
};

template <class Op>
void mapBaseline(float* x, long n)
{
    mapLanes<Float4>(x, n, [](Float4 v) { return Op::apply(v); });
}

template <class Op>
[[gnu::target("avx2")]] void mapAvx2(float* x, long n)
{
    mapLanes<Float8>(x, n, [](Float8 v) { return Op::apply(v); });
}

template <class Op>
[[gnu::target("avx512f")]] void mapAvx512(float* x, long n)
{
    mapLanes<Float16>(x, n, [](Float16 v) { return Op::apply(v); });
}

void gatedBaseline(float* w, long c, long n, long s) { gatedLanes<Float4>(w, c, n, s); }
[[gnu::target("avx2")]] void gatedAvx2(float* w, long c, long n, long s) { gatedLanes<Float8>(w, c, n, s); }
[[gnu::target("avx512f")]] void gatedAvx512(float* w, long c, long n, long s) { gatedLanes<Float16>(w, c, n, s); }

void lstmBaseline(const float* g, float* c, float* h, long n) { lstmLanes<Float4>(g, c, h, n); }
[[gnu::target("avx2")]] void lstmAvx2(const float* g, float* c, float* h, long n) { lstmLanes<Float8>(g, c, h, n); }
[[gnu::target("avx512f")]] void lstmAvx512(const float* g, float* c, float* h, long n)
{
    lstmLanes<Float16>(g, c, h, n);
}

const Kernel<DenseFn> denseKernel{"neural.dense", denseBaseline, denseAvx2, denseAvx512};
const Kernel<MapFn> tanhKernel{"neural.tanh", mapBaseline<TanhOp>, mapAvx2<TanhOp>, mapAvx512<TanhOp>};
const Kernel<MapFn> sigmoidKernel{"neural.sigmoid", mapBaseline<SigmoidOp>, mapAvx2<SigmoidOp>, mapAvx512<SigmoidOp>};
const Kernel<MapFn> fastTanhKernel{"neural.fasttanh", mapBaseline<FastTanhOp>, mapAvx2<FastTanhOp>, mapAvx512<FastTanhOp>};
const Kernel<MapFn> hardTanhKernel{"neural.hardtanh", mapBaseline<HardTanhOp>, mapAvx2<HardTanhOp>, mapAvx512<HardTanhOp>};
const Kernel<MapFn> reluKernel{"neural.relu", mapBaseline<ReluOp>, mapAvx2<ReluOp>, mapAvx512<ReluOp>};
const Kernel<GatedFn> gatedKernel{"neural.gated", gatedBaseline, gatedAvx2, gatedAvx512};
const Kernel<LstmFn> lstmKernel{"neural.lstm", lstmBaseline, lstmAvx2, lstmAvx512};

} // namespace

void dense(const DenseProduct& product)
{
    if (product.rows > 0 && product.columns > 0)
        denseKernel(product);
}

void tanh(float* values, long n) { tanhKernel(values, n); }
void sigmoid(float* values, long n) { sigmoidKernel(values, n); }
void fastTanh(float* values, long n) { fastTanhKernel(values, n); }
void hardTanh(float* values, long n) { hardTanhKernel(values, n); }
void relu(float* values, long n) { reluKernel(values, n); }

void gatedTanhSigmoid(float* work, long channels, long columns, long stride)
{
    gatedKernel(work, channels, columns, stride);
}

void lstmStep(const float* gates, float* cell, float* state, long hidden) { lstmKernel(gates, cell, state, hidden); }

} // namespace platform::neural
