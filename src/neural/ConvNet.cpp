/*
 * Runs a stack of dilated two-tap convolutions over one input channel and mixes the last block's
 * channels down to one output. The constructor checks the sizes, then cuts the flat weight list
 * into blocks and head, in that order. For each audio block the base class appends the input to
 * its history, and each network block then reads one signal matrix and writes the next. All
 * matrices share the history's column positions, so history_offset marks the current frame in each
 * of them, and a rewind must move them together.
 */
#include "neural/ConvNet.h"

#include "neural/NeuralLimits.h"
#include "platform/NeuralKernels.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace convnet {

namespace lim = neural_limits;

namespace {

constexpr const char* kModel = "ConvNet";

// The largest dilation, once every size has been checked (before the history
// is allocated).
int checkedField(int channels, const std::vector<int>& dilations, const std::string& activation)
{
    lim::checkRange(kModel, "channels", channels, 1, lim::kMaxChannels);
    lim::checkRange(kModel, "number of dilations", static_cast<long long>(dilations.size()), 1, lim::kMaxLayers);
    for (int d : dilations)
        lim::checkRange(kModel, "dilation", d, 1, lim::kMaxDilation);
    // Rejecting unknown names here lets the constructor store the looked-up pointer, and
    // processing call it, without a null test.
    if (activations::Activation::get_activation(activation) == nullptr)
        throw std::runtime_error(std::string(kModel) + ": unknown activation \"" + activation + "\"");
    // Dereferencing is valid because the range check above has ruled out an empty list.
    return *std::max_element(dilations.begin(), dilations.end());
}

} // namespace

ConvNet<float>::ConvNet(int channels, const std::vector<int>& dilations, bool batchnorm, const std::string& activation,
                        std::span<const float> weights)
    : Buffer<float>(checkedField(channels, dilations, activation))
{
    fade_length = 100;
    const long long C = channels;
    long long needed = 0;
    long long dilationSum = 0;
    for (std::size_t i = 0; i < dilations.size(); ++i) {
        const long long in = i == 0 ? 1 : C;
        // Two channels, dilations {1, 2} and no batchnorm need 1*2*2+2 = 6, then 2*2*2+2 = 10,
        // then 3 for the head: 19 weights. Batchnorm drops the convolution bias and adds four
        // values per channel plus one epsilon.
        needed += Conv1D::weightCount(in, C, 2, !batchnorm) + (batchnorm ? 4 * C + 1 : 0);
        dilationSum += dilations[i];
    }
    needed += C + 1;
    // The count must match exactly: the reads below advance an iterator without bounds checks.
    if (static_cast<long long>(weights.size()) != needed)
        throw std::runtime_error("Didn't touch all the params when initializing wavenet");
    lim::checkFinite(kModel, weights);

    auto position = weights.begin();
    activations::Activation* act = activations::Activation::get_activation(activation);
    for (std::size_t i = 0; i < dilations.size(); ++i) {
        ConvNetBlock& block = blocks.emplace_back();
        block.conv.set_size_(i == 0 ? 1 : channels, channels, 2, !batchnorm, dilations[i]);
        block.conv.set_params_(position);
        block.normalised = batchnorm;
        if (batchnorm) {
            const std::size_t c = static_cast<std::size_t>(channels);
            // The list holds all means, then variances, scales and shifts, then a single epsilon.
            // Folding them leaves one multiply and one add per sample: mean 1, variance 3.99,
            // epsilon 0.01, scale 4 and shift 0.5 become norm_scale 2 and norm_offset -1.5.
            const auto mean = position;
            const auto variance = position + static_cast<long>(c);
            const auto scale = position + static_cast<long>(2 * c);
            const auto shift = position + static_cast<long>(3 * c);
            const float eps = *(position + static_cast<long>(4 * c));
            block.norm_scale.resize(c);
            block.norm_offset.resize(c);
            for (std::size_t k = 0; k < c; ++k) {
                block.norm_scale[k] = scale[static_cast<long>(k)] / std::sqrt(eps + variance[static_cast<long>(k)]);
                block.norm_offset[k] = shift[static_cast<long>(k)] - block.norm_scale[k] * mean[static_cast<long>(k)];
            }
            position += static_cast<long>(4 * c + 1);
        }
        block.activation = act;
    }
    // Entry 0 is the input and entry l + 1 the output of block l, hence one more than there are
    // blocks.
    block_signals.resize(blocks.size() + 1);
    head_weight.assign(position, position + channels);
    position += channels;
    head_bias = *position++;
    // Starts below zero so that outputs still computed from the zeroed history stay muted.
    // Dilations {1, 2, 4} start at -8, and the ramp first rises above zero at position 1.
    fade_position = -(1 + dilationSum);
}

void ConvNet<float>::prepare(int maxFrames)
{
    Buffer<float>::prepare(maxFrames);
    const long width = historyLengthFor(maxFrames);
    // One input row plus one row per channel of each block, all as wide as the history; checked
    // before any of it is reserved.
    lim::checkFloats(kModel, lim::mul(width, 1 + static_cast<std::int64_t>(blocks.size()) *
                                                  static_cast<std::int64_t>(head_weight.size())));
    block_signals[0].reserve(width);
    for (std::size_t i = 0; i < blocks.size(); ++i)
        block_signals[i + 1].reserve(blocks[i].conv.out_channels() * width);
}

void ConvNet<float>::_update_buffers_()
{
    // Goes first, as it may lengthen the history, whose size sets the width below, and may call
    // the rewind while the matrices still have their old width.
    Buffer<float>::_update_buffers_();
    const long width = static_cast<long>(history.size());
    block_signals[0].resize(1, width);
    for (std::size_t i = 0; i < blocks.size(); ++i)
        block_signals[i + 1].resize(blocks[i].conv.out_channels(), width);
}

void ConvNet<float>::_rewind_buffers_()
{
    // Covers only the signals that a block reads. The last output is left out because the head
    // uses current frames alone.
    for (std::size_t k = 0; k < blocks.size(); ++k) {
        const long d = blocks[k].conv.dilation;
        if (d <= 0)
            continue;
        neural::Matrix& signal = block_signals[k];
        if (signal.cols() == 0)
            continue;
        // Moves the d columns before the write position to just before receptive_field. With
        // receptive_field 4, d 2 and offset 100, columns 98 and 99 land in 2 and 3.
        std::copy(signal.col(static_cast<long>(history_offset) - d), signal.col(static_cast<long>(history_offset)),
                  signal.col(receptive_field - d));
    }
    // Must come last: it resets history_offset, which the loop above still needs.
    Buffer<float>::_rewind_buffers_();
}

void ConvNet<float>::_process_core_()
{
    _update_buffers_();
    // The offset is read only after the update, since a rewind changes it.
    const long n = static_cast<long>(gained_input.size());
    const long o = static_cast<long>(history_offset);
    std::copy_n(history.data() + o, n, block_signals[0].col(o));
    for (std::size_t l = 0; l < blocks.size(); ++l) {
        ConvNetBlock& block = blocks[l];
        neural::Matrix& out = block_signals[l + 1];
        // Input and output use the same column o, so the columns before o hold this signal's past
        // from earlier calls.
        block.conv.process_(block_signals[l], out, o, n, o);
        if (block.normalised) {
            const long C = out.rows();
            for (long t = 0; t < n; ++t) {
                float* y = out.col(o + t);
                for (long c = 0; c < C; ++c)
                    y[c] = y[c] * block.norm_scale[static_cast<std::size_t>(c)] +
                           block.norm_offset[static_cast<std::size_t>(c)];
            }
        }
        // Applied in place before the next block runs, which therefore reads activated values,
        // both now and later as its past.
        block.activation->apply(out, o, n);
    }

    // core_output[t] = head_bias + the head weights times the last signal.
    platform::neural::DenseProduct head;
    head.weights = head_weight.data();
    head.rows = 1;
    head.inner = static_cast<long>(head_weight.size());
    head.input = block_signals.back().col(o);
    head.inputStride = block_signals.back().rows();
    head.bias = &head_bias;
    head.output = core_output.data();
    head.outputStride = 1;
    head.columns = n;
    platform::neural::dense(head);

    // fade_position carries over between calls, so the ramp does not depend on block size:
    // position 50 gives 0.5, and from 100 on the loop is skipped.
    const float step = 1.0f / static_cast<float>(fade_length);
    for (long t = 0; t < n && fade_position < fade_length; ++t, ++fade_position)
        core_output[static_cast<std::size_t>(t)] *= std::max(0.0f, static_cast<float>(fade_position) * step);
}

} // namespace convnet
