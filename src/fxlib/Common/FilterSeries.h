#pragma once

#include "Common/FiltBiquad.h"
#include "Common/FiltOnePole.h"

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

    static bool processBranches(FilterSeries& common, FilterSeries& a, FilterSeries& b, float wa, float wb,
                                const float* in, float* out, int n);
    // processBranches of two channels' networks of the same lengths (their
    // filters may differ in kind), with exactly the output and end state of
    // the two calls; the two recursions share the processor's steps. Returns
    // false, having run nothing, where processBranches would, or where the
    // lengths differ.
    static bool processBranchesPair(FilterSeries& commonA, FilterSeries& a1, FilterSeries& a2, float wa1, float wa2,
                                    const float* inA, float* outA, FilterSeries& commonB, FilterSeries& b1,
                                    FilterSeries& b2, float wb1, float wb2, const float* inB, float* outB, int n);

private:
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

    // The network of processBranches in lanes, and its state back.
    template <class Net>
    static bool branchesOf(const FilterSeries& common, const FilterSeries& a, const FilterSeries& b, float wa,
                           float wb, Net& net);
    template <class Net>
    static void keepBranches(const FilterSeries& common, const FilterSeries& a, const FilterSeries& b,
                             const Net& net);

    std::array<Entry, kMaxFilters> entries;
    int count = 0;
};
