/*
 * Compares filters chained in a series, or in a network of a common part and two weighted
 * branches, with the same filters run one after another, and demands equal bits. A string of
 * letters names a chain: addTo builds it from one Bank, while a second Bank of the same designs
 * feeds the reference. Filter state lives in the banks, so a series can be rebuilt for each block
 * and still go on where the last one ended; a Bank must outlive the series made from it. The pair
 * and branch calls may return false, and then the outputs must be untouched.
 */
#include "Common/filters/FilterSeries.h"

#include "platform/VectorDispatch.h"
#include "support/GuitarSignal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <tuple>
#include <utility>
#include <vector>

namespace {

// The rate the designs here are made and compared at.
constexpr float kRate = 44100.0f;

// The filters a series can hold, designed at 44.1 kHz, each known by a
// letter: one-pole low-passes (l, m) and high-passes (h, i), biquads below
// the vector threshold, which take the scalar path (s, u), and above it (p,
// q, t, v, w, and the peaks A to H, enough for runs past twelve).
struct Bank {
    FiltOnePole l, m, h, i;
    FiltBiquad s, u, p, q, t, v, w;
    std::array<FiltBiquad, 8> peaks;

    Bank()
    {
        // The tests here have no fixture, so each bank puts the shared library rate in place
        // itself.
        LibCommon::sampleRate = 44100.0f;
        l.setLPF(6000.0f, kRate);
        m.setLPF(9000.0f, kRate);
        h.setHPF(30.0f, kRate);
        i.setHPF(80.0f, kRate);
        // s and u, at 25 and 35 Hz, stay on the scalar path, and v, at 60 Hz, is the lowest design
        // on the vector path. A threshold moved outside that span would change which kinds the
        // orders below mix.
        s.setLS(-6.0f, 25.0f, 4.0f, kRate);
        u.setPK(3.0f, 35.0f, 0.8f, kRate);
        p.setPK(5.0f, 900.0f, 1.2f, kRate);
        q.setLP(0.0f, 7000.0f, 0.7f, kRate);
        t.setHS(-4.0f, 5000.0f, 2.0f, kRate);
        v.setHP(0.0f, 60.0f, 0.7f, kRate);
        w.setPK(-3.0f, 2500.0f, 1.0f, kRate);
        // Peaks at 150, 300, up to 1200 Hz, with +4 and -4 dB in turn. Neighbours differ in both
        // frequency and gain, so two links that swapped their coefficients would change the
        // output.
        for (size_t k = 0; k < peaks.size(); ++k)
            peaks[k].setPK(k % 2 == 0 ? 4.0f : -4.0f, 150.0f * static_cast<float>(k + 1), 1.5f, kRate);
    }

    // Null means the letter is not a one-pole; addTo and runAlone use that answer to fall through
    // to biquad.
    FiltOnePole* onePole(char c)
    {
        switch (c) {
        case 'l': return &l;
        case 'm': return &m;
        case 'h': return &h;
        case 'i': return &i;
        default: return nullptr;
        }
    }

    // Letters without a case index the peaks, 'A' giving 0 and 'H' giving 7, with no range check.
    // A new letter in an order therefore needs its own case here or in onePole.
    FiltBiquad& biquad(char c)
    {
        switch (c) {
        case 's': return s;
        case 'u': return u;
        case 'p': return p;
        case 'q': return q;
        case 't': return t;
        case 'w': return w;
        case 'v': return v;
        default: return peaks[static_cast<size_t>(c - 'A')];
        }
    }
};

// Both one-pole kinds share one class, so only the letter tells which add call and which process
// call fits.
bool isLowPass(char c)
{
    return c == 'l' || c == 'm';
}

// 'g' is a gain stage.
constexpr float kStageGain = 0.7f;

// The gain letter has to be tested first: neither lookup knows it, and biquad would take 'g' as
// peak number 38. The series works on the bank's own filter, which is why the tests can read the
// end states from the bank.
void addTo(FilterSeries& series, Bank& bank, char c)
{
    if (c == 'g')
        series.addGain(kStageGain);
    else if (FiltOnePole* f = bank.onePole(c))
        isLowPass(c) ? series.addLowPass(*f) : series.addHighPass(*f);
    else
        series.add(bank.biquad(c));
}

// Runs one stage over the whole block, in place, so calling it letter by letter passes each
// stage's output to the next. Biquads go through vDSP_process, which picks the scalar or the
// vector path by the design, and the series has to match whichever it took.
void runAlone(Bank& bank, char c, float* x, unsigned n)
{
    if (c == 'g')
        for (unsigned i = 0; i < n; ++i)
            x[i] *= kStageGain;
    else if (FiltOnePole* f = bank.onePole(c))
        isLowPass(c) ? f->LPF_Process(x, x, n) : f->HPF_Process(x, x, n);
    else
        bank.biquad(c).vDSP_process(x, x, n);
}

TEST(FilterSeries, GivesTheBlockCallsOneAfterAnotherBitForBit)
{
    // Orders of every kind, and more filters than one group of six runs
    // together, gain stages among them, and more than 16 stages (longer than
    // the widest vector of lanes), series a little longer than eight lanes
    // led by scalar-path biquads, runs of direct forms alone, short and past
    // eight (a short wave after a full one), other kinds between stretches
    // of direct forms (one of nine after a scalar-path biquad); blocks of odd
    // lengths, and blocks shorter than the series, so the states carry over.
    const char* const orders[] = {"l",          "s",          "p",          "hl",        "sp",         "lhspt",
                                  "tpshl",      "lhsptmiuqv", "vqupsimhtl", "gpg",       "pgqtgv",     "pq",
                                  "pqtv",       "pgqgtgv",    "pgqgtgvggg", "sgpgqgtgv", "usgpgqgtgv", "pgqgtgvgggggg",
                                  "lghgsgugpgqgtgvgmgi",      "hslpqtvg",   "pqgtsgvu",   "spgqgtgvgg",
                                  "pqtvwABCDEFGHg",           "lpqtvwABCDEFGHs"};
    std::vector<float> input(1000);
    GuitarSignal(44100.0f, 5).fill(input.data(), static_cast<int>(input.size()));
    for (const char* order : orders) {
        // Two banks of identical designs, both with zero state: one is advanced by the series, the
        // other by the block calls. Sharing one bank would advance each filter twice.
        Bank inSeries, alone;
        std::vector<float> expected = input, actual(input.size());
        // The lengths repeat every 237 samples, so the 1000 samples take four rounds and then
        // blocks of 37 and 15.
        const size_t sizes[] = {37, 128, 1, 5, 2, 64};
        for (size_t start = 0, block = 0; start < input.size(); ++block) {
            const size_t n = std::min<size_t>(sizes[block % 6], input.size() - start);
            FilterSeries series;
            for (const char* c = order; *c != '\0'; ++c) {
                addTo(series, inSeries, *c);
                // Stage after stage over a block equals the chain sample by sample only while a
                // filter stands once in an order, because each has a single state. Only 'g', which
                // has none, may repeat.
                runAlone(alone, *c, expected.data() + start, static_cast<unsigned>(n));
            }
            series.process(input.data() + start, actual.data() + start, static_cast<int>(n));
            start += n;
        }
        for (size_t i = 0; i < input.size(); ++i)
            ASSERT_EQ(actual[i], expected[i]) << order << ", sample " << i;
        // The states end where the block calls leave them.
        for (const char c : {'l', 'm'})
            EXPECT_EQ(inSeries.onePole(c)->y1, alone.onePole(c)->y1) << order;
        for (const char c : {'h', 'i'}) {
            EXPECT_EQ(inSeries.onePole(c)->x1, alone.onePole(c)->x1) << order;
            EXPECT_EQ(inSeries.onePole(c)->y1, alone.onePole(c)->y1) << order;
        }
        for (const char c : {'s', 'u'}) {
            EXPECT_EQ(inSeries.biquad(c).s1, alone.biquad(c).s1) << order;
            EXPECT_EQ(inSeries.biquad(c).s2, alone.biquad(c).s2) << order;
        }
        // Vector-path biquads keep their state in vectorHistory, not in s1 and s2. Of the eight
        // peaks only the first and the last are compared; the others are covered through the
        // output.
        for (const char c : {'p', 'q', 't', 'v', 'w', 'A', 'H'})
            for (int k = 0; k < 4; ++k)
                EXPECT_EQ(inSeries.biquad(c).vectorHistory[k], alone.biquad(c).vectorHistory[k]) << order;
    }
}

TEST(FilterSeries, EveryBlockLengthAroundAWavesLagGivesTheBlockCalls)
{
    // A wave's first and last links lag each other by two steps a link:
    // blocks of every length from one to well past that lag (for eight and
    // sixteen lanes), one and two channels, direct forms alone and mixed
    // kinds, so that a step miscounted where the links start or end shows.
    const char* const orders[] = {"pgqgtgvg", "lhsptmiuqv", "lghgsgugpgqgtgvgmgi", "pqtvw", "pqtvwA", "pqtvwABCDEFGH"};
    std::vector<float> inputA(400), inputB(400);
    GuitarSignal(44100.0f, 8).fill(inputA.data(), static_cast<int>(inputA.size()));
    GuitarSignal(44100.0f, 9).fill(inputB.data(), static_cast<int>(inputB.size()));
    for (const char* order : orders) {
        // With a lag of two steps a link, eight lanes span 14 steps from first to last and sixteen
        // span 30, so 40 lies well past both.
        for (int n = 1; n <= 40; ++n) {
            Bank pairA, pairB, aloneA, aloneB;
            std::vector<float> expectedA = inputA, expectedB = inputB, actualA(inputA.size()),
                               actualB(inputB.size());
            for (size_t start = 0; start < inputA.size();) {
                // The last block takes what is left: with n = 37, ten full blocks and then one of
                // 30.
                const int m = static_cast<int>(std::min<size_t>(static_cast<size_t>(n), inputA.size() - start));
                FilterSeries sa, sb;
                for (const char* c = order; *c != '\0'; ++c) {
                    addTo(sa, pairA, *c);
                    addTo(sb, pairB, *c);
                    runAlone(aloneA, *c, expectedA.data() + start, static_cast<unsigned>(m));
                    runAlone(aloneB, *c, expectedB.data() + start, static_cast<unsigned>(m));
                }
                // Even lengths run both channels in one call, odd lengths run each channel alone,
                // so both entry points meet blocks shorter and longer than the lag.
                if (n % 2 == 0) {
                    ASSERT_TRUE(FilterSeries::processPair(sa, inputA.data() + start, actualA.data() + start, sb,
                                                          inputB.data() + start, actualB.data() + start, m));
                } else {
                    sa.process(inputA.data() + start, actualA.data() + start, m);
                    sb.process(inputB.data() + start, actualB.data() + start, m);
                }
                start += static_cast<size_t>(m);
            }
            for (size_t i = 0; i < inputA.size(); ++i) {
                ASSERT_EQ(actualA[i], expectedA[i]) << order << ", blocks of " << n << ", sample " << i;
                ASSERT_EQ(actualB[i], expectedB[i]) << order << ", blocks of " << n << ", sample " << i;
            }
        }
    }
}

TEST(FilterSeries, PairGivesEachChannelItsOwnSeriesBitForBit)
{
    // Two channels (two banks, two inputs) through the same orders: short
    // groups, runs of four links (one wave for both channels on AVX2),
    // series longer than the lanes, five and six direct forms (one and two
    // past a full wave) alone and after other kinds; blocks of odd lengths.
    // A pair whose kinds differ runs nothing.
    const char* const orders[] = {"l",     "sp",         "gpg",        "lhsp",       "pqtv",
                                  "lhspt", "lhsptmiuqv", "lghgsgugpgqgtgvgmgi", "pqtvw", "lhsgpqtvw",
                                  "pqtvwA", "lhsgpqtvwA", "pqtvwABCDE"};
    std::vector<float> inputA(700), inputB(700);
    GuitarSignal(44100.0f, 6).fill(inputA.data(), static_cast<int>(inputA.size()));
    GuitarSignal(44100.0f, 7).fill(inputB.data(), static_cast<int>(inputB.size()));
    for (const char* order : orders) {
        Bank pairA, pairB, aloneA, aloneB;
        std::vector<float> expectedA(inputA.size()), expectedB(inputB.size()), actualA(inputA.size()),
            actualB(inputB.size());
        const size_t sizes[] = {37, 128, 1, 5, 2, 64};
        for (size_t start = 0, block = 0; start < inputA.size(); ++block) {
            const int n = static_cast<int>(std::min<size_t>(sizes[block % 6], inputA.size() - start));
            // sa and sb run as a pair. ea and eb hold the same designs from other banks and run
            // one at a time through process, which the first test compares with the plain block
            // calls.
            FilterSeries sa, sb, ea, eb;
            for (const char* c = order; *c != '\0'; ++c) {
                addTo(sa, pairA, *c);
                addTo(sb, pairB, *c);
                addTo(ea, aloneA, *c);
                addTo(eb, aloneB, *c);
            }
            // The kinds match link by link, so the pair has to run on whatever instruction set is
            // active; there is no fallback here as there is for the branch calls.
            ASSERT_TRUE(FilterSeries::processPair(sa, inputA.data() + start, actualA.data() + start, sb,
                                                  inputB.data() + start, actualB.data() + start, n));
            ea.process(inputA.data() + start, expectedA.data() + start, n);
            eb.process(inputB.data() + start, expectedB.data() + start, n);
            start += static_cast<size_t>(n);
        }
        for (size_t i = 0; i < inputA.size(); ++i) {
            ASSERT_EQ(actualA[i], expectedA[i]) << order << ", sample " << i;
            ASSERT_EQ(actualB[i], expectedB[i]) << order << ", sample " << i;
        }
        // A sample of the states, one or more for each kind: low-pass, high-pass, scalar biquad
        // and vector biquad. Each channel is held against its own reference, so states swapped
        // between the channels show as well.
        for (const auto& [paired, alone] : {std::pair{&pairA, &aloneA}, std::pair{&pairB, &aloneB}}) {
            EXPECT_EQ(paired->l.y1, alone->l.y1) << order;
            EXPECT_EQ(paired->h.x1, alone->h.x1) << order;
            EXPECT_EQ(paired->s.s1, alone->s.s1) << order;
            for (int k = 0; k < 4; ++k) {
                EXPECT_EQ(paired->v.vectorHistory[k], alone->v.vectorHistory[k]) << order;
                EXPECT_EQ(paired->w.vectorHistory[k], alone->w.vectorHistory[k]) << order;
            }
        }
    }

    // Both series have two links and differ only in the first, a low-pass against a high-pass, so
    // it is the kind and not the length that makes the pair refuse. The 9s are marks that any
    // write would replace.
    Bank a, b;
    FilterSeries sa, sb;
    addTo(sa, a, 'l');
    addTo(sa, a, 'p');
    addTo(sb, b, 'h');
    addTo(sb, b, 'p');
    std::vector<float> x(16, 0.5f), outA(16, 9.0f), outB(16, 9.0f);
    EXPECT_FALSE(FilterSeries::processPair(sa, x.data(), outA.data(), sb, x.data(), outB.data(), 16));
    EXPECT_EQ(outA, std::vector<float>(16, 9.0f));
    EXPECT_EQ(outB, std::vector<float>(16, 9.0f));
}

TEST(FilterSeries, BranchesGiveTheThreeSeriesAndTheirMixBitForBit)
{
    // Common part, two branches (of unequal lengths, one empty, every kind)
    // and their weights; blocks shorter than the network and of odd lengths.
    // Where the machine runs a network as separate series, nothing is touched.
    struct Case {
        const char* common;
        const char* a;
        const char* b;
        float wa, wb;
    };
    // An empty string is a branch without filters, which passes the common part's output on
    // unchanged; an empty common part passes the input to both branches. The weights 1 and 0 make
    // the second case's result depend on its first branch alone.
    const Case cases[] = {
        {"pqtg", "v", "gsu", 0.3f, 0.7f}, {"lhpm", "tq", "", 1.0f, 0.0f}, {"", "pqgtgg", "v", 0.5f, 0.5f},
        {"pqtvgg", "lh", "s", 0.25f, 0.75f}, {"lhsptmiu", "qg", "v", 0.9f, 0.1f},
    };
    std::vector<float> input(700);
    GuitarSignal(44100.0f, 6).fill(input.data(), static_cast<int>(input.size()));
    // Counts the cases that really ran. Without it a call that refused every network would pass
    // the test, since refused cases skip the comparison.
    int ranInLanes = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.common << " / " << c.a << " / " << c.b);
        Bank lanes, apart;
        // The 7s mark samples not yet written, so that a refused call can be told from one that
        // wrote something before giving up.
        std::vector<float> actual(input.size(), 7.0f), expected(input.size());
        bool inLanes = true;
        const size_t sizes[] = {1, 2, 37, 128, 5, 64};
        for (size_t start = 0, block = 0; start < input.size(); ++block) {
            const size_t n = std::min<size_t>(sizes[block % 6], input.size() - start);
            FilterSeries common, a, b, common2, a2, b2;
            for (const char* p = c.common; *p != '\0'; ++p) {
                addTo(common, lanes, *p);
                addTo(common2, apart, *p);
            }
            for (const char* p = c.a; *p != '\0'; ++p) {
                addTo(a, lanes, *p);
                addTo(a2, apart, *p);
            }
            for (const char* p = c.b; *p != '\0'; ++p) {
                addTo(b, lanes, *p);
                addTo(b2, apart, *p);
            }
            const int count = static_cast<int>(n);
            inLanes = FilterSeries::processBranches(common, a, b, c.wa, c.wb, input.data() + start,
                                                    actual.data() + start, count);
            // A refusal ends the case; the first sample of the block stands for the rest of the
            // output.
            if (!inLanes) {
                EXPECT_EQ(actual[start], 7.0f);
                break;
            }
            std::vector<float> work(n), pa(n), pb(n);
            // The reference: the common part fills work once, then both branches read that same
            // buffer and write to buffers of their own. Running a branch in place on work would
            // feed its output to the other one.
            common2.process(input.data() + start, work.data(), count);
            a2.process(work.data(), pa.data(), count);
            b2.process(work.data(), pb.data(), count);
            for (size_t i = 0; i < n; ++i)
                expected[start + i] = c.wa * pa[i] + c.wb * pb[i];
            start += n;
        }
        if (!inLanes)
            continue;
        ++ranInLanes;
        for (size_t i = 0; i < input.size(); ++i)
            ASSERT_EQ(actual[i], expected[i]) << "sample " << i;
        // Letters that a case does not use compare zero with zero, so one list fits all cases.
        for (const char f : {'p', 'q', 't', 'v'})
            for (int k = 0; k < 4; ++k)
                EXPECT_EQ(lanes.biquad(f).vectorHistory[k], apart.biquad(f).vectorHistory[k]) << f;
        for (const char f : {'s', 'u'})
            EXPECT_EQ(lanes.biquad(f).s1, apart.biquad(f).s1) << f;
        for (const char f : {'h', 'i'})
            EXPECT_EQ(lanes.onePole(f)->x1, apart.onePole(f)->x1) << f;
    }
    // Eight lanes hold the second case only.
    if (platform::activeIsa() == platform::Isa::Avx512) {
        EXPECT_EQ(ranInLanes, 5);
    } else if (platform::activeIsa() == platform::Isa::Avx2) {
        EXPECT_EQ(ranInLanes, 1);
    }
}

TEST(FilterSeries, BranchesPairGivesEachChannelItsOwnNetworkBitForBit)
{
    // Two channels' networks of the same lengths, their filters of other
    // kinds in places and their weights apart, each against its own three
    // series and their mix; blocks of odd lengths. Networks of other lengths
    // run nothing.
    struct Side {
        const char* common;
        const char* a;
        const char* b;
        float wa, wb;
    };
    // In each case the common parts, the first branches and the second branches match in length
    // between the channels, though not always in kind. A case of unequal lengths would be refused
    // and alter the count at the end.
    const std::pair<Side, Side> cases[] = {
        {{"lhpm", "tq", "", 1.0f, 0.0f}, {"lhsm", "tg", "", 0.6f, 0.4f}},
        {{"pqtg", "v", "gsu", 0.3f, 0.7f}, {"pltg", "u", "gsw", 0.5f, 0.5f}},
        {{"lhsptmiu", "qg", "v", 0.9f, 0.1f}, {"lhsptmiu", "qg", "v", 0.2f, 0.8f}},
        // Direct forms alone in the branches, of equal and unequal lengths.
        {{"pqtvwABCD", "EFG", "H", 0.45f, 0.55f}, {"pqtvwABCD", "EFG", "H", 0.7f, 0.3f}},
        {{"pq", "tvw", "ABC", 0.8f, 0.2f}, {"pq", "tvw", "ABC", 0.35f, 0.65f}},
    };
    std::vector<float> inputA(700), inputB(700);
    GuitarSignal(44100.0f, 6).fill(inputA.data(), static_cast<int>(inputA.size()));
    GuitarSignal(44100.0f, 7).fill(inputB.data(), static_cast<int>(inputB.size()));
    // Builds one channel's three series from a single bank, so a letter may stand only once across
    // the whole network.
    const auto build = [](const Side& side, Bank& bank, FilterSeries& common, FilterSeries& a, FilterSeries& b) {
        for (const char* p = side.common; *p != '\0'; ++p)
            addTo(common, bank, *p);
        for (const char* p = side.a; *p != '\0'; ++p)
            addTo(a, bank, *p);
        for (const char* p = side.b; *p != '\0'; ++p)
            addTo(b, bank, *p);
    };
    int ranInLanes = 0;
    for (const auto& [sideA, sideB] : cases) {
        SCOPED_TRACE(::testing::Message() << sideA.common << " / " << sideB.common);
        Bank pairA, pairB, aloneA, aloneB;
        std::vector<float> actualA(inputA.size()), actualB(inputB.size()), expectedA(inputA.size()),
            expectedB(inputB.size());
        bool inLanes = true;
        const size_t sizes[] = {1, 2, 37, 128, 5, 16};
        for (size_t start = 0, block = 0; start < inputA.size() && inLanes; ++block) {
            const int n = static_cast<int>(std::min<size_t>(sizes[block % 6], inputA.size() - start));
            FilterSeries ca, a1, a2, cb, b1, b2, ea, ea1, ea2, eb, eb1, eb2;
            build(sideA, pairA, ca, a1, a2);
            build(sideB, pairB, cb, b1, b2);
            build(sideA, aloneA, ea, ea1, ea2);
            build(sideB, aloneB, eb, eb1, eb2);
            // Marks the first sample of the block before the call; a call that runs overwrites it.
            actualA[start] = actualB[start] = 7.0f;
            inLanes = FilterSeries::processBranchesPair(ca, a1, a2, sideA.wa, sideA.wb, inputA.data() + start,
                                                        actualA.data() + start, cb, b1, b2, sideB.wa, sideB.wb,
                                                        inputB.data() + start, actualB.data() + start, n);
            if (!inLanes) {
                EXPECT_EQ(actualA[start], 7.0f);
                EXPECT_EQ(actualB[start], 7.0f);
                break;
            }
            // The reference for one channel: common part into work, each branch from work into its
            // own buffer, then the weighted sum. It takes the block length by value and is made
            // anew for each block, as n changes.
            const auto apart = [n](const Side& side, FilterSeries& common, FilterSeries& a, FilterSeries& b,
                                   const float* in, float* out) {
                std::vector<float> work(static_cast<size_t>(n)), pa(work.size()), pb(work.size());
                common.process(in, work.data(), n);
                a.process(work.data(), pa.data(), n);
                b.process(work.data(), pb.data(), n);
                for (size_t i = 0; i < work.size(); ++i)
                    out[i] = side.wa * pa[i] + side.wb * pb[i];
            };
            apart(sideA, ea, ea1, ea2, inputA.data() + start, expectedA.data() + start);
            apart(sideB, eb, eb1, eb2, inputB.data() + start, expectedB.data() + start);
            start += static_cast<size_t>(n);
        }
        if (!inLanes)
            continue;
        ++ranInLanes;
        // Whole vectors can be compared, since a case that gets here has run all its blocks and so
        // written all 700 samples.
        EXPECT_EQ(actualA, expectedA);
        EXPECT_EQ(actualB, expectedB);
        for (const auto& [paired, alone] : {std::pair{&pairA, &aloneA}, std::pair{&pairB, &aloneB}})
            for (const char f : {'p', 'q', 't', 'v', 'w', 'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H'})
                for (int k = 0; k < 4; ++k)
                    EXPECT_EQ(paired->biquad(f).vectorHistory[k], alone->biquad(f).vectorHistory[k]) << f;
    }

    // The baseline runs branches of direct forms and gain stages side by
    // side where both channels' common parts are of like kinds.
    if (platform::activeIsa() == platform::Isa::Baseline) {
        EXPECT_EQ(ranInLanes, 3);
    }

    Bank a, b;
    FilterSeries ca, a1, a2, cb, b1, b2;
    // Both networks have nine links in all and the same common part, but the branches are 2 and 1
    // long against 1 and 2. Equal totals are not enough: each branch must match its counterpart.
    build({"pqtvgg", "lh", "s", 0.5f, 0.5f}, a, ca, a1, a2);
    build({"pqtvgg", "l", "sh", 0.5f, 0.5f}, b, cb, b1, b2);
    std::vector<float> x(16, 0.5f), outA(16, 9.0f), outB(16, 9.0f);
    EXPECT_FALSE(FilterSeries::processBranchesPair(ca, a1, a2, 0.5f, 0.5f, x.data(), outA.data(), cb, b1, b2, 0.5f,
                                                   0.5f, x.data(), outB.data(), 16));
    EXPECT_EQ(outA, std::vector<float>(16, 9.0f));
    EXPECT_EQ(outB, std::vector<float>(16, 9.0f));
}

TEST(FilterSeries, CutBranchesPairGivesTheThreeSeriesAndTheirMixBitForBit)
{
    // Networks longer than the lanes: the common part's last links run with
    // the branches, its first ones as a series before them. Both channels
    // against their three series and the mix, in place and not, blocks of
    // odd lengths; end states too. Where no cut fills the lanes (always on
    // the baseline) nothing is touched.
    struct Case {
        const char* common;
        const char* a;
        const char* b;
        float wa, wb;
        bool inPlace;
    };
    // The common parts have 10 to 13 links. Two cases run in place, where the output buffer is
    // also the input, so a sample overwritten before the branches have used it would show.
    const Case cases[] = {
        {"ABCDEFGHpq", "tvw", "sgu", 1.0f, 0.0f, false}, {"ABCDEFGHpqtw", "v", "gsu", 0.3f, 0.7f, true},
        {"lhsptmiuABCD", "qg", "v", 0.9f, 0.1f, false}, {"ABCDEFGHpqtvw", "lh", "", 0.5f, 0.5f, true},
    };
    std::vector<float> inputA(700), inputB(700);
    GuitarSignal(44100.0f, 6).fill(inputA.data(), static_cast<int>(inputA.size()));
    GuitarSignal(44100.0f, 7).fill(inputB.data(), static_cast<int>(inputB.size()));
    const auto build = [](const Case& c, Bank& bank, FilterSeries& common, FilterSeries& a, FilterSeries& b) {
        for (const char* p = c.common; *p != '\0'; ++p)
            addTo(common, bank, *p);
        for (const char* p = c.a; *p != '\0'; ++p)
            addTo(a, bank, *p);
        for (const char* p = c.b; *p != '\0'; ++p)
            addTo(b, bank, *p);
    };
    int cut = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.common << " / " << c.a << " / " << c.b);
        Bank cutA, cutB, apartA, apartB;
        std::vector<float> actualA(inputA.size(), 7.0f), actualB(inputB.size(), 7.0f), expectedA(inputA.size()),
            expectedB(inputB.size());
        // In place the buffers start out as the input instead of the marks, and inA and inB below
        // point into them.
        if (c.inPlace) {
            actualA = inputA;
            actualB = inputB;
        }
        bool ran = true;
        const size_t sizes[] = {1, 2, 37, 128, 5, 16};
        for (size_t start = 0, block = 0; start < inputA.size() && ran; ++block) {
            const size_t n = std::min<size_t>(sizes[block % 6], inputA.size() - start);
            const int count = static_cast<int>(n);
            FilterSeries ca, a1, a2, cb, b1, b2;
            build(c, cutA, ca, a1, a2);
            build(c, cutB, cb, b1, b2);
            const float* inA = (c.inPlace ? actualA : inputA).data() + start;
            const float* inB = (c.inPlace ? actualB : inputB).data() + start;
            // Channel B gets the two weights the other way round, so in the first case A hears
            // only its first branch and B only its second. Weights mixed up between channels or
            // branches would change the result.
            ran = FilterSeries::processBranchesPairCut(ca, a1, a2, c.wa, c.wb, inA, actualA.data() + start, cb, b1,
                                                       b2, c.wb, c.wa, inB, actualB.data() + start, count);
            if (!ran) {
                // Untouched means the input itself when in place, and the mark 7 otherwise.
                EXPECT_EQ(actualA[start], c.inPlace ? inputA[start] : 7.0f);
                break;
            }
            // Works from the original inputs, not from the actual buffers, which the call above
            // has overwritten when in place. The weights are swapped for channel B here as well,
            // to match.
            for (const auto& [bank, input, expected, wa, wb] :
                 {std::tuple{&apartA, &inputA, &expectedA, c.wa, c.wb}, std::tuple{&apartB, &inputB, &expectedB, c.wb, c.wa}}) {
                FilterSeries common, a, b;
                build(c, *bank, common, a, b);
                std::vector<float> work(n), pa(n), pb(n);
                common.process(input->data() + start, work.data(), count);
                a.process(work.data(), pa.data(), count);
                b.process(work.data(), pb.data(), count);
                for (size_t i = 0; i < n; ++i)
                    (*expected)[start + i] = wa * pa[i] + wb * pb[i];
            }
            start += n;
        }
        if (!ran)
            continue;
        ++cut;
        EXPECT_EQ(actualA, expectedA);
        EXPECT_EQ(actualB, expectedB);
        // The end states cover links on both sides of the cut: A stands at the front of the common
        // part in three of the cases, while v, w and s also appear in branches. A link skipped or
        // run twice where the parts join would leave another state.
        for (const auto& [done, apart] : {std::pair{&cutA, &apartA}, std::pair{&cutB, &apartB}}) {
            for (const char f : {'p', 'q', 't', 'v', 'w', 'A', 'H'})
                for (int k = 0; k < 4; ++k)
                    EXPECT_EQ(done->biquad(f).vectorHistory[k], apart->biquad(f).vectorHistory[k]) << f;
            for (const char f : {'s', 'u'})
                EXPECT_EQ(done->biquad(f).s1, apart->biquad(f).s1) << f;
            for (const char f : {'h', 'i', 'l'})
                EXPECT_EQ(done->onePole(f)->y1, apart->onePole(f)->y1) << f;
        }
    }
    // How many cases can be cut depends on the lanes, so outside the baseline only a lower bound
    // of two is asked for.
    if (platform::activeIsa() == platform::Isa::Baseline)
        EXPECT_EQ(cut, 0);
    else
        EXPECT_GE(cut, 2);

    // Channels of other lengths run nothing.
    Bank a, b;
    FilterSeries ca, a1, a2, cb, b1, b2;
    // The common parts and second branches are equal; the first branches, three links against two,
    // are the only difference.
    build({"ABCDEFGHpq", "tvw", "sgu", 0.5f, 0.5f, false}, a, ca, a1, a2);
    build({"ABCDEFGHpq", "tv", "sgu", 0.5f, 0.5f, false}, b, cb, b1, b2);
    std::vector<float> x(16, 0.5f), outA(16, 9.0f), outB(16, 9.0f);
    EXPECT_FALSE(FilterSeries::processBranchesPairCut(ca, a1, a2, 0.5f, 0.5f, x.data(), outA.data(), cb, b1, b2,
                                                      0.5f, 0.5f, x.data(), outB.data(), 16));
    EXPECT_EQ(outA, std::vector<float>(16, 9.0f));
    EXPECT_EQ(outB, std::vector<float>(16, 9.0f));
}

TEST(FilterSeries, RunsInPlaceCopiesWhenEmptyAndWritesNothingForNoSamples)
{
    Bank a, b;
    std::vector<float> x(64), y(64);
    GuitarSignal(44100.0f, 2).fill(x.data(), 64);
    // Keeps the input, because the in-place run overwrites x. The two banks give each series its
    // own filter with zero state.
    y = x;
    FilterSeries inPlace, apart;
    inPlace.add(a.p);
    apart.add(b.p);
    std::vector<float> out(64);
    inPlace.process(x.data(), x.data(), 64);
    apart.process(y.data(), out.data(), 64);
    EXPECT_EQ(x, out);

    // A series without filters still has to fill the output, or a caller that passes separate
    // buffers would read stale samples.
    FilterSeries empty;
    std::vector<float> copy(64, 0.0f);
    empty.process(y.data(), copy.data(), 64);
    EXPECT_EQ(copy, y);
    copy.assign(64, 9.0f);
    // This series has a filter, so the untouched 9s come from the length of zero and not from an
    // empty chain.
    apart.process(y.data(), copy.data(), 0);
    EXPECT_EQ(copy, std::vector<float>(64, 9.0f));
}

TEST(FilterSeries, IgnoresFiltersPastItsCapacity)
{
    Bank bank;
    FilterSeries series;
    // Three adds more than fit: the extra ones are dropped without an error, and size stays at the
    // limit. Adding the same filter over and over is fine here because the series is never run.
    for (int i = 0; i < FilterSeries::kMaxFilters + 3; ++i)
        series.add(bank.p);
    EXPECT_EQ(series.size(), FilterSeries::kMaxFilters);
}

} // namespace
