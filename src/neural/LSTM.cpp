/*
 * Runs a stack of LSTM layers over a block of audio, with the parameter values fed beside each
 * sample, and forms each output sample as a weighted sum of the last layer's hidden states plus a
 * bias. The constructor checks the sizes and the weight count first, then hands one moving
 * position through the cells and on to the head, so the order of construction is the layout of the
 * weights. Processing cuts the block into chunks and takes each chunk through every layer before
 * the next one starts. Parameter values sit in cell_input between blocks and are refreshed only
 * when params_changed is set.
 */
#include "neural/LSTM.h"

#include "neural/NeuralLimits.h"
#include "platform/NeuralKernels.h"

#include <algorithm>
#include <stdexcept>

namespace lstm {

namespace lim = neural_limits;

namespace {
constexpr const char* kModel = "LSTM";

// Floats one cell takes from the weights: a 4 * hidden by in + hidden matrix, 4 * hidden biases,
// then the initial hidden and cell states. With in = 1 and hidden = 2 that is 24 + 8 + 4 = 36. It
// must agree with what the LSTMCell constructor reads.
long long cellWeights(long long in, long long hidden)
{
    return 4 * hidden * (in + hidden) + 4 * hidden + 2 * hidden;
}
} // namespace

// Leaves position just past this cell's floats, where the next cell or the head goes on reading.
// The caller must have checked the weight count beforehand, as the LSTM constructor does with
// cellWeights.
LSTMCell::LSTMCell(int inputSize, int hiddenSize, std::span<const float>::iterator& position)
    : weight(static_cast<std::size_t>(platform::neural::paddedRows(4 * hiddenSize) * (inputSize + hiddenSize)))
    , bias(static_cast<std::size_t>(platform::neural::paddedRows(4 * hiddenSize)))
    , state(static_cast<std::size_t>(hiddenSize))
    , cell_state(static_cast<std::size_t>(hiddenSize))
    , input_size(inputSize)
    , hidden_size(hiddenSize)
{
    const int rows = 4 * hiddenSize;
    const long stride = platform::neural::paddedRows(rows);
    const int cols = inputSize + hiddenSize;
    // The weights come row by row but are stored column by column, with stride floats from one
    // column to the next. With inputSize 1 and hiddenSize 2, the sixth float (r = 1, c = 2) goes
    // to index 2 * stride + 1. The padding below each column keeps its zeros.
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c)
            weight[static_cast<std::size_t>(c * stride + r)] = *position++;
    for (int r = 0; r < rows; ++r)
        bias[static_cast<std::size_t>(r)] = *position++;
    // The starting states are part of the weights too, so a new network need not begin from
    // silence or zeros.
    for (float& h : state)
        h = *position++;
    for (float& c : cell_state)
        c = *position++;
}

void LSTMCell::process_(const float* input, float* output, long frames, float* scratch)
{
    platform::neural::LstmLayer layer;
    layer.weights = weight.data();
    layer.bias = bias.data();
    layer.inputs = input_size;
    layer.hidden = hidden_size;
    layer.input = input;
    // The kernel gets pointers to this cell's own state vectors, not to copies.
    layer.cell = cell_state.data();
    layer.state = state.data();
    layer.output = output;
    layer.columns = frames;
    layer.scratch = scratch;
    platform::neural::lstmLayer(layer);
}

LSTM<float>::LSTM(int numLayers, int inputSize, int hiddenSize, std::span<const float> weights,
                  const nlohmann::json& parameters)
{
    // Reading the keys of anything but an object (or null, or an empty array)
    // throws the JSON library's type error.
    std::vector<std::string> names;
    // The count is checked as each name is added, so an oversized object is refused at the first
    // name too many instead of being copied whole.
    for (auto it = parameters.begin(); it != parameters.end(); ++it) {
        names.push_back(it.key());
        lim::checkRange(kModel, "number of parameters", static_cast<long long>(names.size()), 0,
                        lim::kMaxParameters);
    }
    // This order decides the slots below, and so which weight column each parameter meets: "b" and
    // "a" get slots 2 and 1.
    std::sort(names.begin(), names.end());

    lim::checkRange(kModel, "num_layers", numLayers, 0, lim::kMaxLayers);
    lim::checkRange(kModel, "hidden_size", hiddenSize, 1, lim::kMaxChannels);
    // The first cell reads cell_input, the audio sample and one value per
    // parameter; any other input size would read past it.
    if (static_cast<long long>(inputSize) != static_cast<long long>(names.size()) + 1)
        throw std::runtime_error(std::string(kModel) + ": input_size " + std::to_string(inputSize) + " must be " +
                                 std::to_string(names.size() + 1) + " (the sample and " +
                                 std::to_string(names.size()) + " parameters)");
    // Starts with the head, one weight per hidden unit and a bias. Only the first cell reads
    // inputSize values; later ones read the hidden states of the layer before. One layer with
    // inputSize 1 and hiddenSize 2 needs 3 + 36 = 39.
    long long needed = hiddenSize + 1;
    for (int l = 0; l < numLayers; ++l)
        needed += cellWeights(l == 0 ? inputSize : hiddenSize, hiddenSize);
    if (static_cast<long long>(weights.size()) < needed)
        throw std::runtime_error(std::string(kModel) + ": the model holds " + std::to_string(weights.size()) +
                                 " weights, but its layers need " + std::to_string(needed));
    // Values after the head bias are ignored, so only those read must be finite.
    lim::checkFinite(kModel, weights.first(static_cast<std::size_t>(needed)));

    // Slots start at 1 because slot 0 of cell_input belongs to the audio sample.
    for (std::size_t i = 0; i < names.size(); ++i)
        param_slots.emplace_back(names[i], static_cast<int>(i) + 1);
    reserveParams(names.size());
    cell_input.assign(names.size() + 1, 0.0f);

    auto position = weights.begin();
    cells.reserve(static_cast<std::size_t>(numLayers));
    for (int l = 0; l < numLayers; ++l)
        cells.emplace_back(l == 0 ? inputSize : hiddenSize, hiddenSize, position);
    // The cells have moved position past their own floats, so the head weights come next and the
    // bias last.
    head_weight.assign(position, position + hiddenSize);
    position += hiddenSize;
    head_bias = *position;

    // The working buffers depend on the chunk length and not on the block length, so a longer
    // block never needs larger ones.
    chunk_input_.assign(static_cast<std::size_t>(inputSize * kChunkFrames), 0.0f);
    for (std::vector<float>& states : chunk_states_)
        states.assign(static_cast<std::size_t>(hiddenSize * kChunkFrames), 0.0f);
    gate_scratch_.assign(static_cast<std::size_t>(platform::neural::paddedRows(4 * hiddenSize) * kChunkFrames), 0.0f);
}

int LSTM<float>::slotOf(const std::string& name) const
{
    for (const auto& [key, slot] : param_slots)
        if (key == name)
            return slot;
    return 0;
}

void LSTM<float>::_process_core_()
{
    // Parameters that have no entry in param_values keep the 0 the constructor gave them.
    if (params_changed) {
        // A name the model lacks lands in the audio slot, which the next
        // sample overwrites.
        for (const ParamValue& entry : param_values)
            cell_input[static_cast<std::size_t>(slotOf(entry.name))] = static_cast<float>(entry.value);
        params_changed = false;
    }
    const std::size_t n = gained_input.size();
    // Without layers there are no hidden states for the head to weigh, so the gained input passes
    // through and the head goes unused.
    if (cells.empty()) {
        std::copy_n(gained_input.begin(), n, core_output.begin());
        return;
    }
    const long inputs = static_cast<long>(cell_input.size());
    const long hidden = static_cast<long>(head_weight.size());
    // A block of 150 frames runs as chunks of 64, 64 and 22.
    for (std::size_t start = 0; start < n; start += kChunkFrames) {
        const long frames = static_cast<long>(std::min<std::size_t>(kChunkFrames, n - start));
        for (long t = 0; t < frames; ++t) {
            float* column = chunk_input_.data() + t * inputs;
            column[0] = gained_input[start + static_cast<std::size_t>(t)];
            std::copy(cell_input.begin() + 1, cell_input.end(), column + 1);
        }
        const float* input = chunk_input_.data();
        // Layers write to the two buffers in turn (0, 1, 0, ...), so none overwrites the states it
        // is reading. After the loop, input points at the last layer's output, whichever buffer
        // that is.
        for (std::size_t l = 0; l < cells.size(); ++l) {
            float* output = chunk_states_[l % 2].data();
            cells[l].process_(input, output, frames, gate_scratch_.data());
            input = output;
        }
        for (long t = 0; t < frames; ++t) {
            const float* h = input + t * hidden;
            float sum = 0.0f;
            for (long j = 0; j < hidden; ++j)
                sum += head_weight[static_cast<std::size_t>(j)] * h[j];
            core_output[start + static_cast<std::size_t>(t)] = head_bias + sum;
        }
    }
}

} // namespace lstm
