#pragma once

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
