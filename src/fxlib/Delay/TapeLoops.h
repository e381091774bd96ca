#pragma once

#include "Common/AutoBuffer.h"
#include "Common/filters/FiltBiquad.h"
#include "Common/filters/FiltOnePole.h"
#include "Delay/DelayLine.h"
#include "Delay/GlidingDelay.h"

#include <array>

// Several recirculating tape loops run over one piece together, each with
// exactly the output and end state of its own sample-by-sample loop: the read
// glides toward its target, the input plus feedback x the last filtered read
// goes through the feedback limiter into the line, and the read passes a
// low-pass, a high-pass and one to three second-order sections (tick's path).
//
// Where every read of the piece lies further back than the piece's own writes
// reach (the usual case: echoes are longer than a piece), the loops run in
// passes: the glides, the reads, the filters of all loops side by side in
// vector lanes, then the writes. Otherwise each loop runs sample by sample.
namespace tapeloops {

constexpr int kMaxLoops = 8;
constexpr int kMaxSections = 3;

// One loop's parts, the caller's own: run() reads and updates them.
struct Loop {
    GlidingDelay* delay = nullptr;
    DelayLine* line = nullptr;
    FiltOnePole* lowPass = nullptr;
    FiltOnePole* highPass = nullptr;
    std::array<FiltBiquad*, kMaxSections> sections{};
    float* last = nullptr;     // the filtered read of the sample before
    float* feedback = nullptr; // moves toward feedbackTarget where Options::glides
    float feedbackTarget = 0.0f;
    const float* in = nullptr;
    float* out = nullptr; // may be in (or another loop's in)
};

struct Options {
    int sections = 1; // 1 to 3, the same for every loop
    bool unfiltered = false; // out is the raw read (the filters shape the feedback only)
    // Before each sample's write the feedback moves glide of the way to its
    // target (the step is taken even where glide is 0).
    bool glides = false;
    float glide = 0.0f;
};

struct Passes;
class Piece;

// Room for pieces of up to capacity samples; reserve it before audio runs.
class Scratch {
public:
    void reserve(int capacity);

private:
    friend struct Passes;
    friend class Piece;
    friend void run(Loop* loops, int count, const Options& options, Scratch& scratch, int n);
    // Four regions (the read distances, the raw reads, the filtered reads,
    // the writes) of kMaxLoops planes of plane floats each, plane k for loop
    // k, in one buffer. The regions start a cache line apart modulo 4 KiB: a
    // pass that reads one region while it writes another (the writes from
    // the filtered reads) would otherwise stall on addresses that look alike.
    int plane = 0;
    int region = 0;
    AutoBuffer regions;
    float* at(int r) { return regions.data + r * region; }
    // What the passes of one piece hand on: the read distances move one
    // way only; the filtered reads went straight to the outputs.
    bool monotone = false;
    bool direct = false;
};

// count loops (1 .. kMaxLoops) over n samples (a piece longer than the
// reserve runs in parts; nothing runs before a reserve).
void run(Loop* loops, int count, const Options& options, Scratch& scratch, int n);

// run() for a caller that makes the loops' input from the same samples as it
// takes their output (so that its own recursions overlap): where the piece's
// reads lie beyond its writes, begin() reads and filters and returns true,
// the outputs ready and the inputs not yet read; the caller then makes the
// inputs and calls finish(), which writes them. Where begin() returns false
// the caller makes the inputs first and finish() runs the loops sample by
// sample; it uses the outputs after. The output and end state are run()'s.
// No output may meet an input. A piece past the reserve takes the second
// way, finish() running it as run() does.
class Piece {
public:
    bool begin(Loop* loops, int count, const Options& options, Scratch& scratch, int n);
    void finish();

private:
    Loop* loops_ = nullptr;
    int count_ = 0;
    Options options_;
    Scratch* scratch_ = nullptr;
    int n_ = 0;
    bool planned_ = false;
    bool passes_ = false;
};

} // namespace tapeloops
