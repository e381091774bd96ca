#pragma once

// A chain block: one effect of the effect library played in the processor
// tree without a wrapper's mutex, observers or configuration. It keeps a copy
// of its output every 11th block, from which it answers a power spectrum.
#include "QvAudioSDK/AudioProcessorManager/Block.h"
#include "QvAudioSDK/fundamental/AudioProcessor.h"

#include "Lib/MultiChannelFx.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace qv::tarn {

// Realtime-data id of the block's own output spectrum: data points to an
// AutoBuffer that receives capture length / 2 floats, power in dB.
inline constexpr int kSpectrumDataId = 0x10000;

class BlockImpl : public IBlock, public qv::audioprocessor::AudioProcessor {
public:
    // Throws std::invalid_argument for a key the effect library does not know.
    BlockImpl(const std::string& id, qv::audioprocessor::SystemParam* settings);
    ~BlockImpl() override;

    int paramCount() override;
    void setParam(int index, float value) override;
    float paramValue(int index) override;
    std::string getId() override { return m_id; }
    std::string paramValueString(int index) override;
    bool isActive() override { return IsActive(); }
    void activate() override;
    void deactivate() override;
    void reset() override;
    bool isSelected() override { return m_selected; }
    void select() override { m_selected = true; }
    void unselect() override { m_selected = false; }
    int getRealtimeData(int id, void* data, int size) override;
    int realtimeDataSize(int id) override;
    bool getBinaryData(int id, void* data, int size) override;
    bool getBinaryData(int id, void* data, int size, int channel) override;
    int getBinaryDataSize(int id) override;
    int getBinaryDataSize(int id, int channel) override;
    bool setBinaryData(int id, void* data, int size) override;
    bool setBinaryData(int id, void* data, int size, int channel) override;

    std::string name() const override { return m_id; }
    bool Process(qv::audioprocessor::ProcessParam* p) override;
    void onSystemParamChanged(const qv::audioprocessor::SystemParam& p) override;

    DravikLib::MultiChannelFx* effect() const { return m_fx.get(); }

protected:
    // Channel count the effect follows: the input channels (the output block
    // follows the output channels).
    virtual int channelsFor(const qv::audioprocessor::SystemParam& p) const { return p.inChannels; }
    void prepareMaxBlock(int maxBlock);
    // Copies output channel 0 into the capture every 11th block. Never waits:
    // a block that finds the spectrum reading the capture keeps its turn for
    // the next block.
    void capture(const float* samples, int n);

    std::unique_ptr<DravikLib::MultiChannelFx> m_fx;
    std::string m_id;
    bool m_selected = false;

private:
    std::mutex m_captureMutex;
    std::vector<float> m_capture; // storage for the prepared maximum block
    int m_captureLength = 0;
    int m_captureCounter = 0;
};

// The guitar-modelling stage: records the input peak and widens a mono
// result to both output channels.
class GuitarModelingImpl : public BlockImpl {
public:
    using BlockImpl::BlockImpl;
    bool Process(qv::audioprocessor::ProcessParam* p) override;
    float inputPeak() const { return m_inputPeak.load(std::memory_order_relaxed); }

private:
    std::atomic<float> m_inputPeak{0.0f};
};

// The output stage: follows the output channel count and folds a stereo
// signal into one channel for a mono effect.
class OutputGainImpl : public BlockImpl {
public:
    OutputGainImpl(const std::string& id, qv::audioprocessor::SystemParam* settings);
    bool Process(qv::audioprocessor::ProcessParam* p) override;
    void onSystemParamChanged(const qv::audioprocessor::SystemParam& p) override;

protected:
    int channelsFor(const qv::audioprocessor::SystemParam& p) const override { return p.outChannels; }

private:
    std::vector<float> m_mono; // sized for the prepared maximum block
};

} // namespace qv::tarn
