#include "Common/PvSmoothAttack.h"

#include <cmath>

namespace {

constexpr int kAnalysisHop = 64;
constexpr float kEnvelopeFloor = 0.000001f;

} // namespace

PvSmoothAttack::PvSmoothAttack()
    : PvPhaseVocoder(kAnalysisHop)
{
}

void PvSmoothAttack::setSemitone(float semitones)
{
    target_ = semitones == 0.0f ? semitones : 0.0f;
}

void PvSmoothAttack::setAttack(float attack)
{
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
    const float attack = attack_;
    const float decay = decay_;
    for (int k = 0; k < kBins; ++k) {
        const float m = magnitude_[static_cast<size_t>(k)];
        float& e = envelope_[static_cast<size_t>(k)];
        e = m > e ? e + (m - e) * attack : e + (kEnvelopeFloor - e) * decay;
    }
    synthesise(envelope_.data(), kBins, p);
    crossfade(p, previousFrame());
    recordSpliceHead(p);
    recordSpliceTail(p);
    flipToggles();
    shiftFrame();
    pushOutput(p, Ha_);
}
