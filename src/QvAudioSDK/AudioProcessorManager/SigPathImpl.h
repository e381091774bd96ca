#pragma once

// The amplifier's internal block list over a serial processor group, and its
// volume stage.
#include "QvAudioSDK/AudioProcessorManager/ISigPath.h"
#include "QvAudioSDK/fundamental/AudioProcessorGroup.h"

#include <memory>
#include <string>

namespace qv::tarn {

// Scales every input sample by a fixed gain in place and reports no output
// of its own, so the next member hears the scaled input.
class VolumeAdjustImpl : public audioprocessor::AudioProcessor {
public:
    explicit VolumeAdjustImpl(int gainDb);
    bool Process(audioprocessor::ProcessParam* p) override;
    std::string name() const override { return "VolumeAdjustImpl"; }
    int gainDb() const { return m_gainDb; }

private:
    int m_gainDb;
    float m_gain; // 10^(gainDb / 20)
};

// The block list over a serial group. It does not own its blocks (their
// block models do); it owns its own volume stage. Every change takes the
// group's lock; the reads do not.
class SigPathImpl : public ISigPath, public audioprocessor::SerialAudioProcessorGroup {
public:
    int blockCount() override { return size(); }
    IBlock* getBlock(int index) override;
    // Brings the block to the group's settings, then inserts it. A block
    // that is not a processor, or a position outside 0 to blockCount(), is
    // refused with a log line.
    void addBlock(IBlock* block, int index) override;
    void removeBlock(int index) override;
    void exchangeBlock(int index1, int index2) override;
    // Appends the list's volume stage with this gain, unless the list holds
    // one already.
    void addVolumeAdjust(int gainDb) override;
    // Takes the last volume stage out of the list.
    void removeVolumeAdjust() override;
    // The member's name; "" with an ERROR line outside the list.
    std::string getBlockName(int index) override;

private:
    bool validIndex(int index, int count, const char* operation);

    // Each list has its own stage, made with the gain of the call that
    // appended it; a stage taken out is replaced at the next append.
    std::unique_ptr<VolumeAdjustImpl> m_volume;
};

} // namespace qv::tarn
