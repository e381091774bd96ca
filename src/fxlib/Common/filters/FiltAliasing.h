#pragma once

#include "Common/AutoBuffer.h"
#include "Common/LibCommon.h"

#include <algorithm>

// The anti-alias low-pass FIR of an oversampled stage, run at the oversampled
// rate, its table chosen by library rate and oversampling factor. An owner's
// stage at factor k holds two, both set to k:
//   up.upSampleProcess(in, work, n)     (hold each sample k times, filter)
//   the nonlinear stage on the n k samples
//   down.dnSampleProcess(work, out, n)  (filter, keep every k-th sample)
// The two fused calls give the results of AudioUpDn plus vDSP_firProcess
// (within float rounding) for about a k-th of the work: the hold makes the
// filter polyphase with summed taps, and the down-sampler computes only the
// outputs it keeps. Every form carries the same history (the last L - 1
// samples at the oversampled rate), so an object may switch between them.
// The up-sampler keeps its own base-rate samples from block to block and
// brings the oversampled history up to date only when something reads it,
// so a short block does not rebuild and rewrite the whole history.
class FiltAliasing : public LibCommon {
public:
    // The factor-2 table of the library rate.
    FiltAliasing();

    // Table for (library rate, factor): at 44.1, 48, 88.2 and 96 kHz factor 2,
    // 3, 4 or 8 (other factors are stored but keep the table); at 32 and
    // 22.05 kHz always factor 2. At a rate without tables (176.4 and 192 kHz
    // hosts) the nearest rate's tables serve. The history is cleared only
    // when the length changes. Allocates: call it outside the audio path.
    void setUpSampleFactor(int factor);
    // The same for the rate given (an effect's own rate).
    void setUpSampleFactor(int factor, float rate);
    // Makes room for blocks of up to the given base-rate samples in every form
    // (when preparing; a later factor keeps the room).
    void reserveBlock(int samples);
    // The history to silence; the table stays.
    void clearHistory();

    // Filters n samples at the oversampled rate; out may equal in.
    void vDSP_firProcess(const float* in, float* out, unsigned n);
    // vDSP_firProcess over n samples handed over in pieces, so that a stage
    // after the filter can start on its first outputs while the stage before
    // still works on later inputs: openPieces(n), then piece(x, from, count)
    // over consecutive ranges that cover [0, n) in order (x[from .. from +
    // count) filtered in place), then closePieces(n). Outputs and history
    // are vDSP_firProcess's, bit for bit; nothing else may run the filter
    // in between.
    void openPieces(unsigned n);
    void piece(float* x, unsigned from, unsigned count);
    void closePieces(unsigned n);
    // Holds each of inCount samples factor times and filters them into out
    // (inCount * factor samples); the history must come from held input too,
    // as it does when this object only ever up-samples.
    void upSampleProcess(const float* in, float* out, unsigned inCount);
    // Filters outCount * factor samples and keeps the last of every group of
    // factor; out may equal in.
    void dnSampleProcess(const float* in, float* out, unsigned outCount);
    // dnSampleProcess(in, out, outCount) in pieces, so that work on the
    // outputs of one piece can run while the filter computes the next:
    // openDownPieces(in, outCount) takes the outCount * factor samples in,
    // downPiece(out, from, count) over consecutive ranges that cover
    // [0, outCount) in order writes out[from .. from + count), and
    // closeDownPieces(outCount) keeps the history. Outputs and history are
    // dnSampleProcess's, bit for bit; nothing else may run the filter in
    // between.
    void openDownPieces(const float* in, unsigned outCount);
    void downPiece(float* out, unsigned from, unsigned count);
    void closeDownPieces(unsigned outCount);
    // The history to silence when it holds a value that is not finite; a
    // finite history stays.
    void clearHistoryIfNonFinite();

    // The last L - 1 samples at the oversampled rate, brought up to date
    // first; the caller may rewrite them.
    AutoBuffer& history()
    {
        settleHistory();
        return oversampledHistory;
    }

    const float* coefficients = nullptr;
    AutoBuffer work;
    int factor = 2;
    int length = 0;

private:
    void selectTable(const float* taps, int tapCount);
    void buildPolyphase();
    // Sizes the up-sampler's window for the reserved block (allocates).
    void sizeHeldWindow();
    // Writes the samples the up-sampler owes into the oversampled history;
    // from then on the history is what counts.
    void settleHistory()
    {
        if (heldCurrent)
            writeOwedHistory();
    }
    void writeOwedHistory();

    AutoBuffer oversampledHistory;
    AutoBuffer reversed;     // h[L-1] .. h[0]: the down-sampler's dot products
    AutoBuffer tapTable;     // the same in vdsp::convTapTable's layout
    AutoBuffer phases;       // factor rows of phaseLength summed taps
    AutoBuffer phaseTable;   // the same in vdsp::phaseTapTable's layout
    // The rows of the table and factor used before the current ones, kept
    // for a switch back.
    struct SpareRows {
        AutoBuffer rows;
        AutoBuffer table;
        const float* taps = nullptr;
        int factor = 0;
        int length = 0;
    } spare;
    // The up-sampler's window: its last phaseLength - 1 base-rate samples at
    // heldAt, then room for the block after them. The window slides on by
    // each block and moves back to the front only when it reaches the end.
    AutoBuffer heldWork;
    int heldAt = 0;
    // Whether the window's samples are the newest input (else the history
    // is, and the next up-sampled block takes its held samples from there),
    // and how many of the history's newest samples they still owe it.
    bool heldCurrent = false;
    int historyOwed = 0;
    int phaseLength = 0;
    int phaseFactor = 0;     // the factor the rows were built for (0: none)
    const float* phaseTaps = nullptr; // the table they were built from
    int reservedBlock = 0;   // base-rate samples reserveBlock made room for
    float* downWindow = nullptr; // the history and input a down-sampling in pieces reads
};

// Samples per piece where a recursive filter (a DC high-pass) steps beside
// an FIR's pieces. A piece of the recursion is one long chain of dependent
// steps; the FIR work on the neighbouring piece is independent of it, and
// the processor runs the two side by side as far as its window of
// instructions in flight reaches. Shorter pieces overlap more of the chain
// but leave the widest sets' FIR registers part empty: 32 samples kept every
// set at least as quick as the whole block, and the narrowest quicker.
inline constexpr int kPieceBesideFir = 32;

// lead(from, count) and follow(from, count) over [0, n) in pieces of
// kPieceBesideFir samples, lead one piece ahead: lead on pieces 0 and 1,
// follow on 0, lead on 2, follow on 1, and so on to follow on the last.
template <class Lead, class Follow>
[[gnu::always_inline]] inline void onePieceAhead(int n, const Lead& lead, const Follow& follow)
{
    if (n <= 0)
        return;
    lead(0, std::min(kPieceBesideFir, n));
    for (int at = 0; at < n; at += kPieceBesideFir) {
        const int next = at + kPieceBesideFir;
        if (next < n)
            lead(next, std::min(kPieceBesideFir, n - next));
        follow(at, std::min(kPieceBesideFir, n - at));
    }
}
