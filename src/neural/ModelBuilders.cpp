/*
 * Turns a model's "config" object into a network: each builder looks its settings up by key,
 * converts them and passes them with the weights to the network's constructor. An absent key reads
 * as null, which the scalar conversions refuse and the list conversions take as an empty list.
 * Whether the sizes fit the weights is not checked here; the Linear and LSTM constructors do that
 * themselves.
 */
#include "neural/ModelBuilders.h"

#include "neural/ModelSettings.h"

#include <stdexcept>

namespace model_builders {

using model_settings::member;
using model_settings::toBool;
using model_settings::toFloat;
using model_settings::toInt;
using model_settings::toIntList;
using model_settings::toString;

std::unique_ptr<Linear<float>> makeLinear(const nlohmann::json& config, std::span<const float> weights)
{
    // Settings are read into locals first because C++ does not fix the order in which call
    // arguments are evaluated, and that order decides which bad key is reported.
    const int receptiveField = toInt(member(config, "receptive_field"), "receptive_field");
    const bool bias = toBool(member(config, "bias"), "bias");
    return std::make_unique<Linear<float>>(receptiveField, bias, weights);
}

std::unique_ptr<convnet::ConvNet<float>> makeConvNet(const nlohmann::json& config, std::span<const float> weights)
{
    const int channels = toInt(member(config, "channels"), "channels");
    const bool batchnorm = toBool(member(config, "batchnorm"), "batchnorm");
    const std::vector<int> dilations = toIntList(member(config, "dilations"), "dilations");
    const std::string activation = toString(member(config, "activation"), "activation");
    // Also catches a config without "dilations", or with null or {} for it, since all of these
    // read as an empty list.
    if (dilations.empty())
        throw std::runtime_error("ConvNet: \"dilations\" is empty");
    return std::make_unique<convnet::ConvNet<float>>(channels, dilations, batchnorm, activation, weights);
}

// parametric is handed on unread. The network's constructor takes the names from it and wants
// input_size to be their count plus one, so two parameters need an input_size of 3.
std::unique_ptr<lstm::LSTM<float>> makeLSTM(const nlohmann::json& config, std::span<const float> weights,
                                            const nlohmann::json& parametric)
{
    const int layers = toInt(member(config, "num_layers"), "num_layers");
    const int inputSize = toInt(member(config, "input_size"), "input_size");
    const int hiddenSize = toInt(member(config, "hidden_size"), "hidden_size");
    return std::make_unique<lstm::LSTM<float>>(layers, inputSize, hiddenSize, weights, parametric);
}

namespace {

// Reads one entry of "layers". An absent "dilations" gives an empty list here, while any other
// absent key throws.
qv::LayerArrayParams readLayerArray(const nlohmann::json& layer)
{
    qv::LayerArrayParams a;
    a.dilations = toIntList(member(layer, "dilations"), "dilations");
    a.input_size = toInt(member(layer, "input_size"), "input_size");
    a.condition_size = toInt(member(layer, "condition_size"), "condition_size");
    a.head_size = toInt(member(layer, "head_size"), "head_size");
    a.channels = toInt(member(layer, "channels"), "channels");
    a.kernel_size = toInt(member(layer, "kernel_size"), "kernel_size");
    a.activation = toString(member(layer, "activation"), "activation");
    a.gated = toBool(member(layer, "gated"), "gated");
    a.head_bias = toBool(member(layer, "head_bias"), "head_bias");
    return a;
}

} // namespace

std::unique_ptr<qv::WaveNet<float>> makeWaveNet(const nlohmann::json& config, std::span<const float> weights,
                                                const std::vector<std::string>& paramNames)
{
    const nlohmann::json& layers = member(config, "layers");
    std::vector<qv::LayerArrayParams> arrays;
    // Null and {} count as no layers and are refused only at the end, after "head" and
    // "head_scale" have been read. Any other value that is not an array is refused at once.
    if (!layers.is_null() && !(layers.is_object() && layers.empty())) {
        if (!layers.is_array())
            throw std::runtime_error("model setting \"layers\" is not a list");
        for (const nlohmann::json& layer : layers)
            arrays.push_back(readLayerArray(layer));
    }
    // Only the number 0 asks for the head, which the runner then refuses.
    const nlohmann::json& head = member(config, "head");
    // 0.0 sets the flag just as 0 does; false and null are not numbers and leave it off.
    const bool headFlag = head.is_number() && head.get<double>() == 0.0;
    // Called only for its check, and the result is dropped. An absent "head_scale" reads as null
    // and throws; true and false pass as 1 and 0.
    toFloat(member(config, "head_scale"), "head_scale");
    if (arrays.empty())
        throw std::runtime_error("WaveNet: \"layers\" is empty");
    return std::make_unique<qv::WaveNet<float>>(arrays, headFlag, paramNames, weights);
}

} // namespace model_builders
