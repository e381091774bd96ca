/*
 * Builds a stack of dilated convolution layers from checked settings and a flat weight list, then
 * runs it block by block. Samples enter the first layer's history; each layer reads its own
 * history and writes into the next one's, while adding to its array's skip sum. The skip sums are
 * carried from array to array, and the head weighs the total down to one output row, which is then
 * faded in. Processing leaves the write positions alone: finalize_ must follow each processed
 * block with the same frame count, or the next block overwrites the same history frames.
 */
#include "neural/WaveNet.h"

#include "neural/NeuralLimits.h"
#include "platform/NeuralKernels.h"

#include <algorithm>
#include <cmath>
#include <iostream>
#include <stdexcept>

namespace qv {

namespace lim = neural_limits;

int _LayerArray::_get_receptive_field() const
{
    // Each layer looks dilation * (kernel_size - 1) frames back, and the current frame counts as
    // 1. Kernel size 3 with dilations 1, 2 and 4 gives 1 + 2 + 4 + 8 = 15.
    int rf = 1;
    for (const _Layer& layer : layers)
        rf += layer.conv.dilation * (kernel_size - 1);
    return rf;
}

namespace {

constexpr const char* kModel = "WaveNet";

// The floats a history keeps per channel for `frames` frames: each channel's
// row starts 64 bytes further into the 4 KiB page than the one before, so
// that the rows a layer reads together do not compete for the same cache
// sets.
long historyRowFloats(long frames)
{
    // Rounds up to whole 1024-float pages, then adds 16 floats, which are the 64 bytes of offset.
    // For 65550 frames this is 66560 + 16 = 66576.
    return (frames + 1023) / 1024 * 1024 + 16;
}

// Checks one array's sizes and returns its receptive field.
long checkArray(const LayerArrayParams& a)
{
    lim::checkRange(kModel, "channels", a.channels, 1, lim::kMaxChannels);
    lim::checkRange(kModel, "kernel_size", a.kernel_size, 1, lim::kMaxKernelSize);
    lim::checkRange(kModel, "head_size", a.head_size, 1, lim::kMaxChannels);
    lim::checkRange(kModel, "number of dilations", static_cast<long long>(a.dilations.size()), 1, lim::kMaxLayers);
    long rf = 1;
    for (int d : a.dilations) {
        lim::checkRange(kModel, "dilation", d, 1, lim::kMaxDilation);
        rf += static_cast<long>(d) * (a.kernel_size - 1);
        // Checked after every dilation, so the sum is stopped near the cap and cannot grow toward
        // overflow.
        lim::checkRange(kModel, "receptive field", rf, 1, lim::kMaxReceptiveField);
    }
    // A gated layer never uses the named activation, so an unknown name is accepted there and the
    // pointer stored for it may be null.
    if (!a.gated && activations::Activation::get_activation(a.activation) == nullptr)
        throw std::runtime_error(std::string(kModel) + ": unknown activation \"" + a.activation + "\"");
    return rf;
}

} // namespace

WaveNet<float>::WaveNet(const std::vector<LayerArrayParams>& layerArrays, bool headFlag,
                        const std::vector<std::string>& paramNames, std::span<const float> weights)
{
    if (headFlag)
        throw std::runtime_error("Head not implemented!");

    // Every size is checked, and the weight count and memory computed with
    // overflow checks, before anything is allocated.
    lim::checkRange(kModel, "number of layer arrays", static_cast<long long>(layerArrays.size()), 1, lim::kMaxLayers);
    lim::checkRange(kModel, "number of parameters", static_cast<long long>(paramNames.size()), 0,
                    lim::kMaxParameters);
    std::optional<std::int64_t> needed = 0;
    std::optional<std::int64_t> floats = 0;
    long totalRf = 1;
    // front() needs at least one array, which the range check above guarantees.
    const long channels = layerArrays.front().channels;
    for (std::size_t i = 0; i < layerArrays.size(); ++i) {
        const LayerArrayParams& a = layerArrays[i];
        const long rf = checkArray(a);
        // Stacked arrays share the current frame, so each adds rf - 1: two arrays of 15 give 1 +
        // 14 + 14 = 29.
        totalRf += rf - 1;
        // skip_sums[i] has the previous array's head_size as its width and takes this array's skip
        // output, so the two counts must agree.
        if (i > 0 && a.channels != layerArrays[i - 1].head_size)
            throw std::runtime_error("channels of layer " + std::to_string(i) + " (" + std::to_string(a.channels) +
                                     ") doesn't match head_size of preceding layer (" +
                                     std::to_string(layerArrays[i - 1].head_size) + "!\n");
        if (a.channels != channels)
            throw std::runtime_error(std::string(kModel) + ": every layer array must have the same channel count");
        const long g = a.gated ? 2 : 1;
        for (std::size_t j = 0; j < a.dilations.size(); ++j) {
            const long in = (i == 0 && j == 0) ? 1 : channels;
            // Convolution weights, convolution biases and the square mixer, which has no bias. A
            // gated layer with 16 channels in and out and kernel size 3 needs 1536 + 32 + 256 =
            // 1824. The caps checked above keep this plain arithmetic far inside int64.
            const std::int64_t layer = g * channels * in * a.kernel_size + g * channels + channels * channels;
            needed = needed ? lim::add(*needed, layer) : std::nullopt;
            const auto history = lim::mul(in, historyRowFloats(rf + kHistoryFrames - 1));
            floats = floats && history ? lim::add(*floats, *history) : std::nullopt;
        }
    }
    if (layerArrays.back().head_size != 1)
        throw std::runtime_error(std::string(kModel) + ": the last layer array's head_size must be 1");
    // The head has one weight per channel and no bias.
    needed = needed ? lim::add(*needed, channels) : std::nullopt;
    // An overflow in either count leaves floats empty, so checkFloats throws and needed surely
    // holds a value below.
    floats = floats && needed ? lim::add(*floats, *needed) : std::nullopt;
    lim::checkFloats(kModel, floats);
    const auto provided = static_cast<std::int64_t>(weights.size());
    if (provided > *needed) {
        const std::string message = "Parameter mismatch: assigned " + std::to_string(*needed) + " parameters, but " +
                                    std::to_string(provided) + " were provided.";
        std::cout << message << std::endl;
        throw std::runtime_error(message);
    }
    if (provided < *needed)
        throw std::runtime_error("Parameter mismatch: provided " + std::to_string(provided) +
                                 " weights, but the model expects more.");
    lim::checkFinite(kModel, weights);

    head.set_size_(channels, 1, 1, false, 1);
    param_names = paramNames;
    // The sorted order fixes which condition row belongs to which parameter: row 0 is the audio,
    // row 1 + p the name at p.
    std::sort(param_names.begin(), param_names.end());
    reserveParams(param_names.size());

    for (std::size_t i = 0; i < layerArrays.size(); ++i) {
        const LayerArrayParams& a = layerArrays[i];
        _LayerArray& array = arrays.emplace_back();
        array.channels = a.channels;
        array.kernel_size = a.kernel_size;
        activations::Activation* activation = activations::Activation::get_activation(a.activation);
        for (std::size_t j = 0; j < a.dilations.size(); ++j) {
            // Only the very first layer reads the single mono input row.
            const int in = (i == 0 && j == 0) ? 1 : a.channels;
            _Layer& layer = array.layers.emplace_back();
            layer.gated = a.gated;
            // Gating doubles the convolution's output channels, matching the factor g in the
            // weight count.
            layer.conv.set_size_(in, a.gated ? 2 * a.channels : a.channels, a.kernel_size, true, a.dilations[j]);
            layer.mixer.set_size_(a.channels, a.channels, false);
            layer.activation = activation;
        }
        const int rf = array._get_receptive_field();
        for (const _Layer& layer : array.layers)
            array.histories.emplace_back(historyRowFloats(rf + kHistoryFrames - 1), layer.conv.in_channels());
        // Leaves rf - 1 frames before the first written one, so the furthest look-back of any
        // layer still lands at or after frame 0.
        array.write_column = rf - 1;
        array_outputs.emplace_back(0, a.channels);
        const auto scratch = static_cast<std::size_t>(platform::neural::waveNetLayerScratch(a.channels, a.gated));
        // One buffer serves the layers in turn, so it grows to the largest need and never shrinks.
        layer_scratch_.resize(std::max(layer_scratch_.size(), scratch), 0.0f);
        if (i == 0)
            skip_sums.emplace_back(0, a.channels);
        skip_sums.emplace_back(0, a.head_size);
    }
    receptive_field_ = static_cast<int>(totalRf);

    // One position runs through all the weights: each layer's convolution, then its mixer, array
    // by array, and the head last. Another order would put weights in the wrong place without an
    // error, since only the total is checked.
    auto position = weights.begin();
    for (_LayerArray& array : arrays)
        for (_Layer& layer : array.layers) {
            layer.conv.set_params_(position);
            layer.mixer.set_params_(position);
        }
    head.set_params_(position);

    std::cout << "Model loaded succesfully" << std::endl;
    // Starting below zero mutes the output while the histories fill with real input; the ramp over
    // fade_length follows.
    fade_position = -static_cast<long long>(receptive_field_);
    fade_length = 4000;
}

void WaveNet<float>::prepare(int maxFrames)
{
    // A block and its look-back must fit one history, or a rewind could not make room. With the
    // largest allowed receptive field, 8192 + 32768 = 40960 still fits.
    for (const _LayerArray& array : arrays)
        if (maxFrames + array._get_receptive_field() > kHistoryFrames)
            throw std::runtime_error(std::string(kModel) + ": blocks of " + std::to_string(maxFrames) +
                                     " frames do not fit the history beside a receptive field of " +
                                     std::to_string(array._get_receptive_field()));
    DSP<float>::prepare(maxFrames);
    // Capacity for the longest block is set aside here, ahead of the sizes resizeWorking sets
    // during processing.
    condition.reserve((1 + static_cast<long>(param_names.size())) * maxFrames);
    for (neural::Matrix& m : skip_sums)
        m.reserve(m.cols() * maxFrames);
    for (neural::Matrix& m : array_outputs)
        m.reserve(m.cols() * maxFrames);
}

void WaveNet<float>::resizeWorking(long n)
{
    // All arrays are checked before anything is resized, so a throw leaves the working matrices
    // and cached_frames as they were.
    for (const _LayerArray& array : arrays) {
        const int rf = array._get_receptive_field();
        if (n + rf > kHistoryFrames)
            throw std::runtime_error("Asked to accept a buffer of " + std::to_string(n) +
                                     " samples, but the buffer is too short (65536) to get out of the recptive "
                                     "field (" +
                                     std::to_string(rf) + "); copy errors could occur!\n");
    }
    condition.resize(1 + static_cast<long>(param_names.size()), n);
    for (neural::Matrix& m : skip_sums)
        m.resize(n, m.cols());
    for (neural::Matrix& m : array_outputs)
        m.resize(n, m.cols());
    cached_frames = n;
}

void WaveNet<float>::_process_core_()
{
    const long n = static_cast<long>(gained_input.size());
    if (n != cached_frames)
        resizeWorking(n);

    for (_LayerArray& array : arrays) {
        const int rf = array._get_receptive_field();
        // Rewinds when the block would run past the history's end. With rf = 15 and blocks of 512,
        // writing starts at 14 and reaches 65550 after 128 blocks, so the next block rewinds.
        if (array.write_column + n > rf + kHistoryFrames - 1) {
            const long long w = array.write_column;
            for (std::size_t j = 0; j < array.layers.size(); ++j) {
                // Only the frames this layer looks back on are moved, to end just before rf - 1.
                // With kernel size 3 and dilation 4, the last 8 frames go to 6..13.
                const long span = static_cast<long>(array.layers[j].conv.dilation) * (array.kernel_size - 1);
                neural::Matrix& h = array.histories[j];
                for (long c = 0; c < h.cols(); ++c)
                    std::copy(h.col(c) + w - span, h.col(c) + w, h.col(c) + rf - 1 - span);
            }
            array.write_column = rf - 1;
        }
    }

    for (long t = 0; t < n; ++t)
        condition(0, t) = gained_input[static_cast<std::size_t>(t)];
    if (params_changed)
        for (std::size_t p = 0; p < param_names.size(); ++p) {
            const auto value = static_cast<float>(paramEntry(param_names[p]).value);
            for (long t = 0; t < n; ++t)
                condition(1 + static_cast<long>(p), t) = value;
        }

    const std::size_t N = arrays.size();
    // Layers add into these sums, so the last block's values must go first. The head's row,
    // skip_sums[N], is cleared further down.
    for (std::size_t i = 0; i < N; ++i)
        skip_sums[i].setZero();

    for (std::size_t i = 0; i < N; ++i) {
        _LayerArray& array = arrays[i];
        const long w = static_cast<long>(array.write_column);
        neural::Matrix& first = array.histories.front();
        // The first array reads the block's input; a later one reads the output of the array
        // before it, copied in at its own write position.
        if (i == 0)
            for (long t = 0; t < n; ++t)
                first(w + t, 0) = condition(0, t);
        else
            for (long c = 0; c < first.cols(); ++c)
                std::copy_n(array_outputs[i - 1].col(c), n, first.col(c) + w);

        for (std::size_t j = 0; j < array.layers.size(); ++j) {
            const _Layer& layer = array.layers[j];
            const neural::Matrix& history = array.histories[j];
            const bool last = j + 1 == array.layers.size();
            platform::neural::WaveNetLayer run;
            run.channels = array.channels;
            run.inputs = history.cols();
            run.taps = layer.conv.kernel_size();
            run.dilation = layer.conv.dilation;
            run.convWeights = layer.conv.taps.data();
            run.convBias = layer.conv.bias.data();
            run.gated = layer.gated;
            if (!layer.gated)
                run.activation = layer.activation->kind();
            run.mixerWeights = layer.mixer.packed();
            // Points at the block's first frame; the earlier taps lie before it in the same
            // column, and the stride leads to the next channel.
            run.input = history.col(0) + w;
            run.inputStride = history.rows();
            run.skip = skip_sums[i].data();
            run.skipStride = n;
            // A layer writes straight into the next layer's history at the shared write position,
            // so no copy is needed between layers. The last layer has no successor and fills
            // array_outputs from frame 0.
            neural::Matrix& output = last ? array_outputs[i] : array.histories[j + 1];
            run.output = output.col(0) + (last ? 0 : w);
            run.outputStride = output.rows();
            run.frames = n;
            run.scratch = layer_scratch_.data();
            platform::neural::waveNetLayer(run);
        }
        // Carries the running total forward, so skip_sums[N - 1] ends up holding the skip output
        // of every array.
        if (i > 0)
            skip_sums[i].map() += skip_sums[i - 1].map();
    }

    // The head: a 1x1 product to one row, its products summed channel by
    // channel from 0.
    float* y = skip_sums[N].data();
    std::fill_n(y, n, 0.0f);
    const neural::Matrix& total = skip_sums[N - 1];
    for (long c = 0; c < total.cols(); ++c) {
        const float weight = head.tap(0, 0, static_cast<int>(c));
        const float* x = total.col(c);
        for (long t = 0; t < n; ++t)
            y[t] += weight * x[t];
    }
    for (long t = 0; t < n; ++t)
        core_output[static_cast<std::size_t>(t)] = std::isnan(y[t]) ? 0.0f : y[t];

    const float step = 1.0f / static_cast<float>(fade_length);
    // The position carries over between blocks and stops at fade_length, after which samples pass
    // unscaled. Negative positions give gain 0, and position 2000 of 4000 gives 0.5.
    for (long t = 0; t < n && fade_position < fade_length; ++t, ++fade_position)
        core_output[static_cast<std::size_t>(t)] *= std::max(0.0f, static_cast<float>(fade_position) * step);
}

void WaveNet<float>::finalize_(int frames)
{
    if (frames <= 0)
        return;
    // Makes the block just processed part of the past that the next one looks back on.
    for (_LayerArray& array : arrays)
        array.write_column += frames;
}

} // namespace qv
