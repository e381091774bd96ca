#pragma once

#include "neural/DSP.h"

#include <span>
#include <vector>

template <typename T>
class Linear;

// The "Linear" architecture: one finite impulse response over the last
// receptive_field input samples, plus a bias.
template <>
class Linear<float> : public Buffer<float> {
public:
    Linear(int receptiveField, bool hasBias, std::span<const float> weights);

    // Oldest sample first: the file's weights reversed.
    std::vector<float> weight;
    float bias = 0.0f;

protected:
    void _process_core_() override;
};
