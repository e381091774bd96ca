/*
 * Judges a stream of per-block statuses over a sliding window, kept as a ring with running counts.
 * reserveFor must size the ring first, as push does nothing while it is empty. Once ok_ is set,
 * push does not clear it; restart does.
 */
#include "GuitarModeling/InputQualityWindow.h"

#include <algorithm>
#include <cmath>

void InputQualityWindow::reserveFor(float rateHz)
{
    const int longest = static_cast<int>(std::lround(static_cast<double>(kWindowSeconds) * rateHz)) + 1;
    ring_.assign(static_cast<size_t>(std::max(kStartEntries, longest)), 0.0f);
    restart();
}

void InputQualityWindow::restart()
{
    size_ = std::min(kStartEntries, static_cast<int>(ring_.size()));
    std::fill(ring_.begin(), ring_.begin() + size_, 0.0f);
    length_ = 0;
    position_ = 0;
    good_ = bad_ = 0;
    goodTime_ = 0.0f;
    ok_ = false;
}

void InputQualityWindow::push(int status, float blockSeconds)
{
    // The negated test also turns away a NaN block length.
    if (ring_.empty() || !(blockSeconds > 0.0f))
        return;
    // Blocks of 512 samples at 44100 Hz give 344.5, rounded to 345 entries.
    const int length = std::clamp(static_cast<int>(std::lround(kWindowSeconds / blockSeconds)), 1,
                                  static_cast<int>(ring_.size()));
    float* ring = ring_.data();
    if (size_ < length) {
        std::fill(ring, ring + length, 0.0f);
        size_ = length;
    }
    if (length != length_) {
        // Another block length: the window is the first `length` entries
        // now, and a position past its end comes back inside.
        length_ = length;
        position_ %= length;
        good_ = static_cast<int>(std::count(ring, ring + length, 2.0f));
        bad_ = static_cast<int>(std::count(ring, ring + length, 3.0f));
    }
    // The entry about to be overwritten leaves the counts first, so they keep matching the window
    // without a rescan.
    const float old = ring[position_];
    good_ -= old == 2.0f ? 1 : 0;
    bad_ -= old == 3.0f ? 1 : 0;
    ring[position_] = static_cast<float>(status);
    good_ += status == 2 ? 1 : 0;
    bad_ += status == 3 ? 1 : 0;
    if (++position_ >= length)
        position_ = 0;

    if (bad_ > 0) {
        goodTime_ = 0.0f;
    } else if (static_cast<double>(good_) * blockSeconds >= kWindowSeconds / 2.0) {
        goodTime_ += blockSeconds;
        if (goodTime_ >= kWindowSeconds)
            ok_ = true;
    } else {
        goodTime_ = 0.0f;
    }
}
