#include "neural/LSTM.h"

#include "neural/NeuralLimits.h"
#include "platform/NeuralKernels.h"

#include <algorithm>
#include <stdexcept>

namespace lstm {

namespace lim = neural_limits;

namespace {
constexpr const char* kModel = "LSTM";

long long cellWeights(long long in, long long hidden)
{
    return 4 * hidden * (in + hidden) + 4 * hidden + 2 * hidden;
}
} // namespace

LSTMCell::LSTMCell(int inputSize, int hiddenSize, std::span<const float>::iterator& position)
    : weight(static_cast<std::size_t>(4 * hiddenSize * (inputSize + hiddenSize)))
    , bias(static_cast<std::size_t>(4 * hiddenSize))
    , state(static_cast<std::size_t>(inputSize + hiddenSize), 0.0f)
    , gates(static_cast<std::size_t>(4 * hiddenSize), 0.0f)
    , cell_state(static_cast<std::size_t>(hiddenSize))
    , input_size(inputSize)
    , hidden_size(hiddenSize)
{
    const int rows = 4 * hiddenSize;
    const int cols = inputSize + hiddenSize;
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c)
            weight[static_cast<std::size_t>(c * rows + r)] = *position++;
    for (float& b : bias)
        b = *position++;
    for (int j = 0; j < hiddenSize; ++j)
        state[static_cast<std::size_t>(inputSize + j)] = *position++;
    for (float& c : cell_state)
        c = *position++;
}

void LSTMCell::process_(const float* x)
{
    std::copy_n(x, input_size, state.begin());
    platform::neural::DenseProduct p;
    p.weights = weight.data();
    p.rows = 4 * hidden_size;
    p.inner = input_size + hidden_size;
    p.input = state.data();
    p.inputStride = p.inner;
    p.bias = bias.data();
    p.output = gates.data();
    p.outputStride = p.rows;
    p.columns = 1;
    platform::neural::dense(p);
    platform::neural::lstmStep(gates.data(), cell_state.data(), state.data() + input_size, hidden_size);
}

LSTM<float>::LSTM(int numLayers, int inputSize, int hiddenSize, std::span<const float> weights,
                  const nlohmann::json& parameters)
{
    // Reading the keys of anything but an object (or null, or an empty array)
    // throws the JSON library's type error.
    std::vector<std::string> names;
    for (auto it = parameters.begin(); it != parameters.end(); ++it) {
        names.push_back(it.key());
        lim::checkRange(kModel, "number of parameters", static_cast<long long>(names.size()), 0,
                        lim::kMaxParameters);
    }
    std::sort(names.begin(), names.end());

    lim::checkRange(kModel, "num_layers", numLayers, 0, lim::kMaxLayers);
    lim::checkRange(kModel, "hidden_size", hiddenSize, 1, lim::kMaxChannels);
    // The first cell reads cell_input, the audio sample and one value per
    // parameter; any other input size would read past it.
    if (static_cast<long long>(inputSize) != static_cast<long long>(names.size()) + 1)
        throw std::runtime_error(std::string(kModel) + ": input_size " + std::to_string(inputSize) + " must be " +
                                 std::to_string(names.size() + 1) + " (the sample and " +
                                 std::to_string(names.size()) + " parameters)");
    long long needed = hiddenSize + 1;
    for (int l = 0; l < numLayers; ++l)
        needed += cellWeights(l == 0 ? inputSize : hiddenSize, hiddenSize);
    if (static_cast<long long>(weights.size()) < needed)
        throw std::runtime_error(std::string(kModel) + ": the model holds " + std::to_string(weights.size()) +
                                 " weights, but its layers need " + std::to_string(needed));
    // Values after the head bias are ignored, so only those read must be finite.
    lim::checkFinite(kModel, weights.first(static_cast<std::size_t>(needed)));

    for (std::size_t i = 0; i < names.size(); ++i)
        param_slots.emplace_back(names[i], static_cast<int>(i) + 1);
    reserveParams(names.size());
    cell_input.assign(names.size() + 1, 0.0f);

    auto position = weights.begin();
    cells.reserve(static_cast<std::size_t>(numLayers));
    for (int l = 0; l < numLayers; ++l)
        cells.emplace_back(l == 0 ? inputSize : hiddenSize, hiddenSize, position);
    head_weight.assign(position, position + hiddenSize);
    position += hiddenSize;
    head_bias = *position;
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
    if (params_changed) {
        // A name the model lacks lands in the audio slot, which the next
        // sample overwrites.
        for (const ParamValue& entry : param_values)
            cell_input[static_cast<std::size_t>(slotOf(entry.name))] = static_cast<float>(entry.value);
        params_changed = false;
    }
    const std::size_t n = gained_input.size();
    if (cells.empty()) {
        std::copy_n(gained_input.begin(), n, core_output.begin());
        return;
    }
    for (std::size_t t = 0; t < n; ++t) {
        cell_input[0] = gained_input[t];
        cells.front().process_(cell_input.data());
        for (std::size_t l = 1; l < cells.size(); ++l)
            cells[l].process_(cells[l - 1].hidden());
        const float* h = cells.back().hidden();
        float sum = 0.0f;
        for (std::size_t j = 0; j < head_weight.size(); ++j)
            sum += head_weight[j] * h[j];
        core_output[t] = head_bias + sum;
    }
}

} // namespace lstm
