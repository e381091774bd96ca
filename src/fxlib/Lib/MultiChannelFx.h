#pragma once

#include "Common/IFxCommon.h"

#include <atomic>
#include <cstdint>
#include <string>

namespace DravikLib {

class PairedFx;

// An effect created from a registry key and run for one or two channels:
// a mono model (capability 1) as one instance per channel kept in step, a
// stereo model as one instance that takes every channel. Reports capability 2.
// Calls that break a precondition (channel out of range, wrong channel count,
// wrong buffer size, a null buffer, a sample rate no effect is built for) are
// ignored and answer false, 0 or an empty text. Input samples that are not
// finite are replaced by silence before any instance sees them, and counted.
// The real-time data calls may run on another thread while process() runs
// (not while setChannels() does): they take no lock.
class MultiChannelFx : public IFxCommon {
public:
    // Throws std::invalid_argument("invalid fxid") for an unknown key.
    explicit MultiChannelFx(const std::string& key);
    ~MultiChannelFx() override;
    MultiChannelFx(const MultiChannelFx&) = delete;
    MultiChannelFx& operator=(const MultiChannelFx&) = delete;

    void setChannels(int channels);
    int channels() const { return m_iChannels; }
    int channelMode() const { return m_iChannelMode; }
    int numInstances() const { return m_iNumBaseFxs; }
    // Input samples replaced by silence so far because they were not finite;
    // readable from any thread.
    std::uint64_t nonFiniteInputSamples() const { return m_nonFiniteInputs.load(std::memory_order_relaxed); }

    void setParameter(int index, float value) override;
    float getParameter(int index) override;
    std::wstring getParameterText(int index) override;
    std::wstring getParameterText(int index, float value) override;
    int getNumParameters() override;
    void reset() override;
    std::wstring getParameterName(int index) override;
    // Every instance prepared once; a refused rate leaves each at its own.
    void prepare(float rate, int maxBlock) override;
    void fxOnSampleRateChanged() override;
    void setSampleRate(float rate) override;
    // The rate last passed down (0 before the first).
    float sampleRate() const { return m_fSampleRate; }
    TypeAndValueList getParameterTypeAndValueList(int index) override;
    void process(const ProcessParam& param) override;
    void powerOn(bool on) override;
    float bpm() override;
    void setBpm(float bpm) override;
    void onBpmChanged() override {}
    void capability(FxCapability& cap) override;
    bool getRealtimeData(int dataId, void* buffer, int bufferSize) override;
    int realtimeDataSize(int dataId) override;
    bool getBinaryData(int dataId, void* buffer, int bufferSize) override;
    int getBinaryDataSize(int dataId) override;
    bool setBinaryData(int dataId, void* data, int size) override;
    // Staged for every instance, or not at all.
    std::unique_ptr<Staged> stageParameter(int index, float value) override;
    std::unique_ptr<Staged> stageBinaryData(int dataId, const void* data, int size) override;
    bool installStaged(std::unique_ptr<Staged>& staged) override;
    void setMaxBlockSize(int samples) override;
    int maxBlockSize() override { return m_iMaxBlockSize; }

    // Per-channel forms: address the instance of one channel.
    virtual void setParameter(int index, float value, int channel);
    virtual float getParameter(int index, int channel);
    virtual std::wstring getParameterText(int index, int channel);
    virtual std::wstring getParameterText(int index, int channel, float value);
    virtual bool getRealtimeData(int dataId, void* buffer, int bufferSize, int channel);
    virtual int realtimeDataSize(int dataId, int channel);
    virtual bool getBinaryData(int dataId, void* buffer, int bufferSize, int channel);
    virtual int getBinaryDataSize(int dataId, int channel);
    virtual bool setBinaryData(int dataId, void* data, int size, int channel);

private:
    // Channel slots a long block can be cut into pieces for; the library's
    // effects take at most two paths of two channels.
    static constexpr int kMaxSlots = 16;

    IFxCommon* instance(int channel) const;
    // One stage call on every instance, bundled.
    template <class Stage>
    std::unique_ptr<Staged> stageEach(Stage&& stage);
    // One block of at most the prepared maximum.
    void processBlock(const ProcessParam& param);

    int m_iChannelMode = 1;
    bool m_bBothPaths = false;
    std::string m_key;
    int m_iChannels = 1;
    int m_iNumBaseFxs = 1;
    IFxCommon* m_baseFxs[2] = {nullptr, nullptr};
    // The first instance as a pairing effect (null: it does not pair),
    // looked up once rather than on every block.
    PairedFx* m_paired = nullptr;
    bool m_bPowerOn = false;
    int m_iMaxBlockSize = kDefaultMaxBlockSize;
    float m_fSampleRate = 0.0f;
    std::atomic<std::uint64_t> m_nonFiniteInputs{0};
};

} // namespace DravikLib
