#pragma once

#include "Delay/DelayLine.h"

// The echo of a harmonizer voice whose level and delay have settled, in place
// over its n samples: per sample, push(voice + feedback last), last =
// read(at), voice = level last. Returns the last read, the next block's
// feedback source.
//
// A read lies at least at.whole - 1 samples behind the sample just written,
// so a run shorter than that reads only cells written before it: each run's
// reads, writes and outputs go as separate passes, with the floats of the
// sample-by-sample loop.
float settledEcho(DelayLine& line, DelayLine::Position at, float feedback, float level, float last, float* voice,
                  int n);
