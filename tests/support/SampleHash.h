#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

// FNV-1a over the bit patterns of the samples: two renders hash alike only
// when they agree bit for bit. Chain calls by passing the previous hash.
inline constexpr std::uint64_t kSampleHashSeed = 0xcbf29ce484222325ULL;

inline std::uint64_t sampleHash(const std::vector<float>& samples, std::uint64_t h = kSampleHashSeed)
{
    for (float v : samples) {
        std::uint32_t bits;
        std::memcpy(&bits, &v, sizeof bits);
        for (int b = 0; b < 4; ++b) {
            h ^= (bits >> (8 * b)) & 0xffu;
            h *= 0x100000001b3ULL;
        }
    }
    return h;
}
