/*
 * Stores convolution weights and describes each convolution to the platform's dense kernel, which
 * does the arithmetic. A layer is sized first, then filled from a shared iterator that it leaves
 * at the next layer's first weight, and only then processed. Processing changes no layer state.
 */
#include "neural/Convolution.h"

#include "platform/NeuralKernels.h"

void Conv1D::set_size_(int inChannels, int outChannels, int kernelSize, bool withBias, int dilationFrames)
{
    in_ = inChannels;
    out_ = outChannels;
    kernel_ = kernelSize;
    taps.assign(static_cast<std::size_t>(kernelSize) * static_cast<std::size_t>(inChannels) *
                    static_cast<std::size_t>(outChannels),
                0.0f);
    bias.assign(withBias ? static_cast<std::size_t>(outChannels) : 0, 0.0f);
    dilation = dilationFrames;
}

long long Conv1D::weightCount(long long in, long long out, long long kernelSize, bool withBias)
{
    return out * in * kernelSize + (withBias ? out : 0);
}

void Conv1D::set_params_(std::span<const float>::iterator& position)
{
    // The list runs through taps fastest, while storage runs through outputs fastest. With 2
    // inputs and 3 outputs, tap 1, input 0, output 2 goes to index (1*2+0)*3+2 = 8.
    for (int o = 0; o < out_; ++o)
        for (int c = 0; c < in_; ++c)
            for (int k = 0; k < kernel_; ++k)
                taps[static_cast<std::size_t>((k * in_ + c) * out_ + o)] = *position++;
    for (float& b : bias)
        b = *position++;
}

void Conv1D::process_(const neural::Matrix& X, neural::Matrix& Y, long i, long m, long j) const
{
    platform::neural::DenseProduct p;
    p.weights = taps.data();
    p.rows = out_;
    p.inner = in_;
    p.taps = kernel_;
    // Points at the current frame, not the oldest: with two taps, dilation 4 and i = 10, the first
    // output column combines X columns 6 and 10.
    p.input = X.data() + i * X.rows();
    p.inputStride = X.rows();
    p.tapStep = dilation;
    p.bias = bias.empty() ? nullptr : bias.data();
    p.output = Y.data() + j * Y.rows();
    p.outputStride = Y.rows();
    p.columns = m;
    platform::neural::dense(p);
}

void Conv1x1::set_size_(int inChannels, int outChannels, bool withBias)
{
    weight.resize(outChannels, inChannels);
    has_bias = withBias;
    bias.assign(withBias ? static_cast<std::size_t>(outChannels) : 0, 0.0f);
}

void Conv1x1::set_params_(std::span<const float>::iterator& position)
{
    // Reads the list row by row; without a bias the second loop consumes nothing.
    for (long o = 0; o < weight.rows(); ++o)
        for (long c = 0; c < weight.cols(); ++c)
            weight(o, c) = *position++;
    for (float& b : bias)
        b = *position++;
}

void Conv1x1::process_(const neural::Matrix& X, neural::Matrix& Y, long i, long m, long j) const
{
    platform::neural::DenseProduct p;
    p.weights = weight.data();
    p.rows = weight.rows();
    p.inner = weight.cols();
    p.taps = 1;
    p.input = X.data() + i * X.rows();
    p.inputStride = X.rows();
    // A null bias stands for a layer without one.
    p.bias = has_bias ? bias.data() : nullptr;
    p.output = Y.data() + j * Y.rows();
    p.outputStride = Y.rows();
    p.columns = m;
    platform::neural::dense(p);
}
