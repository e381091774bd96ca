#pragma once

#include "Common/AutoBuffer.h"
#include "Common/resamplers/FixedRateBridge.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

// The input side of the phase-vocoder analysers: a mono stream at the host
// rate carried to the 44.1 kHz core by a linear resampler that keeps its read
// position from block to block (a mapping of each block onto a whole number
// of core samples would run the core at a rate that follows the block
// length), queued, and handed over as a frame of the last N core samples
// (newest last) once every Hop of them.
//
// Buffers are sized when the feed is prepared (construction,
// setMaxBlockSize, setSampleRate) for the longest host block it will be
// handed: process() never allocates, and a longer block runs in pieces.
template <int N, int Hop>
class PvFrameFeed {
public:
    static constexpr float kCoreRate = 44100.0f;

    PvFrameFeed() { sizeBuffers(); }
    PvFrameFeed(const PvFrameFeed&) = delete;
    PvFrameFeed& operator=(const PvFrameFeed&) = delete;

    // A rate that is not a finite positive number is ignored. Allocates.
    void setSampleRate(float hostRate)
    {
        if (!std::isfinite(hostRate) || !(hostRate > 0.0f))
            return;
        hostRate_ = hostRate;
        sizeBuffers();
    }
    float getSampleRate() const { return hostRate_; }
    // The longest block process() takes in one piece (default 4096).
    // Allocates: call it when preparing.
    void setMaxBlockSize(int hostSamples)
    {
        if (hostSamples < 1)
            return;
        maxHostBlock_ = hostSamples;
        sizeBuffers();
    }

    // Clears the queue, the frame and the resampler.
    void reset()
    {
        write_ = read_ = waiting_ = 0;
        std::fill_n(ring_.data, ring_.size, 0.0f);
        frameStore_ = {};
        frameStart_ = 0;
        resampler_.reset();
    }

    // Takes n samples at the host rate, calling onFrame(frame) for every
    // frame they complete; returns how many core samples that was.
    template <class OnFrame>
    int process(const float* in, int n, OnFrame&& onFrame)
    {
        int analysed = 0;
        for (int done = 0; done < n;) {
            const int piece = std::min(n - done, maxHostBlock_);
            const float* x = in + done;
            done += piece;
            if (hostRate_ == kCoreRate) {
                analysed += queue(x, piece, onFrame);
                continue;
            }
            const int produced = resampler_.innerCount(piece);
            analysed += queue(resampler_.toInner(x, piece), produced, onFrame);
        }
        return analysed;
    }

    int ringSize() const { return ring_.size; }

private:
    void sizeBuffers()
    {
        resampler_.prepare(hostRate_, kCoreRate, maxHostBlock_);
        const int core = resampler_.maxInnerBlock();
        // The ring holds a whole block beside the samples still waiting for
        // a hop (fewer than Hop), whatever the block lengths: sized from the
        // prepared maximum, never from the last block, so no waiting sample
        // is overwritten.
        const int ring = std::max(2 * N, core + Hop);
        if (ring != ring_.size) {
            ring_.reserve(ring);
            ring_.resizeTo(ring);
            write_ = read_ = waiting_ = 0;
        }
    }

    template <class OnFrame>
    int queue(const float* in, int n, OnFrame& onFrame)
    {
        if (n <= 0)
            return 0;
        const int size = ring_.size;
        const int first = std::min(n, size - write_);
        std::memcpy(ring_.data + write_, in, sizeof(float) * static_cast<size_t>(first));
        std::memcpy(ring_.data, in + first, sizeof(float) * static_cast<size_t>(n - first));
        write_ = (write_ + n) % size;
        waiting_ += n;
        while (waiting_ >= Hop) {
            float* frame = frameStore_.data() + frameStart_;
            const int ahead = std::min(Hop, size - read_);
            std::memcpy(frame + N - Hop, ring_.data + read_, sizeof(float) * static_cast<size_t>(ahead));
            std::memcpy(frame + N - Hop + ahead, ring_.data, sizeof(float) * static_cast<size_t>(Hop - ahead));
            read_ = (read_ + Hop) % size;
            waiting_ -= Hop;
            onFrame(static_cast<const float*>(frame));
            // The frame slides along a store of two frames and moves back to
            // the start only when it reaches the end; positions N - Hop ..
            // N - 1 are written by the next hop.
            frameStart_ += Hop;
            if (frameStart_ + N > static_cast<int>(frameStore_.size())) {
                std::memmove(frameStore_.data(), frameStore_.data() + frameStart_, sizeof(float) * (N - Hop));
                frameStart_ = 0;
            }
        }
        return n;
    }

    float hostRate_ = kCoreRate;
    int maxHostBlock_ = 4096;
    AutoBuffer ring_;
    int write_ = 0, read_ = 0, waiting_ = 0;
    std::array<float, 2 * N> frameStore_{};
    int frameStart_ = 0;
    FixedRateBridge resampler_; // its way in only
};
