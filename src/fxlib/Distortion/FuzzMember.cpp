/*
 * Drops the glided volume to zero but keeps its target.
 */
#include "Distortion/FuzzMember.h"

void FuzzMember::reset()
{
    core_.clearFollower();
    volume_.value = 0.0f;
}
