#pragma once

// A value together with the version it was read with, and the handler of
// the amendments ("patch") a versioned document may carry.

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string_view>

namespace qv {

struct Version {
    std::uint32_t major = 0;
    std::uint32_t minor = 0;
    std::uint32_t patch = 0;

    bool operator==(const Version&) const = default;

    // Exactly three runs of decimal digits joined by dots, each fitting 32
    // bits ("01.002.3" is 1.2.3); anything else gives nothing.
    static std::optional<Version> parse(std::string_view text);
};

// Leaves the value as it is: no amendments are applied.
template <typename T>
struct BasicPatchHandler {
    static void apply(T&, const nlohmann::json& /*patch*/) {}
};

template <typename T, typename PatchHandler>
struct Versioned {
    using value_type = T;
    using patch_handler = PatchHandler;

    T value{};
    Version version{};
};

inline std::optional<Version> Version::parse(std::string_view text)
{
    std::uint32_t parts[3] = {0, 0, 0};
    int part = 0;
    bool digitSeen = false;
    for (const char c : text) {
        if (c == '.') {
            if (!digitSeen || part == 2)
                return std::nullopt;
            ++part;
            digitSeen = false;
        } else if (c >= '0' && c <= '9') {
            const std::uint64_t next = std::uint64_t{parts[part]} * 10 + static_cast<std::uint64_t>(c - '0');
            if (next > UINT32_MAX)
                return std::nullopt;
            parts[part] = static_cast<std::uint32_t>(next);
            digitSeen = true;
        } else {
            return std::nullopt;
        }
    }
    if (part != 2 || !digitSeen)
        return std::nullopt;
    return Version{parts[0], parts[1], parts[2]};
}

} // namespace qv
