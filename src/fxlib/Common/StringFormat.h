#pragma once

#include <cstddef>
#include <string>

// printf-style formatting of parameter names and texts, always in the C
// locale whatever the host's locale, limited to 2046 characters. A %s in the
// wide format takes a narrow string.
std::wstring wstringWithFormat(const wchar_t* format, ...);
std::string stringWithFormat(const char* format, ...);

// The longest text either formatter returns.
inline constexpr int kMaxFormattedLength = 2046;

// A gain in dB with its sign, two decimals inside +-10 dB and one outside:
// "+15.0dB", "+0.00dB", "-9.50dB", "-10.0dB".
std::wstring signedDecibelText(float gainDb);

// A knob value as the step of a ladder it reads as: the name of the first
// bound (ascending) that v lies below, else the last name (NaN included).
// Bound is the type the ladder compares in (float, or double where a stored
// text law compares in double).
template <class Bound, class Name, std::size_t N>
Name nameOfStep(Bound v, const Bound (&bounds)[N], const Name (&names)[N + 1])
{
    for (std::size_t i = 0; i < N; ++i)
        if (v < bounds[i])
            return names[i];
    return names[N];
}
