/*
 * Carries a power change across blocks as a small state machine. powerOn only arms a fade-out;
 * fadeOutput plays it, silences the rest of that block and then chooses between bypass and a
 * fade-in, which starts with the next block on both input and output. One rising ramp serves both
 * directions, read backwards for the fade-out, and the stored positions let a fade span several
 * blocks.
 */
#include "Common/PowerSwitch.h"

#include "Common/LibCommon.h"

#include <algorithm>
#include <cmath>
#include <cstring>

PowerSwitch::PowerSwitch()
{
    prepare(LibCommon::sampleRate);
}

void PowerSwitch::prepare(float rate)
{
    // Rates below 334 Hz would give an empty ramp; no host runs there, and one
    // sample keeps the switch well defined.
    const float length = std::max(1.0f, std::floor(rate * 0.003f));
    fadeLength_ = length;
    // At 44100 Hz the length is floor(132.3) = 132 and the ramp holds 0 to 131/132. A position at
    // the full length also makes an output fade-in under way end at its next block.
    outFadePos_ = static_cast<int>(length);
    const int n = static_cast<int>(length);
    if (n > 0 && ramp_.size != n)
        ramp_.resizeTo(n);
    for (int i = 0; static_cast<float>(i) < length && i < ramp_.size; ++i)
        ramp_.data[i] = static_cast<float>(i) / length;
}

void PowerSwitch::powerOn(bool on)
{
    on_ = on;
    outFadeIn_ = false;
    fadeOutPending_ = true;
    // With 132 samples the position starts at 131, so the gains run from 130/132 down to 0 and the
    // sample at offset 131 ends the fade.
    outFadePos_ = static_cast<int>(fadeLength_ - 1.0f);
}

bool PowerSwitch::fadeInput(float** in, float** out, int numSamples, int channels)
{
    if (bypassed_) {
        for (int c = 0; c < channels; ++c)
            if (numSamples > 0 && in[c] != out[c])
                std::memmove(out[c], in[c], sizeof(float) * static_cast<size_t>(numSamples));
        return false;
    }
    if (numSamples > 0 && inFadeIn_) {
        const int p0 = inFadePos_;
        for (int k = 0; k < numSamples; ++k) {
            if (static_cast<float>(p0 + k) >= fadeLength_) {
                inFadeIn_ = false;
                resetPending_ = false;
                break;
            }
            // The gain is applied in place, so the caller's input buffer is changed.
            const float g = ramp_.data[p0 + k];
            for (int c = 0; c < channels; ++c)
                in[c][k] *= g;
            inFadePos_ = p0 + k + 1;
        }
    }
    return true;
}

bool PowerSwitch::fadeOutput(float** src, float** dst, int numSamples, int channels)
{
    if (fadeOutPending_) {
        if (numSamples > 0) {
            // Samples left in the fade. If they exactly fill the block, the switchover waits for
            // the next block, which then comes out wholly silent.
            const int limit = std::max(outFadePos_, 0);
            for (int k = 0;; ++k) {
                if (k == limit) {
                    fadeOutPending_ = false;
                    for (int c = 0; c < channels; ++c)
                        std::fill(dst[c] + k, dst[c] + numSamples, 0.0f);
                    outFadeIn_ = true;
                    bypassed_ = !on_;
                    resetPending_ = true;
                    if (on_) {
                        inFadeIn_ = true;
                        inFadePos_ = 0;
                    }
                    break;
                }
                --outFadePos_;
                const float g = ramp_.data[outFadePos_];
                for (int c = 0; c < channels; ++c)
                    dst[c][k] = src[c][k] * g;
                if (k + 1 == numSamples)
                    break;
            }
        }
    } else if (numSamples > 0) {
        const int start = outFadePos_;
        for (int k = 0; k < numSamples; ++k) {
            if (static_cast<float>(start + k) >= fadeLength_) {
                for (int c = 0; c < channels; ++c)
                    if (src[c] != dst[c])
                        std::copy(src[c] + k, src[c] + numSamples, dst[c] + k);
                outFadeIn_ = false;
                resetPending_ = false;
                break;
            }
            const float g = ramp_.data[start + k];
            for (int c = 0; c < channels; ++c)
                dst[c][k] = src[c][k] * g;
            outFadePos_ = start + k + 1;
        }
    }
    // Read and cleared together, so one fade-out asks for one reset.
    const bool resetNow = resetPending_;
    resetPending_ = false;
    return resetNow;
}
