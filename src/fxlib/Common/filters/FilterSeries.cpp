#include "Common/filters/FilterSeries.h"

#include "Common/filters/FilterSeriesLanes.h"
#include "platform/VectorDispatch.h"

#include <algorithm>
#include <cstring>

namespace {

using namespace filterseries;

// A link written field by field where it is kept: a link built elsewhere
// and copied in whole would be read back in wider pieces than it was
// written, which stalls the copy until the writes land.
[[gnu::always_inline]] inline void setLink(Link& l, Link::Kind kind, float c0, float c1, float c2, float c3, float c4,
                                           float z1, float z2, float z3, float z4)
{
    l.kind = kind;
    l.c0 = c0;
    l.c1 = c1;
    l.c2 = c2;
    l.c3 = c3;
    l.c4 = c4;
    l.z1 = z1;
    l.z2 = z2;
    l.z3 = z3;
    l.z4 = z4;
}

void setLink(Link& l, const FiltOnePole::LowPassSampler& s)
{
    setLink(l, Link::LowPass, s.b0, s.a1, 0.0f, 0.0f, 0.0f, s.y1, 0.0f, 0.0f, 0.0f);
}

void setLink(Link& l, const FiltOnePole::HighPassSampler& s)
{
    setLink(l, Link::HighPass, s.hpCoeff, 0.0f, 0.0f, 0.0f, 0.0f, s.y1, s.x1, 0.0f, 0.0f);
}

void setLink(Link& l, const FiltBiquad::Sampler& s)
{
    setLink(l, s.scalarPath ? Link::BiquadScalar : Link::BiquadVector, s.b0, s.b1, s.b2, s.a1, s.a2, s.z1, s.z2, s.z3,
            s.z4);
}

// A group keeps up to 36 values live from sample to sample; AVX-512's 32
// registers hold most of them, the baseline's 16 far fewer (see
// platform/VectorDispatch.h). Each version has every step inlined.
[[gnu::flatten]] void runGroupBaseline(Link* links, int count, const float* in, float* out, int n)
{
    runGroupOf(links, count, in, out, n);
}

// The baseline's wave is one register for up to four links and two
// (BaselinePairLanes) for more: a short run in two registers would step its
// idle half for nothing.
[[gnu::flatten]] void runWaveBaseline(Link* links, int count, const float* in, float* out, int n)
{
    if (count <= BaselineLanes::W)
        runWaveOf<BaselineLanes>(kindsOf(links, count), links, count, in, out, n);
    else
        runWaveOf<BaselinePairLanes>(kindsOf(links, count), links, count, in, out, n);
}

[[gnu::flatten]] void runPairGroupBaseline(Link* a, Link* b, int count, const float* inA, float* outA,
                                           const float* inB, float* outB, int n)
{
    runPairGroupOf(a, b, count, inA, outA, inB, outB, n);
}

[[gnu::flatten]] void runWaveTwinBaseline(Link* linksA, Link* linksB, int count, const float* inA, float* outA,
                                          const float* inB, float* outB, int n)
{
    runWaveTwinOf<BaselineLanes>(kindsOf(linksA, count) | kindsOf(linksB, count), linksA, linksB, count, inA, outA,
                                 inB, outB, n);
}

// Both channels' runs of two links in one register, a half each: a twin
// wave would step two registers half idle.
[[gnu::flatten]] void runWavePairBaseline(Link* linksA, Link* linksB, int count, const float* inA, float* outA,
                                          const float* inB, float* outB, int n)
{
    runWavePairOf<BaselineLanes>(kindsOf(linksA, count) | kindsOf(linksB, count), linksA, linksB, count, inA, outA,
                                 inB, outB, n);
}

// Two channels' runs of five direct forms: a twin wave of four with the
// fifth trailing it, where the fifth alone as a pair group would step its
// recursion over the block with nothing to fill its waits.
[[gnu::flatten]] bool runWaveTwinTrailedBaseline(Link* linksA, Link* linksB, const float* inA, float* outA,
                                                 const float* inB, float* outB, int n)
{
    return runWaveTwinTrailed<BaselineLanes>(linksA, linksB, inA, outA, inB, outB, n);
}

// Two channels' runs of six direct forms: a twin wave of four with the last
// two trailing it in one register, where they would otherwise step as a
// pair wave over the block with nothing to fill its waits.
[[gnu::flatten]] bool runWaveTwinTrailedPairBaseline(Link* linksA, Link* linksB, const float* inA, float* outA,
                                                     const float* inB, float* outB, int n)
{
    return runWaveTwinTrailedPair<BaselineLanes>(linksA, linksB, inA, outA, inB, outB, n);
}

// Both channels' two branches side by side, stage by stage: direct forms
// alone, or with gain stages (those of 1 that pad the shorter branch).
template <unsigned Kinds, int Stages>
[[gnu::flatten]] void runBranchStagesBaseline(std::array<Link, 4>* branches, const float* weights,
                                              const float* inA, float* outA, const float* inB, float* outB, int n)
{
    runBranchStages<BaselineLanes, Kinds, Stages>(branches, weights, inA, outA, inB, outB, n);
}

template <unsigned Kinds>
void runBranchStagesBaselineOf(int stages, std::array<Link, 4>* branches, const float* weights, const float* inA,
                               float* outA, const float* inB, float* outB, int n)
{
    switch (stages) {
    case 1: runBranchStagesBaseline<Kinds, 1>(branches, weights, inA, outA, inB, outB, n); break;
    case 2: runBranchStagesBaseline<Kinds, 2>(branches, weights, inA, outA, inB, outB, n); break;
    case 3: runBranchStagesBaseline<Kinds, 3>(branches, weights, inA, outA, inB, outB, n); break;
    case 4: runBranchStagesBaseline<Kinds, 4>(branches, weights, inA, outA, inB, outB, n); break;
    case 5: runBranchStagesBaseline<Kinds, 5>(branches, weights, inA, outA, inB, outB, n); break;
    default: runBranchStagesBaseline<Kinds, 6>(branches, weights, inA, outA, inB, outB, n); break;
    }
}

// Two channels' runs on the baseline, waves or groups alike, as twin waves
// of up to four links (one register each), with a single link as a pair
// group: the two channels' recursions fill each other's waits, where a wave
// each in two registers would step one recursion at a time. Runs that fit
// half a register share one.
void runPairRunBaseline(Link* a, Link* b, int count, bool, const float* inA, float* outA, const float* inB,
                        float* outB, int n)
{
    for (int first = 0; first < count; inA = outA, inB = outB) {
        const int run = std::min(BaselineLanes::W, count - first);
        if (count - first == BaselineLanes::W + 1 &&
            (kindsOf(a + first, run + 1) | kindsOf(b + first, run + 1)) == 0 &&
            runWaveTwinTrailedBaseline(a + first, b + first, inA, outA, inB, outB, n)) {
            first += run + 1;
            continue;
        }
        if (count - first == BaselineLanes::W + 2 &&
            (kindsOf(a + first, run + 2) | kindsOf(b + first, run + 2)) == 0 &&
            runWaveTwinTrailedPairBaseline(a + first, b + first, inA, outA, inB, outB, n)) {
            first += run + 2;
            continue;
        }
        if (run >= kShortestPairWave && 2 * run <= BaselineLanes::W)
            runWavePairBaseline(a + first, b + first, run, inA, outA, inB, outB, n);
        else if (run >= kShortestPairWave)
            runWaveTwinBaseline(a + first, b + first, run, inA, outA, inB, outB, n);
        else
            runPairGroupBaseline(a + first, b + first, run, inA, outA, inB, outB, n);
        first += run;
    }
}

// The branch networks need more lanes than the baseline's: hold() never
// holds one there.
const platform::Kernel<GroupFn> groupKernel{"FilterSeries.group", runGroupBaseline, avx2Kernels.group,
                                            avx512Kernels.group};
const platform::Kernel<GroupFn> waveKernel{"FilterSeries.wave", runWaveBaseline, avx2Kernels.wave,
                                           avx512Kernels.wave};
const platform::Kernel<PairRunFn> pairRunKernel{"FilterSeries.pairRun", runPairRunBaseline, avx2Kernels.pairRun,
                                                avx512Kernels.pairRun};
const platform::Kernel<BranchesFn> branchesKernel{"FilterSeries.branches", nullptr, avx2Kernels.branches,
                                                  avx512Kernels.branches};
const platform::Kernel<BranchesTwinFn> branchesTwinKernel{"FilterSeries.branchesPair", nullptr,
                                                          avx2Kernels.branchesTwin, avx512Kernels.branchesTwin};
// Every kernel has versions for the same sets, so all run with this one,
// which also sets the lengths of the runs they take.
const platform::Isa isa = groupKernel.isa();

// Below this many links of mixed kinds the wavefront's n + L - 1 steps
// cost more than the scalar group's n steps of L links (measured on blocks
// of 128): AVX-512 runs the scalar groups faster than AVX2, with twice the
// registers, and the baseline's wave gains only once it fills both its
// registers (there only two channels' runs are cut by this; one channel's
// series is cut by nextRunBaseline). A wave of direct forms alone steps no
// picks between kinds and gains over the group from two links on, in every
// set.
constexpr int kShortestWaveAvx512 = 6;
constexpr int kShortestWaveAvx2 = 4;
constexpr int kShortestWaveBaseline = 8;
constexpr int kShortestDirectWave = 2;
bool directFormOnly(const Link* links, int count)
{
    for (int k = 0; k < count; ++k)
        if (links[k].kind != Link::BiquadVector && links[k].kind != Link::Gain)
            return false;
    return true;
}

// The shortest run from links on that goes as a wave, its wave taking
// lanes links at most.
int shortestWaveAt(const Link* links, int left, int lanes)
{
    if (directFormOnly(links, std::min(left, lanes)))
        return kShortestDirectWave;
    switch (isa) {
    case platform::Isa::Avx512: return kShortestWaveAvx512;
    case platform::Isa::Avx2: return kShortestWaveAvx2;
    default: return kShortestWaveBaseline;
    }
}

// The next run of the links from first on, as runLinksOver takes them:
// its length, and whether it goes as a wavefront (else as a group).
int nextRun(const Link* links, int first, int count, bool& wave)
{
    const int lanes = isa == platform::Isa::Avx512 ? 16 : 8;
    const int left = count - first;
    const int shortestWave = shortestWaveAt(links + first, left, lanes);
    // A series a little longer than the lanes leaves a short rest to a
    // group. Where the rest taken from the front leaves a wave of direct
    // forms only (a low shelf below the vector threshold often leads an
    // EQ), the group goes first: a wave of direct forms alone steps in
    // about two thirds of the time of a wave of mixed forms.
    const int rest = left - lanes;
    const bool restFirst = rest > 0 && rest < shortestWave &&
                           directFormOnly(links + first + rest, lanes) && !directFormOnly(links + first, lanes);
    wave = left >= shortestWave && !restFirst;
    if (wave)
        return std::min(lanes, left);
    return restFirst ? rest : std::min(kGroup, left);
}

// The links from first on that step as direct forms (biquads of the vector
// path and gain stages), up to most.
int directStretchAt(const Link* links, int first, int count, int most)
{
    int k = first;
    while (k < count && k - first < most && (links[k].kind == Link::BiquadVector || links[k].kind == Link::Gain))
        ++k;
    return k - first;
}

// The baseline's cut of one channel's series: its registers step a wave of
// mixed kinds through every kind's arithmetic and three-instruction picks,
// which costs more than the same links' scalar steps, so the links of the
// other kinds go as groups and only stretches of direct forms as waves. A
// group ends where a stretch long enough for a wave begins, unless that
// stretch would leave one link over after its full waves: the group takes
// that link instead of a group of one after them.
int nextRunBaseline(const Link* links, int first, int count, bool& wave)
{
    constexpr int lanes = BaselinePairLanes::W;
    const int stretch = directStretchAt(links, first, count, lanes);
    wave = stretch >= kShortestDirectWave;
    if (wave)
        return stretch;
    int run = 1;
    for (; first + run < count && run < kGroup; ++run) {
        const int next = directStretchAt(links, first + run, count, count);
        if (next >= kShortestDirectWave && next % lanes != 1)
            break;
    }
    return run;
}

// The links over the block, in runs that one kernel call takes whole, one run
// after the other: every filter's arithmetic stays in the same order.
void runLinksOver(Link* links, int count, const float* in, float* out, int n)
{
    for (int first = 0; first < count; in = out) {
        bool wave = false;
        const int run = isa == platform::Isa::Baseline ? nextRunBaseline(links, first, count, wave)
                                                       : nextRun(links, first, count, wave);
        if (wave)
            waveKernel(links + first, run, in, out, n);
        else
            groupKernel(links + first, run, in, out, n);
        first += run;
    }
}

// A series entry as a link, and its state back from one. The entry type is
// the series' own; its kinds are named through it.
template <class Entry>
[[gnu::always_inline]] inline void setLinkOf(const Entry& e, Link& l)
{
    using Kind = decltype(e.kind);
    switch (e.kind) {
    case Kind::LowPass: setLink(l, e.onePole->lowPassSampler()); return;
    case Kind::HighPass: setLink(l, e.onePole->highPassSampler()); return;
    case Kind::Biquad: setLink(l, e.biquad->sampler()); return;
    case Kind::Gain: break;
    }
    setLink(l, Link::Gain, e.gain, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f);
}

template <class Entry>
[[gnu::always_inline]] inline void keepLink(const Entry& e, const Link& l)
{
    using Kind = decltype(e.kind);
    switch (e.kind) {
    case Kind::LowPass: e.onePole->keepState(FiltOnePole::LowPassSampler{l.c0, l.c1, l.z1}); break;
    case Kind::HighPass: e.onePole->keepState(FiltOnePole::HighPassSampler{l.c0, l.z2, l.z1}); break;
    case Kind::Biquad: {
        FiltBiquad::Sampler s;
        s.scalarPath = l.kind == Link::BiquadScalar;
        s.z1 = l.z1;
        s.z2 = l.z2;
        s.z3 = l.z3;
        s.z4 = l.z4;
        e.biquad->keepState(s);
        break;
    }
    case Kind::Gain: break;
    }
}

// A branch network shorter than this (common part and one branch) runs as
// separate series.
constexpr int kShortestBranches = 6;
// A cut network shorter than this (its common links and one branch) leaves
// its branches to run as separate series.
constexpr int kShortestCutBranches = 4;

// The lanes a held branch network takes on this machine (none on the
// baseline, whose kernels hold no network).
int branchLanes()
{
    return isa == platform::Isa::Avx512 ? 16 : isa == platform::Isa::Avx2 ? 8 : 0;
}

} // namespace

void FilterSeries::process(const float* in, float* out, int n)
{
    if (n <= 0)
        return;
    if (count == 0) {
        if (out != in)
            std::memmove(out, in, sizeof(float) * static_cast<size_t>(n));
        return;
    }
    std::array<Link, kMaxFilters> links;
    for (int k = 0; k < count; ++k)
        setLinkOf(entries[static_cast<size_t>(k)], links[static_cast<size_t>(k)]);
    runLinksOver(links.data(), count, in, out, n);
    for (int k = 0; k < count; ++k)
        keepLink(entries[static_cast<size_t>(k)], links[static_cast<size_t>(k)]);
}

bool FilterSeries::HeldBranches::hold(const FilterSeries& common, const FilterSeries& a, const FilterSeries& b,
                                      float weightA, float weightB)
{
    const int branch = std::max({a.count, b.count, 1});
    const int total = common.count + 2 * branch;
    // Short networks run faster one series after the other.
    if (total > branchLanes() || common.count + branch < kShortestBranches)
        return false;
    take(common, a, b, weightA, weightB);
    return true;
}

void FilterSeries::HeldBranches::take(const FilterSeries& common, const FilterSeries& a, const FilterSeries& b,
                                      float weightA, float weightB)
{
    const int branch = std::max({a.count, b.count, 1});
    const int total = common.count + 2 * branch;
    std::fill_n(&c[0][0], 5 * kLanes, 0.0f);
    std::fill_n(&z[0][0], 4 * kLanes, 0.0f);
    std::fill_n(from, kLanes, 0);
    std::fill_n(fromOrEntry, kLanes, 0);
    std::fill_n(depth, kLanes, 0);
    std::fill_n(ends, kLanes, 0);
    entryBits = transposedBits = lowPassBits = highPassBits = gainBits = 0;
    count = total;
    last = common.count + branch - 1;
    wa = weightA;
    wb = weightB;
    auto put = [&](int k, const Link& l, int src, int lag) {
        putLink(*this, k, l);
        const auto i = static_cast<size_t>(k);
        entryBits |= src < 0 ? 1u << k : 0u;
        from[i] = std::max(0, src);
        fromOrEntry[i] = src < 0 ? kLanes : src;
        depth[i] = lag;
    };
    Link l;
    for (int k = 0; k < common.count; ++k) {
        setLinkOf(common.entries[static_cast<size_t>(k)], l);
        put(k, l, k - 1, k);
    }
    // A branch shorter than the other ends in gain stages of 1.
    for (int side = 0; side < 2; ++side) {
        const FilterSeries& s = side == 0 ? a : b;
        const int first = common.count + side * branch;
        for (int j = 0; j < branch; ++j) {
            if (j < s.count)
                setLinkOf(s.entries[static_cast<size_t>(j)], l);
            else
                setLink(l, Link::Gain, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f);
            put(first + j, l, j == 0 ? common.count - 1 : first + j - 1, common.count + j);
        }
    }
    ends[0] = common.count + branch - 1;
    ends[1] = total - 1;
}

void FilterSeries::HeldBranches::release(const FilterSeries& common, const FilterSeries& a,
                                         const FilterSeries& b) const
{
    auto linkOf = [&](int k) {
        const auto i = static_cast<size_t>(k);
        Link l;
        l.kind = (transposedBits >> k) & 1u ? Link::BiquadScalar : Link::BiquadVector;
        l.c0 = c[0][i];
        l.c1 = c[1][i];
        l.z1 = z[0][i];
        l.z2 = z[1][i];
        l.z3 = z[2][i];
        l.z4 = z[3][i];
        return l;
    };
    const int branch = std::max({a.count, b.count, 1});
    for (int k = 0; k < common.count; ++k)
        keepLink(common.entries[static_cast<size_t>(k)], linkOf(k));
    for (int side = 0; side < 2; ++side) {
        const FilterSeries& s = side == 0 ? a : b;
        const int first = common.count + side * branch;
        for (int j = 0; j < s.count; ++j)
            keepLink(s.entries[static_cast<size_t>(j)], linkOf(first + j));
    }
}

void FilterSeries::HeldBranches::process(const float* in, float* out, int n)
{
    if (n <= 0)
        return;
    branchesKernel(*this, in, out, n);
}

bool FilterSeries::HeldBranches::processPair(HeldBranches& a, const float* inA, float* outA, HeldBranches& b,
                                             const float* inB, float* outB, int n)
{
    // One shape: the same sources, depths and ends, lane for lane.
    if (a.count != b.count || a.last != b.last || a.ends[0] != b.ends[0] || a.ends[1] != b.ends[1])
        return false;
    if (n <= 0)
        return true;
    branchesTwinKernel(a, b, inA, outA, inB, outB, n);
    return true;
}

bool FilterSeries::processBranches(FilterSeries& common, FilterSeries& a, FilterSeries& b, float wa, float wb,
                                   const float* in, float* out, int n)
{
    HeldBranches net;
    if (!net.hold(common, a, b, wa, wb))
        return false;
    if (n <= 0)
        return true;
    net.process(in, out, n);
    net.release(common, a, b);
    return true;
}

bool FilterSeries::processBranchesPair(FilterSeries& commonA, FilterSeries& a1, FilterSeries& a2, float wa1,
                                       float wa2, const float* inA, float* outA, FilterSeries& commonB,
                                       FilterSeries& b1, FilterSeries& b2, float wb1, float wb2, const float* inB,
                                       float* outB, int n)
{
    // Networks of one shape: the same lengths give the same sources and depths.
    if (commonA.count != commonB.count || a1.count != b1.count || a2.count != b2.count)
        return false;
    if (branchLanes() == 0)
        return processBranchStages(commonA, a1, a2, wa1, wa2, inA, outA, commonB, b1, b2, wb1, wb2, inB, outB, n);
    HeldBranches netA, netB;
    if (!netA.hold(commonA, a1, a2, wa1, wa2) || !netB.hold(commonB, b1, b2, wb1, wb2))
        return false;
    if (n <= 0)
        return true;
    HeldBranches::processPair(netA, inA, outA, netB, inB, outB, n);
    netA.release(commonA, a1, a2);
    netB.release(commonB, b1, b2);
    return true;
}

bool FilterSeries::processBranchStages(FilterSeries& commonA, FilterSeries& a1, FilterSeries& a2, float wa1,
                                       float wa2, const float* inA, float* outA, FilterSeries& commonB,
                                       FilterSeries& b1, FilterSeries& b2, float wb1, float wb2, const float* inB,
                                       float* outB, int n)
{
    const int stages = std::max({a1.count, a2.count, 1});
    if (stages > kGroup)
        return false;
    // Stage j's links of a1, a2, b1 and b2; a shorter branch ends in gain
    // stages of 1, which give each sample as it is.
    std::array<std::array<Link, 4>, kGroup> branches;
    const FilterSeries* of[4] = {&a1, &a2, &b1, &b2};
    unsigned kinds = 0;
    for (int j = 0; j < stages; ++j)
        for (size_t k = 0; k < 4; ++k) {
            Link& l = branches[static_cast<size_t>(j)][k];
            if (j < of[k]->count)
                setLinkOf(of[k]->entries[static_cast<size_t>(j)], l);
            else
                setLink(l, Link::Gain, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f);
            kinds |= kindBitsOf(l);
        }
    if ((kinds & ~unsigned{kGainStage}) != 0)
        return false;
    // The common parts first, into the outputs: the branches then run in
    // place, each sample read before it is written.
    if (!processPair(commonA, inA, outA, commonB, inB, outB, n))
        return false;
    if (n <= 0)
        return true;
    alignas(16) const float weights[4] = {wa1, wa2, wb1, wb2};
    if (kinds == 0)
        runBranchStagesBaselineOf<0>(stages, branches.data(), weights, outA, outA, outB, outB, n);
    else
        runBranchStagesBaselineOf<kGainStage>(stages, branches.data(), weights, outA, outA, outB, outB, n);
    for (int j = 0; j < stages; ++j)
        for (size_t k = 0; k < 4; ++k)
            if (j < of[k]->count)
                keepLink(of[k]->entries[static_cast<size_t>(j)], branches[static_cast<size_t>(j)][k]);
    return true;
}

bool FilterSeries::processBranchesPairCut(FilterSeries& commonA, FilterSeries& a1, FilterSeries& a2, float wa1,
                                          float wa2, const float* inA, float* outA, FilterSeries& commonB,
                                          FilterSeries& b1, FilterSeries& b2, float wb1, float wb2, const float* inB,
                                          float* outB, int n)
{
    if (commonA.count != commonB.count || a1.count != b1.count || a2.count != b2.count)
        return false;
    // The common part's last links join the branches so that the network
    // fills the lanes; its first ones run before as a series.
    const int branch = std::max({a1.count, a2.count, 1});
    const int tail = branchLanes() - 2 * branch;
    if (tail < 1 || tail >= commonA.count || tail + branch < kShortestCutBranches)
        return false;
    FilterSeries headA, headB, tailA, tailB;
    for (int k = 0; k < commonA.count; ++k) {
        const auto i = static_cast<size_t>(k);
        (k < commonA.count - tail ? headA : tailA).put(commonA.entries[i]);
        (k < commonB.count - tail ? headB : tailB).put(commonB.entries[i]);
    }
    if (n <= 0)
        return true;
    if (!processPair(headA, inA, outA, headB, inB, outB, n)) {
        headA.process(inA, outA, n);
        headB.process(inB, outB, n);
    }
    // In place: the network writes each sample only after it has read it.
    HeldBranches netA, netB;
    netA.take(tailA, a1, a2, wa1, wa2);
    netB.take(tailB, b1, b2, wb1, wb2);
    HeldBranches::processPair(netA, outA, outA, netB, outB, outB, n);
    netA.release(tailA, a1, a2);
    netB.release(tailB, b1, b2);
    return true;
}

namespace {

// Two channels' links of like kinds over the block, as processPair runs them.
void runPairOver(Link* linksA, Link* linksB, int count, const float* inA, float* outA, const float* inB,
                 float* outB, int n)
{
    if (count == 0) {
        if (outA != inA)
            std::memmove(outA, inA, sizeof(float) * static_cast<size_t>(n));
        if (outB != inB)
            std::memmove(outB, inB, sizeof(float) * static_cast<size_t>(n));
        return;
    }
    // The runs depend on the links' kinds alone, so both channels cut alike.
    for (int first = 0; first < count; inA = outA, inB = outB) {
        bool wave = false;
        const int run = nextRun(linksA, first, count, wave);
        pairRunKernel(linksA + first, linksB + first, run, wave, inA, outA, inB, outB, n);
        first += run;
    }
}

} // namespace

bool FilterSeries::processPair(FilterSeries& a, const float* inA, float* outA, FilterSeries& b, const float* inB,
                               float* outB, int n)
{
    if (a.count != b.count)
        return false;
    std::array<Link, kMaxFilters> linksA, linksB;
    for (int k = 0; k < a.count; ++k) {
        setLinkOf(a.entries[static_cast<size_t>(k)], linksA[static_cast<size_t>(k)]);
        setLinkOf(b.entries[static_cast<size_t>(k)], linksB[static_cast<size_t>(k)]);
        if (linksA[static_cast<size_t>(k)].kind != linksB[static_cast<size_t>(k)].kind)
            return false;
    }
    if (n <= 0)
        return true;
    runPairOver(linksA.data(), linksB.data(), a.count, inA, outA, inB, outB, n);
    for (int k = 0; k < a.count; ++k) {
        keepLink(a.entries[static_cast<size_t>(k)], linksA[static_cast<size_t>(k)]);
        keepLink(b.entries[static_cast<size_t>(k)], linksB[static_cast<size_t>(k)]);
    }
    return true;
}

namespace {

static_assert(sizeof(Link) == FilterSeries::HeldSeries::kLinkBytes && alignof(Link) <= 8,
              "a held series keeps its links in place");

Link* linksOf(FilterSeries::HeldSeries& held)
{
    return reinterpret_cast<Link*>(&held.links[0][0]);
}

const Link* linksOf(const FilterSeries::HeldSeries& held)
{
    return reinterpret_cast<const Link*>(&held.links[0][0]);
}

} // namespace

bool FilterSeries::HeldSeries::hold(const FilterSeries& series)
{
    if (series.count > kLinks)
        return false;
    Link* l = linksOf(*this);
    for (int k = 0; k < series.count; ++k)
        setLinkOf(series.entries[static_cast<size_t>(k)], l[k]);
    count = series.count;
    return true;
}

void FilterSeries::HeldSeries::release(const FilterSeries& series) const
{
    const Link* l = linksOf(*this);
    for (int k = 0; k < count; ++k)
        keepLink(series.entries[static_cast<size_t>(k)], l[k]);
}

void FilterSeries::HeldSeries::process(const float* in, float* out, int n)
{
    if (n <= 0)
        return;
    if (count == 0) {
        if (out != in)
            std::memmove(out, in, sizeof(float) * static_cast<size_t>(n));
        return;
    }
    runLinksOver(linksOf(*this), count, in, out, n);
}

bool FilterSeries::HeldSeries::processPair(HeldSeries& a, const float* inA, float* outA, HeldSeries& b,
                                           const float* inB, float* outB, int n)
{
    if (a.count != b.count)
        return false;
    Link* la = linksOf(a);
    Link* lb = linksOf(b);
    for (int k = 0; k < a.count; ++k)
        if (la[k].kind != lb[k].kind)
            return false;
    if (n > 0)
        runPairOver(la, lb, a.count, inA, outA, inB, outB, n);
    return true;
}
