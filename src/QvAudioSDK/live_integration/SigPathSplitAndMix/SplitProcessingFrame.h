#pragma once

// One block as a dual-path section sees it, and the interface of everything
// that processes one.
#include "QvAudioSDK/fundamental/AudioProcessor.h"
#include "QvAudioSDK/fundamental/ChannelScratch.h"

#include <algorithm>

namespace qv {

// A copy of the block's header and sixteen buffers, of which four pairs are
// used: path A work (0, 1), path B work (2, 3), path A signal (8, 9), path B
// signal (10, 11). The storage is the frame's own, prepared for the maximum
// block, so sizing a buffer to the block length never allocates.
struct SplitProcessingFrame {
    static constexpr int kPathAWork = 0;
    static constexpr int kPathBWork = 2;
    static constexpr int kPathASignal = 8;
    static constexpr int kPathBSignal = 10;

    void prepare(int maxBlock)
    {
        for (int b : {0, 1, 2, 3, 8, 9, 10, 11})
            buffers.setLength(b, maxBlock);
    }
    AutoBuffer& buffer(int index) { return buffers[index]; }
    AutoBuffer* pair(int first) { return buffers.views() + first; }
    // Zero-filled buffer of n samples.
    AutoBuffer& clear(int index, int n)
    {
        AutoBuffer& b = buffers.setLength(index, n);
        std::fill_n(b.data, b.size, 0.0f);
        return b;
    }
    // dst becomes a copy of src.
    void copy(int dst, int src)
    {
        const AutoBuffer& from = buffers[src];
        AutoBuffer& to = buffers.setLength(dst, from.size);
        std::copy_n(from.data, from.size, to.data);
    }
    void copyFrom(int dst, const AutoBuffer& from)
    {
        AutoBuffer& to = buffers.setLength(dst, from.size);
        if (from.data != nullptr)
            std::copy_n(from.data, from.size, to.data);
    }

    qv::audioprocessor::ProcessParam header;
    qv::audioprocessor::ChannelScratch<16> buffers;
};

// Reads the frame's signal pairs and writes its result into the work pairs
// (the mixer writes the mix into the header's output); true when written.
class SplitFrameProcessor {
public:
    virtual ~SplitFrameProcessor() = default;
    virtual bool ProcessSplitFrame(SplitProcessingFrame& frame) const = 0;
};

} // namespace qv
