#pragma once

// A random (version 4) 128-bit unique id drawn from the system's random
// source, written as 32 lower-case hexadecimal digits.
#include <array>
#include <cstdint>
#include <string>

namespace qv {

class Uuid {
public:
    // A new random id with the version 4 and variant bits set.
    Uuid();
    std::string toString() const;
    const std::array<std::uint8_t, 16>& bytes() const { return m_bytes; }

private:
    std::array<std::uint8_t, 16> m_bytes{};
};

} // namespace qv
