#pragma once

// Turns the MIDI the host delivers with each block into actions, through
// the mapping file's bindings (MidiMapping); control changes inside the
// learn window go to the learn listener instead.
//
// Runs on the processor's background job worker. The learn listener, like
// the behaviours and the controller callback, runs with the mapping's mutex
// held and must not call back into this object.
#include "core/MIDI/MidiMapping.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <functional>

class MidiProcessor : public MidiMapping {
public:
    using LearnListener = std::function<void(const juce::MidiMessage&)>;

    void ProcessMidi(const juce::MidiBuffer& buffer);
    void setLearnListener(LearnListener listener);

private:
    std::mutex listenerMutex_;
    LearnListener learnListener_;
};
