#pragma once

#include "Common/AutoBuffer.h"
#include "Common/resamplers/Resample.h"

#include <algorithm>
#include <array>

// The front end of the guitar-modelling analysers: overlapping frames of
// FrameLength samples every Hop samples, assembled from a stream through a
// ring of RingLength samples. Samples enter the ring no more than its free
// space at a time and each complete hop is analysed at once, so one long
// block measures the same as many short ones and never overwrites unread
// samples. The frame's first FrameLength - Hop samples are the last frame's
// newest ones.
template <int FrameLength, int Hop, int RingLength>
class AnalysisFrames {
    static_assert(Hop > 0 && Hop <= FrameLength && RingLength >= FrameLength);

public:
    static constexpr int kKept = FrameLength - Hop;

    void reset()
    {
        ring_.fill(0.0f);
        unread_ = 0;
        writeIndex_ = 0;
        readIndex_ = 0;
        frame_.fill(0.0f);
    }

    // Feeds count samples; analyse(frame) runs for every frame completed
    // (frame holds FrameLength samples; the analysis may read it only).
    template <class Analyse>
    void feed(const float* samples, int count, Analyse&& analyse)
    {
        int done = 0;
        while (done < count) {
            const int piece = std::min(count - done, RingLength - unread_);
            for (int i = 0; i < piece; ++i) {
                ring_[static_cast<size_t>(writeIndex_)] = samples[done + i];
                writeIndex_ = (writeIndex_ + 1) % RingLength;
            }
            unread_ += piece;
            done += piece;
            while (unread_ >= Hop) {
                for (int i = 0; i < Hop; ++i) {
                    frame_[static_cast<size_t>(kKept + i)] = ring_[static_cast<size_t>(readIndex_)];
                    readIndex_ = (readIndex_ + 1) % RingLength;
                }
                unread_ -= Hop;
                analyse(static_cast<const float*>(frame_.data()));
                std::copy_n(frame_.begin() + Hop, kKept, frame_.begin());
            }
        }
    }

private:
    std::array<float, RingLength> ring_{};
    int unread_ = 0;
    int writeIndex_ = 0;
    int readIndex_ = 0;
    std::array<float, FrameLength> frame_{};
};

// Carries host-rate blocks to an analyser's fixed rate. Its buffer is sized
// when prepared for the longest block, so resampling never allocates on the
// audio thread.
class AnalysisRateFront {
public:
    // Takes the host and analysis rates and the longest block; a host rate
    // that is not above 0 leaves the ratio and buffer as they were.
    void prepare(float hostRate, float analysisRate, int maxBlock);
    // The block at the analysis rate: count * ratio samples, rounded to the
    // nearest (halves away from zero); valid until the next call.
    const float* resample(const float* samples, int count, int& outCount);

private:
    Resample resampler_;
    AutoBuffer resampled_; // re-made (zeroed) when the resampled block length changes
};
