/*
 * Storage for multi-channel sample data. SplitBufferStorage makes the allocation and the table of
 * channel pointers into it; Buffer owns one such storage and hands the pointers out. The general
 * Buffer template is only declared, so a layout other than SplitChannelsLayout does not compile
 * here.
 */
#pragma once

// An owned block of samples with one pointer per channel: the channels lie
// one after another in one contiguous, zero-filled allocation.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

namespace qv {

struct BufferSize {
    int channels = 0;
    int samples = 0;
};

template <class T>
struct SplitChannelsLayout {
    struct SplitBufferStorage {
        // Members are initialised in declaration order, and each of stride, totalElements and
        // block needs the one before it. Stride is at least 1, so 2 channels of 0 samples still
        // get two distinct pointers; with 480 samples they point at elements 0 and 480.
        explicit SplitBufferStorage(BufferSize size)
            : stride(std::max(size.samples, 1))
            , totalElements(static_cast<std::int64_t>(std::max(size.channels, 0)) * stride)
            , block(std::make_unique<T[]>(static_cast<size_t>(totalElements)))
        {
            for (int c = 0; c < size.channels; ++c)
                channels.push_back(block.get() + static_cast<std::int64_t>(c) * stride);
        }

        int stride;
        std::int64_t totalElements;
        std::unique_ptr<T[]> block;
        std::vector<T*> channels;
    };
};

template <class T, template <class> class Layout>
class Buffer;

template <class T>
class Buffer<T, SplitChannelsLayout> {
public:
    explicit Buffer(BufferSize size)
        : m_storage(size), m_size{std::max(size.channels, 0), std::max(size.samples, 0)}
    {
    }

    const BufferSize& size() const { return m_size; }
    int numChannels() const { return m_size.channels; }
    int numSamples() const { return m_size.samples; }
    // No range check: c must lie in 0..numChannels() - 1.
    T* channel(int c) { return m_storage.channels[static_cast<size_t>(c)] + m_startOffset; }
    const T* channel(int c) const { return m_storage.channels[static_cast<size_t>(c)] + m_startOffset; }
    T* const* channelPointers() { return m_storage.channels.data(); }

private:
    typename SplitChannelsLayout<T>::SplitBufferStorage m_storage;
    int m_startOffset = 0;
    BufferSize m_size;
};

} // namespace qv
