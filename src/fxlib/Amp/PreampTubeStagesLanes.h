#pragma once

// The classic preamp's stage filters of two chains side by side (two
// channels of one preamp), as PreampTubeStages runs them, and the pipeline
// that runs two consecutive stages of both chains at once. Shared by the
// instruction sets' units (PreampTubeStages.cpp for the baseline,
// PreampTubeStagesAvx2.cpp), each of which compiles the pipeline with its
// own packing of the biquads; everything here is inlined into those kernels.
#include "Common/filters/BiquadStep.h"
#include "Common/filters/FiltAliasing.h"
#include "Common/filters/FiltBiquad.h"
#include "Common/filters/FiltOnePole.h"
#include "Common/filters/LanePairs.h"
#include "Common/shapers/NonLinearRational.h"

#include <algorithm>
#include <array>
#include <cstddef>

namespace preampstages {

using lanepairs::Pair;
using lanepairs::pairOf;

// The stage's own waveshaper, when it is separable (NonLinearRational::
// FrontEnd): its front end runs inside the series loop, a chunk ahead of
// the filters, so that the envelope's recursion overlaps with the filters'
// instead of running the block alone; each chunk is shaped (vectorised)
// between the two.
struct StageShaper {
    NonLinearRational* stage = nullptr; // none: the samples arrive shaped
    int algorithm = 0;                  // 0: the knee of process; 3 to 8: the staged clipper
    int which = 0;                      // the staged clipper's stage

    void shape(float* x, int n) const
    {
        if (algorithm == 0)
            stage->shapeKnee(x, n);
        else
            stage->shapeStaged(algorithm, which, x, n);
    }
};

constexpr int kShapeChunk = 64;

// The chunk of a series over m samples: a short block (one or two whole
// chunks, whose front end would run alone) goes in quarter chunks, so that
// the front end still overlaps with the filters. The chunking changes no
// sample's operations.
[[gnu::always_inline]] inline int shapeChunk(int m)
{
    return m < 2 * kShapeChunk ? kShapeChunk / 4 : kShapeChunk;
}

// Two chains' stage filters side by side: channel a in lane 0 and b in
// lane 1 of one vector, each lane doing its filter's float operations of the
// samplers in the same order, so each channel's output is its own series',
// bit for bit, while the two recursions share every instruction. The front
// ends and the shaping stay per channel.
struct PairBiquad {
    bool scalarPath;
    Pair b0, b1, b2, a1, a2, z1, z2, z3, z4;

    [[gnu::always_inline]] Pair step(Pair x)
    {
        if (scalarPath)
            return transposedFormTwoStep(x, b0, b1, b2, a1, a2, z1, z2);
        return directFormOneStep(x, b0, b1, b2, a1, a2, z1, z2, z3, z4);
    }
};

// Biquads p and q of the same form in one register (p in lanes 0 and 1, q
// in lanes 2 and 3), and back.
[[gnu::always_inline]] inline PairBiquad twoInOne(const PairBiquad& p, const PairBiquad& q)
{
    using B = PairBiquad;
    return lanepairs::twoInOne(p, q, &B::b0, &B::b1, &B::b2, &B::a1, &B::a2, &B::z1, &B::z2, &B::z3, &B::z4);
}

[[gnu::always_inline]] inline void apart(const PairBiquad& both, PairBiquad& p, PairBiquad& q)
{
    using B = PairBiquad;
    lanepairs::apart(both, p, q, &B::z1, &B::z2, &B::z3, &B::z4);
}

struct PairSeries {
    bool lowPassOn, highPassOn;
    Pair lpB0, lpA1, lpY1;
    Pair hpCoeff, hpX1, hpY1;
    // Only the first count are set: a series is built for every block.
    std::array<PairBiquad, 5> biquads;
    int count = 0;

    PairSeries() = default;
    PairSeries(bool lowPassOn, bool highPassOn, const FiltOnePole::LowPassSampler& lpA,
               const FiltOnePole::LowPassSampler& lpB, const FiltOnePole::HighPassSampler& hpA,
               const FiltOnePole::HighPassSampler& hpB)
        : lowPassOn(lowPassOn), highPassOn(highPassOn), lpB0(pairOf(lpA.b0, lpB.b0)), lpA1(pairOf(lpA.a1, lpB.a1)),
          lpY1(pairOf(lpA.y1, lpB.y1)), hpCoeff(pairOf(hpA.hpCoeff, hpB.hpCoeff)), hpX1(pairOf(hpA.x1, hpB.x1)),
          hpY1(pairOf(hpA.y1, hpB.y1)), count(0)
    {
    }

    void add(const FiltBiquad::Sampler& p, const FiltBiquad::Sampler& q)
    {
        biquads[static_cast<size_t>(count++)] = {p.scalarPath,       pairOf(p.b0, q.b0), pairOf(p.b1, q.b1),
                                                 pairOf(p.b2, q.b2), pairOf(p.a1, q.a1), pairOf(p.a2, q.a2),
                                                 pairOf(p.z1, q.z1), pairOf(p.z2, q.z2), pairOf(p.z3, q.z3),
                                                 pairOf(p.z4, q.z4)};
    }

    // Biquad k's state, lane 0's or lane 1's, as a sampler to keep.
    FiltBiquad::Sampler stateOf(size_t k, int lane) const
    {
        const PairBiquad& d = biquads[k];
        FiltBiquad::Sampler s;
        s.scalarPath = d.scalarPath;
        s.z1 = d.z1[lane];
        s.z2 = d.z2[lane];
        s.z3 = d.z3[lane];
        s.z4 = d.z4[lane];
        return s;
    }
};

// The filters a series runs, where known when it is built: the forms the
// stages take at their usual settings get versions of their own, which
// test no switch per sample and keep more of their state in registers.
enum class SeriesForm {
    Any,            // as the series says
    HighPassDirect, // the post high-pass only, every biquad in direct form
    DirectOnly,     // no one-pole filter, every biquad in direct form
};


// One stage's filters of two chains as a series, with the filters each
// chain keeps the state of (the first series.count of each).
struct StagePair {
    PairSeries series;
    std::array<FiltBiquad*, 5> biquadsA{}, biquadsB{};
};

// PairBiquad's step in direct form.
[[gnu::always_inline]] inline Pair directStep(PairBiquad& b, Pair x)
{
    return directFormOneStep(x, b.b0, b.b1, b.b2, b.a1, b.a2, b.z1, b.z2, b.z3, b.z4);
}

// Two consecutive stages of two chains, where the first runs its post
// high-pass and two biquads in direct form and the second one biquad in
// direct form alone (the stages' usual settings), with the first stage's
// anti-alias FIR between them: each with its knee shaping, in place over
// the same m oversampled samples.
struct TwoStages {
    PairSeries* first;
    StageShaper firstA, firstB;
    PairSeries* second;
    StageShaper secondA, secondB;
    FiltAliasing* firA;
    FiltAliasing* firB;
};

using TwoStagesFn = void(TwoStages&, float*, float*, int);

// The shortest block the pipeline takes (oversampled samples). Its chunks
// of a shorter block are so few and so short that starting and draining
// the pipeline costs more than the overlap saves: at 4x, 16-sample blocks
// ran about a tenth slower through it than through the stages one by one,
// 64-sample blocks (256 oversampled) about as fast, 128-sample ones faster.
constexpr int kTwoStagesShortest = 256;

// Whether the stages' series are of the forms TwoStages runs.
inline bool twoStagesFit(const PairSeries& first, const PairSeries& second)
{
    return first.count == 2 && !first.lowPassOn && first.highPassOn && !first.biquads[0].scalarPath &&
           !first.biquads[1].scalarPath && second.count == 1 && !second.lowPassOn && !second.highPassOn &&
           !second.biquads[0].scalarPath;
}

// The front ends of both stages of both chains in the lanes of one
// register: the first stage's pair in lanes 0 and 1, the second's in 2 and
// 3, each lane with NonLinearRational::FrontEnd's float operations in their
// order. A step for one stage alone keeps the other's envelopes.
struct FrontQuad {
    using Lanes = NonLinearRational::Lanes;
    Lanes preGain, preGainConst, fixedBias, dynamicBiasGain, dynamicBiasAttack, envelope;

    FrontQuad(const NonLinearRational::FrontEnd& pa, const NonLinearRational::FrontEnd& pb,
              const NonLinearRational::FrontEnd& qa, const NonLinearRational::FrontEnd& qb)
        : preGain{pa.preGain, pb.preGain, qa.preGain, qb.preGain},
          preGainConst{pa.preGainConst, pb.preGainConst, qa.preGainConst, qb.preGainConst},
          fixedBias{pa.fixedBias, pb.fixedBias, qa.fixedBias, qb.fixedBias},
          dynamicBiasGain{pa.dynamicBiasGain, pb.dynamicBiasGain, qa.dynamicBiasGain, qb.dynamicBiasGain},
          dynamicBiasAttack{pa.dynamicBiasAttack, pb.dynamicBiasAttack, qa.dynamicBiasAttack, qb.dynamicBiasAttack},
          envelope{pa.envelope, pb.envelope, qa.envelope, qb.envelope}
    {
    }
    template <bool First, bool Second>
    [[gnu::always_inline]] Lanes step(Lanes x)
    {
        const Lanes v = x * preGain * preGainConst;
        const Lanes e = (NonLinearRational::magnitude(v) - envelope) * dynamicBiasAttack + envelope;
        if constexpr (First && Second)
            envelope = e;
        else if constexpr (First)
            envelope = __builtin_shufflevector(e, envelope, 0, 1, 6, 7);
        else
            envelope = __builtin_shufflevector(envelope, e, 0, 1, 6, 7);
        return e * dynamicBiasGain + (v + fixedBias);
    }
    void keep(NonLinearRational::FrontEnd& pa, NonLinearRational::FrontEnd& pb, NonLinearRational::FrontEnd& qa,
              NonLinearRational::FrontEnd& qb) const
    {
        pa.envelope = envelope[0];
        pb.envelope = envelope[1];
        qa.envelope = envelope[2];
        qb.envelope = envelope[3];
    }
};

// The pipeline. The first stage's series runs as a wave (its second biquad
// two samples behind the first, as runSeriesPairOf's), so its outputs are
// final two samples behind its inputs. Its chunks end two samples later
// than the FIR's, so that each FIR piece is whole when the first stage's
// chunk is done; the second stage follows two chunks behind: while the
// first stage filters chunk t and runs its front end over chunk t + 1, the
// second filters chunk t - 2 and runs its front end over chunk t - 1, all
// in one loop, so that the four recursions overlap. Between two passes the
// stateless parts finish what the next pass needs: the first stage's
// shaping of chunk t + 1, the FIR over chunk t, the second stage's shaping
// of chunk t - 1. Every sample sees the operations of the two stages run
// one after the other, in the same order.
//
// Pack holds the three biquads (both chains): the set's own packing, with
// Pack(p0, p1, q) from the first stage's two (the wave starts) and the
// second's, step<First, Second>(firstIn, secondIn, firstOut, secondOut)
// (a stage not stepped keeps its state), takeFirst(p0, p1) and
// takeSecond(q).
template <class Pack>
[[gnu::always_inline]] inline void runTwoStagesOf(TwoStages& stages, float* xa, float* xb, int m)
{
    PairSeries& ps = *stages.first;
    PairSeries& qs = *stages.second;
    const Pair hpCoeff = ps.hpCoeff;
    Pair hpX1 = ps.hpX1, hpY1 = ps.hpY1;
    const auto highPass = [&hpCoeff, &hpX1, &hpY1](Pair v) __attribute__((always_inline)) {
        hpY1 = hpCoeff * (hpY1 + v - hpX1);
        hpX1 = v;
        return hpY1;
    };
    PairBiquad p0 = ps.biquads[0], p1 = ps.biquads[1], q0 = qs.biquads[0];
    NonLinearRational::FrontEnd fpa = stages.firstA.stage->frontEnd(), fpb = stages.firstB.stage->frontEnd();
    NonLinearRational::FrontEnd fqa = stages.secondA.stage->frontEnd(), fqb = stages.secondB.stage->frontEnd();
    FrontQuad front(fpa, fpb, fqa, fqb);
    stages.firA->openPieces(static_cast<unsigned>(m));
    stages.firB->openPieces(static_cast<unsigned>(m));

    constexpr int kLag = 2;
    const int chunk = shapeChunk(m);
    const int chunks = (m + chunk - 1) / chunk;
    // Chunk k of the first stage and of the FIR and second stage: [start(k),
    // start(k + 1)), empty outside 0 .. chunks - 1.
    const auto firstStart = [m, chunk, chunks](int k) {
        return k <= 0 ? 0 : k >= chunks ? m : std::min(k * chunk + kLag, m);
    };
    const auto secondStart = [m, chunk](int k) { return k <= 0 ? 0 : std::min(k * chunk, m); };

    // The first stage's first chunk: its front end and shaping, then the
    // wave's first two samples, which step its first biquad alone.
    const int firstEnd = firstStart(1);
    for (int i = 0; i < firstEnd; ++i) {
        const Pair y = front.step<true, false>(pairOf(xa[i], xb[i]));
        xa[i] = y[0];
        xb[i] = y[1];
    }
    stages.firstA.shape(xa, firstEnd);
    stages.firstB.shape(xb, firstEnd);
    Pair held{}, older{}; // the first biquad's last two outputs
    for (int i = 0; i < kLag; ++i) {
        older = held;
        held = directStep(p0, highPass(pairOf(xa[i], xb[i])));
    }
    Pack pack(p0, p1, q0);

    // One sample of each step that runs: the first stage's filters at i, its
    // front end at f, the second stage's filters at j and front end at g.
    // The first stage's output lands two samples back.
    const auto filterIn = [&](Pair v) __attribute__((always_inline)) {
        return __builtin_shufflevector(highPass(v), older, 0, 1, 4, 5);
    };
    const auto filterOut = [&](Pair y) __attribute__((always_inline)) {
        older = held;
        held = y;
    };
    const auto each = [&]<bool F, bool Fr, bool S, bool Sr>(int i, int f, int j, int g) __attribute__((always_inline)) {
        if constexpr (F || S) {
            Pair pout, qout;
            pack.template step<F, S>(F ? filterIn(pairOf(xa[i], xb[i])) : Pair{}, S ? pairOf(xa[j], xb[j]) : Pair{},
                                     pout, qout);
            if constexpr (F) {
                filterOut(pout);
                xa[i - kLag] = pout[2];
                xb[i - kLag] = pout[3];
            }
            if constexpr (S) {
                xa[j] = qout[0];
                xb[j] = qout[1];
            }
        }
        if constexpr (Fr || Sr) {
            const Pair in = __builtin_shufflevector(Fr ? pairOf(xa[f], xb[f]) : Pair{}, Sr ? pairOf(xa[g], xb[g]) : Pair{},
                                                    0, 1, 4, 5);
            const Pair y = front.template step<Fr, Sr>(in);
            if constexpr (Fr) {
                xa[f] = y[0];
                xb[f] = y[1];
            }
            if constexpr (Sr) {
                xa[g] = y[2];
                xb[g] = y[3];
            }
        }
    };
    // Four samples of each at a time, the channels' samples turned into
    // pairs and back in registers: the same steps in the same order.
    const auto four = [&]<bool F, bool Fr, bool S, bool Sr>(int i, int f, int j, int g) __attribute__((always_inline)) {
        Pair fin[4], frin[4], sin[4], srin[4], fout[4], frout[4], sout[4];
        if constexpr (F)
            lanepairs::interleaved(xa + i, xb + i, fin);
        if constexpr (Fr)
            lanepairs::interleaved(xa + f, xb + f, frin);
        if constexpr (S)
            lanepairs::interleaved(xa + j, xb + j, sin);
        if constexpr (Sr)
            lanepairs::interleaved(xa + g, xb + g, srin);
        for (int q = 0; q < 4; ++q) {
            if constexpr (F || S) {
                pack.template step<F, S>(F ? filterIn(fin[q]) : Pair{}, S ? sin[q] : Pair{}, fout[q], sout[q]);
                if constexpr (F)
                    filterOut(fout[q]);
            }
            if constexpr (Fr || Sr)
                frout[q] = front.template step<Fr, Sr>(
                    __builtin_shufflevector(Fr ? frin[q] : Pair{}, Sr ? srin[q] : Pair{}, 0, 1, 4, 5));
        }
        if constexpr (F)
            lanepairs::deinterleaved<2>(fout, xa + i - kLag, xb + i - kLag);
        if constexpr (S)
            lanepairs::deinterleaved(sout, xa + j, xb + j);
        if constexpr (Fr)
            lanepairs::deinterleaved(frout, xa + f, xb + f);
        if constexpr (Sr)
            lanepairs::deinterleaved<2>(frout, xa + g, xb + g);
    };
    // Samples from to to of the steps that run there.
    const auto run = [&]<bool F, bool Fr, bool S, bool Sr>(int from, int to, int i, int f, int j, int g)
        __attribute__((always_inline)) {
        int k = from;
        for (; k + 4 <= to; k += 4)
            four.template operator()<F, Fr, S, Sr>(i + k, f + k, j + k, g + k);
        for (; k < to; ++k)
            each.template operator()<F, Fr, S, Sr>(i + k, f + k, j + k, g + k);
    };
    const auto runSet = [&](unsigned set, int from, int to, int i, int f, int j, int g) __attribute__((always_inline)) {
        switch (set) {
        case 15: run.template operator()<true, true, true, true>(from, to, i, f, j, g); break;
        case 14: run.template operator()<true, true, true, false>(from, to, i, f, j, g); break;
        case 13: run.template operator()<true, true, false, true>(from, to, i, f, j, g); break;
        case 12: run.template operator()<true, true, false, false>(from, to, i, f, j, g); break;
        case 11: run.template operator()<true, false, true, true>(from, to, i, f, j, g); break;
        case 10: run.template operator()<true, false, true, false>(from, to, i, f, j, g); break;
        case 9: run.template operator()<true, false, false, true>(from, to, i, f, j, g); break;
        case 8: run.template operator()<true, false, false, false>(from, to, i, f, j, g); break;
        case 7: run.template operator()<false, true, true, true>(from, to, i, f, j, g); break;
        case 6: run.template operator()<false, true, true, false>(from, to, i, f, j, g); break;
        case 5: run.template operator()<false, true, false, true>(from, to, i, f, j, g); break;
        case 4: run.template operator()<false, true, false, false>(from, to, i, f, j, g); break;
        case 3: run.template operator()<false, false, true, true>(from, to, i, f, j, g); break;
        case 2: run.template operator()<false, false, true, false>(from, to, i, f, j, g); break;
        case 1: run.template operator()<false, false, false, true>(from, to, i, f, j, g); break;
        default: break;
        }
    };

    for (int t = 0; t < chunks + 2; ++t) {
        // Where each step starts in this pass and how far it goes.
        const int i = t == 0 ? kLag : firstStart(t);
        const int li = firstStart(t + 1) - i;
        const int f = firstStart(t + 1), lf = firstStart(t + 2) - f;
        const int j = secondStart(t - 2), lj = secondStart(t - 1) - j;
        const int g = secondStart(t - 1), lg = secondStart(t) - g;
        // The lengths in rising order split the pass into runs over which
        // the same steps run.
        std::array<int, 4> ends{li, lf, lj, lg};
        std::sort(ends.begin(), ends.end());
        int from = 0;
        for (int end : ends) {
            if (end > from) {
                const unsigned set = (li > from ? 8u : 0u) | (lf > from ? 4u : 0u) | (lj > from ? 2u : 0u) |
                                     (lg > from ? 1u : 0u);
                runSet(set, from, end, i, f, j, g);
                from = end;
            }
        }
        if (lf > 0) {
            stages.firstA.shape(xa + f, lf);
            stages.firstB.shape(xb + f, lf);
        }
        if (t == chunks - 1) {
            // The wave's second biquad catches up on the block's last two
            // samples.
            pack.takeFirst(p0, p1);
            Pair y = directStep(p1, older);
            xa[m - 2] = y[0];
            xb[m - 2] = y[1];
            y = directStep(p1, held);
            xa[m - 1] = y[0];
            xb[m - 1] = y[1];
        }
        if (t < chunks) {
            const int at = secondStart(t), count = secondStart(t + 1) - at;
            stages.firA->piece(xa, static_cast<unsigned>(at), static_cast<unsigned>(count));
            stages.firB->piece(xb, static_cast<unsigned>(at), static_cast<unsigned>(count));
        }
        if (lg > 0) {
            stages.secondA.shape(xa + g, lg);
            stages.secondB.shape(xb + g, lg);
        }
    }
    pack.takeSecond(q0);

    stages.firA->closePieces(static_cast<unsigned>(m));
    stages.firB->closePieces(static_cast<unsigned>(m));
    front.keep(fpa, fpb, fqa, fqb);
    stages.firstA.stage->keep(fpa);
    stages.firstB.stage->keep(fpb);
    stages.secondA.stage->keep(fqa);
    stages.secondB.stage->keep(fqb);
    ps.hpX1 = hpX1;
    ps.hpY1 = hpY1;
    ps.biquads[0] = p0;
    ps.biquads[1] = p1;
    qs.biquads[0] = q0;
}

// The baseline's packing of runTwoStagesOf's biquads: the first stage's
// wave in one register, the second stage's biquad in another.
struct BaselineTwoStagesPack {
    PairBiquad wave, second;

    BaselineTwoStagesPack(const PairBiquad& p0, const PairBiquad& p1, const PairBiquad& q)
        : wave(twoInOne(p0, p1)), second(q)
    {
    }
    template <bool First, bool Second>
    [[gnu::always_inline]] void step(Pair firstIn, Pair secondIn, Pair& firstOut, Pair& secondOut)
    {
        if constexpr (First)
            firstOut = directStep(wave, firstIn);
        if constexpr (Second)
            secondOut = directStep(second, secondIn);
    }
    void takeFirst(PairBiquad& p0, PairBiquad& p1) const { apart(wave, p0, p1); }
    void takeSecond(PairBiquad& q) const { q = second; }
};

// The AVX2 kernel (PreampTubeStagesAvx2.cpp), which packs the three
// biquads into one register.
void runTwoStagesAvx2(TwoStages& stages, float* xa, float* xb, int m);

} // namespace preampstages
