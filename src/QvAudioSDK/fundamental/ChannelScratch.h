#pragma once

// Channel buffers owned by an engine processor: storage for the prepared
// maximum block, handed to others as AutoBuffer views whose size is the
// current block length. Setting a length up to the prepared one never
// allocates; a longer block grows the storage once.
#include "Common/AutoBuffer.h"

#include <algorithm>
#include <array>
#include <vector>

namespace qv::audioprocessor {

template <int Channels>
class ChannelScratch {
public:
    ChannelScratch() = default;
    ChannelScratch(const ChannelScratch&) = delete;
    ChannelScratch& operator=(const ChannelScratch&) = delete;
    ~ChannelScratch()
    {
        for (AutoBuffer& view : m_views)
            release(view);
    }

    // Allocates the first `channels` channels for blocks of up to maxBlock.
    void prepare(int channels, int maxBlock)
    {
        for (int c = 0; c < channels && c < Channels; ++c)
            reserve(c, maxBlock);
    }

    // The view of channel c, n samples long. Samples are zeroed when the
    // length changes and kept when it does not.
    AutoBuffer& setLength(int c, int n)
    {
        AutoBuffer& view = m_views[static_cast<size_t>(c)];
        if (n < 0)
            n = 0;
        if (n > capacity(c))
            reserve(c, n);
        std::vector<float>& store = m_storage[static_cast<size_t>(c)];
        if (view.owned) {
            // Someone resized the view into its own array: take ours back.
            release(view);
            view.size = -1;
        }
        if (view.size != n || view.data != store.data()) {
            std::fill(store.begin(), store.begin() + n, 0.0f);
            view.data = store.data();
            view.size = n;
        }
        return view;
    }

    AutoBuffer* views() { return m_views.data(); }
    AutoBuffer& operator[](int c) { return m_views[static_cast<size_t>(c)]; }
    int capacity(int c) const { return static_cast<int>(m_storage[static_cast<size_t>(c)].size()); }

private:
    void reserve(int c, int n)
    {
        auto& store = m_storage[static_cast<size_t>(c)];
        if (static_cast<int>(store.size()) >= n)
            return;
        AutoBuffer& view = m_views[static_cast<size_t>(c)];
        const bool viewsStore = !view.owned && view.data != nullptr && view.data == store.data();
        std::vector<float> grown(static_cast<size_t>(n), 0.0f);
        if (viewsStore)
            std::copy(store.begin(), store.begin() + view.size, grown.begin());
        store.swap(grown);
        if (viewsStore)
            view.data = store.data();
    }
    static void release(AutoBuffer& view)
    {
        if (view.owned)
            delete[] view.data;
        view.owned = false;
        view.data = nullptr;
        view.size = 0;
    }

    std::array<std::vector<float>, Channels> m_storage;
    std::array<AutoBuffer, Channels> m_views;
};

// Makes dst a copy of src: dst is resized to src's length first (which
// allocates only when the lengths differ) and the samples are copied.
void copyChannel(AutoBuffer& dst, const AutoBuffer& src);

} // namespace qv::audioprocessor
