#pragma once

#include "Common/StringFormat.h"

#include <climits>
#include <cmath>
#include <span>
#include <string>
#include <vector>

// What the two universal Vantor effects share: how a physical parameter value
// names a whole number, an enumeration's text, and the two-decimal text.
namespace qv::vantor::universal {

// The whole part of v (truncated toward zero). A value beyond the int range,
// or not a number, gives INT_MIN, which no enumeration holds: converting it
// directly would be undefined and could pick any entry of a table.
inline int wholePart(float v)
{
    if (!(std::fabs(v) < 2147483648.0f)) // 2^31
        return INT_MIN;
    return static_cast<int>(v);
}

// The name of entry wholePart(v) of names, or "Unknown".
inline std::wstring enumerationText(std::span<const char* const> names, float v)
{
    const int n = wholePart(v);
    if (n < 0 || n >= static_cast<int>(names.size()))
        return L"Unknown";
    return wstringWithFormat(L"%s", names[static_cast<size_t>(n)]);
}

// A physical value as a stream set to fixed with precision 2 shows it.
inline std::wstring twoDecimals(float v)
{
    return wstringWithFormat(L"%.2f", static_cast<double>(v));
}

// The value list of a discrete parameter: the enumeration numbers themselves.
inline std::vector<float> numbersFrom(int first, int last)
{
    std::vector<float> values;
    for (int n = first; n <= last; ++n)
        values.push_back(static_cast<float>(n));
    return values;
}

} // namespace qv::vantor::universal
