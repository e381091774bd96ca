#pragma once

// UUID texts as the preset library and the page write them: 36 characters,
// 8-4-4-4-12 upper-case hexadecimal digits.
#include <string>
#include <string_view>

namespace qv {

// The text read as a UUID by JUCE's rule (juce::Uuid from a string), so a
// text names the same preset here as in the JUCE code: characters that are
// not letters or digits are skipped; every digit or letter counts as one
// digit (a..z and A..Z as 10..35; a letter past f spills into the digit
// before it, as JUCE's reader does); digits pair up into bytes in order; a
// lone last digit and digits past the 32nd are dropped; missing bytes are
// zero. An empty or absent text gives the nil UUID.
std::string uuidFromText(std::string_view text);

// "00000000-0000-0000-0000-000000000000".
const std::string& nilUuid();

} // namespace qv
