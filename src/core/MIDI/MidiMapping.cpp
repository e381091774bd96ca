/*
 * Keeps the JSON mapping document and, beside it, two sets of 128 slots holding the behaviour
 * objects built from it, and runs the slot that an incoming message selects. Loading parses the
 * document and then fills the slots through the factories; adding and deleting update both
 * document and slots. Public methods that touch this state take the mutex and pass on to helpers
 * that expect it held, because it is not recursive. Factories have to be registered before the
 * load: an entry whose name has no factory yet gets no instance, and a later registration does not
 * rebuild the slots.
 */
#include "core/MIDI/MidiMapping.h"

#include "core/FileWrite.h"
#include "core/JsonFile.h"
#include "base/Log.h"

#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <sstream>

namespace {

const qv::log::Logger systemLogger{"system"};

Json::Value defaultSettings()
{
    Json::Value settings(Json::objectValue);
    settings["enabled"] = true;
    settings["listen_channels"] = Json::Value(Json::arrayValue);
    for (int channel = 1; channel <= 16; ++channel)
        settings["listen_channels"].append(channel);
    settings["control_number"] = Json::Value(Json::objectValue);
    settings["program_change"] = Json::Value(Json::objectValue);
    return settings;
}

// Elements of an array, or member values of an object, in order.
std::vector<Json::Value> elementsOf(const Json::Value& list)
{
    // The elements are copies, so a caller may replace the list while it still uses them. A scalar
    // or null gives no elements.
    std::vector<Json::Value> elements;
    if (list.isArray() || list.isObject())
        for (const auto& element : list)
            elements.push_back(element);
    return elements;
}

std::string textMember(const Json::Value& entry, const char* key)
{
    // The checks come first because looking up a key in a value that is not an object, or reading
    // a nested value as text, makes the JSON library throw. A missing or non-text member gives an
    // empty string.
    if (!entry.isObject() || !entry.isMember(key))
        return {};
    const Json::Value& value = entry[key];
    return value.isString() ? value.asString() : std::string();
}

bool listens(const Json::Value& settings, int channel)
{
    if (!settings.isMember("listen_channels"))
        return false;
    for (const Json::Value& element : elementsOf(settings["listen_channels"]))
        if (element.isNumeric() && element.asInt() == channel)
            return true;
    return false;
}

} // namespace

std::int64_t MidiMapping::wallClockMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

void MidiMapping::LoadSetting(const std::string& path)
{
    std::lock_guard lock(mutex_);
    path_ = path;
    Json::Value parsed;
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    if (in)
        text << in.rdbuf();
    // A document that is not an object counts as not parsed: every lookup
    // below expects one.
    if (!json::parseJsonText(text.str(), parsed) || !parsed.isObject())
        parsed = defaultSettings();
    settings_ = parsed;
    if (settings_.isMember("control_number"))
        rebuildLocked(settings_["control_number"], cc_);
    if (settings_.isMember("program_change"))
        rebuildLocked(settings_["program_change"], pc_);
}

void MidiMapping::rebuildLocked(const Json::Value& table, Slots& slots)
{
    // Destroys the instances of the earlier load first, so loading twice does not run a behaviour
    // twice.
    for (auto& slot : slots)
        slot.clear();
    if (!table.isObject())
        return;
    for (const std::string& key : table.getMemberNames()) {
        const int number = std::atoi(key.c_str());
        const Json::Value& list = table[key];
        if (number < 0 || number > 127 || !(list.isArray() || list.isObject()))
            continue;
        // Entries that name no known behaviour are passed over here but stay in the settings
        // document.
        for (const Json::Value& entry : elementsOf(list))
            if (IBehavior* behavior = createLocked(entry))
                slots[static_cast<std::size_t>(number)].emplace_back(behavior);
    }
}

IBehavior* MidiMapping::get_behavior_instance(const Json::Value& entry)
{
    std::lock_guard lock(mutex_);
    // The caller takes ownership; the instance is not put in a slot.
    return createLocked(entry);
}

IBehavior* MidiMapping::createLocked(const Json::Value& entry)
{
    std::string name;
    if (entry.isString())
        name = entry.asString();
    else if (entry.isObject())
        name = textMember(entry, "behavior");
    else
        return nullptr; // numbers, booleans and arrays name nothing

    std::string effectName;
    // Position 7 lies just past "switch" and its separator. "switch.reverb" gives the effect name
    // "reverb" and uses the one factory "switch.fx", while "switch.scene1" keeps its full name for
    // the lookup.
    if (name.rfind("switch", 0) == 0 && name.size() >= 7) {
        const std::string rest = name.substr(7);
        if (rest.rfind("amp", 0) != 0 && rest.rfind("ch", 0) != 0 && rest.rfind("scene", 0) != 0) {
            effectName = rest;
            name = "switch.fx";
        }
    }
    const auto creator = creators_.find(name);
    if (creator == creators_.end())
        return nullptr;
    // The arguments point to locals of this call, so a factory must copy what its behaviour needs
    // later. A factory that throws counts as making no instance, so one bad entry does not stop a
    // load.
    try {
        if (name == "switch.fx")
            return creator->second(&effectName);
        if (name == "preset.goto") {
            PresetGotoParam param{textMember(entry, "bank_id"), textMember(entry, "preset_id")};
            return creator->second(&param);
        }
        return creator->second(nullptr);
    } catch (...) {
        return nullptr;
    }
}

void MidiMapping::handleMessages(std::int64_t nowMs, const NextMessage& next, const LearnMessage& learn)
{
    std::lock_guard lock(mutex_);
    if (!settings_.isMember("enabled"))
        settings_["enabled"] = true;
    // A value that is not a boolean counts as enabled.
    const bool enabled = settings_["enabled"].isBool() ? settings_["enabled"].asBool() : true;
    // One message's failure (a behaviour or the callback finding no live
    // chain) must not cost the rest of the buffer.
    const auto guarded = [](const auto& work) {
        try {
            work();
        } catch (const std::exception& e) {
            systemLogger.error("MIDI message not handled: {}", e.what());
        } catch (...) {
            systemLogger.error("MIDI message not handled: unknown error");
        }
    };
    const std::uint8_t* data = nullptr;
    int size = 0;
    for (int index = 0; next(data, size); ++index) {
        if (size < 1)
            continue;
        // With a start of 10000 the window is open up to and including 15000 and closed from
        // 15001.
        const int status = data[0];
        // Read for each message: a learn listener may close the window.
        const bool windowOpen = nowMs - learnStartMs.load() <= kLearnWindowMs;
        if (windowOpen) {
            // The mask drops the channel, so a control change on any channel can be learned,
            // listened to or not. Other messages inside the window are dropped.
            if ((status & 0xF0) == 0xB0 && learn)
                guarded([&] { learn(index); });
            continue;
        }
        // Comes after the window test, so learning works while mapping is disabled.
        if (!enabled)
            return;
        if (status == 0xF0)
            continue;
        // The low four bits count channels from 0 and the settings from 1: 0xB0 gives 1 and 0xBF
        // gives 16. System messages carry no channel and get 0, which the default list does not
        // hold.
        const int channel = status < 0xF0 ? (status & 0x0F) + 1 : 0;
        if (listens(settings_, channel))
            guarded([&] { runMessage(data, size); });
    }
}

// Expects the mutex held and at least one byte. Messages too short for their kind, and kinds other
// than control change and program change, do nothing.
void MidiMapping::runMessage(const std::uint8_t* data, int size)
{
    const int kind = data[0] & 0xF0;
    if (kind == 0xB0 && size >= 3) {
        int value = data[2];
        // The mask keeps the index within the 128 slots whatever the byte holds.
        for (auto& behavior : cc_[data[1] & 0x7F])
            behavior->Do(&value);
        // Reached even when the slot is empty, but not when a behaviour above has thrown.
        if (controllerCallback_)
            controllerCallback_(data[1], data[2]);
    } else if (kind == 0xC0 && size >= 2) {
        for (auto& behavior : pc_[data[1] & 0x7F])
            behavior->Do(nullptr);
    }
}

bool MidiMapping::AddCcHandler(int controller, const Json::Value& entry)
{
    std::lock_guard lock(mutex_);
    return addLocked("control_number", cc_, controller, entry, false);
}

bool MidiMapping::AddPcHandler(int program, const Json::Value& entry)
{
    std::lock_guard lock(mutex_);
    return addLocked("program_change", pc_, program, entry, true);
}

void MidiMapping::DeleteCcHandler(int controller, const Json::Value& identity)
{
    std::lock_guard lock(mutex_);
    deleteLocked("control_number", cc_, controller, identity);
}

void MidiMapping::DeletePcHandler(int program, const Json::Value& identity)
{
    std::lock_guard lock(mutex_);
    deleteLocked("program_change", pc_, program, identity);
}

bool MidiMapping::addLocked(const char* tableKey, Slots& slots, int number, const Json::Value& entry,
                            bool onlyIntoEmpty)
{
    if (number < 0 || number > 127)
        return false;
    Json::Value& table = settings_[tableKey];
    // A table of another kind maps nothing (the load skipped it): it gives
    // way to one that takes the entry.
    if (!table.isObject())
        table = Json::Value(Json::objectValue);
    // Indexing creates a missing list as null, which both branches below treat as empty.
    Json::Value& list = table[std::to_string(number)];
    if (onlyIntoEmpty) {
        // Any value but an empty list counts as an entry.
        if (!list.isNull() && !((list.isArray() || list.isObject()) && list.empty()))
            return false;
    } else {
        for (const Json::Value& element : elementsOf(list))
            if (element == entry)
                return false;
    }
    // A list held as an object becomes the array of its values; a scalar
    // (which the load skipped) gives way.
    Json::Value entries(Json::arrayValue);
    for (const Json::Value& element : elementsOf(list))
        entries.append(element);
    // A list ["a"] that takes "b" becomes ["a", "b"], and the new instance goes to the end of the
    // slot, so both keep the same order.
    entries.append(entry);
    list = std::move(entries);
    if (IBehavior* behavior = createLocked(entry))
        slots[static_cast<std::size_t>(number)].emplace_back(behavior);
    return true;
}

void MidiMapping::deleteLocked(const char* tableKey, Slots& slots, int number, const Json::Value& identity)
{
    if (number < 0 || number > 127)
        return;
    // Slot and document are cleaned separately: instances go by the identity they report, entries
    // by their own JSON. An entry that never made an instance can therefore still be deleted.
    std::erase_if(slots[static_cast<std::size_t>(number)],
                  [&](const std::unique_ptr<IBehavior>& behavior) { return behavior->getJsonIdentity() == identity; });
    if (!settings_.isMember(tableKey) || !settings_[tableKey].isObject())
        return;
    Json::Value& table = settings_[tableKey];
    const std::string key = std::to_string(number);
    if (!table.isMember(key))
        return;
    Json::Value& list = table[key];
    if (!list.isArray() && !list.isObject()) {
        // A scalar list is compared as one value.
        if (list == identity)
            table.removeMember(key);
        return;
    }
    Json::Value kept(Json::arrayValue);
    for (const Json::Value& element : list)
        if (!(element == identity))
            kept.append(element);
    // The sizes differ only if something was removed. Without a match the list is left as it was,
    // so one held as an object keeps its form.
    if (kept.empty())
        table.removeMember(key);
    else if (kept.size() != list.size())
        list = std::move(kept);
}

void MidiMapping::RegisterCreateFunction(const std::string& name, Factory factory)
{
    if (!factory)
        return;
    std::lock_guard lock(mutex_);
    creators_[name] = std::move(factory);
}

std::int64_t MidiMapping::getCurrentMIDISettingFileTimeStamp() const
{
    // path() locks and returns a copy, so the file is examined without holding up MIDI handling.
    return qv::modificationTimeMs(path());
}

void MidiMapping::setControllerCallback(ControllerCallback callback)
{
    std::lock_guard lock(mutex_);
    controllerCallback_ = std::move(callback);
}

std::string MidiMapping::path() const
{
    std::lock_guard lock(mutex_);
    return path_;
}

Json::Value MidiMapping::settings() const
{
    std::lock_guard lock(mutex_);
    // A copy, so the caller can read it without the mutex and later changes do not show in it.
    return settings_;
}

void MidiMapping::setSetting(const std::string& key, const Json::Value& value)
{
    std::lock_guard lock(mutex_);
    // No slots are rebuilt. "enabled" and "listen_channels" need none, as handleMessages() reads
    // them afresh for each buffer.
    settings_[key] = value;
}

std::vector<std::string> MidiMapping::ccBehaviorNames(int controller) const
{
    std::lock_guard lock(mutex_);
    std::vector<std::string> names;
    if (controller >= 0 && controller < 128)
        for (const auto& behavior : cc_[static_cast<std::size_t>(controller)])
            names.push_back(behavior->name());
    return names;
}

std::vector<std::string> MidiMapping::pcBehaviorNames(int program) const
{
    std::lock_guard lock(mutex_);
    std::vector<std::string> names;
    if (program >= 0 && program < 128)
        for (const auto& behavior : pc_[static_cast<std::size_t>(program)])
            names.push_back(behavior->name());
    return names;
}
