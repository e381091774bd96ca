#pragma once

// The loops of the neural kernels (NeuralKernels.h), written once over a
// register type V. Each instruction set's source compiles them into its own
// versions: NeuralKernels.cpp the baseline's (and the dispatch),
// NeuralKernelsAvx2.cpp and NeuralKernelsAvx512.cpp the wider sets'. Every
// helper is inlined into the version that calls it, so no register of a
// wider set crosses a call.
#include "platform/NeuralKernels.h"
#include "platform/VectorDispatch.h"

#include <cstring>
#include <type_traits>

namespace platform::neural::lanes {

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
// tanh of rows [0, C) times sigmoid of rows [C, 2C).
struct GatedOp {};

// A WaveNet layer runs over tiles of two registers of frames, each signal
// row's frames in the lanes: every lane does useful work whatever the channel
// count. The scratch holds the tile's convolution (z) and activation (a), one
// row of kMaxTileFrames floats per channel.
constexpr long kMaxTileFrames = 32;

// Loads and stores of a tile's frames: a tail tile touches only its first
// `count` frames.
template <class V, bool Tail>
[[gnu::always_inline]] inline V loadFrames(const float* p, long count)
{
    if constexpr (Tail)
        return loadFirst<V>(p, count);
    else
        return load<V>(p);
}

template <class V, bool Tail>
[[gnu::always_inline]] inline void storeFrames(float* p, V v, long count)
{
    if constexpr (Tail)
        storeFirst(p, v, count);
    else
        store(p, v);
}

// Rows [o, o + R) of the convolution for frames [t, t + TV registers), bias
// added, into z.
template <class V, int R, int TV, bool Tail>
[[gnu::always_inline]] inline void convRows(const WaveNetLayer& p, long rows, long o, long t, long count, float* z)
{
    constexpr long L = lanesIn<V>;
    const long stride = paddedRows(rows);
    V acc[R][TV];
#pragma GCC unroll 16
    for (int r = 0; r < R; ++r)
#pragma GCC unroll 16
        for (int v = 0; v < TV; ++v)
            acc[r][v] = V{};
    for (long k = 0; k < p.taps; ++k) {
        const float* w = p.convWeights + k * stride * p.inputs + o;
        const float* x = p.input + t - p.dilation * (p.taps - 1 - k);
        for (long c = 0; c < p.inputs; ++c, w += stride, x += p.inputStride) {
            V xv[TV];
#pragma GCC unroll 16
            for (int v = 0; v < TV; ++v)
                xv[v] = loadFrames<V, Tail>(x + v * L, count - v * L);
#pragma GCC unroll 16
            for (int r = 0; r < R; ++r) {
                const float wr = w[r];
#pragma GCC unroll 16
                for (int v = 0; v < TV; ++v)
                    acc[r][v] += wr * xv[v];
            }
        }
    }
#pragma GCC unroll 16
    for (int r = 0; r < R; ++r) {
        const float b = p.convBias[o + r];
#pragma GCC unroll 16
        for (int v = 0; v < TV; ++v)
            store(z + (o + r) * kMaxTileFrames + v * L, acc[r][v] + b);
    }
}

// Rows [o, o + R) of the mixer for frames [t, t + TV registers), with the
// residual, into the output.
template <class V, int R, int TV, bool Tail>
[[gnu::always_inline]] inline void mixRows(const WaveNetLayer& p, long o, long t, long count, const float* a)
{
    constexpr long L = lanesIn<V>;
    const long C = p.channels;
    const long stride = paddedRows(C);
    V acc[R][TV];
#pragma GCC unroll 16
    for (int r = 0; r < R; ++r)
#pragma GCC unroll 16
        for (int v = 0; v < TV; ++v)
            acc[r][v] = V{};
    const float* w = p.mixerWeights + o;
    for (long c = 0; c < C; ++c, w += stride) {
        V av[TV];
#pragma GCC unroll 16
        for (int v = 0; v < TV; ++v)
            av[v] = load<V>(a + c * kMaxTileFrames + v * L);
#pragma GCC unroll 16
        for (int r = 0; r < R; ++r) {
            const float wr = w[r];
#pragma GCC unroll 16
            for (int v = 0; v < TV; ++v)
                acc[r][v] += wr * av[v];
        }
    }
#pragma GCC unroll 16
    for (int r = 0; r < R; ++r) {
        const float* x = p.input + (p.inputs == 1 ? 0 : (o + r) * p.inputStride) + t;
        float* y = p.output + (o + r) * p.outputStride + t;
#pragma GCC unroll 16
        for (int v = 0; v < TV; ++v)
            storeFrames<V, Tail>(y + v * L, acc[r][v] + loadFrames<V, Tail>(x + v * L, count - v * L), count - v * L);
    }
}

// Every row of the convolution and of the mixer, in blocks of six, four, two
// and one rows: a block shares each loaded register of frames among its rows.
template <class V, int TV, bool Tail>
[[gnu::always_inline]] inline void convAll(const WaveNetLayer& p, long rows, long t, long count, float* z)
{
    long o = 0;
    for (; o + 6 <= rows; o += 6)
        convRows<V, 6, TV, Tail>(p, rows, o, t, count, z);
    if (o + 4 <= rows) {
        convRows<V, 4, TV, Tail>(p, rows, o, t, count, z);
        o += 4;
    }
    if (o + 2 <= rows) {
        convRows<V, 2, TV, Tail>(p, rows, o, t, count, z);
        o += 2;
    }
    if (o < rows)
        convRows<V, 1, TV, Tail>(p, rows, o, t, count, z);
}

template <class V, int TV, bool Tail>
[[gnu::always_inline]] inline void mixAll(const WaveNetLayer& p, long t, long count, const float* a)
{
    const long rows = p.channels;
    long o = 0;
    for (; o + 6 <= rows; o += 6)
        mixRows<V, 6, TV, Tail>(p, o, t, count, a);
    if (o + 4 <= rows) {
        mixRows<V, 4, TV, Tail>(p, o, t, count, a);
        o += 4;
    }
    if (o + 2 <= rows) {
        mixRows<V, 2, TV, Tail>(p, o, t, count, a);
        o += 2;
    }
    if (o < rows)
        mixRows<V, 1, TV, Tail>(p, o, t, count, a);
}

// Frames [t, t + count) of a layer, count at most TV registers (all of them
// unless Tail).
template <class V, class Op, int TV, bool Tail>
[[gnu::always_inline]] inline void layerTile(const WaveNetLayer& p, long t, long count)
{
    constexpr long L = lanesIn<V>;
    const long C = p.channels;
    constexpr bool gated = std::is_same_v<Op, GatedOp>;
    float* z = p.scratch;
    float* a = z + (gated ? 2 * C : C) * kMaxTileFrames;

    convAll<V, TV, Tail>(p, gated ? 2 * C : C, t, count, z);

    for (long c = 0; c < C; ++c) {
        float* skip = p.skip + c * p.skipStride + t;
#pragma GCC unroll 16
        for (int v = 0; v < TV; ++v) {
            const float* zc = z + c * kMaxTileFrames + v * L;
            V y;
            if constexpr (gated)
                y = tanhLanes(load<V>(zc)) * sigmoidLanes(load<V>(zc + C * kMaxTileFrames));
            else
                y = Op::apply(load<V>(zc));
            store(a + c * kMaxTileFrames + v * L, y);
            storeFrames<V, Tail>(skip + v * L, loadFrames<V, Tail>(skip + v * L, count - v * L) + y, count - v * L);
        }
    }

    mixAll<V, TV, Tail>(p, t, count, a);
}

template <class V, int TV, class Op>
[[gnu::always_inline]] inline void layerFrames(const WaveNetLayer& p)
{
    constexpr long W = TV * lanesIn<V>;
    static_assert(W <= kMaxTileFrames);
    long t = 0;
    for (; t + W <= p.frames; t += W)
        layerTile<V, Op, TV, false>(p, t, W);
    for (; t < p.frames; t += lanesIn<V>)
        layerTile<V, Op, 1, true>(p, t, p.frames - t);
}

template <class V, int TV>
[[gnu::always_inline]] inline void layerLanes(const WaveNetLayer& p)
{
    if (p.gated)
        return layerFrames<V, TV, GatedOp>(p);
    switch (p.activation) {
    case Activation::Tanh:
        return layerFrames<V, TV, TanhOp>(p);
    case Activation::Sigmoid:
        return layerFrames<V, TV, SigmoidOp>(p);
    case Activation::FastTanh:
        return layerFrames<V, TV, FastTanhOp>(p);
    case Activation::HardTanh:
        return layerFrames<V, TV, HardTanhOp>(p);
    case Activation::Relu:
        return layerFrames<V, TV, ReluOp>(p);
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

// One instruction set's versions of the kernels.
using DenseFn = void(const DenseProduct&);
using MapFn = void(float*, long);
using LayerFn = void(const WaveNetLayer&);
using LstmFn = void(const LstmLayer&);
struct Versions {
    DenseFn* dense;
    MapFn* tanh;
    MapFn* sigmoid;
    MapFn* fastTanh;
    MapFn* hardTanh;
    MapFn* relu;
    LayerFn* layer;
    LstmFn* lstm;
};
// Constant-initialised, so they are set before any kernel registers.
extern const Versions avx2Versions;
extern const Versions avx512Versions;

} // namespace platform::neural::lanes
