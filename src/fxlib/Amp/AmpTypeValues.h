#pragma once

#include <array>
#include <cstddef>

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
