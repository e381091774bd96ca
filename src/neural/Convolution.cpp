#include "neural/Convolution.h"

#include "platform/NeuralKernels.h"

#include <algorithm>

void Conv1D::set_size_(int inChannels, int outChannels, int kernelSize, bool withBias, int dilationFrames)
{
    in_ = inChannels;
    out_ = outChannels;
    kernel_ = kernelSize;
    const auto stride = static_cast<std::size_t>(platform::neural::paddedRows(outChannels));
    taps.assign(static_cast<std::size_t>(kernelSize) * static_cast<std::size_t>(inChannels) * stride, 0.0f);
    bias.assign(withBias ? stride : 0, 0.0f);
    dilation = dilationFrames;
}

std::size_t Conv1D::index(int k, int o, int c) const
{
    return static_cast<std::size_t>((static_cast<long>(k) * in_ + c) * platform::neural::paddedRows(out_) + o);
}

long long Conv1D::weightCount(long long in, long long out, long long kernelSize, bool withBias)
{
    return out * in * kernelSize + (withBias ? out : 0);
}

void Conv1D::set_params_(std::span<const float>::iterator& position)
{
    for (int o = 0; o < out_; ++o)
        for (int c = 0; c < in_; ++c)
            for (int k = 0; k < kernel_; ++k)
                taps[index(k, o, c)] = *position++;
    if (!bias.empty())
        for (int o = 0; o < out_; ++o)
            bias[static_cast<std::size_t>(o)] = *position++;
}

void Conv1D::process_(const neural::Matrix& X, neural::Matrix& Y, long i, long m, long j) const
{
    platform::neural::DenseProduct p;
    p.weights = taps.data();
    p.rows = out_;
    p.inner = in_;
    p.taps = kernel_;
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
    const auto stride = static_cast<std::size_t>(platform::neural::paddedRows(outChannels));
    packed_.assign(stride * static_cast<std::size_t>(inChannels), 0.0f);
    packedBias_.assign(withBias ? stride : 0, 0.0f);
}

void Conv1x1::set_params_(std::span<const float>::iterator& position)
{
    for (long o = 0; o < weight.rows(); ++o)
        for (long c = 0; c < weight.cols(); ++c)
            weight(o, c) = *position++;
    for (float& b : bias)
        b = *position++;
    const long stride = platform::neural::paddedRows(weight.rows());
    for (long c = 0; c < weight.cols(); ++c)
        for (long o = 0; o < weight.rows(); ++o)
            packed_[static_cast<std::size_t>(c * stride + o)] = weight(o, c);
    std::copy(bias.begin(), bias.end(), packedBias_.begin());
}

void Conv1x1::process_(const neural::Matrix& X, neural::Matrix& Y, long i, long m, long j) const
{
    platform::neural::DenseProduct p;
    p.weights = packed_.data();
    p.rows = weight.rows();
    p.inner = weight.cols();
    p.taps = 1;
    p.input = X.data() + i * X.rows();
    p.inputStride = X.rows();
    p.bias = has_bias ? packedBias_.data() : nullptr;
    p.output = Y.data() + j * Y.rows();
    p.outputStride = Y.rows();
    p.columns = m;
    platform::neural::dense(p);
}
