#pragma once

#include "neural/DSP.h"

#include <nlohmann/json.hpp>

#include <span>
#include <string>
#include <utility>
#include <vector>

namespace lstm {

// One LSTM layer; the gates are ordered input, forget, cell candidate,
// output.
class LSTMCell {
public:
    LSTMCell(int inputSize, int hiddenSize, std::span<const float>::iterator& position);

    // Runs `frames` steps over the column-major input (input_size rows), the
    // hidden states to the output (hidden_size rows). Scratch holds
    // platform::neural::paddedRows(4 hidden_size) floats a frame.
    void process_(const float* input, float* output, long frames, float* scratch);

    // Column-major 4H x (I + H): columns [0, I) multiply the input. Columns
    // and bias are padded to platform::neural::paddedRows(4H) floats (zeros).
    std::vector<float> weight;
    std::vector<float> bias;
    // The hidden state and the cell state.
    std::vector<float> state;
    std::vector<float> cell_state;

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
    // The first cell's input: the sample, then the parameters by slot.
    std::vector<float> cell_input;

    // Blocks run in chunks of this many frames, each through every layer in
    // turn, so that the working buffers have a fixed size.
    static constexpr long kChunkFrames = 64;

protected:
    void _process_core_() override;

private:
    int slotOf(const std::string& name) const;
    // The first cell's inputs for a chunk, and the hidden states of two
    // consecutive layers.
    std::vector<float> chunk_input_;
    std::vector<float> chunk_states_[2];
    std::vector<float> gate_scratch_;
};

} // namespace lstm
