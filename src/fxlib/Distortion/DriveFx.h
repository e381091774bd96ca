#pragma once

#include "Common/AutoBuffer.h"
#include "Common/FxFrame.h"

#include <algorithm>

// The frame of the drive effects (overdrives, distortions, fuzzes, boosts,
// preamp pedals): one instance per channel, parameters declared in a table
// and stored within their ranges by FxFrame (an outside or NaN value is held
// to the range before any law sees it, so no law divides by zero or reads
// outside a table), and the block body run through the power fade on
// channel 0.
//
// The knobs the models glide once per block move once per control step of
// kControlStep samples of the stream instead, wherever the host's blocks
// begin and end: the host's blocks are cut at the steps, so an effect sounds
// the same at every block length and every buffer a model sizes for
// maxBlockSize() is long enough. The body always reads an input that is not
// its output (a block processed in place is copied first) and never sees a
// non-finite input sample (such samples enter as silence) nor one beyond
// kInputBound (held there; 60 dB over full scale, where the drives' gains of
// up to 60 dB more still leave room in a float), so no filter state is
// poisoned by one.
class DriveFx : public FxFrame {
public:
    static constexpr int kControlStep = 128;
    static constexpr float kInputBound = 1024.0f;

    void process(float** in, float** out, int numSamples) override;
    void fxOnSampleRateChanged() override;

protected:
    explicit DriveFx(std::span<const FxParam> params);

    // Once at the start of every control step: the glides of the knobs the
    // model moves once per block, and what follows from them.
    virtual void stepControls() {}
    // A piece of channel 0 within one control step: 1 <= n <= kControlStep
    // and n <= maxBlockSize(). x is never the memory of y.
    virtual void processBlock(const float* x, float* y, int n) = 0;

    // The longest piece processBlock is handed: what per-block buffers need.
    int blockCapacity() { return std::min(maxBlockSize(), kControlStep); }
    // For models that take the whole block description: the fade covers its
    // channel count, the body channel 0 only.
    void processDescription(const ProcessParam& param);

private:
    void runBody(const float* in, float* out, int numSamples);

    int stepPosition_ = 0; // samples of the current control step already processed
    AutoBuffer input_;
};
