/*
 * Resynthesises each phase vocoder hop from an envelope of its magnitudes, shaped by the attack
 * and decay settings, instead of from the magnitudes themselves. core_process queues the input and
 * runs hop while at least Ha_ samples wait; each hop takes in and puts out Ha_ samples. envelope_
 * carries over from hop to hop until reset clears it.
 */
#include "Common/PvSmoothAttack.h"

#include "Common/PvKernels.h"

#include <cmath>

namespace {

constexpr int kAnalysisHop = 64;

} // namespace

PvSmoothAttack::PvSmoothAttack()
    : PvPhaseVocoder(kAnalysisHop)
{
}

void PvSmoothAttack::setSemitone(float semitones)
{
    // Every argument, NaN included, ends as a shift of zero.
    target_ = semitones == 0.0f ? semitones : 0.0f;
}

void PvSmoothAttack::setAttack(float attack)
{
    // std::clamp would let NaN through, so NaN leaves the earlier setting in place.
    if (!std::isnan(attack))
        attack_ = std::clamp(attack, 0.0f, 1.0f);
}

void PvSmoothAttack::setDecay(float decay)
{
    if (!std::isnan(decay))
        decay_ = std::clamp(decay, 0.0f, 1.0f);
}

void PvSmoothAttack::reset()
{
    clearState();
    envelope_ = {};
}

void PvSmoothAttack::process(float* in, float* out, int n)
{
    processHost(in, out, n, [this](const float* x, float* y, int m) { core_process(x, y, m); });
}

void PvSmoothAttack::core_process(const float* in, float* out, int m)
{
    if (!queueInput(in, m))
        return;
    while (inputWaiting() >= Ha_)
        hop();
    serveOutput(out, m);
}

void PvSmoothAttack::hop()
{
    // The glide step changes nothing at a shift of 0 but keeps the order of
    // the other engines.
    updatePitchShiftStatus();
    pullInput(frame_.data() + N - Ha_, Ha_);
    float* p = currentFrame();
    analyse(magnitude_.data(), currentPhase(), kBins);
    phase_locking(previousPhase(), currentPhase(), synthPhase_.data(), kBins);
    pv::envelope(magnitude_.data(), envelope_.data(), kBins, attack_, decay_);
    synthesise(envelope_.data(), kBins, p);
    crossfade(p, previousFrame());
    recordSpliceHead(p);
    recordSpliceTail(p);
    flipToggles();
    shiftFrame();
    // p was taken before flipToggles, so this still sends the frame synthesised in this hop.
    pushOutput(p, Ha_);
}
