#pragma once

#include "neural/Matrix.h"
#include "platform/NeuralKernels.h"

#include <string>
#include <unordered_map>

// The activation functions of the convolutional runners, found by name.
namespace activations {

// Changes every value it is given in place. The matrix and column forms
// apply the function to all rows x columns values from the first one.
class Activation {
public:
    virtual ~Activation() = default;
    void apply(neural::Matrix& matrix) { apply(matrix.data(), matrix.rows() * matrix.cols()); }
    // Columns [first, first + count) of a matrix.
    void apply(neural::Matrix& matrix, long first, long count) { apply(matrix.col(first), matrix.rows() * count); }
    virtual void apply(float* values, long count) = 0;
    // The same function for the kernels that apply it on the way.
    virtual platform::neural::Activation kind() const = 0;

    // The activation registered under the exact (case-sensitive) name, or
    // null; the registry is never changed by a lookup.
    static Activation* get_activation(const std::string& name);

    // Filled during static initialisation, only read afterwards.
    static std::unordered_map<std::string, Activation*> _activations;
};

class ActivationTanh : public Activation {
public:
    void apply(float* values, long count) override;
    platform::neural::Activation kind() const override { return platform::neural::Activation::Tanh; }
};
class ActivationHardTanh : public Activation {
public:
    void apply(float* values, long count) override;
    platform::neural::Activation kind() const override { return platform::neural::Activation::HardTanh; }
};
class ActivationFastTanh : public Activation {
public:
    void apply(float* values, long count) override;
    platform::neural::Activation kind() const override { return platform::neural::Activation::FastTanh; }
};
class ActivationReLU : public Activation {
public:
    void apply(float* values, long count) override;
    platform::neural::Activation kind() const override { return platform::neural::Activation::Relu; }
};
class ActivationSigmoid : public Activation {
public:
    void apply(float* values, long count) override;
    platform::neural::Activation kind() const override { return platform::neural::Activation::Sigmoid; }
};

} // namespace activations

namespace qv {
extern activations::ActivationTanh _TANH;
extern activations::ActivationHardTanh _HARD_TANH;
extern activations::ActivationFastTanh _FAST_TANH;
extern activations::ActivationReLU _RELU;
extern activations::ActivationSigmoid _SIGMOID;
} // namespace qv
