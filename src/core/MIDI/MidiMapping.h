#pragma once

// The mapping file ("midi.json") and what it binds: for each control-change
// and program-change number the behaviours to run, built by factories
// registered by name. A control change or program change on a listened
// channel runs the behaviours of its number, and every listened control
// change also reaches the controller callback (the effects' MIDI map). For
// 5000 ms after the learn window opens, control changes are left to the
// caller's learn listener instead.
//
// The handler operations and the page's settings commands change the
// document in memory only; nothing here writes the file.
//
// The settings document, the slots and the factories are shared with the
// threads that load the file, register factories and run the handler
// operations, so one mutex serialises all of them; the learn start is an
// atomic. Callbacks and behaviours run with that mutex held and must not
// call back into this object (they may take the live model's edit mutex:
// nobody holding that one calls in here). No JUCE here: MidiProcessor feeds
// it the host's MIDI buffers.
#include "core/MIDI/IBehavior.h"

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

class MidiMapping {
public:
    using Factory = std::function<IBehavior*(void*)>;
    using ControllerCallback = std::function<void(int controller, int value)>;

    static constexpr std::int64_t kLearnWindowMs = 5000;

    // Wall-clock milliseconds since the epoch: the time base of the learn
    // window.
    static std::int64_t wallClockMs();

    MidiMapping() = default;
    MidiMapping(const MidiMapping&) = delete;
    MidiMapping& operator=(const MidiMapping&) = delete;
    virtual ~MidiMapping() = default;

    // Reads the mapping file (a missing or unparsable file gives the
    // defaults: enabled, channels 1..16, no mappings) and rebuilds the slots
    // of each kind the document has.
    void LoadSetting(const std::string& path);
    // An empty function is ignored; a name registered again is replaced.
    void RegisterCreateFunction(const std::string& name, Factory factory);
    // The instance an entry names, owned by the caller; null when none.
    IBehavior* get_behavior_instance(const Json::Value& entry);
    // Modification time of the remembered path in ms since the epoch; 0
    // when the path is empty or the file cannot be examined.
    std::int64_t getCurrentMIDISettingFileTimeStamp() const;

    // Adds an entry to a controller number's list and its instance to the
    // slot; false for a number outside 0..127 or an entry the list already
    // holds (JSON equality). An entry that makes no instance is still kept.
    bool AddCcHandler(int controller, const Json::Value& entry);
    // The same for a program number, which takes an entry only while its
    // list is empty.
    bool AddPcHandler(int program, const Json::Value& entry);
    // Deletes the slot's instances whose identity equals `identity` and the
    // list's entries equal to it; an emptied list leaves the table. Numbers
    // outside 0..127 do nothing.
    void DeleteCcHandler(int controller, const Json::Value& identity);
    void DeletePcHandler(int program, const Json::Value& identity);

    void setControllerCallback(ControllerCallback callback);
    std::string path() const;
    Json::Value settings() const;
    // Sets one top-level member of the settings ("enabled",
    // "listen_channels").
    void setSetting(const std::string& key, const Json::Value& value);
    // Instances in a control-change or program-change slot.
    std::vector<std::string> ccBehaviorNames(int controller) const;
    std::vector<std::string> pcBehaviorNames(int program) const;

    // Handles the messages of one buffer, read at time nowMs, in order:
    // `next` yields them one by one (false at the end). Inside the learn
    // window a control change goes to `learn` (with its index in the
    // buffer) and nothing runs; with mapping disabled the buffer is dropped.
    // An empty buffer still records the default "enabled". A behaviour or
    // the controller callback that throws ends that message's work only
    // (one ERROR line); the next message is handled as usual.
    using NextMessage = std::function<bool(const std::uint8_t*& data, int& size)>;
    using LearnMessage = std::function<void(int index)>;
    void handleMessages(std::int64_t nowMs, const NextMessage& next, const LearnMessage& learn);

    std::atomic<std::int64_t> learnStartMs{0};
    std::atomic<std::int64_t> settingsFileTimeMs{0};

private:
    using Slots = std::array<std::vector<std::unique_ptr<IBehavior>>, 128>;

    IBehavior* createLocked(const Json::Value& entry);
    void rebuildLocked(const Json::Value& table, Slots& slots);
    // The number's list of the table under `table` (created on the way) and
    // the slot; false when the number is outside 0..127.
    bool addLocked(const char* table, Slots& slots, int number, const Json::Value& entry, bool onlyIntoEmpty);
    void deleteLocked(const char* table, Slots& slots, int number, const Json::Value& identity);
    void runMessage(const std::uint8_t* data, int size);

    mutable std::mutex mutex_;
    Json::Value settings_{Json::objectValue};
    std::string path_;
    Slots cc_;
    Slots pc_;
    std::map<std::string, Factory> creators_;
    ControllerCallback controllerCallback_;
};
