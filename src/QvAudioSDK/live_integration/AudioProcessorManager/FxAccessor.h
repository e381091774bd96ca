#pragma once

// Changing an effect of the live signal path named by its address: a
// parameter, a MIDI controller for a parameter, a control of the dual
// path's mixer or splitter; and the amplifier and cabinet queries.
#include "QvAudioSDK/live_integration/SigpathGrapher/SigpathGroup.h"

#include <string>
#include <utility>

class CFx;

namespace qv {

class LiveSoundFlow;

// A base of the live signal path without data of its own; its operations
// work on the sig path they belong to. None takes a lock beyond the effect
// wrapper's own mutex: callers keep them apart from changes of the chain.
template <class SigPath>
class FxAccessor {
public:
    // The wrapper at the address (a middle effect's own wrapper) gets the
    // value; ERROR with the address when nothing stands there.
    void setFxParameter(const FxIndex& index, int id, float value);
    // From now on parameter paramIndex (997: the on/off switch) of the
    // effect at the address answers MIDI controller controlNumber.
    void setupMidi(const FxIndex& index, int paramIndex, int controlNumber);
    // Control id of the root chain's mixer: 1 and 3 the path gains (both
    // with the link on), 2 and 4 the pans (values 0 to 1 only), 5 the gain
    // link (on above 0.5). automationIndex receives the control's first
    // automation slot (or -1), and is left alone without a mixer.
    void setMixerParams(int id, float value, int& automationIndex);
    // Parameter id of the root chain's splitter; automationIndex receives
    // its first automation slot, -1 for none or without a splitter.
    void setSplitterParams(int id, float value, int& automationIndex);

private:
    SigPath& sigPath() { return static_cast<SigPath&>(*this); }
};

// Tells amplifier and cabinet apart at an address and sets cabinet
// parameters. Holds a reference to its sig path.
class LiveSigPathAmpQuerier {
public:
    explicit LiveSigPathAmpQuerier(LiveSoundFlow& flow) : m_flow(flow) {}

    // {effect, "PackAmpHead"} for an amplifier (a decorator with the amp
    // mark), {effect, "PackAmpCab"} for the cabinet block, {null, ""}
    // otherwise.
    std::pair<CFx*, std::wstring> getAmpOnSigPath(const FxIndex& index) const;
    // Sets the parameter when the address holds the cabinet block; an
    // amplifier or anything else is left alone.
    void setAmpCabDataParameter(const FxIndex& index, int id, float value);

private:
    LiveSoundFlow& m_flow;
};

} // namespace qv
