#pragma once

// Processor groups: a list of child processors run under the list's mutex,
// in series or side by side.
#include "QvAudioSDK/fundamental/AudioProcessor.h"
#include "QvAudioSDK/fundamental/ChannelScratch.h"
#include "QvAudioSDK/fundamental/ObservableVector.h"

#include <string>

namespace qv::audioprocessor {

// The group's mutex is the list's: one lock guards both a pass through the
// children and every change of the list. A group starts inactive, and an
// inactive group passes its input on.
class AudioProcessorGroup : public virtual AudioProcessor, public ObservableVector<AudioProcessor*> {
public:
    bool Process(ProcessParam* p) override;
    // Stores s and brings every child to it, last child first.
    void onSystemParamChanged(const SystemParam& s) override;
    virtual bool GroupProcess(ProcessParam* p) = 0;
    // Both bring the child to the group's settings first (outside the lock).
    void Insert(int index, AudioProcessor* const& child) override;
    void Replace(int index, AudioProcessor* const& child) override;

protected:
    // Sizes the group's own buffers for the settings; runs under the lock.
    virtual void prepareBuffers(const SystemParam& s) {}
};

// Runs the children in order, each on the previous producer's output.
class SerialAudioProcessorGroup : public AudioProcessorGroup {
public:
    SerialAudioProcessorGroup();
    std::string name() const override { return "Serial group"; }
    bool GroupProcess(ProcessParam* p) override;

protected:
    void prepareBuffers(const SystemParam& s) override;

private:
    ChannelScratch<8> m_scratch;
    ChannelScratch<8> m_groupInput;
};

// Runs every child on the same input and sums what they produce.
class ParallelAudioProcessorGroup : public AudioProcessorGroup {
public:
    ParallelAudioProcessorGroup();
    std::string name() const override { return "Parallel group"; }
    bool GroupProcess(ProcessParam* p) override;

protected:
    void prepareBuffers(const SystemParam& s) override;

private:
    ChannelScratch<8> m_sums;
};

} // namespace qv::audioprocessor
