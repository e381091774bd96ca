#pragma once

#include <string>
#include <unordered_map>
#include <vector>

// The base of every network built from a model file: one block of audio and
// a map of named parameter values in, the input gain applied, the
// architecture's core output computed, and that output, scaled by the output
// gain, written to every output channel.
template <typename T>
class DSP;

template <>
class DSP<float> {
public:
    using Parameters = std::unordered_map<std::string, float>;

    DSP();
    virtual ~DSP() = default;

    // Only input channel 0 is read; output channels 0 .. channels - 1 all get
    // the same samples. A channel or frame count below 1 writes nothing.
    virtual void process(float** inputs, float** outputs, int channels, int frames, float inputGain,
                         float outputGain, const Parameters& parameters);
    // Called after every process with the same frame count.
    virtual void finalize_(int frames);

    // Reserves every buffer for blocks of up to maxFrames frames, so that
    // process and finalize_ allocate nothing for such blocks (and for the
    // host's "Input" and "Output" parameters besides the model's own).
    // Throws when the block length is outside what the network can take.
    virtual void prepare(int maxFrames);

    // One name and its last value. The table is searched in order: a model
    // has a handful of parameters, and a table reserved ahead takes a new
    // name without allocating (names up to 15 bytes sit inside the string).
    struct ParamValue {
        std::string name;
        double value = 0.0;
    };
    // The entry for a lower-cased name, or null.
    const ParamValue* findParam(const std::string& name) const;
    // The entry for a name, added with 0.0 when missing.
    ParamValue& paramEntry(const std::string& name);

    std::vector<ParamValue> param_values;
    bool params_changed = true;
    std::vector<float> gained_input;
    std::vector<float> core_output;

protected:
    virtual void _process_core_();
    // Room for this many parameter names without allocating.
    void reserveParams(std::size_t count);
    int prepared_frames = 0;

private:
    std::string lowered_;
};

// Adds one input history for the architectures that read past samples.
template <typename T>
class Buffer;

template <>
class Buffer<float> : public DSP<float> {
public:
    explicit Buffer(int receptiveField);

    void finalize_(int frames) override;
    void prepare(int maxFrames) override;

    int receptive_field = 0;
    long long history_offset = 0;
    std::vector<float> history;

protected:
    virtual void _update_buffers_();
    virtual void _rewind_buffers_();
    // The history length a block of n frames makes the history grow to.
    long historyLengthFor(long frames) const;
};
