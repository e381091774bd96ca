#include "Common/pitch/PvPitchShiftDn.h"

#include "Common/ParamBounds.h"

namespace {

constexpr int kAnalysisHop = 256;
constexpr int kSpliceRamp = 32;

} // namespace

PvPitchShiftDn::PvPitchShiftDn()
    : PvPlainShifter(kAnalysisHop, kAnalysisHop - 1)
{
}

void PvPitchShiftDn::setSemitone(float semitones)
{
    target_ = boundedValue(semitones, -24.0f, 0.0f, 0.0f);
}

void PvPitchShiftDn::hop()
{
    updatePitchShiftStatus();
    pullInput(frame() + N - Ha_, Ha_);
    float* p = currentFrame();
    analyse(magnitude_.data(), currentPhase(), kBins);
    phase_locking(previousPhase(), currentPhase(), synthPhase_.data(), kBins);
    synthesise(magnitude_.data(), kBins, p);
    recordSpliceHead(p);
    if (gliding())
        spliceRamp(p, kSpliceRamp);
    recordSpliceTail(p);
    flipToggles();
    shiftFrame();
    // Stretching Hs synthesis samples onto Ha output samples lowers the pitch
    // by r while every hop still turns Ha input samples into Ha output samples.
    hopPositions_.process(hopResampler_, p, hopScratch_.data(), Hs_, Ha_);
    pushOutput(hopScratch_.data(), Ha_);
}
