#include "Common/pitch/PvPitchShiftUp.h"

#include "Common/ParamBounds.h"

namespace {

constexpr int kAnalysisHop = 64;
constexpr int kSpliceRamp = 64;
// A hop takes Hs input samples, up to Ha 2^(24/12) = 256 at the largest
// shift, and leaves fewer than that waiting.
constexpr int kLongestSynthesisHop = 4 * kAnalysisHop;
// Above this shift a glide also smooths the first three samples of a hop.
constexpr float kSmoothingAboveSemitones = 10.0f;

} // namespace

PvPitchShiftUp::PvPitchShiftUp()
    : PvPlainShifter(kAnalysisHop, kLongestSynthesisHop - 1)
{
}

void PvPitchShiftUp::setSemitone(float semitones)
{
    target_ = boundedValue(semitones, 0.0f, 24.0f, 0.0f);
}

void PvPitchShiftUp::hop()
{
    // Squeezing Hs input samples into the Ha frame samples raises the pitch
    // by r; the vocoder stretches them back to Hs samples.
    pullInput(hopScratch_.data(), Hs_);
    hopPositions_.process(hopResampler_, hopScratch_.data(), frame() + N - Ha_, Hs_, Ha_);
    float* p = currentFrame();
    analyse(magnitude_.data(), currentPhase(), kBins);
    phase_locking(previousPhase(), currentPhase(), synthPhase_.data(), kBins);
    synthesise(magnitude_.data(), kBins, p);
    recordSpliceHead(p);
    if (gliding()) {
        spliceRamp(p, kSpliceRamp);
        if (current_ > kSmoothingAboveSemitones) {
            const auto& s = splice_;
            // 0.3333, not a third: the smoothing's own weight.
            p[0] = (s[15] + s[16] + s[17]) * 0.3333f;
            p[1] = (s[16] + s[17] + s[18]) * 0.3333f;
            p[2] = (s[17] + s[18] + s[19]) * 0.3333f;
            recordSpliceHead(p);
        }
    }
    recordSpliceTail(p);
    pushOutput(p, Hs_);
    flipToggles();
    shiftFrame();
    // Gliding at the end of the hop: the next hop's intake uses the new Hs.
    updatePitchShiftStatus();
}
