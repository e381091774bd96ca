/*
 * Adds a lower and an upper octave voice to the dry signal. process cuts the host's block into
 * pieces that fit the buffers, and block runs each piece through both shifters, the fixed voice
 * gain, the three level tapers and the voice filters before summing. The shifters hold state
 * between pieces, so pieces must be run in order.
 */
#include "Modulation/FxOctaver.h"

#include "Common/FiniteSamples.h"
#include "Common/ParamBounds.h"
#include "Modulation/ShiftSettle.h"

#include <algorithm>

namespace {

constexpr FxParam kParams[] = {
    {.name = "Dry Level", .defaultValue = 0.7f},
    {.name = "Down Level", .defaultValue = 0.45f},
    {.name = "Up Level", .defaultValue = 0.05f},
};
constexpr int kTaperType = 3;

} // namespace

FxOctaver::FxOctaver()
    : FxFrame(kParams, Storage::AsGiven)
{
    for (auto& t : levels_)
        t.setType(kTaperType);
    applyDefaults();
    onSampleRateChanged();
}

void FxOctaver::applyParameter(int index, float value)
{
    // The parameter index doubles as the taper index, so Param and levels_ must keep the same
    // order.
    levels_[static_cast<size_t>(index)].setKnob(boundedUnit(value));
}

void FxOctaver::reset()
{
    // A power cycle starts the voices afresh, at their octaves: the
    // shifters' queues would otherwise replay the moments before the effect
    // was switched off (and the filters ring on).
    down_.reset();
    up_.reset();
    down_.setSemitone(-12.0f);
    up_.setSemitone(12.0f);
    settleShift(down_);
    settleShift(up_);
    upShelf_.clearHistory();
    downHighPass_.clearState();
    // The level gains keep their place in the glide; one that is not finite would otherwise stay
    // so through every later step.
    for (auto& t : levels_)
        clearIfNonFinite(t.currentGain);
}

void FxOctaver::onSampleRateChanged()
{
    const float fs = rate();
    for (AutoBuffer* b : {&dry_, &downBuffer_, &upBuffer_})
        b->reserve(maxBlockSize());
    down_.setSampleRate(fs);
    up_.setSampleRate(fs);
    down_.setMaxBlockSize(maxBlockSize());
    up_.setMaxBlockSize(maxBlockSize());
    // The intervals are set again after the reset, in the same order as in reset().
    down_.reset();
    up_.reset();
    down_.setSemitone(-12.0f);
    up_.setSemitone(12.0f);
    upShelf_.setHS(-15.0f, 4000.0f, 1.0f, fs);
    downHighPass_.setHPF(400.0f, fs);
}

void FxOctaver::process(float** in, float** out, int numSamples)
{
    processWithFade(in, out, numSamples, 1, [&] {
        const int most = maxBlockSize();
        // With a limit of 512, a block of 1000 samples is run as 512 and then 488.
        for (int done = 0; done < numSamples; done += most)
            block(in[0] + done, out[0] + done, std::min(most, numSamples - done));
    });
}

void FxOctaver::block(const float* in, float* out, int n)
{
    if (n <= 0)
        return;
    float* dry = dry_.resizeTo(n);
    float* down = downBuffer_.resizeTo(n);
    float* up = upBuffer_.resizeTo(n);
    // Each voice works in place on its own copy. out is written only in the last loop, when in is
    // no longer needed, so both may be the same buffer.
    std::copy_n(in, n, down);
    std::copy_n(in, n, up);
    down_.process(down, down, n);
    up_.process(up, up, n);
    for (int i = 0; i < n; ++i) {
        down[i] *= kVoiceGain;
        up[i] *= kVoiceGain;
    }
    const auto count = static_cast<unsigned>(n);
    levels_[kDryLevel].process(in, dry, count);
    levels_[kDownLevel].process(down, down, count);
    levels_[kUpLevel].process(up, up, count);
    downHighPass_.HPF_Process(down, down, count);
    upShelf_.vDSP_process(up, up, count);
    for (int i = 0; i < n; ++i)
        out[i] = dry[i] + down[i] + up[i];
}
