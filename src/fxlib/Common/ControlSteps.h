#pragma once

#include <algorithm>

// The stream's control steps: what a design does "once per block" (a random
// wow or wander draw, a per-block glide) happens once per step of kLength
// samples of the stream instead, at the same positions whatever lengths the
// host cuts its blocks to, so an effect sounds the same at every block
// length. A block runs as pieces that never cross a step boundary.
class ControlSteps {
public:
    static constexpr int kLength = 128;

    // Calls piece(offset, count, startsStep) for consecutive pieces of a
    // block of n samples, none longer than capacity (at least 1).
    template <class Piece>
    void run(int n, int capacity, Piece&& piece)
    {
        capacity = std::max(1, capacity);
        for (int done = 0; done < n;) {
            const int count = std::min({n - done, kLength - position_, capacity});
            piece(done, count, position_ == 0);
            done += count;
            position_ += count;
            if (position_ >= kLength)
                position_ = 0;
        }
    }

    // The longest piece buffers must hold for blocks of up to maxBlock.
    static int pieceCapacity(int maxBlock) { return std::clamp(maxBlock, 1, kLength); }

    // The next sample starts a step.
    void reset() { position_ = 0; }
    // Samples of the running step already processed.
    int position() const { return position_; }

private:
    int position_ = 0;
};
