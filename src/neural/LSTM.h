#pragma once

#include "neural/DSP.h"

#include <nlohmann/json.hpp>

#include <span>
#include <string>
#include <utility>
#include <vector>

namespace lstm {

// One LSTM layer. state holds the cell's current input in [0, I) and its
// hidden state in [I, I + H); the gates are ordered input, forget, cell
// candidate, output.
class LSTMCell {
public:
    LSTMCell(int inputSize, int hiddenSize, std::span<const float>::iterator& position);

    // Runs one step on the first I values of x.
    void process_(const float* x);
    const float* hidden() const { return state.data() + input_size; }

    // Column-major 4H x (I + H): columns [0, I) multiply the input.
    std::vector<float> weight;
    std::vector<float> bias;
    std::vector<float> state;
    std::vector<float> gates;
    std::vector<float> cell_state;

private:
    int input_size = 0;
    int hidden_size = 0;
};

template <typename T>
class LSTM;

// The "LSTM" and "CatLSTM" architectures: stacked cells run sample by
// sample, with the model's named parameters fed beside the audio sample.
template <>
class LSTM<float> : public DSP<float> {
public:
    // parameters: the "parametric" object, or null for none; any other value
    // but an empty array fails as a JSON type error.
    LSTM(int numLayers, int inputSize, int hiddenSize, std::span<const float> weights,
         const nlohmann::json& parameters);

    std::vector<float> head_weight;
    float head_bias = 0.0f;
    std::vector<LSTMCell> cells;
    // Model parameter names (as written in the file), sorted, with their slots.
    std::vector<std::pair<std::string, int>> param_slots;
    std::vector<float> cell_input;

protected:
    void _process_core_() override;

private:
    int slotOf(const std::string& name) const;
};

} // namespace lstm
