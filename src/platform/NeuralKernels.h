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

// The activation of a layer that is not gated.
enum class Activation { Tanh, Sigmoid, FastTanh, HardTanh, Relu };

// One layer of a WaveNet layer array over a block of frames:
//   z = the dilated convolution of the input (convWeights and convBias laid
//       out as a DenseProduct's, 2 * channels rows when gated, else channels
//       rows, `inputs` input rows, `taps` taps `dilation` frames apart);
//   a = tanh(z rows [0, C)) * sigmoid(z rows [C, 2C)) when gated, else the
//       activation of z;
//   skip += a;
//   output = mixer * a (a product without bias) + the input, the input's one
//       row added to every row when it has one.
// The arithmetic per value is that of dense and the activations above, in
// that order. Signals are row-major: row c (a channel) of the input, skip
// and output starts c * inputStride, skipStride and outputStride floats
// after its first, and holds one float per frame; the input holds the past
// the convolution reads before frame 0. Scratch holds
// waveNetLayerScratch(channels, gated) floats of any contents.
struct WaveNetLayer {
    long channels = 0;
    long inputs = 0;
    long taps = 1;
    long dilation = 1;
    const float* convWeights = nullptr;
    const float* convBias = nullptr;
    bool gated = false;
    Activation activation = Activation::Tanh;
    const float* mixerWeights = nullptr;
    const float* input = nullptr;
    long inputStride = 0;
    float* skip = nullptr;
    long skipStride = 0;
    float* output = nullptr;
    long outputStride = 0;
    long frames = 0;
    float* scratch = nullptr;
};
long waveNetLayerScratch(long channels, bool gated);
void waveNetLayer(const WaveNetLayer& layer);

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
