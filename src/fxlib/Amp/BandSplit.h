#pragma once

#include "Common/filters/FiltBiquad.h"

// The three-band split of the amp multibands: a high cut and a crossover
// low-pass in series give the low band, the difference of their outputs the
// mid band and what the high cut removes the high band. One pass over a
// block runs the two low-passes and the envelope followers of the expanders,
// the first units on the mid and low band, so that the four recursions
// overlap. The bands are differences of the same signal, so they sum back
// exactly. A follower runs only where its unit is on; the others keep their
// envelopes.
struct BandSplitPass {
    FiltBiquad::Sampler highCut, crossover;
    float midEnvelope, midAttack, midRelease;
    float lowEnvelope, lowAttack, lowRelease;
    const float* x;
    float *low, *mid, *high;
    float *midEnvelopes, *lowEnvelopes;
    int n;
};

// The split over pass.n samples, with the mid band's follower where
// followMid holds and the low band's where followLow does. The samplers and
// envelopes in pass end where the block leaves them.
void runBandSplit(BandSplitPass& pass, bool followMid, bool followLow);

// runBandSplit of two passes (two channels of one unit) in one loop, with
// each pass's results bit for bit.
void runBandSplitPair(BandSplitPass& a, BandSplitPass& b, bool followMid, bool followLow);
