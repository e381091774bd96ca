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

// Weight matrices are stored with their row count padded to a multiple of
// this many floats (the widest register), the padding zero, so that every
// version reads whole registers of weights and bias.
inline constexpr long kWeightRowAlign = 16;
constexpr long paddedRows(long rows)
{
    return (rows + kWeightRowAlign - 1) / kWeightRowAlign * kWeightRowAlign;
}

// output(:, t) = sum over taps k, then over inputs c, of
//   weights[k](:, c) * input(c, t - tapStep * (taps - 1 - k))
// plus bias (added last, when not null), for t in [0, columns).
//
// Each tap is a column-major matrix of `inner` columns, paddedRows(rows)
// floats apart, and the taps follow each other in `weights`; the bias holds
// paddedRows(rows) floats. Input and output are column-major with the given
// column strides (in floats); only `rows` values of each output column are
// written. The sum for one output value starts at 0 and adds its products in
// tap order, input by input, whatever register width runs it. The input
// columns read before column 0 must exist (a history's past).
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

// An LSTM layer over a block, column by column: for each input column x, the
// gates g = (W * [x; h], summed input by input from 0) + bias, ordered input,
// forget, cell candidate and output, `hidden` rows each; then
//   cell[j] = sigmoid(f[j]) * cell[j] + sigmoid(i[j]) * tanh(g[j])
//   h[j] = sigmoid(o[j]) * tanh(cell[j])
// and h is the output column. W is column-major, paddedRows(4 * hidden) rows
// by inputs + hidden columns (the input's first), bias padded the same.
// `state` holds h before the first column and gets h after the last; the
// output has `hidden` rows a column. Scratch holds
// paddedRows(4 * hidden) * columns floats of any contents.
struct LstmLayer {
    const float* weights = nullptr;
    const float* bias = nullptr;
    long inputs = 0;
    long hidden = 0;
    const float* input = nullptr;
    float* cell = nullptr;
    float* state = nullptr;
    float* output = nullptr;
    long columns = 0;
    float* scratch = nullptr;
};
void lstmLayer(const LstmLayer& layer);

} // namespace platform::neural
