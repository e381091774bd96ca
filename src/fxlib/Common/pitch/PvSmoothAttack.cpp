#include "Common/pitch/PvSmoothAttack.h"

#include "Common/pitch/PvKernels.h"

#include <cmath>

namespace {

constexpr int kAnalysisHop = 64;

} // namespace

PvSmoothAttack::PvSmoothAttack()
    : PvPhaseVocoder(kAnalysisHop, kAnalysisHop - 1)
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
    pullInput(frame() + N - Ha_, Ha_);
    float* p = currentFrame();
    // At a ratio of 1 the synthesis hop is the analysis hop, so propagating
    // a bin's phase advances it by exactly what the analysis measured: from
    // the cleared phases of a reset on, every bin is resynthesised with its
    // own analysed phase (bin 0, the packed DC and Nyquist, with phase 0).
    // The envelope is therefore put on by scaling each bin to it, without
    // taking the angles and their sines and cosines.
    fft_.forward_transform(frame());
    float* re = fft_.spectrumReal.data();
    float* im = fft_.spectrumImag.data();
    pv::magnitudes(re, im, magnitude_.data(), kBins);
    pv::envelope(magnitude_.data(), envelope_.data(), kBins, attack_, decay_);
    pv::rescale(magnitude_.data(), envelope_.data(), re, im, kBins);
    re[0] = 2.0f * envelope_[0];
    im[0] = 0.0f;
    overlapAdd(fft_, p);
    recordSpliceHead(p);
    recordSpliceTail(p);
    flipToggles();
    shiftFrame();
    pushOutput(p, Ha_);
}
