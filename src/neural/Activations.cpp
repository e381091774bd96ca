/*
 * Owns one shared object per activation function and maps model names to them. The objects hold no
 * state, so networks can share the returned pointers without owning them; each apply passes its
 * values to the matching platform kernel, which changes them in place.
 */
#include "neural/Activations.h"

#include "platform/NeuralKernels.h"

namespace qv {
activations::ActivationTanh _TANH;
activations::ActivationHardTanh _HARD_TANH;
activations::ActivationFastTanh _FAST_TANH;
activations::ActivationReLU _RELU;
activations::ActivationSigmoid _SIGMOID;
} // namespace qv

namespace activations {

// Defined after the objects it points to, in the same unit, so it is filled
// before any network is built.
std::unordered_map<std::string, Activation*> Activation::_activations = {
    {"Tanh", &qv::_TANH},
    {"Hardtanh", &qv::_HARD_TANH},
    {"Fasttanh", &qv::_FAST_TANH},
    {"ReLU", &qv::_RELU},
    {"Sigmoid", &qv::_SIGMOID},
};

Activation* Activation::get_activation(const std::string& name)
{
    // find rather than operator[], which would insert a null entry for an unknown name. Callers
    // must test for null, as ConvNet's checkedField does.
    const auto found = _activations.find(name);
    return found == _activations.end() ? nullptr : found->second;
}

void ActivationTanh::apply(float* values, long count) { platform::neural::tanh(values, count); }
void ActivationHardTanh::apply(float* values, long count) { platform::neural::hardTanh(values, count); }
void ActivationFastTanh::apply(float* values, long count) { platform::neural::fastTanh(values, count); }
void ActivationReLU::apply(float* values, long count) { platform::neural::relu(values, count); }
void ActivationSigmoid::apply(float* values, long count) { platform::neural::sigmoid(values, count); }

} // namespace activations
