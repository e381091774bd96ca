#pragma once

// The two elements of a dual-path section in the root chain: the splitter,
// which feeds two paths, runs them and the middle effects, and hands both
// path signals to its paired mixer; and the mixer, which mixes them with a
// gain and a pan per path and then runs the chain that follows the section.
#include "QvAudioSDK/fundamental/AudioProcessorGroup.h"
#include "QvAudioSDK/live_integration/AudioProcessor/CFxMidiDeco.h"
#include "QvAudioSDK/live_integration/SigPathSplitAndMix/MiddleFx.h"
#include "QvAudioSDK/live_integration/SigPathSplitAndMix/SplitProcessingFrame.h"

#include <json/value.h>

#include <array>
#include <atomic>
#include <memory>
#include <mutex>

namespace qv {
namespace audioprocessor {
template <class T>
class GroupGetter {};
} // namespace audioprocessor

// A value in 0 to 1 as a three-way choice by thirds: 0, 0.001 or 0.002.
float choiceByThirds(float x);
// A stored three-way choice read back: 0, 1 or 2.
int storedChoice(float value);

// Children: path A (index 0) and path B (index 1), serial groups. Parameters
// are the routing effect's: split type and fed paths (choices), crossover
// and level threshold.
class Splitter : public audioprocessor::ParallelAudioProcessorGroup,
                 public CFx,
                 public ICFxMidi,
                 public audioprocessor::GroupGetter<Splitter> {
public:
    Splitter();
    ~Splitter() override;

    // Runs the section; false (input passed on) while no mixer is paired.
    bool Process(audioprocessor::ProcessParam* p) override;
    bool GroupProcess(audioprocessor::ProcessParam*) override { return false; }
    std::string name() const override { return "Splitter"; }
    void Activate() override { CFx::Activate(false); }
    void Activate(bool) override { CFx::Activate(false); }
    void Deactivate() override { CFx::Deactivate(); }
    bool IsActive() const override { return CFx::IsActive(); }
    bool isSplitter() const override { return true; }
    void onSystemParamChanged(const audioprocessor::SystemParam& s) override;
    int getNumParameters() const override;
    float getParameter(int index) const override;
    std::wstring getParameterText(int index) const override;
    // Sets the routing effect's parameter.
    void setParameter(int index, float value) override;
    void process_midi(int controller, int value) override;
    bool process_automation(int slot, float value) override;
    int getConfigurableParamsCount() const override { return 4; }
    Json::Value Serialize() const;

    bool pathEnabled(int path) const { return m_pathEnabled[static_cast<size_t>(path)].load(); }
    void setPathEnabled(int path, bool enabled) { m_pathEnabled[static_cast<size_t>(path)].store(enabled); }
    MiddleFxGroup& middleFxGroup() { return m_middleFxGroup; }
    const MiddleFxGroup& middleFxGroup() const { return m_middleFxGroup; }
    void setMixer(const SplitFrameProcessor* mixer) { m_mixer = mixer; }
    const SplitFrameProcessor* mixer() const { return m_mixer; }
    DravikLib::MultiChannelFx* routingFx() const { return m_routingFx.get(); }

private:
    void handleMemoryCleanUpInDtor();

    std::unique_ptr<DravikLib::MultiChannelFx> m_routingFx;
    std::array<std::atomic<bool>, 2> m_pathEnabled{true, true};
    MiddleFxGroup m_middleFxGroup;
    const SplitFrameProcessor* m_mixer = nullptr;
    SplitProcessingFrame m_mixFrame;    // the paths and what the mixer reads
    SplitProcessingFrame m_middleFrame; // what the middle effects work on
};

// Child: the chain after the mixer, one serial group. Parameters: 0 the mode
// (reads 0), 1 and 3 the path gains, 2 and 4 the pans, 5 the gain link.
class Mixer : public audioprocessor::SerialAudioProcessorGroup, public SplitFrameProcessor, public CFx, public ICFxMidi {
public:
    explicit Mixer(Splitter* splitter);
    ~Mixer() override;

    bool Process(audioprocessor::ProcessParam* p) override;
    bool ProcessSplitFrame(SplitProcessingFrame& frame) const override;
    std::string name() const override { return "Mixer"; }
    void Activate() override { CFx::Activate(false); }
    void Activate(bool) override { CFx::Activate(false); }
    void Deactivate() override { CFx::Deactivate(); }
    bool IsActive() const override { return CFx::IsActive(); }
    bool isMixer() const override { return true; }
    void onSystemParamChanged(const audioprocessor::SystemParam& s) override;
    int getNumParameters() const override { return 6; }
    float getParameter(int index) const override;
    std::wstring getParameterText(int index) const override;
    void setParameter(int index, float value) override;
    void process_midi(int controller, int value) override;
    bool process_automation(int slot, float value) override;
    int getConfigurableParamsCount() const override { return 4; }
    Json::Value serialize() const;

    Splitter* splitter() const { return m_splitter; }
    void setSplitter(Splitter* splitter) { m_splitter = splitter; }
    bool linked() const { return m_linked.load(); }
    void setLinked(bool linked) { m_linked.store(linked); }
    DravikLib::MultiChannelFx* mixFx() const { return m_mixFx.get(); }

private:
    void handleMemoryCleanUpInDtor();

    std::unique_ptr<DravikLib::MultiChannelFx> m_mixFx;
    Splitter* m_splitter;
    std::atomic<bool> m_linked{false};
    mutable std::mutex m_mixMutex;
    // A mono block turns stereo here: its one channel feeds both.
    audioprocessor::ChannelScratch<2> m_stereoInput;
};

// The descriptors of the two elements; neither creates anything.
const IFxDescriptor& splitterDescriptor();
const IFxDescriptor& mixerDescriptor();

} // namespace qv
