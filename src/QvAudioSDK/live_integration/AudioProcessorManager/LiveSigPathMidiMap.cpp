// The effect MIDI map of the live signal path: the MIDI controller and
// automation mappings of every member, written as JSON and applied back.
#include "QvAudioSDK/live_integration/AudioProcessorManager/LiveSigPathImpl.h"

#include "QvAudioSDK/live_integration/AudioProcessor/CFxMidiDeco.h"
#include "QvAudioSDK/log/EngineLog.h"

#include <optional>

namespace qv {

using engine::LogLevel;
namespace category = engine::category;

namespace {

// One member as the map sees it.
struct MapMember {
    // Null marks a member that cannot be mapped; both the writing and the applying pass skip it.
    ICFxMidi* midi = nullptr;
    std::string uuid;
    std::string dspId;
    // Number of parameters to scan, from index 0: a count of 4 covers 0 to 3. The on/off switch
    // lies outside this range and is asked for separately.
    int parameters = 0;
    bool effect = false; // only effects carry the on/off switch
};

// Gives a member the identity under which it is written and later found again, so both directions
// have to use this function. Splitter and mixer go by fixed names for both keys, while a decorated
// effect uses its unique id and its name. Other members come back without a MIDI interface.
MapMember memberOf(CFx& fx)
{
    if (fx.isSplitter())
        return {dynamic_cast<ICFxMidi*>(&fx), "Splitter", "Splitter", 4, false};
    if (fx.isMixer())
        return {dynamic_cast<ICFxMidi*>(&fx), "Mixer", "Mixer", 6, false};
    if (auto* deco = dynamic_cast<CFxMidiDeco*>(&fx))
        return {deco, deco->uniqueId(), deco->name(), deco->getNumParameters(), true};
    return {};
}

// An integral member within the int range (a real cut toward zero); none
// for anything else or a value that is no object.
std::optional<int> integerMember(const Json::Value& object, const char* key)
{
    if (!object.isObject())
        return std::nullopt;
    // A missing key reads as null here, and JsonCpp counts null and booleans as convertible to
    // int. The isNumeric test keeps them out; otherwise a parameter without "index" would be taken
    // for index 0.
    const Json::Value& value = object[key];
    if (!value.isNumeric() || !value.isConvertibleTo(Json::intValue))
        return std::nullopt;
    return value.asInt();
}

} // namespace

Json::Value LiveSigPathImpl::serializeMidiData()
{
    // Stays null until the first append turns it into an array, which is how a chain without
    // mappings yields null.
    Json::Value map;
    sigpath::SigpathOperator::ForAllSigpath(this, [&map](CFx* fx) {
        if (fx == nullptr)
            return;
        engine::log(LogLevel::Debug, category::kSigpath, "{}", fx->name());
        const MapMember member = memberOf(*fx);
        if (member.midi == nullptr)
            return;
        Json::Value entry(Json::objectValue);
        entry["uuid"] = member.uuid;
        entry["dspId"] = member.dspId;
        entry["midi_param"] = Json::Value(Json::arrayValue);
        for (int p = 0; p < member.parameters; ++p) {
            const int controller = member.midi->midiForParamter(p);
            const int slot = member.midi->getFirstAutomationByIndex(p);
            // -1 means unmapped. A parameter is listed when either mapping exists, and only the
            // existing one is written, so controller 7 without automation gives an "index" and a
            // "midi_cc" of 7.
            if (controller == -1 && slot == -1)
                continue;
            Json::Value parameter(Json::objectValue);
            parameter["index"] = p;
            if (controller != -1)
                parameter["midi_cc"] = controller;
            if (slot != -1)
                parameter["automation"] = slot;
            entry["midi_param"].append(parameter);
        }
        if (member.effect) {
            const int controller = member.midi->midiForParamter(kPowerParamIndex);
            const int slot = member.midi->getFirstAutomationByIndex(kPowerParamIndex);
            if (controller != -1 || slot != -1) {
                Json::Value power(Json::objectValue);
                if (controller != -1)
                    power["midi_cc"] = controller;
                if (slot != -1)
                    power["automation"] = slot;
                entry["power_midi"] = power;
            }
        }
        // An effect whose switch alone is mapped is still written, with an empty "midi_param"
        // array.
        if (!entry["midi_param"].empty() || entry.isMember("power_midi"))
            map.append(entry);
    });
    return map;
}

// Walks the chain rather than the map, so map entries for members the chain does not have are
// simply never applied.
void LiveSigPathImpl::deserializeMidiData(const Json::Value& map)
{
    sigpath::SigpathOperator::ForAllSigpath(this, [&](CFx* fx) {
        if (fx == nullptr)
            return;
        const MapMember member = memberOf(*fx);
        if (member.midi != nullptr)
            deserializeMidiDataForFx(member.midi, member.uuid, member.dspId, map);
    });
}

// Searches the whole map for one member and does not stop at the first match: if two entries carry
// the same ids, both are applied in map order. Existing mappings are not cleared first, so a
// caller who wants only the map's mappings has to clear beforehand.
void LiveSigPathImpl::deserializeMidiDataForFx(ICFxMidi* midi, const std::string& uuid, const std::string& dspId,
                                               const Json::Value& map) const
{
    if (midi == nullptr || !(map.isArray() || map.isObject()) || map.empty())
        return;
    // The map comes from a preset folder: parts of the wrong JSON type are
    // skipped rather than thrown over.
    const auto text = [](const Json::Value& object, const char* key) {
        const Json::Value& value = object[key];
        return value.isString() ? value.asString() : std::string();
    };
    // The two mappings are independent, so an object with only one of them sets just that one. A
    // null or other non-object value sets nothing.
    const auto apply = [midi](const Json::Value& object, int index) {
        if (const std::optional<int> controller = integerMember(object, "midi_cc"))
            midi->setMidiForParam(*controller, index);
        if (const std::optional<int> slot = integerMember(object, "automation"))
            midi->setAutomationForParam(*slot, index);
    };
    // Iterating a JSON object visits its values, so a map stored as an object works like an array
    // and its keys play no part.
    for (const Json::Value& element : map) {
        // Members are matched by what and which they are, never by place.
        if (!element.isObject() || text(element, "dspId") != dspId || text(element, "uuid") != uuid)
            continue;
        // A missing "power_midi" reads as null, which apply ignores, so no separate check is
        // needed.
        apply(element["power_midi"], kPowerParamIndex);
        const Json::Value& parameters = element["midi_param"];
        if (!parameters.isArray() && !parameters.isObject())
            continue;
        for (const Json::Value& parameter : parameters)
            if (const std::optional<int> index = integerMember(parameter, "index"))
                apply(parameter, *index);
    }
}

void LiveSigPathImpl::clearAllMidiData()
{
    sigpath::SigpathOperator::ForAllSigpath(this, [](CFx* fx) {
        // The cast gives null both for a null member and for one that is not a decorated effect,
        // so either is passed over.
        if (auto* deco = dynamic_cast<CFxMidiDeco*>(fx))
            deco->clearAllMappings();
    });
}

} // namespace qv
