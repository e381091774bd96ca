/*
 * Prepares a channel's buffers and resamplers, setting the ratio first because internalLength
 * reads it.
 */
#include "Modulation/PhaserFrame.h"

void PhaserChannel::prepare(float hostRate, int maxBlock)
{
    upRatio_ = phaser::kInternalRate / hostRate;
    const int room = internalLength(maxBlock) + 1;
    in_.reserve(room);
    out_.reserve(room);
    reset();
}

void PhaserChannel::reset()
{
    up_.reset();
    down_.reset();
}
