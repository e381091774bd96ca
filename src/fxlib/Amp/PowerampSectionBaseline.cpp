// The baseline versions of the power amp's oversampled section
// (PowerampSection.h).
#include "Amp/PowerampSection.h"

namespace poweramp {

namespace {

// Without a target attribute, both wrappers are compiled for the instruction set the build itself
// selects. The flatten attribute asks the compiler to inline the calls inside each wrapper, so the
// sample loop becomes one body.
struct Baseline {
    template <int Bands, Tube T>
    [[gnu::flatten]] static void section(Recursions<Bands>& r, NonLinearPushPull& pushPull,
                                         NonLinearRational& singleEnded, NonLinearRational& phaseCurve, float mix,
                                         float* work, float* phase, int total)
    {
        runSection<Bands, T>(r, pushPull, singleEnded, phaseCurve, mix, work, phase, total);
    }

    template <int Bands, Tube T>
    [[gnu::flatten]] static void sectionPair(Recursions<Bands>& ra, Recursions<Bands>& rb, const SectionSide& a,
                                             const SectionSide& b, int total)
    {
        runSectionPair<Bands, T>(ra, rb, a, b, total);
    }
};

} // namespace

// PowerampTubeStages.cpp falls back to this set when the dispatcher names neither AVX2 nor
// AVX-512.
constexpr SectionVersions baselineSection = sectionVersions<Baseline>();

} // namespace poweramp
