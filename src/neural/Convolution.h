#pragma once

#include "neural/Matrix.h"

#include <span>
#include <vector>

// A 1-D convolution with dilation over column-major signal matrices: tap k
// reads the input column dilation * (K - 1 - k) frames before the output
// frame, so tap 0 is the oldest and tap K - 1 the current frame.
class Conv1D {
public:
    // Weights are unset until set_params_.
    void set_size_(int inChannels, int outChannels, int kernelSize, bool withBias, int dilation);
    // Consumes out x in x K tap weights (for each output channel, each input
    // channel, each tap), then out bias values when there is a bias, from
    // `position` on; advances it.
    void set_params_(std::span<const float>::iterator& position);
    // Y columns [j, j + m) = the convolution of X at columns [i, i + m); X
    // holds the dilation * (K - 1) columns before column i.
    void process_(const neural::Matrix& X, neural::Matrix& Y, long i, long m, long j) const;

    // Weights this size takes from a model's list.
    static long long weightCount(long long in, long long out, long long kernelSize, bool withBias);

    int in_channels() const { return in_; }
    int out_channels() const { return out_; }
    int kernel_size() const { return kernel_; }
    // Tap k at (o, c).
    float tap(int k, int o, int c) const { return taps[index(k, o, c)]; }

    // K column-major out x in matrices, one after the other, their columns
    // padded to platform::neural::paddedRows(out) floats (zeros).
    std::vector<float> taps;
    // out values, padded the same way; empty without a bias.
    std::vector<float> bias;
    int dilation = 1;

private:
    std::size_t index(int k, int o, int c) const;
    int in_ = 0;
    int out_ = 0;
    int kernel_ = 0;
};

// A 1x1 convolution: weight (out x in) times each column, plus the bias.
class Conv1x1 {
public:
    void set_size_(int inChannels, int outChannels, bool withBias);
    // For each output channel, each input channel; then the bias.
    void set_params_(std::span<const float>::iterator& position);
    // Y columns [j, j + m) = weight * X columns [i, i + m) (+ bias).
    void process_(const neural::Matrix& X, neural::Matrix& Y, long i, long m, long j) const;

    neural::Matrix weight;
    std::vector<float> bias;
    bool has_bias = false;

    // The weights as the kernels take them: columns padded to
    // platform::neural::paddedRows(out) floats.
    const float* packed() const { return packed_.data(); }

private:
    // weight and bias with their rows padded for the dense kernel.
    std::vector<float> packed_;
    std::vector<float> packedBias_;
};
