#pragma once

#include "Common/StringFormat.h"

#include <array>
#include <cmath>
#include <cstddef>
#include <string>

// The values of a list of `count` types (amp models, filter kinds), each
// stored as index / 1000.
template <std::size_t count>
constexpr std::array<float, count> ampTypeValues()
{
    std::array<float, count> values{};
    for (std::size_t i = 0; i < count; ++i)
        values[i] = static_cast<float>(i) / 1000.0f;
    return values;
}

// A type value back to its index: 1000 v rounded half away from zero. A value
// far outside every list (infinity too) lands on +-1000000, so the
// conversion to int stays defined; NaN gives nanIndex.
inline int ampTypeIndex(float v, int nanIndex)
{
    if (std::isnan(v))
        return nanIndex;
    const float index = std::round(v * 1000.0f);
    if (!(std::fabs(index) <= 1.0e6f))
        return index > 0.0f ? 1000000 : -1000000;
    return static_cast<int>(index);
}

// The value text of the classic amp's type lists and first knobs: ten times
// the value with one decimal and a letter f after it, as they are shown.
inline std::wstring ampValueText(float value)
{
    return wstringWithFormat(L"%1.1ff", value * 10.0f);
}
