#pragma once

// Writes the grapher entry of one decorated effect, in the live view (what
// the page shows) or the scene view (what a scene slot compares). The
// product provides it; the live signal path owns it.
#include <json/value.h>

class CFxMidiDeco;

namespace qv {

class LiveSigPathImpl;

class GrapherFxSerializer {
public:
    virtual ~GrapherFxSerializer() = default;
    virtual Json::Value serialize(const CFxMidiDeco* effect, const LiveSigPathImpl* liveSigPath) = 0;
    virtual Json::Value serializeScene(const CFxMidiDeco* effect, const LiveSigPathImpl* liveSigPath) = 0;
};

} // namespace qv
