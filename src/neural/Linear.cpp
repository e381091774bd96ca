/*
 * Filters audio with one weight per sample over the last receptive_field samples and adds a
 * constant bias. The constructor checks the sizes and stores the weights reversed, so that
 * processing can slide them forward over the inherited history. Each block calls _update_buffers_
 * before filtering, because the filter reads history and not gained_input.
 */
#include "neural/Linear.h"

#include "neural/NeuralLimits.h"
#include "platform/vdsp/VectorOps.h"

#include <stdexcept>

namespace {
// Checked before the history is allocated.
int checkedField(int receptiveField)
{
    neural_limits::checkRange("Linear", "receptive_field", receptiveField, 1, neural_limits::kMaxReceptiveField);
    return receptiveField;
}
} // namespace

Linear<float>::Linear(int receptiveField, bool hasBias, std::span<const float> weights)
    : Buffer<float>(checkedField(receptiveField))
{
    // The bias is one extra float at the end, so a receptive field of 3 with a bias takes exactly
    // 4. Surplus weights are refused as well.
    if (static_cast<long long>(weights.size()) != static_cast<long long>(receptiveField) + (hasBias ? 1 : 0))
        throw std::runtime_error("Params vector does not match expected size based on architecture parameters");
    neural_limits::checkFinite("Linear", weights);
    weight.resize(static_cast<std::size_t>(receptiveField));
    // Weights w0, w1, w2 are stored as w2, w1, w0, so w0 meets the newest sample.
    for (int k = 0; k < receptiveField; ++k)
        weight[static_cast<std::size_t>(k)] = weights[static_cast<std::size_t>(receptiveField - 1 - k)];
    bias = hasBias ? weights[static_cast<std::size_t>(receptiveField)] : 0.0f;
}

void Linear<float>::_process_core_()
{
    _update_buffers_();
    const long n = static_cast<long>(gained_input.size());
    if (n == 0)
        return;
    // core_output[t] = sum over k of weight[k] * history[o - rf + 1 + t + k],
    // each sum in order k = 0, 1, ...; then the bias.
    const float* a = history.data() + history_offset - receptive_field + 1;
    // Reads history from o - rf + 1 to o + n - 1, so history_offset must be at least rf - 1. With
    // rf = 3 the first output uses o - 2, o - 1 and o.
    vdsp::conv(a, 1, weight.data(), 1, core_output.data(), 1, static_cast<vdsp::Length>(n),
               static_cast<vdsp::Length>(receptive_field));
    for (long t = 0; t < n; ++t)
        core_output[static_cast<std::size_t>(t)] += bias;
}
