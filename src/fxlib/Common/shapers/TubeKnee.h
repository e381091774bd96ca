#pragma once

#include "Common/LaneMath.h"
#include "platform/VectorLanes.h"

#include <bit>
#include <cstdint>
#include <type_traits>

// The rational bends of the tube stages beyond their knees. With numerator =
// denominator = headroom h and slope 1 a bend is knee + h d / (d + h): slope 1
// at the knee, approaching knee + h.
namespace tubeKnee {

// Above the upper knee (d = u - knee > 0). T is a float or a register of
// floats (a GCC vector type), each lane taking the float's steps.
template <class T>
[[gnu::always_inline]] inline T upperBend(T u, float knee, float numerator, float denominator, float slope)
{
    const T d = u - knee;
    return knee + numerator * d / (d * slope + denominator);
}

// Below the lower knee (d = u - knee < 0).
template <class T>
[[gnu::always_inline]] inline T lowerBend(T u, float knee, float numerator, float denominator, float slope)
{
    const T d = u - knee;
    return knee + numerator * d / (denominator - d * slope);
}

// The knee curve of a stage with the fields upperKnee, upperNumerator,
// upperDenominator, upperSlope and their lower twins: linear between the
// knees, bent beyond them.
template <typename Stage>
float curve(const Stage& s, float u)
{
    if (u > s.upperKnee)
        return upperBend(u, s.upperKnee, s.upperNumerator, s.upperDenominator, s.upperSlope);
    if (u < s.lowerKnee)
        return lowerBend(u, s.lowerKnee, s.lowerNumerator, s.lowerDenominator, s.lowerSlope);
    return u;
}

// c ? a : b, chosen on the bits. A conditional expression would let the
// compiler put each side back behind a branch, and a loop with branches
// around divisions does not vectorise.
inline float pick(bool c, float a, float b)
{
    const std::uint32_t mask = 0u - static_cast<std::uint32_t>(c);
    return std::bit_cast<float>((mask & std::bit_cast<std::uint32_t>(a)) | (~mask & std::bit_cast<std::uint32_t>(b)));
}

// pick over the lanes of a register.
template <class V>
    requires(!std::is_same_v<V, float>)
[[gnu::always_inline]] inline V pick(lanes::MaskOf<V> c, V a, V b)
{
    return lanes::select<V>(c, a, b);
}

// curve() without branches: both bends are computed and the piece that
// applies is picked, which gives curve()'s value for every u (a bend that
// does not apply may divide by zero; its value is dropped). u is a float or
// a register of floats.
template <typename Stage, class T>
[[gnu::always_inline]] inline T curveBranchFree(const Stage& s, T u)
{
    const T upper = upperBend(u, s.upperKnee, s.upperNumerator, s.upperDenominator, s.upperSlope);
    const T lower = lowerBend(u, s.lowerKnee, s.lowerNumerator, s.lowerDenominator, s.lowerSlope);
    return pick(u > s.upperKnee, upper, pick(u < s.lowerKnee, lower, u));
}

// curveBranchFree over a register of the set isa, working out each bend
// only where a lane lies past its knee: a register between the knees, or on
// one side of them, skips the divisions whose values the picks would drop.
// Every lane is curveBranchFree's. A kernel that uses it for a wider set is
// flattened (see platform/VectorLanes.h).
template <platform::Isa isa, typename Stage>
[[gnu::always_inline]] inline platform::FloatsOf<isa> curveOfRegister(const Stage& s, platform::FloatsOf<isa> u)
{
    using O = platform::LaneOps<isa>;
    using V = platform::FloatsOf<isa>;
    const auto any = [](const auto& mask) {
        if constexpr (std::is_integral_v<std::remove_cvref_t<decltype(mask)>>)
            return mask != 0;
        else
            return O::any(mask);
    };
    const auto below = O::less(u, lanes::splat<V>(s.lowerKnee));
    const auto above = O::less(lanes::splat<V>(s.upperKnee), u);
    V y = u;
    if (any(below))
        y = O::pick(below, lowerBend(u, s.lowerKnee, s.lowerNumerator, s.lowerDenominator, s.lowerSlope), y);
    if (any(above))
        y = O::pick(above, upperBend(u, s.upperKnee, s.upperNumerator, s.upperDenominator, s.upperSlope), y);
    return y;
}

} // namespace tubeKnee
