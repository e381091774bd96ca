#pragma once

// Standard base64 (RFC 4648 alphabet, "=" padding, no line breaks) for the
// presets' pictures.
#include <optional>
#include <string>
#include <string_view>

namespace qv::base64 {

std::string encode(std::string_view bytes);
// The bytes, or none when the text is empty, not a multiple of four long,
// holds a character outside the alphabet or padding anywhere but at the end.
std::optional<std::string> decode(std::string_view text);

} // namespace qv::base64
