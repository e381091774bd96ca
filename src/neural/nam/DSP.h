#pragma once

#include "neural/DSP.h"

#include <nlohmann/json.hpp>

#include <memory>
#include <string>
#include <vector>

// The open neural model format (".nam" files, as its public trainer writes
// them): the calls the open-format host makes, over the same network runners
// as the maker's files. Versions 0.5.x; architectures "Linear", "ConvNet",
// "LSTM" and "WaveNet" with the same "config" keys and weight layouts as the
// maker's files, except that a WaveNet's weight list ends with its head
// scale, which scales the network's output.
namespace nam {

// One model file's record.
struct dspData {
    std::string version;
    std::string architecture;
    nlohmann::json config;
    nlohmann::json metadata; // null when the file has none
    std::vector<float> weights;
    double expected_sample_rate = -1.0; // -1 when the file gives none
};

// A network ready to process: one mono buffer in, one out.
class DSP {
public:
    DSP(std::unique_ptr<::DSP<float>> network, float outputGain, double expectedSampleRate, nlohmann::json metadata);

    // Reads and writes `frames` samples.
    void process(float* input, float* output, int frames);
    // Called once after every process with the same frame count.
    void finalize_(int frames);
    // Blocks of up to maxFrames (1 .. 8192) then process without allocating.
    void prepare(int maxFrames);

    // The rate the model was trained at, -1 when the file does not say; the
    // network runs at whatever rate it is given.
    double GetExpectedSampleRate() const { return expectedSampleRate_; }
    const nlohmann::json& metadata() const { return metadata_; }
    float outputGain() const { return outputGain_; }

private:
    std::unique_ptr<::DSP<float>> network_;
    float outputGain_;
    double expectedSampleRate_;
    nlohmann::json metadata_;
    const ::DSP<float>::Parameters noParameters_;
};

// Returns for versions 0.5.x; throws the unsupported-version error for any
// other text.
void verify_config_version(const std::string& version);

// Builds the network the record describes and runs it over silence for its
// receptive field and fade-in (half a second at 48 kHz for an LSTM), so that
// it starts settled. Throws "Unrecognized architecture" for an architecture
// it does not know, and whatever reading the settings or building the
// network throws.
std::unique_ptr<DSP> get_dsp(dspData& config);

} // namespace nam
