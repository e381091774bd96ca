/*
 * Turns the page's MIDI commands into calls on the MIDI mapping and on the live signal path. The
 * constructor fills a table from command name to handler; a handler reads ctx.args and, where it
 * has an answer, leaves it in ctx.result. Global commands go to the mapping without taking the
 * model's edit mutex here, while commands on effects hold that mutex for as long as they use the
 * live path. Newly bound automation slots are collected under the mutex and announced after it is
 * released. Saving and loading carry the path's MIDI data to and from the current preset's file.
 */
#include "core/NativeCommandHandler/MidiNativeCommandHandler.h"

#include "core/JsonFile.h"
#include "base/Log.h"
#include "core/MIDI/MidiMapping.h"
#include "core/NativeCommandHandler/CommandManager/BaseCommand.h"
#include "core/PresetMenu/PresetFiles.h"
#include "core/QvModel/LiveSigPathModel.h"

#include "QvAudioSDK/live_integration/AudioProcessor/CFxMidiDeco.h"
#include "QvAudioSDK/live_integration/AudioProcessorManager/LiveSigPathImpl.h"

#include <filesystem>
#include <mutex>
#include <optional>
#include <set>
#include <utility>
#include <vector>

namespace fs = std::filesystem;
using namespace qv::native_command_handler;
using qv::preset_utils::member;

namespace {

const qv::log::Logger nativecmdLogger{"nativecmd"};
const qv::log::Logger sigpathLogger{"sigpath"};
const qv::log::Logger presetLogger{"preset"};

using EditLock = std::unique_lock<std::recursive_mutex>;

// none covers every type text other than "cc" and "pc". Adding and updating answer -2 for it;
// deleting ignores it and still answers 0.
enum class AssignmentType { cc, pc, none };

AssignmentType assignmentType(const Json::Value& args)
{
    const std::string type = textArgument(args, "type");
    return type == "cc" ? AssignmentType::cc : type == "pc" ? AssignmentType::pc : AssignmentType::none;
}

// Replaces the whole reply, so a caller must return afterwards without writing ctx.result again.
void uninitializedCore(NativeContext& ctx)
{
    nativecmdLogger.error("uninitialized core");
    ctx.result = Json::Value(Json::objectValue);
    ctx.result["error"] = "uninitialized core";
}

// Slots newly bound, told to the host once the edit mutex is released (the
// host's listeners run on this thread and may call back).
using SlotValues = std::vector<std::pair<int, float>>;

// Call this only after the EditLock scope has closed. Without an editor nobody is told, but the
// bindings already made stay in place.
void tellHost(NativeContext& ctx, const SlotValues& slots)
{
    if (ctx.editor == nullptr)
        return;
    for (const auto& [slot, value] : slots)
        ctx.editor->sendParamChangeMessageToListeners(slot, value);
}

// Binds the slot (a negative one only frees the parameter's) and records a
// slot to tell the host about.
bool bindSlot(qv::LiveSigPathImpl& path, int slot, const qv::FxIndex& address, int parameter, SlotValues& told)
{
    // A refused binding leaves the list untouched, so the host hears only of slots the path
    // accepted.
    if (!path.checkAndSetAutomation(slot, address, parameter))
        return false;
    // The value is read now, while the caller still holds the edit mutex, so that tellHost needs
    // no access to the path later. A negative slot has no value to report and is skipped.
    if (slot >= 0)
        told.emplace_back(slot, path.getFirstAutomationValue(slot));
    return true;
}

// The two keys are the ones updateFxAssignments reads back from "power" and from each element of
// "parameters"; rename them in both places or not at all.
Json::Value assignment(const ICFxMidi& midi, int parameter)
{
    Json::Value entry(Json::objectValue);
    entry["control_number"] = midi.midiForParamter(parameter);
    entry["automation_parameter"] = midi.getFirstAutomationByIndex(parameter);
    return entry;
}

// The routing members' parameters carry options the page may extend.
Json::Value routingAssignments(const ICFxMidi& midi, int count)
{
    // Created as an array up front, so a member with no parameters gives [] and not null.
    Json::Value parameters(Json::arrayValue);
    for (int i = 0; i < count; ++i) {
        Json::Value entry = assignment(midi, i);
        entry["advanced_options"] = Json::Value(Json::arrayValue);
        parameters.append(entry);
    }
    return parameters;
}

// The current preset's midi.json; empty (logged) without a current preset.
fs::path currentMidiFile(LiveSigPathModel& model)
{
    // Callers treat an empty path as the sign to leave the disk alone.
    qv::PresetLibrary* library = model.m_presetMenuManager;
    if (library == nullptr) {
        presetLogger.debug("current preset has not been set");
        return {};
    }
    const std::optional<qv::PresetRef> preset = library->getCurrentPreset();
    return preset ? library->getPresetFile(preset->uuid, qv::PresetFileType::midi, false) : fs::path();
}

} // namespace

MidiNativeCommandHandler::MidiNativeCommandHandler(MidiMapping* midiProcessor, LiveSigPathModel* model)
    : m_midiProcessor(midiProcessor), m_model(model)
{
    using Member = void (MidiNativeCommandHandler::*)(NativeContext&);
    // The stored lambda captures this, so an entry may not be run once the handler is destroyed.
    const auto bind = [this](Member command) -> Command {
        return [this, command](NativeContext& ctx) { (this->*command)(ctx); };
    };
    // Only the pointer to the key is captured, not its text: pass a string literal or something
    // else that outlives the table.
    const auto setting = [this](const char* key, bool value) -> Command {
        return [this, key, value](NativeContext&) { m_midiProcessor->setSetting(key, value); };
    };
    // processCommand looks these names up exactly as written. StartMIDILearn merely stores the
    // current time as the start of learning; no timer is started here.
    commands = {
        {"UpdateFxAssignments", bind(&MidiNativeCommandHandler::updateFxAssignments)},
        {"QueryGlobalSetting", [this](NativeContext& ctx) { ctx.result = m_midiProcessor->settings(); }},
        {"NewAssignment", bind(&MidiNativeCommandHandler::newAssignment)},
        {"DeleteAssignment", bind(&MidiNativeCommandHandler::deleteAssignment)},
        {"UpdateAssignment", bind(&MidiNativeCommandHandler::updateAssignment)},
        {"Enable", setting("enabled", true)},
        {"Disable", setting("enabled", false)},
        {"SelectChannel", bind(&MidiNativeCommandHandler::selectChannel)},
        {"StartMIDILearn", [this](NativeContext&) { m_midiProcessor->learnStartMs = MidiMapping::wallClockMs(); }},
        {"QueryFxAssignments", bind(&MidiNativeCommandHandler::queryFxAssignments)},
        {"SetCcNumber", bind(&MidiNativeCommandHandler::setCcNumber)},
        {"SetAutomationProgramNumber", bind(&MidiNativeCommandHandler::setAutomationProgramNumber)},
        {"SaveMidiSetting", bind(&MidiNativeCommandHandler::saveMidiSetting)},
        {"LoadMidiSetting", bind(&MidiNativeCommandHandler::loadMidiSetting)},
    };
}

// ------------------------------------------------------------ global settings

void MidiNativeCommandHandler::newAssignment(NativeContext& ctx)
{
    const AssignmentType type = assignmentType(ctx.args);
    if (type == AssignmentType::none) {
        ctx.result = -2;
        return;
    }
    // Here the behaviour is stored as a plain JSON string for both types, whereas updateAssignment
    // stores a program change as an object with three keys.
    const Json::Value behavior = textArgument(ctx.args, "behavior");
    // The type decides which argument holds the number: with "type" "pc" and "pc_number" 5, a
    // "control_number" in the same request is ignored.
    const bool added = type == AssignmentType::cc
                           ? m_midiProcessor->AddCcHandler(idArgument(ctx.args, "control_number"), behavior)
                           : m_midiProcessor->AddPcHandler(idArgument(ctx.args, "pc_number"), behavior);
    ctx.result = added ? 0 : -1;
}

void MidiNativeCommandHandler::deleteAssignment(NativeContext& ctx)
{
    // Set before the switch, so the page gets 0 for an unknown type too, and whatever the mapping
    // does with the deletion.
    ctx.result = 0;
    switch (assignmentType(ctx.args)) {
    case AssignmentType::cc:
        m_midiProcessor->DeleteCcHandler(idArgument(ctx.args, "control_number"), member(ctx.args, "behavior"));
        break;
    case AssignmentType::pc: {
        // Only an assignment stored in this form ("preset.goto" made by
        // UpdateAssignment) matches.
        Json::Value identity(Json::objectValue);
        for (const char* key : {"bank_id", "behavior", "preset_id"})
            identity[key] = member(ctx.args, key);
        m_midiProcessor->DeletePcHandler(idArgument(ctx.args, "pc_number"), identity);
        break;
    }
    case AssignmentType::none:
        break;
    }
}

void MidiNativeCommandHandler::updateAssignment(NativeContext& ctx)
{
    // The new binding is added before the old one is deleted, so a refusal never costs the user
    // the old one. Moving a controller from 20 to 21 adds at 21 and then deletes at 20; if 21 is
    // refused the reply is -1 and 20 keeps its behaviour.
    const AssignmentType type = assignmentType(ctx.args);
    if (type == AssignmentType::none) {
        ctx.result = -2;
        return;
    }
    const std::string behavior = textArgument(ctx.args, "behavior");
    const int oldNumber = intArgument(ctx.args, "old_number");
    const int newNumber = intArgument(ctx.args, "new_number");
    // Moving onto its own number deletes nothing: the entry just added
    // would be the one deleted.
    const bool moves = oldNumber != newNumber;
    if (type == AssignmentType::cc) {
        if (!m_midiProcessor->AddCcHandler(newNumber, behavior)) {
            ctx.result = -1;
            return;
        }
        ctx.result = 0;
        if (moves)
            m_midiProcessor->DeleteCcHandler(oldNumber, member(ctx.args, "behavior"));
        return;
    }
    // Leaves ctx.result as it was, which sets this case apart from a move (0) and a refusal (-1).
    if (behavior != "preset.goto")
        return;

    // An entry naming a preset that is gone gives way to the new one.
    const Json::Value programs = m_midiProcessor->settings()["program_change"];
    // Program numbers are text keys, so 12 is looked up as "12". Since programs is const, a number
    // without entries yields null instead of being inserted, and since it is a copy, the deletion
    // below cannot disturb the list being walked.
    const Json::Value& list = programs.isObject() ? programs[std::to_string(newNumber)] : Json::Value::nullSingleton();
    if (list.isArray()) {
        const qv::PresetLibrary* library = m_model->m_presetMenuManager;
        // Stops after the first deletion, so one update clears at most one entry. An entry counts
        // as gone when its "preset_id" is not text or the library does not find it.
        for (const Json::Value& entry : list) {
            const Json::Value& presetId = member(entry, "preset_id");
            if (presetId.isString() && library != nullptr && library->getPreset(presetId.asString()))
                continue;
            m_midiProcessor->DeletePcHandler(newNumber, entry);
            break;
        }
    }

    // Must have the same three keys as the identity in deleteAssignment, or an assignment made
    // here could not be deleted there.
    Json::Value entry(Json::objectValue);
    entry["behavior"] = "preset.goto";
    entry["bank_id"] = textArgument(ctx.args, "bank_id");
    entry["preset_id"] = textArgument(ctx.args, "preset_id");
    if (!m_midiProcessor->AddPcHandler(newNumber, entry)) {
        ctx.result = -1;
        return;
    }
    // Matches by the new entry's content: the old number loses its assignment only if that names
    // the same bank and preset.
    if (moves)
        m_midiProcessor->DeletePcHandler(oldNumber, entry);
    ctx.result = 0;
}

void MidiNativeCommandHandler::selectChannel(NativeContext& ctx)
{
    // The set sorts the channels and drops duplicates, and the loop below relies on that order.
    // [10, 2, 2, 17, 5] becomes 2, 5, 10, 17 and is stored as [2, 5, 10]; [0, 3] starts with 0 and
    // is stored as an empty list.
    std::set<int> channels;
    // Any other JSON type leaves the set empty and so clears the listened channels. Numbers too
    // large for an int are skipped, because asInt would throw on them.
    if (ctx.args.isArray() || ctx.args.isObject())
        for (const Json::Value& element : ctx.args)
            if (element.isNumeric() && element.isConvertibleTo(Json::intValue))
                channels.insert(element.asInt());
    Json::Value listened(Json::arrayValue);
    for (const int channel : channels) {
        if (channel < 1 || channel > 16)
            break;
        listened.append(channel);
    }
    m_midiProcessor->setSetting("listen_channels", listened);
}

// --------------------------------------------------------- effect assignments

qv::LiveSigPathImpl* MidiNativeCommandHandler::livePath(NativeContext& ctx) const
{
    // Callers take the edit mutex first and keep it while they use the pointer. On null the error
    // reply is already written and they only have to return.
    qv::LiveSigPathImpl* path = m_model->m_liveSigPath;
    if (path == nullptr)
        uninitializedCore(ctx);
    return path;
}

void MidiNativeCommandHandler::queryFxAssignments(NativeContext& ctx)
{
    const qv::FxIndex address = getFxIndexWithKey(ctx.args, "effect_index");
    Json::Value reply(Json::objectValue);
    {
        // The reply is built completely inside this scope, because fx belongs to the live chain
        // and may be used only under the mutex. Formatting and logging wait until it is released.
        const EditLock edit(m_model->editMutex());
        const qv::LiveSigPathImpl* path = m_model->m_liveSigPath;
        CFx* fx = path != nullptr ? path->getFxFromSigPath(address) : nullptr;
        if (fx == nullptr) {
            sigpathLogger.warn("Effect pointer (fx) is null in ProductSigPathGrapherSerializer.");
        } else if (const auto* routing = dynamic_cast<const ICFxMidi*>(fx);
                   routing != nullptr && (fx->isSplitter() || fx->isMixer())) {
            // Splitters and mixers are tested first and answer without a "power" entry.
            reply["parameters"] = routingAssignments(*routing, routing->getConfigurableParamsCount());
        } else if (const auto* effect = dynamic_cast<const CFxMidiDeco*>(fx)) {
            // The on/off switch has an index of its own and is kept out of the array, where the
            // position is the parameter index.
            reply["power"] = assignment(*effect, kPowerParamIndex);
            reply["parameters"] = Json::Value(Json::arrayValue);
            for (int i = 0; i < effect->getConfigurableParamsCount(); ++i)
                reply["parameters"].append(assignment(*effect, i));
        } else {
            sigpathLogger.error("MIDI decorator (midiDeco) is null in ProductSigPathGrapherSerializer.");
        }
    }
    nativecmdLogger.debug("result = {}", styledText(reply));
    ctx.result = std::move(reply);
}

void MidiNativeCommandHandler::updateFxAssignments(NativeContext& ctx)
{
    const qv::FxIndex address = getFxIndexWithKey(ctx.args, "index");
    SlotValues told;
    bool ok = true;
    {
        const EditLock edit(m_model->editMutex());
        qv::LiveSigPathImpl* path = livePath(ctx);
        // The error reply is already in place; leaving the scope releases the mutex.
        if (path == nullptr)
            return;
        const Json::Value& power = member(ctx.args, "power");
        // For the switch a missing number means no change, unlike in the array below. A 0 is not
        // empty in JSON terms, so controller 0 is still applied.
        if (!member(power, "control_number").empty())
            path->setupMidi(address, kPowerParamIndex, idArgument(power, "control_number"));
        if (!member(power, "automation_parameter").isNull())
            ok = bindSlot(*path, idArgument(power, "automation_parameter"), address, kPowerParamIndex, told);
        // A missing number reads 0: controller 0, slot 0, as the page
        // expects; -1 leaves the parameter without.
        const Json::Value& parameters = member(ctx.args, "parameters");
        if (parameters.isArray()) {
            // The position in the array is the parameter index. A refused slot neither stops the
            // loop nor undoes anything: if the second of three is refused, the first and third
            // stay bound and are told to the host, and the reply is -1.
            for (Json::ArrayIndex i = 0; i < parameters.size(); ++i) {
                const Json::Value& element = parameters[i];
                const int parameter = static_cast<int>(i);
                path->setupMidi(address, parameter, idArgument(element, "control_number"));
                if (!bindSlot(*path, idArgument(element, "automation_parameter"), address, parameter, told))
                    ok = false;
            }
        }
    }
    ctx.result = ok ? 0 : -1;
    tellHost(ctx, told);
}

void MidiNativeCommandHandler::setCcNumber(NativeContext& ctx)
{
    const EditLock edit(m_model->editMutex());
    // On success ctx.result stays untouched; only a missing path writes a reply.
    if (qv::LiveSigPathImpl* path = livePath(ctx))
        path->setupMidi(getFxIndexWithKey(ctx.args, "effect_index"), intArgument(ctx.args, "knob_index"),
                        intArgument(ctx.args, "cc_number"));
}

void MidiNativeCommandHandler::setAutomationProgramNumber(NativeContext& ctx)
{
    SlotValues told;
    {
        const EditLock edit(m_model->editMutex());
        qv::LiveSigPathImpl* path = livePath(ctx);
        if (path == nullptr)
            return;
        // A negative "program_number" frees the parameter's slot; told then stays empty and the
        // host hears nothing.
        ctx.result = bindSlot(*path, intArgument(ctx.args, "program_number"),
                              getFxIndexWithKey(ctx.args, "effect_index"), intArgument(ctx.args, "knob_index"), told);
    }
    tellHost(ctx, told);
}

void MidiNativeCommandHandler::saveMidiSetting(NativeContext&)
{
    // Held through the write as well, so no edit or load under the same mutex can fall between
    // reading the assignments and storing them.
    const EditLock edit(m_model->editMutex());
    qv::LiveSigPathImpl* path = m_model->m_liveSigPath;
    const Json::Value map = path != nullptr ? path->serializeMidiData() : Json::Value();
    const fs::path file = currentMidiFile(*m_model);
    // With an error code the folder test returns false instead of throwing, so an unreadable
    // folder ends the save quietly.
    std::error_code ec;
    // Never a folder of its own: a preset whose folder is gone stays gone.
    if (file.empty() || !fs::is_directory(file.parent_path(), ec))
        return;
    // A failed write shows up only in the log; the page gets no sign of it.
    if (!json::writeJsonToFile(map, json::StyledFile{file}))
        presetLogger.error("Save Midi setting failed, path={}", file.string());
}

void MidiNativeCommandHandler::loadMidiSetting(NativeContext&)
{
    const EditLock edit(m_model->editMutex());
    qv::LiveSigPathImpl* path = m_model->m_liveSigPath;
    // The preset first: without one the chain keeps its assignments.
    const fs::path file = currentMidiFile(*m_model);
    if (file.empty() || path == nullptr)
        return;
    // Cleared before the file is looked for, so a preset without one ends up with no assignments
    // instead of keeping those of the preset before it.
    path->clearAllMidiData();
    std::error_code ec;
    if (!fs::exists(file, ec))
        return;
    Json::Value map;
    // If reading fails the path stays cleared.
    if (json::readJsonFile(json::StyledFile{file}, map))
        path->deserializeMidiData(map);
    else
        presetLogger.error("Load Midi setting failed, path={}", file.string());
}
