#pragma once

// Turns the MIDI the host delivers with each block into actions: a control
// change or program change on a listened channel runs the behaviours the
// mapping file ("midi.json") assigns to that number, and every listened
// control change also reaches the controller callback (the effects' MIDI
// map). For 5000 ms after the learn window opens, control changes go to the
// learn listener instead.
//
// Runs on the processor's background job worker. The settings document, the
// slots and the factories are shared with the threads that load the file
// and register factories, so one mutex serialises all of them; the learn
// start is an atomic. Callbacks and behaviours run with that mutex held and
// must not call back into this object.
#include "core/MIDI/IBehavior.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <json/value.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class MidiProcessor {
public:
    using Factory = std::function<IBehavior*(void*)>;
    using LearnListener = std::function<void(const juce::MidiMessage&)>;
    using ControllerCallback = std::function<void(int controller, int value)>;

    static constexpr std::int64_t kLearnWindowMs = 5000;

    MidiProcessor() = default;
    MidiProcessor(const MidiProcessor&) = delete;
    MidiProcessor& operator=(const MidiProcessor&) = delete;

    // Reads the mapping file (a missing or unparsable file gives the
    // defaults: enabled, channels 1..16, no mappings) and rebuilds the slots
    // of each kind the document has.
    void LoadSetting(const std::string& path);
    void ProcessMidi(const juce::MidiBuffer& buffer);
    // An empty function is ignored; a name registered again is replaced.
    void RegisterCreateFunction(const std::string& name, Factory factory);
    // The instance an entry names, owned by the caller; null when none.
    IBehavior* get_behavior_instance(const Json::Value& entry);
    // Modification time of the remembered path in ms since the epoch; 0
    // when the path is empty or the file cannot be examined.
    std::int64_t getCurrentMIDISettingFileTimeStamp() const;

    void setLearnListener(LearnListener listener);
    void setControllerCallback(ControllerCallback callback);
    std::string path() const;
    Json::Value settings() const;
    // Instances in a control-change or program-change slot.
    std::vector<std::string> ccBehaviorNames(int controller) const;
    std::vector<std::string> pcBehaviorNames(int program) const;

    std::atomic<std::int64_t> learnStartMs{0};
    std::atomic<std::int64_t> settingsFileTimeMs{0};

private:
    using Slots = std::array<std::vector<std::unique_ptr<IBehavior>>, 128>;

    IBehavior* createLocked(const Json::Value& entry);
    void rebuildLocked(const Json::Value& table, Slots& slots);

    mutable std::mutex mutex_;
    Json::Value settings_{Json::objectValue};
    std::string path_;
    Slots cc_;
    Slots pc_;
    std::map<std::string, Factory> creators_;
    LearnListener learnListener_;
    ControllerCallback controllerCallback_;
};
