#pragma once

#include "neural/Activations.h"
#include "neural/Convolution.h"
#include "neural/DSP.h"
#include "neural/Matrix.h"

#include <span>
#include <string>
#include <vector>

namespace qv {

// The settings of one layer array as a model file gives them.
struct LayerArrayParams {
    int input_size = 0;
    int condition_size = 0;
    int head_size = 0;
    int channels = 0;
    int kernel_size = 0;
    std::vector<int> dilations;
    std::string activation;
    bool gated = false;
    bool head_bias = false;
};

class _DilatedConv : public Conv1D {};

// One gated (or plainly activated) dilated convolution with its 1x1 mixer.
struct _Layer {
    _DilatedConv conv;
    Conv1x1 mixer;
    activations::Activation* activation = nullptr;
    bool gated = false;
};

// A stack of layers with one input history per layer. A history holds
// 65536 + RF - 1 frames, so that the copy of a rewind comes about once every
// 65536 / n blocks. Signals are held a channel per column (the frames of one
// channel contiguous), as the layer kernel reads them.
struct _LayerArray {
    long long write_column = 0;
    std::vector<neural::Matrix> histories;
    std::vector<_Layer> layers;

    int _get_receptive_field() const;
    int channels = 0;
    int kernel_size = 0;
};

template <typename T>
class WaveNet;

// The "WaveNet" and "CatWaveNet" architectures: layer arrays of gated dilated
// causal convolutions whose activated outputs sum into skip sums, a 1x1 head
// over the total, and a fade-in over 4000 samples after construction.
//
// Supported shape (anything else fails construction): one or more arrays,
// each with one or more dilations, one channel count for all, the head_size
// of every array but the last equal to it and the last head_size 1.
template <>
class WaveNet<float> : public DSP<float> {
public:
    // The history length every layer array keeps beyond its receptive field.
    static constexpr long kHistoryFrames = 65536;

    WaveNet(const std::vector<LayerArrayParams>& layerArrays, bool head, const std::vector<std::string>& paramNames,
            std::span<const float> weights);

    void finalize_(int frames) override;
    void prepare(int maxFrames) override;

    long long cached_frames = 0;
    std::vector<_LayerArray> arrays;
    std::vector<neural::Matrix> array_outputs;
    Conv1D head;
    neural::Matrix condition;
    std::vector<neural::Matrix> skip_sums;
    std::vector<std::string> param_names;
    long long fade_position = 0;
    long long fade_length = 4000;

    // The network's receptive field.
    int receptive_field() const { return receptive_field_; }

protected:
    void _process_core_() override;

private:
    void resizeWorking(long frames);
    int receptive_field_ = 1;
    // The layer kernel's scratch, sized for the widest layer.
    std::vector<float> layer_scratch_;
};

} // namespace qv
