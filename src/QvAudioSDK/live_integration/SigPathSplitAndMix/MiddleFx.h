#pragma once

// Middle effects: what runs between the two paths of a dual-path section
// and its mixer, on both path signals at once. A linked effect processes
// path A with the user's effect and path B with a clone kept in step; a
// middle mixer opens a run of linked effects and a middle splitter closes it
// with two sub-paths of its own.
#include "QvAudioSDK/fundamental/AudioProcessorGroup.h"
#include "QvAudioSDK/live_integration/AudioProcessor/CFxMidiDeco.h"
#include "QvAudioSDK/live_integration/SigPathSplitAndMix/SplitProcessingFrame.h"

#include <atomic>
#include <list>
#include <memory>
#include <mutex>

namespace qv {

class MiddleFx : public SplitFrameProcessor, public CFx, public ICFxMidi {
public:
    MiddleFx() : CFx(nullptr, nullptr) {}
    // The user effect it stands for, without ownership; null for the markers.
    virtual CFx* CastToCFx() const { return nullptr; }
    virtual std::shared_ptr<CFx> DecayToCFx() { return {}; }
    virtual void SetkeepInstanceWhenRemoved(bool keep) {}
    virtual bool IsMixInput() const { return false; }
    virtual bool IsSplitOutput() const { return false; }
    // Middle effects run through ProcessSplitFrame only.
    bool Process(qv::audioprocessor::ProcessParam*) override { return false; }
};

// The splitter's list of middle effects and the mutex every reader and
// editor holds. Entries keep their place while others come and go.
class MiddleFxGroup {
public:
    using List = std::list<std::unique_ptr<MiddleFx>>;

    void append(std::unique_ptr<MiddleFx> fx);
    // Inserts before position; the list takes the middle effect.
    List::iterator insert(List::const_iterator position, std::unique_ptr<MiddleFx> fx);
    // Takes entries [first, last) out and destroys them.
    void erase(List::const_iterator first, List::const_iterator last);
    // Moves every entry of other, in order, before position.
    void splice(List::const_iterator position, MiddleFxGroup& other);

    std::mutex& mutex() const { return m_mutex; }
    List& list() { return m_list; }
    const List& list() const { return m_list; }

private:
    List m_list;
    mutable std::mutex m_mutex;
};

namespace detail {

class ConcreteMiddleFx : public MiddleFx {
public:
    // Takes shared ownership of decoratee; throws std::logic_error when
    // either instance is missing.
    explicit ConcreteMiddleFx(CFxMidiDeco* decoratee);
    ~ConcreteMiddleFx() override;

    bool ProcessSplitFrame(SplitProcessingFrame& frame) const override;
    CFx* CastToCFx() const override { return m_decorateeFx.get(); }
    std::shared_ptr<CFx> DecayToCFx() override { return m_decorateeFx; }
    void SetkeepInstanceWhenRemoved(bool keep) override { m_keepInstance->store(keep); }

    void Activate() override;
    void Activate(bool unused) override;
    void Deactivate() override;
    bool IsActive() const override { return m_decorateeFx->IsActive(); }
    const IFxDescriptor* descriptor() const override { return m_decorateeFx->descriptor(); }
    std::string name() const override { return m_decorateeFx->name(); }
    void reset() override;
    void setSampleRate(double rate) override;
    int channels() const override { return m_decorateeFx->channels(); }
    void setChannels(int n) override;
    std::wstring getName() const override { return m_decorateeFx->getName(); }
    int getNumParameters() const override { return m_decorateeFx->getNumParameters(); }
    std::wstring getParameterName(int index) const override { return m_decorateeFx->getParameterName(index); }
    float getParameter(int index) const override { return m_decorateeFx->getParameter(index); }
    std::wstring getParameterText(int index) const override { return m_decorateeFx->getParameterText(index); }
    int realtimeDataSize(int id) const override { return m_decorateeFx->realtimeDataSize(id); }
    bool getRealtimeData(int id, void* data, int size) const override { return m_decorateeFx->getRealtimeData(id, data, size); }
    void setParameter(int index, float value) override;
    void process(const DravikLib::IFxCommon::ProcessParam& block) override { m_decorateeFx->process(block); }
    void onSystemParamChanged(const qv::audioprocessor::SystemParam& s) override;

    void process_midi(int controller, int value) override;
    bool process_automation(int slot, float value) override;
    int getConfigurableParamsCount() const override { return m_decorateeFx->getNumParameters(); }

    const std::shared_ptr<CFx>& interLink() const { return m_interLinkFx; }

private:
    // Shared with the decorator's deleter, which may outlive this object.
    std::shared_ptr<std::atomic<bool>> m_keepInstance = std::make_shared<std::atomic<bool>>(false);
    std::shared_ptr<CFxMidiDeco> m_decorateeFx;
    std::shared_ptr<CFx> m_interLinkFx;
    // One-channel blocks run both paths as one stereo pass through these.
    mutable qv::audioprocessor::ChannelScratch<2> m_monoInput;
    mutable std::array<AutoBuffer, 2> m_monoOutput;
};

// Both routing markers: a plain copy of the four path channels under their
// own mutex.
class MiddleFxRoutingMarker : public MiddleFx, public qv::audioprocessor::AudioProcessorGroup {
public:
    explicit MiddleFxRoutingMarker(const std::string& routingKey);
    std::string name() const override { return m_key; }
    bool Process(qv::audioprocessor::ProcessParam*) override { return false; }
    bool GroupProcess(qv::audioprocessor::ProcessParam*) override { return false; }
    void onSystemParamChanged(const qv::audioprocessor::SystemParam& s) override;
    void Deactivate() override { CFx::Deactivate(); }
    void process_midi(int, int) override {}
    bool process_automation(int, float) override { return false; }
    int getConfigurableParamsCount() const override { return 0; }

protected:
    // Runs the routing effect from the signal pairs into the work pairs;
    // false when the frame's channel count is not the effect's.
    bool route(SplitProcessingFrame& frame) const;

    std::string m_key;
    std::unique_ptr<DravikLib::MultiChannelFx> m_routingFx;
    mutable std::mutex m_routingMutex;
};

class MiddleFxSplitter : public MiddleFxRoutingMarker {
public:
    MiddleFxSplitter();
    ~MiddleFxSplitter() override;
    bool ProcessSplitFrame(SplitProcessingFrame& frame) const override;
    bool IsSplitOutput() const override { return true; }
    // Replaces sub-path 0 or 1, deleting the old one; any other channel is
    // refused and the given path discarded.
    void ReplaceSigPath(int channel, std::unique_ptr<qv::audioprocessor::SerialAudioProcessorGroup> path);
    void onSystemParamChanged(const qv::audioprocessor::SystemParam& s) override;

private:
    void handleMemoryCleanUpInDtor();
};

class MiddleFxMixer : public MiddleFxRoutingMarker {
public:
    MiddleFxMixer();
    bool ProcessSplitFrame(SplitProcessingFrame& frame) const override;
    bool IsMixInput() const override { return true; }
};

} // namespace detail

class MiddleFxFactory {
public:
    // A linked effect around a decorator, which it then owns; empty for
    // anything else. When it throws, the caller still owns the decorator.
    std::unique_ptr<MiddleFx> Create(qv::audioprocessor::AudioProcessor* p) const;
};

} // namespace qv
