#pragma once

// Writes a stereo 32-bit float WAV file (the demo renders).
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

namespace wav {

template <class T>
void put(std::ofstream& out, T value)
{
    // WAV fields are little-endian, as is every host this builds on.
    out.write(reinterpret_cast<const char*>(&value), sizeof(value));
}

inline bool writeWav(const std::string& path, const std::vector<float>& left, const std::vector<float>& right, uint32_t rate)
{
    std::ofstream out(path, std::ios::binary);
    if (!out)
        return false;
    const uint32_t frames = static_cast<uint32_t>(left.size());
    const uint32_t dataBytes = frames * 2 * sizeof(float);
    out.write("RIFF", 4);
    put<uint32_t>(out, 4 + (8 + 16) + (8 + 4) + (8 + dataBytes));
    out.write("WAVE", 4);
    out.write("fmt ", 4);
    put<uint32_t>(out, 16);
    put<uint16_t>(out, 3); // IEEE float
    put<uint16_t>(out, 2);
    put<uint32_t>(out, rate);
    put<uint32_t>(out, rate * 2 * sizeof(float));
    put<uint16_t>(out, 2 * sizeof(float));
    put<uint16_t>(out, 32);
    out.write("fact", 4);
    put<uint32_t>(out, 4);
    put<uint32_t>(out, frames);
    out.write("data", 4);
    put<uint32_t>(out, dataBytes);
    for (uint32_t i = 0; i < frames; ++i) {
        put<float>(out, left[i]);
        put<float>(out, right[i]);
    }
    return static_cast<bool>(out);
}

} // namespace wav
