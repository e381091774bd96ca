/*
 * Wraps a mono model core in input gain, output gain and parameter tracking, and adds a sample
 * history for models that look back. process fills gained_input, calls the virtual core, and
 * copies the scaled core_output to every output channel. Buffer keeps past samples in front of
 * history_offset; finalize_ moves that offset on after a block, so it has to follow each process
 * call with the same frame count. prepare sizes the storage ahead for the largest block.
 */
#include "neural/DSP.h"

#include "neural/NeuralLimits.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace {
// Room for the lower-cased name of an incoming parameter.
constexpr std::size_t kParamNameRoom = 64;
// Table room beyond the model's own names and the host's two.
constexpr std::size_t kSpareParams = 8;
} // namespace

DSP<float>::DSP()
{
    lowered_.reserve(kParamNameRoom);
    reserveParams(0);
}

void DSP<float>::reserveParams(std::size_t modelNames)
{
    // Entries up to this count are added without moving the table; with no model names that is 0 +
    // 2 + 8 = 10.
    param_values.reserve(modelNames + 2 + kSpareParams);
}

const DSP<float>::ParamValue* DSP<float>::findParam(const std::string& name) const
{
    for (const ParamValue& entry : param_values)
        if (entry.name == name)
            return &entry;
    return nullptr;
}

DSP<float>::ParamValue& DSP<float>::paramEntry(const std::string& name)
{
    for (ParamValue& entry : param_values)
        if (entry.name == name)
            return entry;
    // May move the table, so pointers from findParam must not be used after this.
    param_values.push_back({name, 0.0});
    return param_values.back();
}

void DSP<float>::process(float** inputs, float** outputs, int channels, int frames, float inputGain,
                         float outputGain, const Parameters& parameters)
{
    params_changed = false;
    for (const auto& [name, value] : parameters) {
        // Reuses the reserved string, and only A to Z are folded: "Drive" and "drive" share one
        // entry.
        lowered_.assign(name);
        for (char& c : lowered_)
            if (c >= 'A' && c <= 'Z')
                c = static_cast<char>(c - 'A' + 'a');
        const double wide = value;
        // Compared before the new value is stored, otherwise no change would ever show.
        const ParamValue* known = findParam(lowered_);
        // A NaN on either side never compares equal, so it always counts as new.
        if (known == nullptr || !(known->value == wide))
            params_changed = true;
        paramEntry(lowered_).value = wide;
    }

    const std::size_t n = frames > 0 ? static_cast<std::size_t>(frames) : 0;
    gained_input.resize(n);
    if (n > 0) {
        // Only channel 0 is read, and it is copied before any output is written, so input and
        // output may be the same buffer.
        const float* in = inputs[0];
        for (std::size_t t = 0; t < n; ++t)
            gained_input[t] = in[t] * inputGain;
    }
    // Grows but never shrinks, so it can be longer than the block; only the first n values belong
    // to this call.
    if (core_output.size() < n)
        core_output.resize(n);

    _process_core_();

    for (int c = 0; c < channels; ++c) {
        float* out = outputs[c];
        for (std::size_t t = 0; t < n; ++t)
            out[t] = static_cast<float>(static_cast<double>(core_output[t]) * static_cast<double>(outputGain));
    }
}

void DSP<float>::finalize_(int) {}

void DSP<float>::_process_core_()
{
    std::copy(gained_input.begin(), gained_input.end(), core_output.begin());
}

void DSP<float>::prepare(int maxFrames)
{
    neural_limits::checkRange("DSP", "block length", maxFrames, 1, neural_limits::kMaxBlockFrames);
    gained_input.reserve(static_cast<std::size_t>(maxFrames));
    // Resized rather than reserved, because process goes by its size.
    if (core_output.size() < static_cast<std::size_t>(maxFrames))
        core_output.resize(static_cast<std::size_t>(maxFrames));
    prepared_frames = maxFrames;
}

Buffer<float>::Buffer(int receptiveField)
    : receptive_field(receptiveField)
    , history_offset(receptiveField)
{
    neural_limits::checkRange("Buffer", "receptive field", receptiveField, 1, neural_limits::kMaxReceptiveField);
    // The first receptive_field zeros serve as the past of the very first sample.
    history.assign(static_cast<std::size_t>(32 * receptiveField), 0.0f);
}

long Buffer<float>::historyLengthFor(long frames) const
{
    // Receptive field 4 and 64 frames need 4 + 32 * 64 = 2052, rounded up to 4096. The factor 32
    // keeps rewinds rare and guarantees that a block fits after one.
    const long minimum = receptive_field + 32 * frames;
    if (static_cast<long>(history.size()) >= minimum)
        return static_cast<long>(history.size());
    long length = 2;
    while (length < minimum)
        length *= 2;
    return length;
}

void Buffer<float>::_update_buffers_()
{
    const long n = static_cast<long>(gained_input.size());
    const long length = historyLengthFor(n);
    if (length > static_cast<long>(history.size()))
        history.resize(static_cast<std::size_t>(length), 0.0f);
    if (history_offset + n > static_cast<long long>(history.size()))
        _rewind_buffers_();
    // The offset stays at the start of this block, where the core reads; finalize_ advances it.
    std::copy(gained_input.begin(), gained_input.end(), history.begin() + history_offset);
}

void Buffer<float>::_rewind_buffers_()
{
    // Forward copy: the source lies after the destination, so each sample is
    // read before it is overwritten.
    for (long t = 0; t < receptive_field; ++t)
        history[static_cast<std::size_t>(t)] =
            history[static_cast<std::size_t>(history_offset - receptive_field + t)];
    history_offset = receptive_field;
}

void Buffer<float>::finalize_(int frames)
{
    if (frames > 0)
        history_offset += frames;
}

void Buffer<float>::prepare(int maxFrames)
{
    DSP<float>::prepare(maxFrames);
    // Only reserved: the size is left for _update_buffers_ to raise, within this room.
    history.reserve(static_cast<std::size_t>(historyLengthFor(maxFrames)));
}
