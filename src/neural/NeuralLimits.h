#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>

// Model files are outside input: every size a runner is built from is checked
// against these caps, and every count derived from them is computed with
// overflow checks, before anything is allocated. The caps sit well above any
// model a guitar amp needs (a few dozen channels, dilations up to a few
// thousand).
namespace neural_limits {

inline constexpr long kMaxChannels = 256;        // channels, hidden units
inline constexpr long kMaxKernelSize = 16;
inline constexpr long kMaxDilation = 32768;
inline constexpr long kMaxReceptiveField = 32768; // per layer array, and of a linear model
inline constexpr long kMaxLayers = 64;            // layers per array, arrays, ConvNet blocks, LSTM layers
inline constexpr long kMaxParameters = 64;        // named parameters of a model
inline constexpr std::int64_t kMaxMemoryBytes = std::int64_t{1} << 30;
// The longest block a runner can be prepared for.
inline constexpr long kMaxBlockFrames = 8192;

// a * b and a + b, or nothing when the result leaves int64.
inline std::optional<std::int64_t> mul(std::int64_t a, std::int64_t b)
{
    std::int64_t r;
    if (__builtin_mul_overflow(a, b, &r))
        return std::nullopt;
    return r;
}
inline std::optional<std::int64_t> add(std::int64_t a, std::int64_t b)
{
    std::int64_t r;
    if (__builtin_add_overflow(a, b, &r))
        return std::nullopt;
    return r;
}

// Throws a runtime error naming the setting unless low <= value <= high.
void checkRange(const char* model, const char* what, long long value, long long low, long long high);
// Throws unless a checked count exists and its floats fit the memory cap.
std::int64_t checkFloats(const char* model, std::optional<std::int64_t> floats);
// Throws when a weight is a NaN or an infinity (a value that did not fit a
// float when the file was read, or a damaged file).
void checkFinite(const char* model, std::span<const float> weights);

} // namespace neural_limits
