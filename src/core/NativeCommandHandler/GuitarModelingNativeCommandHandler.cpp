/*
 * Carries out the page's commands for the guitar modelling block: its parameters and live data,
 * the measuring of pickups, and the stored instruments and presets. Each command reads ctx.args,
 * works through m_model or its manager, and leaves its answer in ctx.result. Pickup data is kept
 * by slot: 0 to 2 hold the measured responses of the three positions, 3 to 5 the built-in defaults
 * of the same positions. The stored lists are edited and written to file under the manager's lock,
 * while a separate lock guards the one input monitor thread.
 */
#include "core/NativeCommandHandler/GuitarModelingNativeCommandHandler.h"

#include "base/Log.h"
#include "core/Processor/QvAudioProcessor.h"
#include "core/QvModel/AppModel.h"
#include "core/UserSetting.h"

#include "QvAudioSDK/AudioProcessorManager/BlockImpl.h"
#include "QvAudioSDK/live_integration/AudioProcessorManager/LiveSigPathImpl.h"
#include "QvAudioSDK/util/TextHelpers.h"

#include <cmath>
#include <cstdint>
#include <vector>

namespace {

const qv::log::Logger nativecmdLogger{"nativecmd"};
const qv::log::Logger sigpathLogger{"sigpath"};

using Names = GuitarModelingMgr::PropertyNames;
using guitar_modeling::member;
using guitar_modeling::textOf;

// Number of built-in default responses per instrument type: three positions
// for single-coil and three for humbucker pickups, after three items that
// are no defaults.
constexpr int kItemsPerType = 6;
// Types run from 0 to 11, so the default items span 3 (type 0, first position, single-coil) to 74
// (6 * 11 + 2 + 6).
constexpr int kInstrumentTypes = 12;

// The pickup kind a "pickupList" member gives: its value x 1000 cut toward
// zero (0 none, 1 single-coil, 2 humbucker); 0 for a value that is no
// number, -1 for one no kind can be.
int pickupKind(const Json::Value& value)
{
    if (!value.isNumeric())
        return 0;
    // A member of 0.002 gives 2, and 0.0015 is cut to 1.
    const double kind = std::trunc(value.asDouble() * 1000.0);
    // The range is tested before the cast, because converting a double that does not fit an int is
    // undefined. NaN fails the comparison as well and gives -1.
    return std::fabs(kind) < 1e6 ? static_cast<int>(kind) : -1;
}

// Takes the first element equal to the integer n out of an array member.
void removeFirst(Json::Value& item, const char* key, int n)
{
    // Checked through member first, as item[key] on a missing key would add a null entry to the
    // stored item.
    if (!member(item, key).isArray())
        return;
    Json::Value& list = item[key];
    for (Json::ArrayIndex k = 0; k < list.size(); ++k)
        if (guitar_modeling::isInteger(list[k], n)) {
            // The removal shifts the later elements down, so the loop must not go on with its old
            // index; a second equal element stays.
            list.removeIndex(k, nullptr);
            return;
        }
}

} // namespace

// Keeps references to the processor, the editor and the project's model without owning them, so
// all three must outlive the handler.
GuitarModelingNativeCommandHandler::GuitarModelingNativeCommandHandler(QvAudioProcessor& processor,
                                                                       NativeCommandEditor& editor)
    : m_pQvAudioProcessor(&processor)
    , m_editor(&editor)
    , m_model(*processor.appModel().project()->guitarModeling())
{
    // Wraps a member function as a command. The wrapper holds this, so the handler must stay at
    // its address while the table is in use.
    const auto bind = [this](void (GuitarModelingNativeCommandHandler::*command)(NativeContext&)) {
        return [this, command](NativeContext& ctx) { (this->*command)(ctx); };
    };
    // The two instruction page commands are registered without bind because they are static and
    // need no model.
    commands = {
        {"IsFxParameterReady", [this](NativeContext& ctx) { ctx.result = m_model.parametersReady(); }},
        {"GetFxParameter", bind(&GuitarModelingNativeCommandHandler::getFxParameter)},
        {"SetFxParameter", bind(&GuitarModelingNativeCommandHandler::setFxParameter)},
        {"GetRealTimeData", bind(&GuitarModelingNativeCommandHandler::getRealTimeData)},
        {"AddInstrument", bind(&GuitarModelingNativeCommandHandler::addInstrument)},
        {"SetInstrument", bind(&GuitarModelingNativeCommandHandler::setInstrument)},
        {"DeleteInstrument", bind(&GuitarModelingNativeCommandHandler::deleteInstrument)},
        {"GetInstrumentList", [this](NativeContext& ctx) { ctx.result = m_model.manager().GetInstrumentList(); }},
        {"GetSkipInstructionPage", getSkipInstructionPage},
        {"SetSkipInstructionPage", setSkipInstructionPage},
        {"FinishProfiling", bind(&GuitarModelingNativeCommandHandler::finishProfiling)},
        {"LoadProfilingData", bind(&GuitarModelingNativeCommandHandler::loadProfilingData)},
        {"SavePreset", bind(&GuitarModelingNativeCommandHandler::savePreset)},
        {"SaveAsPreset", bind(&GuitarModelingNativeCommandHandler::saveAsPreset)},
        {"GetPresetList", [this](NativeContext& ctx) { ctx.result = m_model.manager().GetPresetList(); }},
        {"LoadPreset", bind(&GuitarModelingNativeCommandHandler::loadPreset)},
        {"DeletePreset", bind(&GuitarModelingNativeCommandHandler::deletePreset)},
        {"GetCurrentPreset",
         [this](NativeContext& ctx) { ctx.result[Names::PRESET_UUID] = m_model.manager().currentPresetId(); }},
        {"StartMonitorInputSound", bind(&GuitarModelingNativeCommandHandler::startMonitor)},
        {"StopMonitorInputSound", bind(&GuitarModelingNativeCommandHandler::stopMonitor)},
        {"GetWaveformData", bind(&GuitarModelingNativeCommandHandler::getWaveformData)},
        {"SaveTempPreset", bind(&GuitarModelingNativeCommandHandler::saveTempPreset)},
        {"LoadTempPreset", bind(&GuitarModelingNativeCommandHandler::loadTempPreset)},
    };
}

// A monitor that was never stopped is ended here, since it was handed a reference to m_model.
GuitarModelingNativeCommandHandler::~GuitarModelingNativeCommandHandler()
{
    std::lock_guard guard(m_monitorLock);
    m_monitor.reset();
}

// --- the block

void GuitarModelingNativeCommandHandler::getFxParameter(NativeContext& ctx)
{
    const int index = ctx.args["index"].asInt();
    qv::tarn::IBlock* block = m_model.core();
    // No block or an index outside 0 to paramCount() - 1 leaves the reply untouched, which is how
    // the page can tell it from a value of 0.
    if (block == nullptr || index < 0 || index >= block->paramCount())
        return;
    ctx.result = static_cast<double>(m_model.paramValueForIndex(index));
}

void GuitarModelingNativeCommandHandler::setFxParameter(NativeContext& ctx)
{
    // jsoncpp throws when a value cannot be converted, for example a text given as "index". Both
    // conversions come before the first change, so such a request alters nothing and is only
    // logged.
    try {
        const int index = ctx.args["index"].asInt();
        float value = ctx.args["value"].asFloat();
        if (index == 0)
            bypassSoundFlow(value);
        // The page may send a default slot (3 to 5) as the pickup position.
        if (index == 2 && value >= 3.0f)
            value -= 3.0f;
        // With index 2, slot 4 arrives here as position 1, while 0 to 2 pass unchanged.
        m_model.setParamValueTo(value, index);
    } catch (const Json::Exception& e) {
        nativecmdLogger.error("Json::Exception : {}", e.what());
        nativecmdLogger.error("Incorrect parameter : {}", qv::native_command_handler::styledText(ctx.args));
    }
}

// Called for parameter 0 before the block gets the new value. It switches the live signal path off
// for the two measuring states and on for any other.
void GuitarModelingNativeCommandHandler::bypassSoundFlow(float state)
{
    qv::tarn::IAudioProcessorManager* engine =
        m_pQvAudioProcessor != nullptr ? m_pQvAudioProcessor->engine() : nullptr;
    // The engine is reached anew on each call; without it the path stays as it is and only the log
    // tells.
    if (engine == nullptr) {
        sigpathLogger.error("m_pQvAudioProcessor or m_audioProcMgr is nullptr !!");
        sigpathLogger.error("m_pQvAudioProcessor: {:#x}", reinterpret_cast<std::uintptr_t>(m_pQvAudioProcessor));
        return;
    }
    qv::LiveSigPathImpl* path = engine->liveSigPath();
    if (path == nullptr) {
        sigpathLogger.error("pILiveSigPath is nullptr !!");
        return;
    }
    // Input Check and Analyzing measure the guitar itself: the user's chain
    // passes the input through meanwhile. The state is read as the whole
    // hundredths of the float value (0.2599 is still Input Check).
    const float hundredths = 100.0f * state;
    // The bound keeps the cast defined. A huge value or NaN becomes 0 and so activates the path.
    const int s = std::fabs(hundredths) < 1e6f ? static_cast<int>(hundredths) : 0;
    // 0.25 gives 25 and 0.5 gives 50, which both deactivate; 0.75 gives 75 and activates.
    if (s == 25 || s == 50)
        path->Deactivate();
    else
        path->Activate();
}

void GuitarModelingNativeCommandHandler::getRealTimeData(NativeContext& ctx)
{
    const int index = ctx.args["index"].asInt();
    qv::tarn::IBlock* block = m_model.core();
    const int bytes = block != nullptr ? block->realtimeDataSize(index) : 0;
    // The size is cast to int so that the comparison stays signed: a negative size also ends here
    // instead of turning into a huge unsigned one.
    if (bytes < static_cast<int>(sizeof(float)))
        return;
    std::vector<float> values(static_cast<size_t>(bytes) / sizeof(float), 0.0f);
    block->getRealtimeData(index, values.data(), bytes);
    // The shape of the reply follows the count: a single float is sent as a plain number, more of
    // them as an array.
    if (values.size() == 1) {
        ctx.result = static_cast<double>(values[0]);
        return;
    }
    ctx.result = Json::Value(Json::arrayValue);
    for (float v : values)
        ctx.result.append(static_cast<double>(v));
}

void GuitarModelingNativeCommandHandler::getWaveformData(NativeContext& ctx)
{
    // The cast gives null both for a missing block and for one of another class, and the peak then
    // counts as 0.
    const auto* block = dynamic_cast<const qv::tarn::GuitarModelingImpl*>(m_model.core());
    const float hundredths = 100.0f * (block != nullptr ? block->inputPeak() : 0.0f);
    // Rounds to two decimals: a peak of 0.347 becomes 34.7, then 35.2 with the half added, is
    // floored to 35 and sent as 0.35.
    const auto rounded = static_cast<float>(std::floor(static_cast<double>(hundredths) + 0.5) / 100.0);
    ctx.result["value"] = static_cast<double>(rounded);
}

// Reads one response of the block as an array of numbers. An empty array means failure, which both
// callers test before they store anything. finishProfiling asks for items 0 to 2, the measured
// positions, and AddDefaultProfiling for the default items from 3 on.
Json::Value GuitarModelingNativeCommandHandler::readResponse(int item)
{
    Json::Value response(Json::arrayValue);
    qv::tarn::IBlock* block = m_model.core();
    const int bytes = block != nullptr ? block->getBinaryDataSize(item) : 0;
    if (bytes < static_cast<int>(sizeof(float)))
        return response;
    std::vector<float> values(static_cast<size_t>(bytes) / sizeof(float), 0.0f);
    // A pickup that was never measured gives nothing, not zeros.
    if (!block->getBinaryData(item, values.data(), bytes))
        return response;
    for (float v : values)
        response.append(static_cast<double>(v));
    return response;
}

// --- the instruction page

void GuitarModelingNativeCommandHandler::getSkipInstructionPage(NativeContext& ctx)
{
    const Json::Value setting = qv::user_setting::read();
    const Json::Value& flag = member(setting, Names::ENABLE_SKIP_INSTRUCTION_PAGE_STATUS);
    // The test for convertibility keeps asBool from throwing on a text or an object in the file;
    // such a flag reads as false.
    ctx.result["enable"] = flag.isConvertibleTo(Json::booleanValue) && flag.asBool();
}

void GuitarModelingNativeCommandHandler::setSkipInstructionPage(NativeContext& ctx)
{
    const bool enable = ctx.args["enable"].asBool();
    // A file that did not parse is set aside (".bak") and the flag stored
    // in a fresh one; the page hears false, as what it saved before is no
    // longer in the file.
    bool keptUnreadable = false;
    const bool written = qv::user_setting::update(
        [enable](Json::Value& document) { document[Names::ENABLE_SKIP_INSTRUCTION_PAGE_STATUS] = enable; },
        qv::user_setting::defaultPath(), &keptUnreadable);
    ctx.result["isSuccess"] = written && !keptUnreadable;
}

// --- profiling

void GuitarModelingNativeCommandHandler::finishProfiling(NativeContext& ctx)
{
    const std::string instrumentId = ctx.args[Names::INSTRUMENT_UUID].asString();
    const int slot = ctx.args[Names::PRESET_PICKUP_TYPE].asInt();
    bool ok = false;
    // The old data of the pickup goes only once a measurement is there to
    // take its place.
    if (slot >= 0 && slot < 6) {
        // Both slot ranges lead to the same three positions, so slot 4 reads the measurement of
        // position 1.
        const int position = slot < 3 ? slot : slot - 3;
        // Read before the lock is taken, so the manager is not held while the block copies its
        // data.
        const Json::Value response = readResponse(position);
        if (!response.empty()) {
            GuitarModelingMgr& manager = m_model.manager();
            // Held over the deletions and the addition, so nobody else using this lock sees the
            // pickup between its old and new data.
            auto guard = manager.lock();
            ok = manager.DeleteProfilingData(instrumentId, slot);
            ok = manager.DeleteProfilingData(instrumentId, slot + 3) && ok;
            // The call stands before "&& ok" so that it runs even after a failed deletion; the
            // failure still shows in the reply.
            ok = manager.AddProfilingData(instrumentId, position, response) && ok;
        }
    }
    ctx.result["isSuccess"] = ok;
}

void GuitarModelingNativeCommandHandler::loadProfilingData(NativeContext& ctx)
{
    const std::string instrumentId = ctx.args[Names::INSTRUMENT_UUID].asString();
    const int slot = ctx.args[Names::PRESET_PICKUP_TYPE].asInt();
    Json::Value data;
    // The block is given a response only if the stored data was found.
    ctx.result["isSuccess"] =
        m_model.manager().GetProfilingData(instrumentId, slot, data) && m_model.loadResponse(slot, data);
}

// Stores the built-in responses for the pickups named in the arguments: for all three positions
// when position is -1, else for that one. It sets "isSuccess" itself, so callers that had a failed
// write must set it to false again afterwards. With no pickup to handle, "isSuccess" stays as the
// caller left it.
void GuitarModelingNativeCommandHandler::AddDefaultProfiling(const std::string& instrumentId, NativeContext& ctx,
                                                             int position)
{
    // Read leniently: the instrument is already stored when this runs.
    const Json::Value& pickups = member(ctx.args, Names::INSTRUMENT_PICKUP_LIST);
    const auto type = guitar_modeling::intOf(member(ctx.args, Names::INSTRUMENT_TYPE));
    Json::Value added;
    for (int p = 0; p < 3; ++p) {
        if (position != -1 && position != p)
            continue;
        const int kind = pickupKind(member(pickups, GuitarModelingMgr::kPickupMappingTable[p]));
        // No pickup at this position is no failure; it is just passed over.
        if (kind == 0)
            continue;
        // Only the two pickup kinds of the types 0 to 11 have a default:
        // other items hold measured responses or nothing.
        Json::Value response;
        // Type 2 with a humbucker at position 1 reads item 6 * 2 + 1 + 6 = 19; a single-coil there
        // reads item 16.
        if (type && *type >= 0 && *type < kInstrumentTypes && (kind == 1 || kind == 2))
            response = readResponse(kItemsPerType * *type + p + (kind == 1 ? 3 : 6));
        // One missing default does not stop the loop, so the other positions still get theirs.
        if (response.empty()) {
            ctx.result["isSuccess"] = false;
            continue;
        }
        // The default of position p goes to slot p + 3, beside the measured one in slot p.
        ctx.result["isSuccess"] = m_model.manager().AddProfilingData(instrumentId, p + 3, response);
        added.append(p + 3);
    }
    // Holds only the slots handled by this call, and is null when there were none.
    ctx.result["data"][Names::INSTRUMENT_PROFILING_LIST] = added;
}

// --- instruments

void GuitarModelingNativeCommandHandler::addInstrument(NativeContext& ctx)
{
    // Only these four fields are taken from the page; anything else it sends is dropped, and a
    // missing one is stored as null.
    Json::Value item(Json::objectValue);
    for (const char* key : {Names::INSTRUMENT_NICK_NAME, Names::INSTRUMENT_TYPE, Names::INSTRUMENT_BODY,
                            Names::INSTRUMENT_PICKUP_LIST})
        item[key] = ctx.args[key];
    const std::string id = qv::getUUID();
    item[Names::INSTRUMENT_UUID] = id;
    // Starts as an empty array, so the instrument has no slots until a response is added.
    item[Names::INSTRUMENT_PROFILING_LIST] = Json::Value(Json::arrayValue);
    Json::Value profiling(Json::objectValue);
    profiling[Names::INSTRUMENT_UUID] = id;
    profiling[Names::INSTRUMENT_PROFILING_BINARY_PARAM_NAME] = Json::Value(Json::arrayValue);

    GuitarModelingMgr& manager = m_model.manager();
    bool written = false;
    {
        // Both lists change under one lock, so no other holder of it finds an instrument without
        // its profiling record.
        auto guard = manager.lock();
        // The list receives the raw pointer, and this method does not free it.
        manager.instruments().PushBack(new Json::Value(std::move(item)));
        written = manager.instruments().updateListToFileSystem();
        manager.profiling().PushBack(new Json::Value(std::move(profiling)));
        // The write comes first in the expression so that the profiling list is saved even if the
        // instrument list was not.
        written = manager.profiling().updateListToFileSystem() && written;
    }
    ctx.result[Names::INSTRUMENT_UUID] = id;
    ctx.result["isSuccess"] = written;
    // Must follow the block above, as it adds responses under the new id. It may set "isSuccess"
    // to true, which is why a failed write is reported again after it.
    AddDefaultProfiling(id, ctx, -1);
    if (!written)
        ctx.result["isSuccess"] = false;
}

// Works in three steps: update the stored instrument and note which slots are out of date, save
// and drop those slots, then add defaults for changed pickups. The slot lists carry the decisions
// from the locked part to the part after it.
void GuitarModelingNativeCommandHandler::setInstrument(NativeContext& ctx)
{
    Json::Value change(Json::objectValue);
    for (const char* key : {Names::INSTRUMENT_UUID, Names::INSTRUMENT_NICK_NAME, Names::INSTRUMENT_TYPE,
                            Names::INSTRUMENT_BODY, Names::INSTRUMENT_PICKUP_LIST})
        change[key] = ctx.args[key];
    const std::string id = change[Names::INSTRUMENT_UUID].asString();

    GuitarModelingMgr& manager = m_model.manager();
    bool matched = false;
    bool written = true;
    // Slots to forget (measured and default of each dropped or changed
    // pickup), and default slots to store for each changed pickup.
    std::vector<int> removals;
    std::vector<int> defaults;
    {
        auto guard = manager.lock();
        InstrumentList& instruments = manager.instruments();
        // An empty id matches nothing, so an instrument stored without an id cannot be hit by
        // accident. The loop does not stop at the first match.
        for (int i = 0; !id.empty() && i < instruments.size(); ++i) {
            Json::Value& item = instruments.at(i);
            if (textOf(member(item, Names::INSTRUMENT_UUID)) != id)
                continue;
            // A copy and not a reference, because the next loop overwrites the stored pickup list
            // it is compared with.
            const Json::Value oldPickups = member(item, Names::INSTRUMENT_PICKUP_LIST);
            // The type is not among the copied keys, so the stored instrument keeps its own.
            for (const char* key : {Names::INSTRUMENT_UUID, Names::INSTRUMENT_NICK_NAME, Names::INSTRUMENT_BODY,
                                    Names::INSTRUMENT_PICKUP_LIST})
                item[key] = change[key];
            const Json::Value& newPickups = change[Names::INSTRUMENT_PICKUP_LIST];
            // Only the positions the stored instrument names are compared.
            for (const std::string& name : oldPickups.isObject() ? oldPickups.getMemberNames() : Json::Value::Members()) {
                const int p = GuitarModelingMgr::pickupPosition(name);
                // A name that is no known pickup position has no slots to update.
                if (p < 0)
                    continue;
                const int newKind = pickupKind(member(newPickups, name.c_str()));
                const int oldKind = pickupKind(oldPickups[name]);
                // From kind 1 to 2 is a change, and so is 0 to 2; from 1 to 0 is a drop, handled
                // by the second half of the next test.
                const bool changed = newKind != oldKind && newKind != 0;
                // For position 2 both cases forget slots 2 and 5, but only a change asks for a new
                // default in slot 5. An unchanged kind keeps its measurement.
                if (changed || (newKind == 0 && oldKind != 0)) {
                    removals.push_back(p);
                    removals.push_back(p + 3);
                }
                if (changed)
                    defaults.push_back(p + 3);
            }
            // The instrument's own slot list is trimmed before the file is written below, so the
            // saved list no longer names the dropped slots.
            for (int slot : removals)
                removeFirst(item, Names::INSTRUMENT_PROFILING_LIST, slot);
            matched = true;
        }
        // An unknown id writes no file; written then stays true, and matched alone makes the reply
        // false.
        if (matched)
            written = instruments.updateListToFileSystem();
        // The removal is evaluated before "&& written", so one failure does not leave the
        // remaining slots in place.
        for (int slot : removals)
            written = manager.profiling().RemoveProfilingData(id, slot) && written;
    }
    ctx.result["isSuccess"] = matched && written;
    const std::string argumentId = ctx.args[Names::INSTRUMENT_UUID].asString();
    // Turns the slot back into a position, 5 into 2 for example. The lock taken above has been
    // released by now.
    for (int slot : defaults)
        AddDefaultProfiling(argumentId, ctx, slot - 3);
    if (!written)
        ctx.result["isSuccess"] = false;

    // The lock is needed again because find returns a pointer into the shared list, valid only
    // while nobody changes it.
    auto guard = manager.lock();
    const Json::Value* instrument = manager.instruments().find(Names::INSTRUMENT_UUID, argumentId);
    // Read after the defaults were added. It replaces the shorter list AddDefaultProfiling left
    // under the same key, so the page gets the instrument's stored list.
    ctx.result["data"][Names::INSTRUMENT_PROFILING_LIST] =
        instrument != nullptr ? member(*instrument, Names::INSTRUMENT_PROFILING_LIST) : Json::Value();
}

void GuitarModelingNativeCommandHandler::deleteInstrument(NativeContext& ctx)
{
    const std::string id = ctx.args[Names::INSTRUMENT_UUID].asString();
    GuitarModelingMgr& manager = m_model.manager();
    // Taken before the search, since the index is only good as long as the list does not change.
    auto guard = manager.lock();
    const int index = manager.instruments().indexOf(Names::INSTRUMENT_UUID, id);
    if (index >= 0)
        manager.instruments().Remove(index);
    // An unknown id fails without writing the file.
    ctx.result["isSuccess"] = index >= 0 && manager.instruments().updateListToFileSystem();
}

// --- presets

void GuitarModelingNativeCommandHandler::savePreset(NativeContext& ctx)
{
    const std::string presetId = ctx.args[Names::PRESET_UUID].asString();
    const std::string name = ctx.args[Names::PRESET_NAME].asString();
    const std::string instrumentId = ctx.args[Names::INSTRUMENT_UUID].asString();
    const int slot = ctx.args[Names::PRESET_PICKUP_TYPE].asInt();
    // The parameters come from the block as it stands now, not from the page.
    const Json::Value params = m_model.serializeParams();
    // Set first so that both early returns, for no parameters and for an unknown preset, already
    // carry the failure.
    ctx.result["isSuccess"] = false;
    if (params.empty())
        return;
    GuitarModelingMgr& manager = m_model.manager();
    auto guard = manager.lock();
    // The nickname is copied into the preset, so it shows the name the instrument had when the
    // preset was saved.
    const std::string nick = manager.instruments().GetNickName(instrumentId);
    // Points into the stored list: the assignments below edit the preset in place, which is why
    // the guard must last until the write.
    Json::Value* preset = manager.presets().find(Names::PRESET_UUID, presetId);
    if (preset == nullptr)
        return;
    (*preset)[Names::PRESET_NAME] = name;
    (*preset)[Names::INSTRUMENT_UUID] = instrumentId;
    (*preset)[Names::PRESET_PICKUP_TYPE] = slot;
    (*preset)[Names::INSTRUMENT_NICK_NAME] = nick;
    (*preset)[Names::PRESET_PARAM_ROOT_NAME] = params;
    ctx.result["isSuccess"] = manager.presets().updateListToFileSystem();
}

void GuitarModelingNativeCommandHandler::saveAsPreset(NativeContext& ctx)
{
    const std::string name = ctx.args[Names::PRESET_NAME].asString();
    const std::string instrumentId = ctx.args[Names::INSTRUMENT_UUID].asString();
    const int slot = ctx.args[Names::PRESET_PICKUP_TYPE].asInt();
    const Json::Value params = m_model.serializeParams();
    // An empty set of parameters creates no preset, so the reply then has no id either.
    if (params.empty()) {
        ctx.result["isSuccess"] = false;
        return;
    }
    // Each call makes a new id, so saving twice under one name gives two presets.
    const std::string id = qv::getUUID();
    GuitarModelingMgr& manager = m_model.manager();
    auto guard = manager.lock();
    Json::Value preset(Json::objectValue);
    preset[Names::PRESET_UUID] = id;
    preset[Names::PRESET_NAME] = name;
    preset[Names::INSTRUMENT_UUID] = instrumentId;
    preset[Names::INSTRUMENT_NICK_NAME] = manager.instruments().GetNickName(instrumentId);
    preset[Names::PRESET_PICKUP_TYPE] = slot;
    preset[Names::PRESET_PARAM_ROOT_NAME] = params;
    manager.presets().PushBack(new Json::Value(std::move(preset)));
    // The id is sent even if the write fails, because the preset is in the list in memory by then.
    ctx.result[Names::PRESET_UUID] = id;
    ctx.result["isSuccess"] = manager.presets().updateListToFileSystem();
}

void GuitarModelingNativeCommandHandler::loadPreset(NativeContext& ctx)
{
    const std::string presetId = ctx.args[Names::PRESET_UUID].asString();
    ctx.result["isSuccess"] = false;
    if (presetId.empty())
        return;
    GuitarModelingMgr& manager = m_model.manager();
    Json::Value preset;
    {
        // The preset is copied out so that the lock can go before the block is changed. When it is
        // not found the copy stays null and the lookups below work on that.
        auto guard = manager.lock();
        if (const Json::Value* found = manager.presets().find(Names::PRESET_UUID, presetId))
            preset = *found;
    }
    // A preset without a usable slot number is read as slot 0.
    const int slot = guitar_modeling::intOf(member(preset, Names::PRESET_PICKUP_TYPE)).value_or(0);
    const Json::Value& params = member(preset, Names::PRESET_PARAM_ROOT_NAME);
    Json::Value profile;
    // Both parts are checked before either is applied, so a preset that lacks its response or its
    // parameters leaves the block as it was.
    if (manager.GetProfilingData(textOf(member(preset, Names::INSTRUMENT_UUID)), slot, profile) && !params.isNull()) {
        m_model.applyParams(params);
        // Success depends on the response alone; the parameters have been applied by then.
        ctx.result["isSuccess"] = m_model.loadResponse(slot, profile);
    }
    // The page asked for this preset: it is the current one, found or not.
    manager.setCurrentPresetId(presetId);
}

void GuitarModelingNativeCommandHandler::deletePreset(NativeContext& ctx)
{
    const std::string id = ctx.args[Names::PRESET_UUID].asString();
    GuitarModelingMgr& manager = m_model.manager();
    auto guard = manager.lock();
    // Found and removed under one guard, as in deleteInstrument, so the index cannot go stale in
    // between.
    const int index = manager.presets().indexOf(Names::PRESET_UUID, id);
    if (index >= 0)
        manager.presets().Remove(index);
    ctx.result["isSuccess"] = index >= 0 && manager.presets().updateListToFileSystem();
}

void GuitarModelingNativeCommandHandler::saveTempPreset(NativeContext& ctx)
{
    const std::string presetId = ctx.args[Names::PRESET_UUID].asString();
    const std::string instrumentId = ctx.args[Names::INSTRUMENT_UUID].asString();
    const int slot = ctx.args[Names::PRESET_PICKUP_TYPE].asInt();
    const Json::Value params = m_model.serializeParams();
    // Empty parameters skip the store, so an earlier temporary preset is not replaced by one
    // without content.
    const bool ok = !params.empty() && m_model.manager().SetTempPresetInfo(presetId, instrumentId, slot, params);
    ctx.result["isSuccess"] = ok;
    // The flag is what "IsFxParameterReady" reports, so it is raised only once there is a stored
    // set to load.
    if (ok)
        m_model.setParametersReady(true);
}

void GuitarModelingNativeCommandHandler::loadTempPreset(NativeContext& ctx)
{
    const Json::Value temp = m_model.manager().tempPresetInfo();
    // Null stands for no temporary preset; the reply then has no "data".
    if (temp.isNull()) {
        ctx.result["isSuccess"] = false;
        return;
    }
    // The lookup creates "data" in the reply. The fields are read leniently: a missing slot
    // becomes 0.
    Json::Value& data = ctx.result["data"];
    data[Names::PRESET_UUID] = textOf(member(temp, Names::PRESET_UUID));
    data[Names::INSTRUMENT_UUID] = textOf(member(temp, Names::INSTRUMENT_UUID));
    data[Names::PRESET_PICKUP_TYPE] = guitar_modeling::intOf(member(temp, Names::PRESET_PICKUP_TYPE)).value_or(0);
    // The ids are in the reply whether or not the load succeeds.
    ctx.result["isSuccess"] = m_model.LoadTempPreset(temp);
}

// --- the input monitor

void GuitarModelingNativeCommandHandler::startMonitor(NativeContext& ctx)
{
    std::lock_guard guard(m_monitorLock);
    // Only one monitor exists at a time; a second start gets false and leaves the running one
    // alone.
    if (m_monitor != nullptr) {
        ctx.result = false;
        return;
    }
    // The thread is given the webview of this request, so a monitor keeps to the page that started
    // it.
    m_monitor = std::make_unique<MonitorInputSoundQualityThread>(500, 2, 6, ctx.webview, m_model);
    m_monitor->startThread();
    ctx.result = true;
}

void GuitarModelingNativeCommandHandler::stopMonitor(NativeContext& ctx)
{
    // The monitor is moved out under the lock but destroyed after it, so ending the thread does
    // not hold up another start or stop. Stopping when none runs resets an empty pointer and still
    // replies true.
    std::unique_ptr<MonitorInputSoundQualityThread> monitor;
    {
        std::lock_guard guard(m_monitorLock);
        monitor = std::move(m_monitor);
    }
    monitor.reset();
    ctx.result = true;
}
