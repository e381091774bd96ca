#pragma once

#include "Common/IFxCommon.h"

namespace DravikLib {

// A mono effect that can run two of its instances (a stereo wrapper's two
// channels) together faster than one after the other.
class PairedFx {
public:
    virtual ~PairedFx() = default;

    // One mono block each for this instance and twin, with exactly the
    // output of process(mine) then twin.process(theirs). Returns false, having
    // run nothing, where twin is not an instance it can pair with.
    virtual bool processPaired(IFxCommon& twin, const IFxCommon::ProcessParam& mine,
                               const IFxCommon::ProcessParam& theirs) = 0;
};

} // namespace DravikLib
