#pragma once

// Builds the grapher's group list from the root chain and performs the
// structural edits the page asks for by address: inserting and removing the
// splitter and mixer pair, inserting, replacing and removing effects, moving
// effects between dual and middle sections (splitting or merging them), and
// dropping or merging groups that became empty. Never used on the audio
// thread; callers run one operation at a time.
#include "QvAudioSDK/live_integration/SigpathGrapher/SigpathGroup.h"

#include <memory>
#include <vector>

namespace qv {

class Splitter;

class SigpathGroupGrapher {
public:
    using GroupList = std::vector<std::unique_ptr<SigpathGroup>>;

    virtual ~SigpathGroupGrapher() = default;
    virtual bool SetProcessorGroup(audioprocessor::AudioProcessorGroup* root) = 0;
    virtual const GroupList& GetGroupList() const = 0;
    virtual bool InsertSplitterMixer(int position, audioprocessor::AudioProcessor* splitter, audioprocessor::AudioProcessor* mixer) = 0;
    virtual bool RemoveSplitterMixer(SigpathGroup::PathNo keep) = 0;
    virtual bool Remove(const FxIndex& index, bool keepInstance, bool keepEmptyGroup) = 0;
    virtual bool Insert(audioprocessor::AudioProcessor* p, const FxIndex& index) = 0;
    virtual bool Replace(audioprocessor::AudioProcessor* p, const FxIndex& index) = 0;
    virtual bool SplitMiddleFxOrMoveGroup(const FxIndex& index, int splitIndex) = 0;
    virtual bool SplitDualPathOrMoveFxGroup(const FxIndex& index, int targetChannel) = 0;
    virtual bool RemoveGroupWhenEmpty(int group) = 0;
    // Null for a number outside the list.
    virtual const SigpathGroup* GetGroup(int group) const = 0;
    virtual SigpathGroup* GetGroup(int group) = 0;
    virtual int GetGroupSize() const = 0;
    virtual void ClearAndMergeGroup() = 0;
};

namespace detail {

class ConcreteSigpathGroupGrapher : public SigpathGroupGrapher {
public:
    ~ConcreteSigpathGroupGrapher() override;

    bool SetProcessorGroup(audioprocessor::AudioProcessorGroup* root) override;
    const GroupList& GetGroupList() const override { return m_groups; }
    bool InsertSplitterMixer(int position, audioprocessor::AudioProcessor* splitter, audioprocessor::AudioProcessor* mixer) override;
    bool RemoveSplitterMixer(SigpathGroup::PathNo keep) override;
    bool Remove(const FxIndex& index, bool keepInstance, bool keepEmptyGroup) override;
    bool Insert(audioprocessor::AudioProcessor* p, const FxIndex& index) override;
    bool Replace(audioprocessor::AudioProcessor* p, const FxIndex& index) override;
    bool SplitMiddleFxOrMoveGroup(const FxIndex& index, int splitIndex) override;
    bool SplitDualPathOrMoveFxGroup(const FxIndex& index, int targetChannel) override;
    bool RemoveGroupWhenEmpty(int group) override;
    const SigpathGroup* GetGroup(int group) const override;
    SigpathGroup* GetGroup(int group) override;
    int GetGroupSize() const override { return static_cast<int>(m_groups.size()); }
    void ClearAndMergeGroup() override;

    std::unique_ptr<SigpathGroup> ProcessDualPathGroup(audioprocessor::AudioProcessorGroup* group) const;
    std::unique_ptr<SigpathGroup> ProcessMixerPathGroup(audioprocessor::AudioProcessor* mixer) const;

    // Group k removed after its neighbours of one kind are merged; false
    // (nothing changed) when they cannot be.
    bool removeGroup(int k);
    // A merge of two neighbouring groups of one kind, or none.
    std::unique_ptr<SigpathGroup> mergeGroups(SigpathGroup& first, SigpathGroup& second) const;

private:
    Splitter* rootSplitter() const;
    void destroyGroups();

    audioprocessor::AudioProcessorGroup* m_root = nullptr;
    GroupList m_groups;
};

} // namespace detail
} // namespace qv
