#pragma once

#include <cmath>
#include <type_traits>

namespace qv::vantor::dsp {

// Transfer curves shared by the preamp's tube stages and the power tube.

// The asymmetric triode: cubic pieces joined at -1, -0.5, 0.9 and 1, flat
// beyond; it passes -0.406101 at 0, a DC offset the filters around it remove.
inline float asymmetricTriode(float x)
{
    if (x <= -1.0f)
        return -1.0f;
    if (x <= -0.5f)
        return ((0.560128f * x + 1.94205f) * x + 2.20372f) * x - 0.178206f;
    if (x <= 0.9f)
        return ((-0.0964904f * x + 0.373853f) * x + 1.12798f) * x - 0.406101f;
    if (x <= 1.0f)
        return ((-160.228f * x + 448.817f) * x - 416.951f) * x + 129.362f;
    return 1.0f;
}

// |x| of a float, or lane by lane of a vector of floats (GCC vector
// extension), so one curve serves the scalar loops and the vector kernels.
template <class T>
[[gnu::always_inline]] inline T magnitude(T x)
{
    if constexpr (std::is_same_v<T, float>) {
        return std::fabs(x);
    } else {
        using Bits = decltype(x < x);
        return (T)((Bits)x & 0x7fffffff);
    }
}

// The two-sided front end of the cascade curves: a soft input stage, then
// the positive and negative halves squashed by different amounts. Only one
// half is non-zero, so one division serves both.
template <class T>
[[gnu::always_inline]] inline T cascadeFrontEnd(T x, float drive)
{
    const T h = drive * x / (1.0f + 0.08f * magnitude(x));
    // Both slopes are computed and one is picked, so loops over this vectorise.
    const T positive = 0.875f * h;
    const T negative = 1.25f * magnitude(h);
    return h / (1.0f + (h > 0.0f ? positive : negative));
}

} // namespace qv::vantor::dsp
