#include "platform/NeuralKernels.h"

#include "platform/VectorDispatch.h"

#include <cstring>
#include <type_traits>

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

// x in every lane (x - 0 is x, a negative zero included, so this is a plain
// broadcast).
template <class V>
[[gnu::always_inline]] inline V splat(float x)
{
    return x - V{};
}

template <class V>
[[gnu::always_inline]] inline V absolute(V x)
{
    using M = MaskOf<V>;
    return reinterpret_cast<V>(reinterpret_cast<M>(x) & 0x7fffffff);
}

template <class V>
[[gnu::always_inline]] inline V load(const float* p)
{
    V v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

template <class V>
[[gnu::always_inline]] inline void store(float* p, V v)
{
    std::memcpy(p, &v, sizeof v);
}

// Registers of half the width, down to two floats, for the partial loads and
// stores below: they assemble and split registers without going through
// memory (a narrow store read back as a wide register stalls).
using Float2 = float __attribute__((vector_size(8)));
template <class V>
struct HalfOf;
template <>
struct HalfOf<Float4> {
    using type = Float2;
};
template <>
struct HalfOf<Float8> {
    using type = Float4;
};
template <>
struct HalfOf<Float16> {
    using type = Float8;
};

template <class V>
[[gnu::always_inline]] inline auto lowHalf(V v)
{
    if constexpr (lanesIn<V> == 16)
        return __builtin_shufflevector(v, v, 0, 1, 2, 3, 4, 5, 6, 7);
    else if constexpr (lanesIn<V> == 8)
        return __builtin_shufflevector(v, v, 0, 1, 2, 3);
    else
        return __builtin_shufflevector(v, v, 0, 1);
}

template <class V>
[[gnu::always_inline]] inline auto highHalf(V v)
{
    if constexpr (lanesIn<V> == 16)
        return __builtin_shufflevector(v, v, 8, 9, 10, 11, 12, 13, 14, 15);
    else if constexpr (lanesIn<V> == 8)
        return __builtin_shufflevector(v, v, 4, 5, 6, 7);
    else
        return __builtin_shufflevector(v, v, 2, 3);
}

template <class H>
[[gnu::always_inline]] inline auto joinHalves(H low, H high)
{
    if constexpr (lanesIn<H> == 8)
        return __builtin_shufflevector(low, high, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    else if constexpr (lanesIn<H> == 4)
        return __builtin_shufflevector(low, high, 0, 1, 2, 3, 4, 5, 6, 7);
    else
        return __builtin_shufflevector(low, high, 0, 1, 2, 3);
}

// The first `count` floats from p (all of them when count >= the lanes), the
// other lanes 0; nothing past them is read.
template <class V>
[[gnu::always_inline]] inline V loadFirst(const float* p, long count)
{
    constexpr long L = lanesIn<V>;
    if (count >= L)
        return load<V>(p);
    if constexpr (L == 2) {
        return count == 1 ? V{p[0], 0.0f} : V{};
    } else {
        using H = typename HalfOf<V>::type;
        if (count >= L / 2)
            return joinHalves(load<H>(p), loadFirst<H>(p + L / 2, count - L / 2));
        return joinHalves(loadFirst<H>(p, count), H{});
    }
}

// Stores the first `count` lanes of v (all of them when count >= the lanes).
template <class V>
[[gnu::always_inline]] inline void storeFirst(float* p, V v, long count)
{
    constexpr long L = lanesIn<V>;
    if (count >= L) {
        store(p, v);
    } else if constexpr (L == 2) {
        if (count == 1)
            p[0] = v[0];
    } else if (count >= L / 2) {
        store(p, lowHalf(v));
        storeFirst(p + L / 2, highHalf(v), count - L / 2);
    } else {
        storeFirst(p, lowHalf(v), count);
    }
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
    for (; i + L <= n; i += L)
        store(x + i, f(load<V>(x + i)));
    if (i < n)
        storeFirst(x + i, f(loadFirst<V>(x + i, n - i)), n - i);
}

// acc[j][i] += the products for rows [i L, (i + 1) L) of the weights and
// column j of the input: tap by tap, input by input. Tap k of the weights
// starts tapSize floats after tap k - 1, a weight column `stride` floats
// after the one before; tap k reads the input tapStep * (taps - 1 - k)
// columns before column j.
template <class V, int R, int T>
[[gnu::always_inline]] inline void accumulate(V (&acc)[T][R], const float* weights, long stride, long tapSize,
                                              long taps, long inner, const float* input, long inputStride,
                                              long tapStep)
{
    constexpr long L = lanesIn<V>;
    for (long k = 0; k < taps; ++k) {
        const float* w = weights + k * tapSize;
        const float* x = input - tapStep * (taps - 1 - k) * inputStride;
        for (long c = 0; c < inner; ++c, w += stride, ++x) {
            V wv[R];
#pragma GCC unroll 16
            for (int i = 0; i < R; ++i)
                wv[i] = load<V>(w + i * L);
#pragma GCC unroll 16
            for (int j = 0; j < T; ++j) {
                const float xs = x[j * inputStride];
#pragma GCC unroll 16
                for (int i = 0; i < R; ++i)
                    acc[j][i] += wv[i] * xs;
            }
        }
    }
}

template <class V, int R, int T>
[[gnu::always_inline]] inline void clear(V (&acc)[T][R])
{
#pragma GCC unroll 16
    for (int j = 0; j < T; ++j)
#pragma GCC unroll 16
        for (int i = 0; i < R; ++i)
            acc[j][i] = V{};
}

// Rows [r, r + R registers) of T output columns from t on; rows past the
// matrix's own are padding and are not stored. Each output value sums its
// products in tap order, input by input, from 0, then adds its bias.
template <class V, int R, int T>
[[gnu::always_inline]] inline void denseTile(const DenseProduct& p, long r, long t)
{
    constexpr long L = lanesIn<V>;
    const long stride = paddedRows(p.rows);
    V acc[T][R];
    clear(acc);
    accumulate(acc, p.weights + r, stride, stride * p.inner, p.taps, p.inner, p.input + t * p.inputStride,
               p.inputStride, p.tapStep);
    if (p.bias != nullptr)
#pragma GCC unroll 16
        for (int i = 0; i < R; ++i) {
            const V b = load<V>(p.bias + r + i * L);
#pragma GCC unroll 16
            for (int j = 0; j < T; ++j)
                acc[j][i] += b;
        }
#pragma GCC unroll 16
    for (int i = 0; i < R; ++i)
#pragma GCC unroll 16
        for (int j = 0; j < T; ++j)
            storeFirst(p.output + (t + j) * p.outputStride + r + i * L, acc[j][i], p.rows - (r + i * L));
}

// Every column for rows [r, r + R registers): tiles of T columns, then one
// by one.
template <class V, int R, int T>
[[gnu::always_inline]] inline void denseRows(const DenseProduct& p, long r)
{
    long t = 0;
    for (; t + T <= p.columns; t += T)
        denseTile<V, R, T>(p, r, t);
    for (; t < p.columns; ++t)
        denseTile<V, R, 1>(p, r, t);
}

// The rows in blocks of three registers, then two or one: a block shares each
// input value's broadcast among its registers.
template <class V>
[[gnu::always_inline]] inline void denseAll(const DenseProduct& p)
{
    constexpr long L = lanesIn<V>;
    long vectors = (p.rows + L - 1) / L;
    long r = 0;
    for (; vectors >= 3 && !(vectors == 4); vectors -= 3, r += 3 * L)
        denseRows<V, 3, 3>(p, r);
    for (; vectors >= 2; vectors -= 2, r += 2 * L)
        denseRows<V, 2, 4>(p, r);
    if (vectors == 1)
        denseRows<V, 1, 4>(p, r);
}

// The activations as operations on one register.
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
template <class V>
[[gnu::always_inline]] inline void gatedLanes(float* work, long channels, long columns, long stride)
{
    constexpr long L = lanesIn<V>;
    for (long t = 0; t < columns; ++t) {
        float* a = work + t * stride;
        const float* b = a + channels;
        for (long j = 0; j < channels; j += L) {
            const long count = channels - j;
            const V y = tanhLanes(loadFirst<V>(a + j, count)) * sigmoidLanes(loadFirst<V>(b + j, count));
            storeFirst(a + j, y, count);
        }
    }
}

// The recurrent part of one LSTM column: rows [r, r + R registers) of the
// gates, which hold the input's products, get the state's products and the
// bias.
template <class V, int R>
[[gnu::always_inline]] inline void recurrentRows(const LstmLayer& p, long r, float* gates, const float* h)
{
    constexpr long L = lanesIn<V>;
    const long stride = paddedRows(4 * p.hidden);
    V acc[1][R];
#pragma GCC unroll 16
    for (int i = 0; i < R; ++i)
        acc[0][i] = load<V>(gates + r + i * L);
    accumulate(acc, p.weights + p.inputs * stride + r, stride, 0, 1, p.hidden, h, 0, 0);
#pragma GCC unroll 16
    for (int i = 0; i < R; ++i)
        store(gates + r + i * L, acc[0][i] + load<V>(p.bias + r + i * L));
}

template <class V, int MaxR>
[[gnu::always_inline]] inline void lstmLanes(const LstmLayer& p)
{
    constexpr long L = lanesIn<V>;
    const long H = p.hidden;
    const long G = paddedRows(4 * H);
    DenseProduct inputs;
    inputs.weights = p.weights;
    inputs.rows = G;
    inputs.inner = p.inputs;
    inputs.input = p.input;
    inputs.inputStride = p.inputs;
    inputs.output = p.scratch;
    inputs.outputStride = G;
    inputs.columns = p.columns;
    denseAll<V>(inputs);

    const float* h = p.state;
    for (long t = 0; t < p.columns; ++t) {
        float* gates = p.scratch + t * G;
        long r = 0;
        long left = G / L;
        for (; left >= MaxR; left -= MaxR, r += MaxR * L)
            recurrentRows<V, MaxR>(p, r, gates, h);
        for (; left >= 2; left -= 2, r += 2 * L)
            recurrentRows<V, 2>(p, r, gates, h);
        if (left == 1)
            recurrentRows<V, 1>(p, r, gates, h);

        float* out = p.output + t * H;
        for (long j = 0; j < H; j += L) {
            const long count = H - j;
            const V i = loadFirst<V>(gates + j, count);
            const V f = loadFirst<V>(gates + H + j, count);
            const V g = loadFirst<V>(gates + 2 * H + j, count);
            const V o = loadFirst<V>(gates + 3 * H + j, count);
            const V c = sigmoidLanes(f) * loadFirst<V>(p.cell + j, count) + sigmoidLanes(i) * tanhLanes(g);
            storeFirst(p.cell + j, c, count);
            storeFirst(out + j, sigmoidLanes(o) * tanhLanes(c), count);
        }
        h = out;
    }
    if (p.columns > 0)
        for (long j = 0; j < H; j += L)
            storeFirst(p.state + j, loadFirst<V>(h + j, H - j), H - j);
}

// The versions per instruction set.

using DenseFn = void(const DenseProduct&);
using MapFn = void(float*, long);
using GatedFn = void(float*, long, long, long);
using LstmFn = void(const LstmLayer&);

void denseBaseline(const DenseProduct& p)
{
    denseAll<Float4>(p);
}

[[gnu::target("avx2")]] void denseAvx2(const DenseProduct& p)
{
    denseAll<Float8>(p);
}

[[gnu::target("avx512f")]] void denseAvx512(const DenseProduct& p)
{
    denseAll<Float16>(p);
}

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

void lstmBaseline(const LstmLayer& p) { lstmLanes<Float4, 8>(p); }
[[gnu::target("avx2")]] void lstmAvx2(const LstmLayer& p) { lstmLanes<Float8, 8>(p); }
[[gnu::target("avx512f")]] void lstmAvx512(const LstmLayer& p) { lstmLanes<Float16, 8>(p); }

const Kernel<DenseFn> denseKernel{"neural.dense", denseBaseline, denseAvx2, denseAvx512};
const Kernel<MapFn> tanhKernel{"neural.tanh", mapBaseline<TanhOp>, mapAvx2<TanhOp>, mapAvx512<TanhOp>};
const Kernel<MapFn> sigmoidKernel{"neural.sigmoid", mapBaseline<SigmoidOp>, mapAvx2<SigmoidOp>, mapAvx512<SigmoidOp>};
const Kernel<MapFn> fastTanhKernel{"neural.fasttanh", mapBaseline<FastTanhOp>, mapAvx2<FastTanhOp>, mapAvx512<FastTanhOp>};
const Kernel<MapFn> hardTanhKernel{"neural.hardtanh", mapBaseline<HardTanhOp>, mapAvx2<HardTanhOp>, mapAvx512<HardTanhOp>};
const Kernel<MapFn> reluKernel{"neural.relu", mapBaseline<ReluOp>, mapAvx2<ReluOp>, mapAvx512<ReluOp>};
const Kernel<GatedFn> gatedKernel{"neural.gated", gatedBaseline, gatedAvx2, gatedAvx512};
const Kernel<LstmFn> lstmKernel{"neural.lstm_layer", lstmBaseline, lstmAvx2, lstmAvx512};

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

void lstmLayer(const LstmLayer& layer)
{
    if (layer.columns > 0)
        lstmKernel(layer);
}

} // namespace platform::neural
