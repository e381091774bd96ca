#pragma once

// The product's grapher entries. An amplifier ("TarnOneAmp") is written with
// its amp-preset id and its control panel, the cabinet block ("DorvelCab")
// as "TarnAmpCab", every other effect by name with its module preset; all
// with on/off state, selection and parameters (with their MIDI and
// automation mappings and types). The scene view keeps the unique id, the
// on/off state and the parameter values. Amp and cabinet unique ids end in
// "@@AmpHead" and "@@AmpCab".
#include "QvAudioSDK/live_integration/AudioProcessorManager/GrapherFxSerializer.h"

namespace qv {

class TarnGrapherFxSerializer : public GrapherFxSerializer {
public:
    // Null (ERROR) for a null effect.
    Json::Value serialize(const CFxMidiDeco* effect, const LiveSigPathImpl* liveSigPath) override;
    Json::Value serializeScene(const CFxMidiDeco* effect, const LiveSigPathImpl* liveSigPath) override;
};

} // namespace qv
