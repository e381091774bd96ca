#pragma once

#include "neural/ConvNet.h"
#include "neural/LSTM.h"
#include "neural/Linear.h"
#include "neural/WaveNet.h"

#include <nlohmann/json.hpp>

#include <memory>
#include <span>
#include <string>
#include <vector>

// The networks a model file's "config" describes, built with its weights. The
// keys of one architecture are read in a fixed order, so the first bad one is
// the one reported; both file formats use the same keys.
namespace model_builders {

// "receptive_field", "bias".
std::unique_ptr<Linear<float>> makeLinear(const nlohmann::json& config, std::span<const float> weights);
// "channels", "batchnorm", "dilations", "activation".
std::unique_ptr<convnet::ConvNet<float>> makeConvNet(const nlohmann::json& config, std::span<const float> weights);
// "num_layers", "input_size", "hidden_size"; parametric null for none.
std::unique_ptr<lstm::LSTM<float>> makeLSTM(const nlohmann::json& config, std::span<const float> weights,
                                            const nlohmann::json& parametric);
// "layers" (each: "dilations", "input_size", "condition_size", "head_size",
// "channels", "kernel_size", "activation", "gated", "head_bias"), "head",
// "head_scale" (checked to be a number; the caller decides what it does).
std::unique_ptr<qv::WaveNet<float>> makeWaveNet(const nlohmann::json& config, std::span<const float> weights,
                                                const std::vector<std::string>& paramNames);

} // namespace model_builders
