/*
 * Throws std::runtime_error when a model's sizes, memory or weights break a limit, with the
 * model's name leading the message; values within the limits pass without effect.
 */
#include "neural/NeuralLimits.h"

#include <cmath>

namespace neural_limits {

void checkRange(const char* model, const char* what, long long value, long long low, long long high)
{
    if (value < low || value > high)
        throw std::runtime_error(std::string(model) + ": " + what + " " + std::to_string(value) + " is outside " +
                                 std::to_string(low) + ".." + std::to_string(high));
}

std::int64_t checkFloats(const char* model, std::optional<std::int64_t> floats)
{
    // Dividing the cap avoids an overflowing multiplication: 2^30 bytes / 4 gives 268435456
    // floats, and exactly that many still pass.
    if (!floats || *floats < 0 || *floats > kMaxMemoryBytes / static_cast<std::int64_t>(sizeof(float)))
        throw std::runtime_error(std::string(model) + ": the model needs more than " +
                                 std::to_string(kMaxMemoryBytes >> 20) + " MiB of memory");
    return *floats;
}

void checkFinite(const char* model, std::span<const float> weights)
{
    // Stops at the first bad weight and reports its index; an empty span passes.
    for (std::size_t i = 0; i < weights.size(); ++i)
        if (!std::isfinite(weights[i]))
            throw std::runtime_error(std::string(model) + ": weight " + std::to_string(i) + " is not a finite number");
}

} // namespace neural_limits
