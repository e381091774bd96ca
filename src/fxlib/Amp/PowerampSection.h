#pragma once

// The oversampled section of PowerampTubeStages (the inverter's filters and
// curve, the tube curve, the post filters), written once as templates over
// the EQ bands that are on and the tube. Each instruction set's source
// compiles every combination into its own versions
// (PowerampSectionBaseline.cpp, PowerampSectionAvx2.cpp,
// PowerampSectionAvx512.cpp), which PowerampTubeStages picks from by table.
#include "Amp/PowerampDsp.h"
#include "Common/filters/FiltBiquad.h"
#include "Common/filters/FiltOnePole.h"
#include "Common/filters/LanePairs.h"
#include "Common/shapers/NonLinearPushPull.h"
#include "Common/shapers/NonLinearRational.h"

#include <algorithm>
#include <array>
#include <tuple>
#include <utility>

namespace poweramp {

// A biquad's tick() held in locals (see FiltBiquad::Sampler for why).
struct Ticker {
    float b0 = 1.0f, b1 = 0.0f, b2 = 0.0f, a1 = 0.0f, a2 = 0.0f, s1 = 0.0f, s2 = 0.0f;

    Ticker() = default;
    explicit Ticker(const FiltBiquad& f) : b0(f.b0), b1(f.b1), b2(f.b2), a1(f.a1), a2(f.a2), s1(f.s1), s2(f.s2) {}
    float step(float x)
    {
        const float y = b0 * x + s1;
        s1 = b1 * x + s2 - a1 * y;
        s2 = b2 * x - a2 * y;
        return y;
    }
    void keep(FiltBiquad& f) const
    {
        f.s1 = s1;
        f.s2 = s2;
    }
};

enum class Tube { PushPull, SingleEnded, None };

// Everything of the oversampled section that carries state from sample to
// sample, held in locals: the inverter's filters and curve front end, the
// tube's front end and the post filters.
template <int Bands>
struct Recursions {
    FiltOnePole::HighPassSampler phaseHighPass;
    Ticker phaseLowPass;
    NonLinearRational::FrontEnd phaseFront;
    NonLinearPushPull::FrontEnd pushPull;
    NonLinearRational::FrontEnd singleEnded;
    bool lowPassOn, highPassOn;
    FiltOnePole::LowPassSampler lowPass;
    FiltOnePole::HighPassSampler highPass;
    std::array<Ticker, static_cast<size_t>(Bands)> bands;
    Ticker fixedLowPass;
};

// The chunk of a section of total samples: a short block (one or two whole
// chunks, which the three steps would run one after the other) goes in
// quarter chunks, so that the steps still overlap. The chunking changes no
// sample's operations.
inline int sectionChunk(int total)
{
    return total < 2 * poweramp::kChunk ? poweramp::kChunk / 4 : poweramp::kChunk;
}

// Each step alone from sample n to the end of its chunk.
template <class Inverter, class Front, class Post>
[[gnu::always_inline]] inline void runChunkRests(int n, int lp, int lf, int lq, const Inverter& inverter,
                                                 const Front& front, const Post& post)
{
    for (int i = n; i < lp; ++i)
        inverter(i);
    for (int i = n; i < lf; ++i)
        front(i);
    for (int i = n; i < lq; ++i)
        post(i);
}

// One pass of a chunked section: the steps that have a chunk in this pass
// (the inverter over lp samples, the front end over lf, the post filters over
// lq) run together over their common length (the pipeline fills and drains at
// the block's ends), then each alone over the rest of its chunk.
template <class Inverter, class Front, class Post>
[[gnu::always_inline]] inline void runChunkSteps(int chunk, int lp, int lf, int lq, const Inverter& inverter,
                                                 const Front& front, const Post& post)
{
    const auto together = [&]<bool P, bool F, bool Q>() __attribute__((always_inline)) {
        const int n = std::min({P ? lp : chunk, F ? lf : chunk, Q ? lq : chunk});
        for (int i = 0; i < n; ++i) {
            if constexpr (P)
                inverter(i);
            if constexpr (F)
                front(i);
            if constexpr (Q)
                post(i);
        }
        runChunkRests(n, lp, lf, lq, inverter, front, post);
    };
    switch ((lp > 0 ? 4 : 0) | (lf > 0 ? 2 : 0) | (lq > 0 ? 1 : 0)) {
    case 7: together.template operator()<true, true, true>(); break;
    case 6: together.template operator()<true, true, false>(); break;
    case 5: together.template operator()<true, false, true>(); break;
    case 4: together.template operator()<true, false, false>(); break;
    case 3: together.template operator()<false, true, true>(); break;
    case 2: together.template operator()<false, true, false>(); break;
    case 1: together.template operator()<false, false, true>(); break;
    default: break;
    }
}

// The section in chunks, three deep: while the post filters run over one
// chunk, the tube's front end runs over the next and the inverter's filters
// over the one after, all in one loop, so that their recursions overlap
// instead of each running the block alone. Between two passes of the loop
// the stateless parts (the curves' shaping, the inverter mix) finish the
// chunks the next pass needs. Every sample sees the same operations in the
// same order as when each step runs over the whole block.
template <int Bands, Tube T>
[[gnu::always_inline]] inline void runSection(Recursions<Bands>& recursions, NonLinearPushPull& pushPull,
                                              NonLinearRational& singleEnded, NonLinearRational& phaseCurve,
                                              float mix, float* work, float* phase, int total)
{
    const int chunk = sectionChunk(total);
    // A local copy, which the stores to work cannot alias: the states stay
    // in registers.
    Recursions<Bands> r = recursions;
    const int chunks = (total + chunk - 1) / chunk;
    const auto lengthOf = [total, chunk](int c) {
        return c >= 0 && c * chunk < total ? std::min(chunk, total - c * chunk) : 0;
    };
    const bool mixed = mix != 0.0f;
    float shift[poweramp::kChunk];
    for (int c = 0; c < chunks + 2; ++c) {
        const int lp = lengthOf(c), lf = lengthOf(c - 1), lq = lengthOf(c - 2);
        // Chunks outside the block have length 0; their pointers stay inside.
        const auto at = [chunks, chunk](int k) { return std::clamp(k, 0, chunks - 1) * chunk; };
        float* p = phase + at(c);
        float* wp = work + at(c);
        float* wf = work + at(c - 1);
        float* wq = work + at(c - 2);
        const auto inverter = [&](int i) __attribute__((always_inline)) {
            float y = r.phaseLowPass.step(r.phaseHighPass.step(wp[i]));
            if (mixed)
                y = r.phaseFront(y);
            p[i] = y;
        };
        const auto front = [&](int i) __attribute__((always_inline)) {
            if constexpr (T == Tube::PushPull)
                wf[i] = r.pushPull(wf[i], shift[i]);
            else if constexpr (T == Tube::SingleEnded)
                wf[i] = r.singleEnded(wf[i]);
        };
        const auto post = [&](int i) __attribute__((always_inline)) {
            float y = wq[i];
            if (r.lowPassOn)
                y = r.lowPass.step(y);
            if (r.highPassOn)
                y = r.highPass.step(y);
#pragma GCC unroll 4
            for (int b = 0; b < Bands; ++b)
                y = r.bands[static_cast<size_t>(b)].step(y);
            wq[i] = r.fixedLowPass.step(y);
        };
        runChunkSteps(chunk, lp, lf, lq, inverter, front, post);
        if (lp > 0 && mixed) {
            phaseCurve.shapeKnee(p, lp);
            for (int j = 0; j < lp; ++j)
                wp[j] += mix * p[j];
        }
        if (lf > 0) {
            if constexpr (T == Tube::PushPull)
                pushPull.shape(wf, shift, wf, lf);
            else if constexpr (T == Tube::SingleEnded)
                singleEnded.shapeKnee(wf, lf);
        }
    }
    recursions = r;
}


// Two channels' sections side by side: the inverter's filters and the post
// filters and the curves' front ends step channel a in lane 0 and b in lane 1
// of one vector, each lane with its filter's float operations in the same
// order, while every stateless pass stays per channel. Each channel's
// samples and state are those of its own section, bit for bit.
using lanepairs::Pair;
using lanepairs::lowHalf;
using lanepairs::pairOf;
using PairTicker = lanepairs::TickPairOf<Ticker>;

struct PairHighPass {
    Pair hpCoeff, x1, y1;

    PairHighPass() = default;
    PairHighPass(const FiltOnePole::HighPassSampler& a, const FiltOnePole::HighPassSampler& b)
        : hpCoeff(pairOf(a.hpCoeff, b.hpCoeff)), x1(pairOf(a.x1, b.x1)), y1(pairOf(a.y1, b.y1))
    {
    }
    [[gnu::always_inline]] Pair step(Pair x)
    {
        y1 = hpCoeff * (y1 + x - x1);
        x1 = x;
        return y1;
    }
    void keep(FiltOnePole::HighPassSampler& a, FiltOnePole::HighPassSampler& b) const
    {
        a.x1 = x1[0];
        a.y1 = y1[0];
        b.x1 = x1[1];
        b.y1 = y1[1];
    }
};

struct PairLowPass {
    Pair b0, a1, y1;

    PairLowPass() = default;
    PairLowPass(const FiltOnePole::LowPassSampler& a, const FiltOnePole::LowPassSampler& b)
        : b0(pairOf(a.b0, b.b0)), a1(pairOf(a.a1, b.a1)), y1(pairOf(a.y1, b.y1))
    {
    }
    [[gnu::always_inline]] Pair step(Pair x)
    {
        y1 = b0 * x - a1 * y1;
        return y1;
    }
    void keep(FiltOnePole::LowPassSampler& a, FiltOnePole::LowPassSampler& b) const
    {
        a.y1 = y1[0];
        b.y1 = y1[1];
    }
};

template <int Bands>
struct PairFilters {
    PairHighPass phaseHighPass;
    PairTicker phaseLowPass;
    bool lowPassOn, highPassOn;
    PairLowPass lowPass;
    PairHighPass highPass;
    std::array<PairTicker, static_cast<size_t>(Bands)> bands;
    PairTicker fixedLowPass;

    PairFilters(const Recursions<Bands>& a, const Recursions<Bands>& b)
        : phaseHighPass(a.phaseHighPass, b.phaseHighPass), phaseLowPass(a.phaseLowPass, b.phaseLowPass),
          lowPassOn(a.lowPassOn), highPassOn(a.highPassOn), lowPass(a.lowPass, b.lowPass),
          highPass(a.highPass, b.highPass), bands{}, fixedLowPass(a.fixedLowPass, b.fixedLowPass)
    {
        for (size_t k = 0; k < bands.size(); ++k)
            bands[k] = PairTicker(a.bands[k], b.bands[k]);
    }
    void keep(Recursions<Bands>& a, Recursions<Bands>& b) const
    {
        phaseHighPass.keep(a.phaseHighPass, b.phaseHighPass);
        phaseLowPass.keep(a.phaseLowPass, b.phaseLowPass);
        lowPass.keep(a.lowPass, b.lowPass);
        highPass.keep(a.highPass, b.highPass);
        for (size_t k = 0; k < bands.size(); ++k)
            bands[k].keep(a.bands[k], b.bands[k]);
        fixedLowPass.keep(a.fixedLowPass, b.fixedLowPass);
    }
};

// Where the post filters are a high-pass and then a biquad, as the
// inverter's are, the two pairs share one register over the samples both
// run: the inverter's in lanes 0 and 1, the post filters' in lanes 2 and 3,
// each lane with its own filter's float operations, so that one step does
// the work of two. The pairs take their state back after.
struct SharedFilters {
    PairHighPass highPass;
    PairTicker lowPass;

    template <int Bands>
    static bool fits(const PairFilters<Bands>& f)
    {
        return Bands == 0 && !f.lowPassOn && f.highPassOn;
    }
    template <int Bands>
    explicit SharedFilters(const PairFilters<Bands>& f)
    {
        using H = PairHighPass;
        highPass = lanepairs::twoInOne(f.phaseHighPass, f.highPass, &H::hpCoeff, &H::x1, &H::y1);
        lowPass = PairTicker::twoInOne(f.phaseLowPass, f.fixedLowPass);
    }
    template <int Bands>
    void keep(PairFilters<Bands>& f) const
    {
        lanepairs::apart(highPass, f.phaseHighPass, f.highPass, &PairHighPass::x1, &PairHighPass::y1);
        PairTicker::apart(lowPass, f.phaseLowPass, f.fixedLowPass);
    }
};

// One channel's parts of a paired section.
struct SectionSide {
    NonLinearPushPull* pushPull;
    NonLinearRational* singleEnded;
    NonLinearRational* phaseCurve;
    float mix;
    float* work;
    float* phase;
};

// runSection of two channels, pass for pass.
template <int Bands, Tube T>
[[gnu::always_inline]] inline void runSectionPair(Recursions<Bands>& ra, Recursions<Bands>& rb, const SectionSide& a,
                                                  const SectionSide& b, int total)
{
    const int chunk = sectionChunk(total);
    PairFilters<Bands> f(ra, rb);
    NonLinearRational::FrontEndPair phaseFront(ra.phaseFront, rb.phaseFront);
    NonLinearPushPull::FrontEndPair pushPull(ra.pushPull, rb.pushPull);
    NonLinearRational::FrontEndPair singleEnded(ra.singleEnded, rb.singleEnded);
    const int chunks = (total + chunk - 1) / chunk;
    const auto lengthOf = [total, chunk](int c) {
        return c >= 0 && c * chunk < total ? std::min(chunk, total - c * chunk) : 0;
    };
    // The caller pairs only sections whose mixes are both 0 or both not.
    const bool mixed = a.mix != 0.0f;
    const bool shared = SharedFilters::fits(f);
    float shiftA[poweramp::kChunk], shiftB[poweramp::kChunk];
    for (int c = 0; c < chunks + 2; ++c) {
        const int lp = lengthOf(c), lf = lengthOf(c - 1), lq = lengthOf(c - 2);
        const auto at = [chunks, chunk](int k) { return std::clamp(k, 0, chunks - 1) * chunk; };
        float* pA = a.phase + at(c);
        float* pB = b.phase + at(c);
        float* wpA = a.work + at(c);
        float* wpB = b.work + at(c);
        float* wfA = a.work + at(c - 1);
        float* wfB = b.work + at(c - 1);
        float* wqA = a.work + at(c - 2);
        float* wqB = b.work + at(c - 2);
        const auto inverter = [&](int i) __attribute__((always_inline)) {
            Pair y = f.phaseLowPass.step(f.phaseHighPass.step(pairOf(wpA[i], wpB[i])));
            if (mixed)
                y = phaseFront(y);
            pA[i] = y[0];
            pB[i] = y[1];
        };
        const auto front = [&](int i) __attribute__((always_inline)) {
            if constexpr (T == Tube::PushPull) {
                Pair shift;
                const Pair v = pushPull(pairOf(wfA[i], wfB[i]), shift);
                wfA[i] = v[0];
                wfB[i] = v[1];
                shiftA[i] = shift[0];
                shiftB[i] = shift[1];
            } else if constexpr (T == Tube::SingleEnded) {
                const Pair v = singleEnded(pairOf(wfA[i], wfB[i]));
                wfA[i] = v[0];
                wfB[i] = v[1];
            }
        };
        const auto post = [&](int i) __attribute__((always_inline)) {
            Pair y = pairOf(wqA[i], wqB[i]);
            if (f.lowPassOn)
                y = f.lowPass.step(y);
            if (f.highPassOn)
                y = f.highPass.step(y);
#pragma GCC unroll 4
            for (int k = 0; k < Bands; ++k)
                y = f.bands[static_cast<size_t>(k)].step(y);
            y = f.fixedLowPass.step(y);
            wqA[i] = y[0];
            wqB[i] = y[1];
        };
        if (shared && lp > 0 && lq > 0) {
            // The inverter and the post filters together in one register,
            // the front end beside them, over the samples all run; then
            // each alone, as runChunkSteps does.
            const int n = std::min({lp, lq, lf > 0 ? lf : chunk});
            SharedFilters both(f);
            int i = 0;
            // Four samples at a time, the channels' samples turned into
            // registers and back rather than one float at a time: the same
            // steps in the same order.
            for (; i + 4 <= n; i += 4) {
                Pair in[4], out[4];
                lanepairs::transposed(wpA + i, wpB + i, wqA + i, wqB + i, in);
                Pair fronted[4], shifts[4];
                if (lf > 0 && T != Tube::None)
                    lanepairs::interleaved(wfA + i, wfB + i, fronted);
                for (int q = 0; q < 4; ++q) {
                    const Pair y = both.lowPass.step(both.highPass.step(in[q]));
                    Pair inverted = lowHalf(y);
                    if (mixed)
                        inverted = phaseFront(inverted);
                    out[q] = __builtin_shufflevector(inverted, y, 0, 1, 6, 7);
                    if (lf > 0) {
                        if constexpr (T == Tube::PushPull)
                            fronted[q] = pushPull(fronted[q], shifts[q]);
                        else if constexpr (T == Tube::SingleEnded)
                            fronted[q] = singleEnded(fronted[q]);
                    }
                }
                lanepairs::transposedBack(out, pA + i, pB + i, wqA + i, wqB + i);
                if (lf > 0 && T != Tube::None) {
                    lanepairs::deinterleaved(fronted, wfA + i, wfB + i);
                    if constexpr (T == Tube::PushPull)
                        lanepairs::deinterleaved(shifts, shiftA + i, shiftB + i);
                }
            }
            for (; i < n; ++i) {
                const Pair y = both.lowPass.step(both.highPass.step(Pair{wpA[i], wpB[i], wqA[i], wqB[i]}));
                Pair inverted = lowHalf(y);
                if (mixed)
                    inverted = phaseFront(inverted);
                pA[i] = inverted[0];
                pB[i] = inverted[1];
                if (lf > 0)
                    front(i);
                wqA[i] = y[2];
                wqB[i] = y[3];
            }
            both.keep(f);
            runChunkRests(n, lp, lf, lq, inverter, front, post);
        } else {
            runChunkSteps(chunk, lp, lf, lq, inverter, front, post);
        }
        if (lp > 0 && mixed) {
            for (auto [side, p, wp] : {std::tuple{&a, pA, wpA}, std::tuple{&b, pB, wpB}}) {
                side->phaseCurve->shapeKnee(p, lp);
                const float mix = side->mix;
                for (int j = 0; j < lp; ++j)
                    wp[j] += mix * p[j];
            }
        }
        if (lf > 0) {
            if constexpr (T == Tube::PushPull) {
                a.pushPull->shape(wfA, shiftA, wfA, lf);
                b.pushPull->shape(wfB, shiftB, wfB, lf);
            } else if constexpr (T == Tube::SingleEnded) {
                a.singleEnded->shapeKnee(wfA, lf);
                b.singleEnded->shapeKnee(wfB, lf);
            }
        }
    }
    f.keep(ra, rb);
    phaseFront.keep(ra.phaseFront, rb.phaseFront);
    pushPull.keep(ra.pushPull, rb.pushPull);
    singleEnded.keep(ra.singleEnded, rb.singleEnded);
}

// One instruction set's versions of the section and of the paired section,
// for each count of EQ bands on (0 to 4) and each tube (in Tube's order).
template <int Bands>
using SectionFn = void(Recursions<Bands>&, NonLinearPushPull&, NonLinearRational&, NonLinearRational&, float, float*,
                       float*, int);
template <int Bands>
using SectionPairFn = void(Recursions<Bands>&, Recursions<Bands>&, const SectionSide&, const SectionSide&, int);
template <int Bands>
struct SectionVersion {
    std::array<SectionFn<Bands>*, 3> single;
    std::array<SectionPairFn<Bands>*, 3> pair;
};
using SectionVersions =
    std::tuple<SectionVersion<0>, SectionVersion<1>, SectionVersion<2>, SectionVersion<3>, SectionVersion<4>>;

// The table of a set whose struct Set has the static member templates
// section<Bands, T> and sectionPair<Bands, T> (each runSection or
// runSectionPair compiled for the set).
template <class Set, int... Bands>
constexpr SectionVersions sectionVersionsOf(std::integer_sequence<int, Bands...>)
{
    return {SectionVersion<Bands>{
        {&Set::template section<Bands, Tube::PushPull>, &Set::template section<Bands, Tube::SingleEnded>,
         &Set::template section<Bands, Tube::None>},
        {&Set::template sectionPair<Bands, Tube::PushPull>, &Set::template sectionPair<Bands, Tube::SingleEnded>,
         &Set::template sectionPair<Bands, Tube::None>}}...};
}
template <class Set>
constexpr SectionVersions sectionVersions()
{
    return sectionVersionsOf<Set>(std::make_integer_sequence<int, std::tuple_size_v<SectionVersions>>{});
}

// Constant-initialised, so they are set before any stage is made.
extern const SectionVersions baselineSection;
extern const SectionVersions avx2Section;
extern const SectionVersions avx512Section;

} // namespace poweramp
