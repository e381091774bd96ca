#pragma once

// The grapher's view of the live chain: groups of one or two channels of
// positions, each translating its positions into places of a real chain and
// keeping its range in step with that chain's inserts and removals.
#include "QvAudioSDK/fundamental/AudioProcessorGroup.h"
#include "QvAudioSDK/live_integration/SigPathSplitAndMix/MiddleFx.h"

#include <memory>

namespace qv {

// The address of an effect in the grapher's view.
struct FxIndex {
    int group = 0;
    int channel = 0; // 0, or 1 for path B of a dual group
    int index = 0;
    bool operator==(const FxIndex&) const = default;
};

class Mixer;

class SigpathGroup {
public:
    enum PathNo : int { kPath0 = 0, kPath1 = 1 };
    enum Kind : int { kSingle = 0, kDual = 1, kMiddleFx = 2 }; // a mixer group reports kSingle

    virtual ~SigpathGroup() = default;
    virtual int Type() const = 0;
    virtual int SizeOfChannel(int channel) const = 0;
    virtual int ChannelCount() const = 0;
    virtual bool IsEmpty() const = 0;
    virtual audioprocessor::AudioProcessor* GetProcessor(int channel, int index) = 0;
    virtual const audioprocessor::AudioProcessor* GetProcessor(int channel, int index) const = 0;
    virtual bool Remove(int channel, int index, bool keepInstance) = 0;
    virtual bool Insert(audioprocessor::AudioProcessor* p, int channel, int index) = 0;
    virtual bool Replace(audioprocessor::AudioProcessor* p, int channel, int index) = 0;
    virtual int GetFxSize(int channel) const = 0;
    virtual void Clear() = 0;
    virtual audioprocessor::AudioProcessor* GetProcessorNoDecay(int channel, int index) { return GetProcessor(channel, index); }
    virtual const audioprocessor::AudioProcessor* GetProcessorNoDecay(int channel, int index) const
    {
        return GetProcessor(channel, index);
    }
};

namespace detail {

// Keeps [begin, end) of one observed vector in step with its edits. A vector
// that dies takes the range's chain with it (the range is then empty).
class RangeObserver : public IVectorObserver<audioprocessor::AudioProcessor*> {
public:
    RangeObserver(audioprocessor::AudioProcessorGroup* chain, int begin, int end);
    ~RangeObserver() override;
    RangeObserver(const RangeObserver&) = delete;
    RangeObserver& operator=(const RangeObserver&) = delete;

    void EntryInserted(int position, audioprocessor::AudioProcessor*) override;
    void EntryRemoved(int position, audioprocessor::AudioProcessor*) override;
    void BeforeObserverableDie() override;

    audioprocessor::AudioProcessorGroup* chain() const { return m_chain; }
    int begin() const { return m_chain != nullptr ? m_begin : 0; }
    int end() const { return m_chain != nullptr ? m_end : 0; }
    int count() const { return end() - begin(); }

    // Taking out without deletion when keep is set.
    bool removeAt(int position, bool keep);
    bool insertAt(int position, audioprocessor::AudioProcessor* p);
    bool replaceAt(int position, audioprocessor::AudioProcessor* p);
    void clear();

private:
    audioprocessor::AudioProcessorGroup* m_chain;
    int m_begin, m_end;
};

// Base of the single, dual and mixer kinds: a range of one chain.
class ConcreteSigpathGroup : public SigpathGroup {
public:
    // Throws std::logic_error for a null chain or end < begin.
    ConcreteSigpathGroup(audioprocessor::AudioProcessorGroup* chain, int begin, int end);
    virtual int GetBeginIndex() const { return m_range.begin(); }
    virtual int GetEndIndex() const { return m_range.end(); }
    virtual int ToSigpathIndex(int index) const { return m_range.begin() + index; }
    audioprocessor::AudioProcessorGroup* chain() const { return m_range.chain(); }

protected:
    RangeObserver m_range;
};

class SigpathGroupSingle : public ConcreteSigpathGroup {
public:
    using ConcreteSigpathGroup::ConcreteSigpathGroup;
    int Type() const override { return kSingle; }
    int SizeOfChannel(int channel) const override { return channel == 0 ? m_range.count() : 0; }
    int ChannelCount() const override { return 1; }
    bool IsEmpty() const override { return chain() == nullptr || chain()->size() == 0; }
    audioprocessor::AudioProcessor* GetProcessor(int channel, int index) override;
    const audioprocessor::AudioProcessor* GetProcessor(int channel, int index) const override;
    bool Remove(int channel, int index, bool keepInstance) override;
    bool Insert(audioprocessor::AudioProcessor* p, int channel, int index) override;
    bool Replace(audioprocessor::AudioProcessor* p, int channel, int index) override;
    int GetFxSize(int channel) const override { return channel == 1 ? 0 : m_range.count(); }
    void Clear() override { m_range.clear(); }
};

// Position 0 is the mixer; position i >= 1 is the inner chain's begin + i - 1.
class SigpathGroupMixer : public ConcreteSigpathGroup {
public:
    SigpathGroupMixer(audioprocessor::AudioProcessorGroup* innerChain, int begin, int end, audioprocessor::AudioProcessor* mixer);
    int Type() const override { return kSingle; }
    int SizeOfChannel(int channel) const override { return channel == 0 ? m_range.count() + 1 : 0; }
    int ChannelCount() const override { return 1; }
    bool IsEmpty() const override { return m_mixer == nullptr && (chain() == nullptr || chain()->size() == 0); }
    int ToSigpathIndex(int index) const override { return m_range.begin() + index - 1; }
    audioprocessor::AudioProcessor* GetProcessor(int channel, int index) override;
    const audioprocessor::AudioProcessor* GetProcessor(int channel, int index) const override;
    bool Remove(int channel, int index, bool keepInstance) override;
    bool Insert(audioprocessor::AudioProcessor* p, int channel, int index) override;
    bool Replace(audioprocessor::AudioProcessor* p, int channel, int index) override;
    int GetFxSize(int channel) const override { return channel == 1 ? 0 : m_range.count() + 1; }
    void Clear() override { m_range.clear(); }
    audioprocessor::AudioProcessor* mixer() const { return m_mixer; }

private:
    audioprocessor::AudioProcessor* m_mixer;
};

// Path 0 is the base range, path 1 a range of its own.
class SigpathGroupDual : public ConcreteSigpathGroup {
public:
    SigpathGroupDual(audioprocessor::AudioProcessorGroup* path0, audioprocessor::AudioProcessorGroup* path1);
    int Type() const override { return kDual; }
    int SizeOfChannel(int channel) const override;
    int ChannelCount() const override { return 2; }
    bool IsEmpty() const override;
    audioprocessor::AudioProcessor* GetProcessor(int channel, int index) override;
    const audioprocessor::AudioProcessor* GetProcessor(int channel, int index) const override;
    bool Remove(int channel, int index, bool keepInstance) override;
    bool Insert(audioprocessor::AudioProcessor* p, int channel, int index) override;
    bool Replace(audioprocessor::AudioProcessor* p, int channel, int index) override;
    int GetFxSize(int channel) const override;
    void Clear() override;
    audioprocessor::AudioProcessorGroup* path(int channel) const;

private:
    RangeObserver* rangeOf(int channel);
    const RangeObserver* rangeOf(int channel) const;
    std::unique_ptr<RangeObserver> m_path1; // the individual observer of path 1
};

// The middle effects strictly between a section's mix-input entry and its
// split-output entry of the splitter's middle-effect list.
class SigpathGroupMiddleFx : public SigpathGroup {
public:
    using Entry = MiddleFxGroup::List::iterator;
    SigpathGroupMiddleFx(MiddleFxGroup* list, Entry mixInput, Entry splitOutput);
    int Type() const override { return kMiddleFx; }
    int SizeOfChannel(int channel) const override { return channel == 0 ? count() : 0; }
    int ChannelCount() const override { return 1; }
    bool IsEmpty() const override { return count() == 0; }
    audioprocessor::AudioProcessor* GetProcessor(int channel, int index) override;
    const audioprocessor::AudioProcessor* GetProcessor(int channel, int index) const override;
    audioprocessor::AudioProcessor* GetProcessorNoDecay(int channel, int index) override;
    const audioprocessor::AudioProcessor* GetProcessorNoDecay(int channel, int index) const override;
    bool Remove(int channel, int index, bool keepInstance) override;
    bool Insert(audioprocessor::AudioProcessor* p, int channel, int index) override;
    bool Replace(audioprocessor::AudioProcessor* p, int channel, int index) override;
    int GetFxSize(int channel) const override { return channel == 0 ? count() : 0; }
    void Clear() override;

    int count() const;
    MiddleFxGroup* list() const { return m_list; }
    Entry mixInput() const { return m_mixInput; }
    Entry splitOutput() const { return m_splitOutput; }
    // The i-th middle effect's entry; the split-output entry for i = count.
    Entry entryAt(int index) const;

private:
    MiddleFxGroup* m_list;
    Entry m_mixInput;
    Entry m_splitOutput;
};

} // namespace detail
} // namespace qv
