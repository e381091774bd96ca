#pragma once

#include "Common/AutoBuffer.h"
#include "Common/filters/FiltAliasing.h"

// A nonlinear stage run at a multiple of the block's rate: each sample held
// `factor` times and low-passed (anti-imaging), the caller's shaping over the
// oversampled samples, then low-passed again and decimated (anti-aliasing).
// Both filters run their polyphase forms, so the up side costs one pass of
// the taps per base-rate sample and the down side computes only the samples
// it keeps. The work buffer is sized when the stage is prepared, so blocks up
// to that length never allocate.
class OversampledStage {
public:
    // Both filters for the factor at the rate, and room for blocks of
    // maxBlock samples. The factor asked for serves rates up to 48 kHz; at
    // 88.2 and 96 kHz the stage takes half of it and at 176.4 and 192 kHz a
    // quarter (never less than 2), so that the stage runs near the same rate,
    // and costs about the same, whatever the host's rate. At 22.05 and 32 kHz
    // the only tables are the two-times ones, so the stage runs at twice the
    // rate there whatever was asked. Allocates: call it outside the audio path.
    void prepare(int wantedFactor, int maxBlock, float rate);
    // The factor the stage takes at the rate for the one asked at 48 kHz.
    static int factorForRate(int wantedFactor, float rate);

    // Both filters' histories to silence.
    void clear()
    {
        up.clearHistory();
        down.clearHistory();
    }

    // The factor the stage runs at (2 at 22.05 and 32 kHz).
    int factor() const { return up.factor; }

    // block through the stage in place; shape receives the oversampled
    // samples and their count, and rewrites them. A block longer than the
    // prepared length goes through in pieces of that length.
    template <class Shape>
    void process(float* block, int n, Shape&& shape)
    {
        for (int done = 0; done < n;) {
            const int piece = n - done < longest ? n - done : longest;
            const unsigned count = static_cast<unsigned>(piece);
            up.upSampleProcess(block + done, work.data, count);
            shape(work.data, piece * up.factor);
            down.dnSampleProcess(work.data, block + done, count);
            done += piece;
        }
    }

    FiltAliasing up;
    FiltAliasing down;
    AutoBuffer work;
    int longest = 1; // the prepared block length
};
