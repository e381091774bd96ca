#pragma once

// The arithmetic of the neural network runners: dense products of small
// weight matrices with column-major signal matrices (a dilated convolution is
// one such product with several taps), and the activation functions over
// runs of floats.
//
// Every kernel has a version per instruction set (platform/VectorDispatch.h)
// and every version does the same float operations in the same order for each
// output value, so a network gives the same floats, bit for bit, on every
// machine and under every LUMORA_ISA cap.
namespace platform::neural {

// output(:, t) = sum over taps k, then over inputs c, of
//   weights[k](:, c) * input(c, t - tapStep * (taps - 1 - k))
// plus bias (added last, when not null), for t in [0, columns).
//
// Each tap is a column-major rows x inner matrix and the taps follow each
// other in `weights`; input and output are column-major with the given column
// strides (in floats). The sum for one output value starts at 0 and adds its
// products in tap order, input by input, whatever register width runs it.
// The input columns read before column 0 must exist (a history's past).
struct DenseProduct {
    const float* weights = nullptr;
    long rows = 0;
    long inner = 0;
    long taps = 1;
    const float* input = nullptr;
    long inputStride = 0;
    long tapStep = 0;
    const float* bias = nullptr;
    float* output = nullptr;
    long outputStride = 0;
    long columns = 0;
};
void dense(const DenseProduct& product);

// In place over n floats.
void tanh(float* values, long n);
// 1 / (1 + e^-x), as 0.5 + 0.5 tanh(x / 2).
void sigmoid(float* values, long n);
// The rational approximation of the "Fasttanh" activation.
void fastTanh(float* values, long n);
// min(max(x, -1), 1).
void hardTanh(float* values, long n);
// x when x > 0, else 0 (a NaN gives 0).
void relu(float* values, long n);

// A gated layer's activation: for each of `columns` columns of 2 * channels
// rows (column stride `stride`), rows [0, channels) become
// tanh(rows [0, channels)) * sigmoid(rows [channels, 2 * channels)).
void gatedTanhSigmoid(float* work, long channels, long columns, long stride);

// One step of an LSTM cell over `hidden` units: gates holds the input,
// forget, cell-candidate and output pre-activations, `hidden` values each.
//   cell[j] = sigmoid(f[j]) * cell[j] + sigmoid(i[j]) * tanh(g[j])
//   state[j] = sigmoid(o[j]) * tanh(cell[j])
void lstmStep(const float* gates, float* cell, float* state, long hidden);

} // namespace platform::neural
