#pragma once

#include "Common/filters/FiltBiquad.h"
#include "Common/filters/FiltOnePole.h"

#include <array>

// Filters run in series over a block, sample by sample: each sample passes
// every filter before the next one enters, so that the filters' recursions
// overlap in the processor instead of each filter running the whole block
// alone. Every filter keeps the arithmetic of its own block call
// (FiltOnePole::LPF_Process and HPF_Process, FiltBiquad::vDSP_process), so
// the output is that of the block calls one after another, bit for bit, and
// each filter's state ends where they would leave it. The series holds
// pointers to the caller's filters and allocates nothing: build one on the
// stack for each block, add the filters that are on, in order, each filter
// once, and run it. A gain stage between filters multiplies each sample as
// a loop over the block would.
class FilterSeries {
public:
    static constexpr int kMaxFilters = 64;

    // Each add (a gain stage counts as one) is ignored once the series is full.
    // Inline: a series is built for every block.
    void addLowPass(FiltOnePole& f) { put({Kind::LowPass, &f, nullptr, 1.0f}); }
    void addHighPass(FiltOnePole& f) { put({Kind::HighPass, &f, nullptr, 1.0f}); }
    void add(FiltBiquad& f) { put({Kind::Biquad, nullptr, &f, 1.0f}); }
    void addGain(float gain) { put({Kind::Gain, nullptr, nullptr, gain}); }
    int size() const { return count; }

    // n samples from in to out; out may equal in. No filters: a copy.
    void process(const float* in, float* out, int n);

    // A series that splits in two: out = wa a + wb b, where a and b are the
    // two branch series run on common's output, with the output of the three
    // process calls and the mix, bit for bit. Runs the whole network sample
    // by sample in vector lanes and returns true where the machine has lanes
    // enough and the network is long enough to gain; otherwise does nothing
    // and returns false (the caller runs the three series itself).
    // Two series with filters of the same kinds in the same order (the two
    // channels of one effect), each over its own n samples, with exactly the
    // output and end state of a.process then b.process; the two recursions
    // share the processor's steps. Returns false, having run nothing, where
    // the kinds differ. Neither output may overlap the other series' input.
    static bool processPair(FilterSeries& a, const float* inA, float* outA, FilterSeries& b, const float* inB,
                            float* outB, int n);
    // processPair, or where it runs nothing a.process then b.process: the
    // same output either way.
    static void processPairOrApart(FilterSeries& a, const float* inA, float* outA, FilterSeries& b,
                                   const float* inB, float* outB, int n)
    {
        if (!processPair(a, inA, outA, b, inB, outB, n)) {
            a.process(inA, outA, n);
            b.process(inB, outB, n);
        }
    }

    static bool processBranches(FilterSeries& common, FilterSeries& a, FilterSeries& b, float wa, float wb,
                                const float* in, float* out, int n);
    // processBranches of two channels' networks of the same lengths (their
    // filters may differ in kind), with exactly the output and end state of
    // the two calls; the two recursions share the processor's steps. Returns
    // false, having run nothing, where processBranches would, or where the
    // lengths differ. On sets that hold no network, the common series run as
    // processPair and the four branches side by side, a link of each in the
    // lanes of one register; there it returns false, having run nothing,
    // where processPair would or where the branches hold other kinds than
    // direct forms or are longer than six.
    static bool processBranchesPair(FilterSeries& commonA, FilterSeries& a1, FilterSeries& a2, float wa1, float wa2,
                                    const float* inA, float* outA, FilterSeries& commonB, FilterSeries& b1,
                                    FilterSeries& b2, float wb1, float wb2, const float* inB, float* outB, int n);

    // processBranchesPair for networks longer than the lanes: the common
    // series' first links run as processPair, the rest of it and the two
    // branches as a network that fills the lanes, with exactly the output
    // and end state of the three series and the mix. Returns false, having
    // run nothing, where the lengths differ between the channels or no cut
    // fills the lanes (always on sets that hold no network).
    static bool processBranchesPairCut(FilterSeries& commonA, FilterSeries& a1, FilterSeries& a2, float wa1,
                                       float wa2, const float* inA, float* outA, FilterSeries& commonB,
                                       FilterSeries& b1, FilterSeries& b2, float wb1, float wb2, const float* inB,
                                       float* outB, int n);

    // The network of processBranches kept in vector lanes from block to
    // block, the filters' coefficients and state both, so that a block
    // neither gathers the filters into the lanes nor gives their state back.
    // The owner holds the network while its filters and weights stay as
    // they are, and releases it (the state back to the filters) before it
    // changes or reads any of them. The lanes hold values only, no pointer:
    // a copy is a network of its own.
    struct HeldBranches {
        // The three series' filters in the lanes; false, holding nothing,
        // where processBranches would run nothing.
        bool hold(const FilterSeries& common, const FilterSeries& a, const FilterSeries& b, float wa, float wb);
        // hold's lanes, taken where the caller knows the network fits them.
        void take(const FilterSeries& common, const FilterSeries& a, const FilterSeries& b, float wa, float wb);
        // The state back to the filters of the series hold took, the same
        // filters added again in the same order.
        void release(const FilterSeries& common, const FilterSeries& a, const FilterSeries& b) const;
        // With exactly processBranches' output, and its end state in the lanes.
        void process(const float* in, float* out, int n);
        // Two channels' networks, their recursions sharing the processor's
        // steps, each with exactly process's output and state. Returns false,
        // having run nothing, where the networks differ in shape.
        static bool processPair(HeldBranches& a, const float* inA, float* outA, HeldBranches& b, const float* inB,
                                float* outB, int n);

        // Lane k: its link's coefficients, state and kind bits, and the lane
        // whose output it takes (from; fromOrEntry has kLanes where it takes
        // the input instead), at depth samples behind the input. The
        // branches end in the lanes of ends[0] and ends[1]. Idle lanes hold
        // zeros.
        static constexpr int kLanes = 16;
        alignas(64) float c[5][kLanes];
        alignas(64) float z[4][kLanes];
        alignas(64) int from[kLanes];
        alignas(64) int fromOrEntry[kLanes];
        alignas(64) int depth[kLanes];
        alignas(64) int ends[kLanes];
        unsigned entryBits, transposedBits, lowPassBits, highPassBits, gainBits;
        int count, last;
        float wa, wb;
    };

    // A series' links kept from block to block, each filter's coefficients
    // and state in the series' own form, so that a block neither reads the
    // filters nor gives their state back. The owner holds the series while
    // its filters stay as they are, and releases it (the state back to the
    // filters) before it changes or reads any of them. Values only, no
    // pointer: a copy is a series of its own.
    struct HeldSeries {
        // The series' filters taken in; false, holding nothing, where the
        // series has more filters than the links hold.
        bool hold(const FilterSeries& series);
        // The state back to the filters of the series hold took, the same
        // filters added again in the same order.
        void release(const FilterSeries& series) const;
        // With exactly FilterSeries::process's output, and its end state kept.
        void process(const float* in, float* out, int n);
        // Two channels' series, with exactly FilterSeries::processPair's
        // output and state; false, having run nothing, where it would.
        static bool processPair(HeldSeries& a, const float* inA, float* outA, HeldSeries& b, const float* inB,
                                float* outB, int n);

        // Link k's kind, coefficients and state, as the kernels take them.
        static constexpr int kLinks = 24;
        static constexpr int kLinkBytes = 40;
        alignas(8) unsigned char links[kLinks][kLinkBytes];
        int count = 0;
    };

private:
    static bool processBranchStages(FilterSeries& commonA, FilterSeries& a1, FilterSeries& a2, float wa1, float wa2,
                                    const float* inA, float* outA, FilterSeries& commonB, FilterSeries& b1,
                                    FilterSeries& b2, float wb1, float wb2, const float* inB, float* outB, int n);

    enum class Kind { LowPass, HighPass, Biquad, Gain };
    // Every add writes a whole entry; the entries past count are never read,
    // so a series costs nothing to build on the stack.
    struct Entry {
        Kind kind;
        FiltOnePole* onePole;
        FiltBiquad* biquad;
        float gain;
    };
    void put(const Entry& e)
    {
        if (count < kMaxFilters)
            entries[static_cast<size_t>(count++)] = e;
    }

    std::array<Entry, kMaxFilters> entries;
    int count = 0;
};
