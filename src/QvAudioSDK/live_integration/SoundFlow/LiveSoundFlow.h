#pragma once

// The editable part of the engine: the root chain of decorated effects (with
// at most one dual-path section) seen at once as a flat processing chain and
// as the grapher's list of groups in which every effect has an address.
#include "QvAudioSDK/fundamental/AudioProcessorGroup.h"
#include "QvAudioSDK/live_integration/AudioProcessor/CFx.h"
#include "QvAudioSDK/live_integration/SigpathGrapher/SigpathGroupGrapher.h"

#include <functional>
#include <memory>
#include <vector>

namespace qv {

// Walks, lookups and the selection take no lock: callers keep them apart
// from changes of the chain.
class LiveSoundFlow {
public:
    using ConstVisitor = std::function<void(const FxIndex&, const audioprocessor::AudioProcessor*, bool& stop)>;
    using Visitor = std::function<void(const FxIndex&, audioprocessor::AudioProcessor*, bool& stop)>;

    LiveSoundFlow();
    virtual ~LiveSoundFlow();

    // The effect at an address (a middle effect as the effect it wraps), or null.
    CFx* getFxFromSigPath(const FxIndex& index) const;
    // The same, giving a middle effect's own wrapper.
    CFx* getFxFromSigPathNoDecay(const FxIndex& index) const;
    void forEachConstProcessor(const ConstVisitor& visit) const;
    void forEachProcessor(const Visitor& visit);
    void setSelectedProcessor(audioprocessor::AudioProcessor* p);
    // p's place in the root chain, or within a path of the splitter; -1.
    int pathOfProcessor(const audioprocessor::AudioProcessor* p) const;
    int numOfMixer() const;

    audioprocessor::SerialAudioProcessorGroup* rootChain() const { return m_root.get(); }
    SigpathGroupGrapher* grapher() const { return m_grapher.get(); }
    audioprocessor::AudioProcessor* selectedProcessor() const { return m_selected; }

private:
    std::unique_ptr<audioprocessor::SerialAudioProcessorGroup> m_root;
    std::unique_ptr<SigpathGroupGrapher> m_grapher; // destroyed before the root chain
    audioprocessor::AudioProcessor* m_selected = nullptr;
};

// The live sound flow as a processor of the top chain: the product's
// processors, the root chain and the global EQ in one outer chain; MIDI
// controller messages and automation slots routed to the effects.
class LiveSoundFlowImpl : public LiveSoundFlow, public audioprocessor::AudioProcessor {
public:
    using Notify = std::function<void(const FxIndex&, int parameter, float value)>;

    // globalEQ may be empty (then none is appended).
    explicit LiveSoundFlowImpl(std::unique_ptr<CFx> globalEQ);
    ~LiveSoundFlowImpl() override;

    void Activate() override { setActiveFlag(true); }
    void Deactivate() override { setActiveFlag(false); }
    void onSystemParamChanged(const audioprocessor::SystemParam& s) override;
    // Inactive: passes the input through as stereo.
    bool Process(audioprocessor::ProcessParam* p) override;
    std::string name() const override { return "LiveSoundFlowImpl"; }
    virtual std::vector<audioprocessor::AudioProcessor*> getCustomProcessorsToInsertBeforeSigPath() { return {}; }
    virtual std::vector<audioprocessor::AudioProcessor*> getCustomProcessorsToInsertAfterSigPath() { return {}; }

    // Builds the outer chain once, before the first block.
    void initProcessorAndTopology();
    // The first splitter's middle effects get s (under its middle-effect lock).
    void onSystemParamChangedForMiddleFx(const audioprocessor::SystemParam& s);
    void processMidi(int controller, int value, const Notify& notify);
    // The value the first holder of the slot drives, 0 when none.
    float getFirstAutomationValue(int slot) const;
    int getAutomationIfFound(const FxIndex& index, int parameter) const;
    // Gives the slot to the parameter of the effect at index, unless another
    // parameter or effect holds it.
    bool checkAndSetAutomation(int slot, const FxIndex& index, int parameter);

    audioprocessor::SerialAudioProcessorGroup& outerChain() { return m_outer; }
    CFx* globalEQ() const { return m_globalEQ.get(); }

private:
    audioprocessor::SerialAudioProcessorGroup m_outer;
    std::unique_ptr<CFx> m_globalEQ;
};

namespace sigpath {
struct SigpathOperator {
    // fn for every address of every group, channel 0 then 1; null where no
    // effect stands.
    static void ForAllSigpath(LiveSoundFlow* flow, const std::function<void(CFx*)>& fn);
};
} // namespace sigpath

} // namespace qv
