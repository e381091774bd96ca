#pragma once

#include "neural/Activations.h"
#include "neural/Convolution.h"
#include "neural/DSP.h"
#include "neural/Matrix.h"

#include <span>
#include <string>
#include <vector>

namespace convnet {

// One dilated convolution (kernel size 2) with batch normalisation folded
// into a scale and an offset per channel, then the activation.
struct ConvNetBlock {
    Conv1D conv;
    std::vector<float> norm_scale;
    std::vector<float> norm_offset;
    bool normalised = false;
    activations::Activation* activation = nullptr;
};

template <typename T>
class ConvNet;

// The "ConvNet" architecture: a stack of blocks over the input history and a
// linear head, with a fade-in over 100 samples. Its receptive_field is the
// largest dilation, the past each block's signal keeps across a rewind.
template <>
class ConvNet<float> : public Buffer<float> {
public:
    ConvNet(int channels, const std::vector<int>& dilations, bool batchnorm, const std::string& activation,
            std::span<const float> weights);

    void prepare(int maxFrames) override;

    std::vector<ConvNetBlock> blocks;
    std::vector<neural::Matrix> block_signals;
    std::vector<float> head_weight;
    float head_bias = 0.0f;
    long long fade_position = 0;
    long long fade_length = 100;

protected:
    void _process_core_() override;
    void _update_buffers_() override;
    void _rewind_buffers_() override;
};

} // namespace convnet
