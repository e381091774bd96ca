#pragma once

#include "neural/NetworkHandOver.h"
#include "neural/VAModeller.h"
#include "neural/nam/DSP.h"

#include <atomic>
#include <string_view>
#include <vector>

// The host of open-format networks (".nam" files), and the block algorithm
// both hosts share: the input channels summed to one mono buffer, the
// network (or nothing) on it, and its output, clamped, on every output
// channel.
class NAMModeller : public VAModeller {
public:
    // The channels a neural block hands over.
    static constexpr int kMaxChannels = 2;
    static constexpr int kDefaultMaxFrames = 4096;

    NAMModeller();

    void loadModel(std::string path) override;
    void reset() override;
    void processBlock(float** inputs, float** outputs, int n) override;
    void doModelProcess(int channels, int n) override;
    void applyDSPStaging() override;
    void prepare(int maxFrames) override;
    int inputChannels() const override { return m_inputChannels.load(std::memory_order_relaxed); }
    void setChannels(int inputs, int outputs) override;

    // Command thread: the last step of a load, for a network built here.
    void stageNetwork(std::unique_ptr<nam::DSP> network);

protected:
    // A chunk of a block no longer than the prepared maximum.
    void processChunk(float** inputs, float** outputs, int offset, int n, int inputCount, int outputCount);
    void passThrough(int n);

    std::atomic<int> m_inputChannels{1};
    std::atomic<int> m_outputChannels{1};
    std::vector<float> m_monoInput;
    std::vector<float> m_monoOutput;
    int m_maxFrames = 0;

private:
    NetworkHandOver<nam::DSP> m_networks;
};

// An open-format file's text read into its record: "version" (checked
// by nam::verify_config_version), "architecture" and "config", "weights"
// ("Corrupted model file is missing weights." without them), "metadata"
// (null when absent) and "sample_rate" (-1.0 when absent).
nam::dspData readDspData(std::string_view text);
