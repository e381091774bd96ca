#include "platform/vdsp/VectorOps.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

namespace vdsp {

namespace {

// Four floats in one register (GCC and Clang vector extension): the
// decimating kernel names its accumulators so that they stay in registers.
using Vec4 = float __attribute__((vector_size(16)));

Vec4 load(const float* p)
{
    Vec4 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

float lanesSum(Vec4 v)
{
    return (v[0] + v[1]) + (v[2] + v[3]);
}

// Unit strides get a plain loop the compiler can vectorise.
template <typename Op>
void unary(const float* a, Stride sa, float* c, Stride sc, Length n, Op op)
{
    if (sa == 1 && sc == 1) {
        for (Length i = 0; i < n; ++i)
            c[i] = op(a[i]);
        return;
    }
    for (Length i = 0; i < n; ++i)
        c[static_cast<Stride>(i) * sc] = op(a[static_cast<Stride>(i) * sa]);
}

template <typename Op>
void binary(const float* a, Stride sa, const float* b, Stride sb, float* c, Stride sc, Length n, Op op)
{
    if (sa == 1 && sb == 1 && sc == 1) {
        for (Length i = 0; i < n; ++i)
            c[i] = op(a[i], b[i]);
        return;
    }
    for (Length i = 0; i < n; ++i) {
        const Stride s = static_cast<Stride>(i);
        c[s * sc] = op(a[s * sa], b[s * sb]);
    }
}

} // namespace

void vmul(const float* a, Stride strideA, const float* b, Stride strideB, float* c, Stride strideC, Length n)
{
    binary(a, strideA, b, strideB, c, strideC, n, [](float x, float y) { return x * y; });
}

void vadd(const float* a, Stride strideA, const float* b, Stride strideB, float* c, Stride strideC, Length n)
{
    binary(a, strideA, b, strideB, c, strideC, n, [](float x, float y) { return x + y; });
}

void vsub(const float* b, Stride strideB, const float* a, Stride strideA, float* c, Stride strideC, Length n)
{
    binary(a, strideA, b, strideB, c, strideC, n, [](float x, float y) { return x - y; });
}

void vdiv(const float* b, Stride strideB, const float* a, Stride strideA, float* c, Stride strideC, Length n)
{
    binary(a, strideA, b, strideB, c, strideC, n, [](float x, float y) { return x / y; });
}

void vsmul(const float* a, Stride strideA, float b, float* c, Stride strideC, Length n)
{
    unary(a, strideA, c, strideC, n, [b](float x) { return x * b; });
}

void vsdiv(const float* a, Stride strideA, float b, float* c, Stride strideC, Length n)
{
    unary(a, strideA, c, strideC, n, [b](float x) { return x / b; });
}

void vsadd(const float* a, Stride strideA, float b, float* c, Stride strideC, Length n)
{
    unary(a, strideA, c, strideC, n, [b](float x) { return x + b; });
}

void vsmsa(const float* a, Stride strideA, float b, float c, float* d, Stride strideD, Length n)
{
    unary(a, strideA, d, strideD, n, [b, c](float x) { return x * b + c; });
}

void vsma(const float* a, Stride strideA, float b, const float* c, Stride strideC, float* d, Stride strideD, Length n)
{
    binary(a, strideA, c, strideC, d, strideD, n, [b](float x, float y) { return x * b + y; });
}

void vsq(const float* a, Stride strideA, float* c, Stride strideC, Length n)
{
    unary(a, strideA, c, strideC, n, [](float x) { return x * x; });
}

void vabs(const float* a, Stride strideA, float* c, Stride strideC, Length n)
{
    unary(a, strideA, c, strideC, n, [](float x) { return std::fabs(x); });
}

void vclip(const float* a, Stride strideA, float low, float high, float* d, Stride strideD, Length n)
{
    unary(a, strideA, d, strideD, n, [low, high](float x) { return x < low ? low : (x > high ? high : x); });
}

void vlim(const float* a, Stride strideA, float b, float c, float* d, Stride strideD, Length n)
{
    unary(a, strideA, d, strideD, n, [b, c](float x) { return x >= b ? c : -c; });
}

void vdist(const float* a, Stride strideA, const float* b, Stride strideB, float* c, Stride strideC, Length n)
{
    binary(a, strideA, b, strideB, c, strideC, n, [](float x, float y) { return std::sqrt(x * x + y * y); });
}

float maxmgv(const float* a, Stride strideA, Length n)
{
    float m = 0.0f;
    for (Length i = 0; i < n; ++i)
        m = std::max(m, std::fabs(a[static_cast<Stride>(i) * strideA]));
    return m;
}

void sscal(Length n, float alpha, float* x, Stride strideX)
{
    unary(x, strideX, x, strideX, n, [alpha](float v) { return v * alpha; });
}

void conv(const float* a, Stride strideA, const float* f, Stride strideF, float* c, Stride strideC, Length n,
          Length p)
{
    Length i = 0;
    if (strideA == 1) {
        // A block of outputs lives in registers while the taps stream past;
        // each output still sums its products in tap order.
        constexpr Length block = 32;
        for (; i + block <= n; i += block) {
            float acc[block] = {};
            for (Length k = 0; k < p; ++k) {
                const float w = f[static_cast<Stride>(k) * strideF];
                const float* x = a + i + k;
                for (Length j = 0; j < block; ++j)
                    acc[j] += x[j] * w;
            }
            for (Length j = 0; j < block; ++j)
                c[static_cast<Stride>(i + j) * strideC] = acc[j];
        }
    }
    for (; i < n; ++i) {
        float sum = 0.0f;
        for (Length k = 0; k < p; ++k)
            sum += a[static_cast<Stride>(i + k) * strideA] * f[static_cast<Stride>(k) * strideF];
        c[static_cast<Stride>(i) * strideC] = sum;
    }
}

void desamp(const float* a, Length factor, const float* f, float* c, Length n, Length p)
{
    // Four outputs share every load of the taps; eight lanes per output keep
    // the additions independent.
    Length i = 0;
    for (; i + 4 <= n; i += 4) {
        const float* x0 = a + i * factor;
        const float* x1 = x0 + factor;
        const float* x2 = x1 + factor;
        const float* x3 = x2 + factor;
        Vec4 s0{}, t0{}, s1{}, t1{}, s2{}, t2{}, s3{}, t3{};
        Length k = 0;
        for (; k + 8 <= p; k += 8) {
            const Vec4 f0 = load(f + k), f1 = load(f + k + 4);
            s0 += f0 * load(x0 + k);
            t0 += f1 * load(x0 + k + 4);
            s1 += f0 * load(x1 + k);
            t1 += f1 * load(x1 + k + 4);
            s2 += f0 * load(x2 + k);
            t2 += f1 * load(x2 + k + 4);
            s3 += f0 * load(x3 + k);
            t3 += f1 * load(x3 + k + 4);
        }
        float sums[4] = {lanesSum(s0 + t0), lanesSum(s1 + t1), lanesSum(s2 + t2), lanesSum(s3 + t3)};
        for (; k < p; ++k) {
            sums[0] += f[k] * x0[k];
            sums[1] += f[k] * x1[k];
            sums[2] += f[k] * x2[k];
            sums[3] += f[k] * x3[k];
        }
        std::copy_n(sums, 4, c + i);
    }
    for (; i < n; ++i) {
        float sum = 0.0f;
        for (Length k = 0; k < p; ++k)
            sum += a[i * factor + k] * f[k];
        c[i] = sum;
    }
}

void hann_window(float* c, Length n)
{
    for (Length i = 0; i < n; ++i)
        c[i] = static_cast<float>(0.5 * (1.0 - std::cos(2.0 * std::numbers::pi * static_cast<double>(i) / n)));
}

void hamm_window(float* c, Length n)
{
    for (Length i = 0; i < n; ++i)
        c[i] = static_cast<float>(0.54 - 0.46 * std::cos(2.0 * std::numbers::pi * static_cast<double>(i) / n));
}

} // namespace vdsp
