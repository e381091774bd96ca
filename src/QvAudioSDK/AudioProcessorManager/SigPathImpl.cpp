/*
 * Edits an amplifier's block list by index on top of the serial group. Indexes from callers are
 * checked before they reach Insert, Remove or Exchange, and a bad one is logged and changes
 * nothing. The list holds blocks and the volume stage, which is a processor but no IBlock, so it
 * counts in blockCount() while getBlock() gives null for it.
 */
#include "QvAudioSDK/AudioProcessorManager/SigPathImpl.h"

#include "QvAudioSDK/log/EngineLog.h"

#include <cmath>

namespace qv::tarn {

using audioprocessor::AudioProcessor;
using audioprocessor::ProcessParam;
using engine::LogLevel;
namespace category = engine::category;

// Decibels become a linear factor: -20 dB gives 0.1 and 0 dB gives 1.
VolumeAdjustImpl::VolumeAdjustImpl(int gainDb)
    : m_gainDb(gainDb), m_gain(std::pow(10.0f, static_cast<float>(gainDb) / 20.0f))
{
}

bool VolumeAdjustImpl::Process(ProcessParam* p)
{
    for (int c = 0; c < p->channels; ++c) {
        AutoBuffer& in = p->in[c];
        for (int i = 0; i < in.size; ++i)
            in.data[i] *= m_gain;
    }
    return false;
}

IBlock* SigPathImpl::getBlock(int index)
{
    AudioProcessor* member = at(index);
    return member != nullptr ? dynamic_cast<IBlock*>(member) : nullptr;
}

bool SigPathImpl::validIndex(int index, int count, const char* operation)
{
    if (index >= 0 && index < count)
        return true;
    engine::log(LogLevel::Error, category::kSigpath, "{}: index {} out of the list of {} blocks", operation, index,
                size());
    return false;
}

void SigPathImpl::addBlock(IBlock* block, int index)
{
    // A null block also fails this cast and is refused.
    auto* processor = dynamic_cast<AudioProcessor*>(block);
    if (processor == nullptr) {
        engine::log(LogLevel::Error, category::kSigpath, "addBlock: the block is not a processor");
        return;
    }
    // One past the end is allowed, for appending: with three blocks, 0 to 3 are valid.
    if (validIndex(index, size() + 1, "addBlock"))
        Insert(index, processor);
}

void SigPathImpl::removeBlock(int index)
{
    if (validIndex(index, size(), "removeBlock"))
        Remove(index);
}

void SigPathImpl::exchangeBlock(int index1, int index2)
{
    if (validIndex(index1, size(), "exchangeBlock") && validIndex(index2, size(), "exchangeBlock"))
        Exchange(index1, index2);
}

// A stage already in the list keeps its gain and the new value is dropped; to change it, call
// removeVolumeAdjust first.
void SigPathImpl::addVolumeAdjust(int gainDb)
{
    for (int i = blockCount() - 1; i >= 0; --i)
        if (getBlockName(i) == "VolumeAdjustImpl")
            return;
    // The old stage is out of the list (taken out under the lock), so no
    // pass can be running it.
    m_volume = std::make_unique<VolumeAdjustImpl>(gainDb);
    Insert(size(), m_volume.get());
}

void SigPathImpl::removeVolumeAdjust()
{
    for (int i = size() - 1; i >= 0; --i) {
        const AudioProcessor* member = at(i);
        if (member != nullptr && member->name() == "VolumeAdjustImpl") {
            // Only the list entry goes; m_volume keeps the stage object until the next append
            // replaces it.
            Remove(i);
            return;
        }
    }
}

std::string SigPathImpl::getBlockName(int index)
{
    if (index < 0 || index >= blockCount()) {
        engine::log(LogLevel::Error, category::kSigpath, "Index out of bounds: index = {}, total count = {}", index,
                    blockCount());
        return {};
    }
    const AudioProcessor* member = at(index);
    return member != nullptr ? member->name() : std::string();
}

} // namespace qv::tarn
