// The AVX2 versions of the power amp's oversampled section
// (PowerampSection.h).
#include "Amp/PowerampSection.h"

namespace poweramp {

namespace {

// The loop keeps some thirty values live; the AVX-512 machines' 32 registers
// hold them, the baseline's and AVX2's 16 do not (AVX2 still saves the
// copies its three-operand forms make unnecessary).
struct Avx2 {
    template <int Bands, Tube T>
    [[gnu::target("avx2"), gnu::flatten]] static void
    section(Recursions<Bands>& r, NonLinearPushPull& pushPull, NonLinearRational& singleEnded,
            NonLinearRational& phaseCurve, float mix, float* work, float* phase, int total)
    {
        runSection<Bands, T>(r, pushPull, singleEnded, phaseCurve, mix, work, phase, total);
    }

    template <int Bands, Tube T>
    [[gnu::target("avx2"), gnu::flatten]] static void sectionPair(Recursions<Bands>& ra, Recursions<Bands>& rb,
                                                                  const SectionSide& a, const SectionSide& b, int total)
    {
        runSectionPair<Bands, T>(ra, rb, a, b, total);
    }
};

} // namespace

constexpr SectionVersions avx2Section = sectionVersions<Avx2>();

} // namespace poweramp
