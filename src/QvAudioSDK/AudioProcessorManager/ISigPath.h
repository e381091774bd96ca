#pragma once

// What the amp head model holds of an amplifier's internal block list: a
// serial chain of chain blocks, with at most one volume stage.
#include "QvAudioSDK/AudioProcessorManager/Block.h"

#include <string>

namespace qv::tarn {

class ISigPath {
public:
    virtual ~ISigPath() = default;
    // Blocks and the volume stage.
    virtual int blockCount() = 0;
    virtual IBlock* getBlock(int index) = 0;
    virtual void addBlock(IBlock* block, int index) = 0;
    virtual void removeBlock(int index) = 0;
    virtual void exchangeBlock(int index1, int index2) = 0;
    virtual void addVolumeAdjust(int gainDb) = 0;
    virtual void removeVolumeAdjust() = 0;
    virtual std::string getBlockName(int index) = 0;
};

} // namespace qv::tarn
