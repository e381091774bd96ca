#include "platform/VectorLanes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace {

using platform::Isa;

// Sixteen floats through each set's lane operations, a register at a time:
// each lane's root and, per register, whether its mask (x < limit) has a lane
// set.
struct Result {
    float roots[16];
    bool any[4];
};

template <Isa isa>
[[gnu::always_inline]] inline void laneOps(const float* x, float limit, Result& r)
{
    using Ops = platform::LaneOps<isa>;
    constexpr int W = platform::lanesOf(isa);
    for (int at = 0, k = 0; at < 16; at += W, ++k) {
        platform::FloatsOf<isa> v = platform::loadFloats<isa>(x + at);
        const platform::IntsOf<isa> below = v < limit;
        r.any[k] = Ops::any(below);
        Ops::squareRoot(v);
        platform::storeFloats<isa>(r.roots + at, v);
    }
}

[[gnu::flatten]] void baseline(const float* x, float limit, Result& r)
{
    laneOps<Isa::Baseline>(x, limit, r);
}
[[gnu::target("avx2"), gnu::flatten]] void avx2(const float* x, float limit, Result& r)
{
    laneOps<Isa::Avx2>(x, limit, r);
}
[[gnu::target("avx512f"), gnu::flatten]] void avx512(const float* x, float limit, Result& r)
{
    laneOps<Isa::Avx512>(x, limit, r);
}

TEST(VectorLanes, EachSetTakesRootsAndTestsMasksLaneByLane)
{
    // A -1 in lane 13 alone: only the register that holds it has a lane
    // below 0. Roots of negatives are NaN in every set, as std::sqrt's.
    float x[16];
    for (int i = 0; i < 16; ++i)
        x[i] = 0.37f * static_cast<float>(i * i) + 1e-3f;
    x[13] = -1.0f;
    const Isa sets[] = {Isa::Baseline, Isa::Avx2, Isa::Avx512};
    for (Isa isa : sets) {
        if (isa > platform::machineIsa())
            continue;
        Result r{};
        if (isa == Isa::Avx512)
            avx512(x, 0.0f, r);
        else if (isa == Isa::Avx2)
            avx2(x, 0.0f, r);
        else
            baseline(x, 0.0f, r);
        const int W = platform::lanesOf(isa);
        for (int i = 0; i < 16; ++i) {
            const float expected = std::sqrt(x[i]);
            if (std::isnan(expected))
                EXPECT_TRUE(std::isnan(r.roots[i])) << platform::isaName(isa) << " lane " << i;
            else
                EXPECT_EQ(r.roots[i], expected) << platform::isaName(isa) << " lane " << i;
        }
        for (int k = 0; k < 16 / W; ++k)
            EXPECT_EQ(r.any[k], k == 13 / W) << platform::isaName(isa) << " register " << k;
    }
}

// A W x W block of distinct values, register k holding row k, turned over.
template <Isa isa>
[[gnu::always_inline]] inline void turn(float* block)
{
    constexpr int W = platform::lanesOf(isa);
    platform::FloatsOf<isa> r[W];
    for (int k = 0; k < W; ++k)
        r[k] = platform::loadFloats<isa>(block + k * W);
    platform::LaneOps<isa>::transpose(r);
    for (int k = 0; k < W; ++k)
        platform::storeFloats<isa>(block + k * W, r[k]);
}

[[gnu::flatten]] void turnBaseline(float* block)
{
    turn<Isa::Baseline>(block);
}
[[gnu::target("avx2"), gnu::flatten]] void turnAvx2(float* block)
{
    turn<Isa::Avx2>(block);
}

TEST(VectorLanes, TransposeMovesLaneJOfRegisterKToLaneKOfRegisterJ)
{
    for (Isa isa : {Isa::Baseline, Isa::Avx2}) {
        if (isa > platform::machineIsa())
            continue;
        const int W = platform::lanesOf(isa);
        float block[64];
        for (int i = 0; i < W * W; ++i)
            block[i] = static_cast<float>(i);
        isa == Isa::Avx2 ? turnAvx2(block) : turnBaseline(block);
        for (int k = 0; k < W; ++k)
            for (int j = 0; j < W; ++j)
                EXPECT_EQ(block[j * W + k], static_cast<float>(k * W + j)) << platform::isaName(isa) << " " << k << ", " << j;
    }
}

// Eight sixteen-lane registers, register k holding row k of two 8 x 8
// blocks side by side (lanes 0-7 the first, 8-15 the second), each turned.
[[gnu::target("avx512f"), gnu::flatten]] void turnHalvesAvx512(float* rows)
{
    platform::FloatsOf<Isa::Avx512> r[8];
    for (int k = 0; k < 8; ++k)
        r[k] = platform::loadFloats<Isa::Avx512>(rows + 16 * k);
    platform::LaneOps<Isa::Avx512>::transposeHalves(r);
    for (int k = 0; k < 8; ++k)
        platform::storeFloats<Isa::Avx512>(rows + 16 * k, r[k]);
}

TEST(VectorLanes, TransposeHalvesTurnsEachHalfOnItsOwn)
{
    if (platform::machineIsa() < Isa::Avx512)
        GTEST_SKIP() << "no AVX-512";
    float rows[128];
    for (int i = 0; i < 128; ++i)
        rows[i] = static_cast<float>(i);
    turnHalvesAvx512(rows);
    for (int k = 0; k < 8; ++k)
        for (int j = 0; j < 8; ++j)
            for (int h = 0; h < 2; ++h)
                EXPECT_EQ(rows[16 * j + 8 * h + k], static_cast<float>(16 * k + 8 * h + j))
                    << k << ", " << j << ", " << h;
}

} // namespace

namespace {

// Sixteen pairs through each set's lesser and greater, a register at a time.
template <Isa isa>
[[gnu::always_inline]] inline void extremes(const float* a, const float* b, float* low, float* high)
{
    using Ops = platform::LaneOps<isa>;
    constexpr int W = platform::lanesOf(isa);
    for (int at = 0; at < 16; at += W) {
        const platform::FloatsOf<isa> x = platform::loadFloats<isa>(a + at), y = platform::loadFloats<isa>(b + at);
        platform::FloatsOf<isa> l, h;
        Ops::lesser(l, x, y);
        Ops::greater(h, x, y);
        platform::storeFloats<isa>(low + at, l);
        platform::storeFloats<isa>(high + at, h);
    }
}

[[gnu::flatten]] void extremesBaseline(const float* a, const float* b, float* low, float* high)
{
    extremes<Isa::Baseline>(a, b, low, high);
}
[[gnu::target("avx2"), gnu::flatten]] void extremesAvx2(const float* a, const float* b, float* low, float* high)
{
    extremes<Isa::Avx2>(a, b, low, high);
}
[[gnu::target("avx512f"), gnu::flatten]] void extremesAvx512(const float* a, const float* b, float* low, float* high)
{
    extremes<Isa::Avx512>(a, b, low, high);
}

} // namespace

// The lesser is a < b ? a : b and the greater b < a ? a : b, to the bit:
// equal values and zeros of either sign give b, and so does a NaN on either
// side, which is what lets a kernel swap a comparison and a pick for them.
TEST(VectorLanes, LesserAndGreaterAreTheOrderedPickOfTheirOperands)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const float a[16] = {1.0f, 2.0f, -0.0f, 0.0f, nan, 3.0f, nan, -inf, 5.0f, -126.0f, -127.5f, 127.0f,
                         200.0f, 1e-6f, 1e-5f, -1.0f};
    const float b[16] = {2.0f, 1.0f, 0.0f, -0.0f, 3.0f, nan, nan, inf, 5.0f, -126.0f, -126.0f, 127.0f,
                         127.0f, 1e-5f, 1e-5f, -1.0f};
    const auto bits = [](float v) {
        std::uint32_t u;
        std::memcpy(&u, &v, sizeof u);
        return u;
    };
    for (Isa isa : {Isa::Baseline, Isa::Avx2, Isa::Avx512}) {
        if (isa > platform::machineIsa())
            continue;
        float low[16], high[16];
        if (isa == Isa::Avx512)
            extremesAvx512(a, b, low, high);
        else if (isa == Isa::Avx2)
            extremesAvx2(a, b, low, high);
        else
            extremesBaseline(a, b, low, high);
        for (int i = 0; i < 16; ++i) {
            EXPECT_EQ(bits(low[i]), bits(a[i] < b[i] ? a[i] : b[i])) << platform::isaName(isa) << " lane " << i;
            EXPECT_EQ(bits(high[i]), bits(b[i] < a[i] ? a[i] : b[i])) << platform::isaName(isa) << " lane " << i;
        }
    }
}
