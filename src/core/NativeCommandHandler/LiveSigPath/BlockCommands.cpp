/*
 * Serves the page's requests on single blocks of the live chain: parameter changes, display texts,
 * meter values and block reads. A handler decodes its arguments from ctx.args, and those that
 * touch the core hold the model's edit mutex from the block lookup to the last use of the pointer.
 * The handlers that answer from the model's JSON take no lock here. Replies go into ctx.result,
 * which handlers that only change something leave as it was. A changed value reaches the host's
 * automation through the editor for block parameters, and through an event on the model for the
 * mixer.
 */
#include "core/NativeCommandHandler/LiveSigPath/BlockCommands.h"

#include "core/AudioSDKImpl/TarnLiveSigPathImpl.h"
#include "base/Log.h"
#include "core/NativeCommandHandler/CommandManager/BaseCommand.h"
#include "core/NativeCommandHandler/CommandManager/CommandArguments.h"
#include "core/QvModel/LiveSigPathModel.h"

#include "QvAudioSDK/live_integration/AudioProcessor/CFxMidiDeco.h"
#include "QvAudioSDK/util/TextHelpers.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <exception>
#include <mutex>
#include <vector>

namespace qv::livesigpath {

using native_command_handler::idArgument;
using native_command_handler::intArgument;
using native_command_handler::numberArgument;
using native_command_handler::textArgument;

namespace {

const log::Logger sigpathLogger{"sigpath"};

float floatArgument(const Json::Value& args, const char* key)
{
    return static_cast<float>(numberArgument(args, key));
}

// The wrapper that holds the block's effect (a decorator's wrapped one).
const CFx* effectHolder(const CFx* fx)
{
    // A null fx makes the cast yield null and comes back as null, so callers can pass a failed
    // lookup straight in. The pointer returned is borrowed from the chain and must not outlive the
    // caller's lock.
    if (const auto* deco = dynamic_cast<const CFxMidiDeco*>(fx))
        return deco->wrapped().get();
    return fx;
}

// Adds to the text the caller has collected so far, so one string can run through several groups
// and paths.
void appendActive(const Json::Value& blocks, std::string& text)
{
    if (!blocks.isArray())
        return;
    for (const Json::Value& block : blocks) {
        // Looking up a missing key in a const value gives null, so a block without a boolean
        // "active" counts as switched off.
        if (!block.isObject() || !block["active"].isBool() || !block["active"].asBool())
            continue;
        // The test is on the whole text, not on this list: with "a" left by an earlier group, "b"
        // makes it "a,b".
        if (!text.empty())
            text += ",";
        text += textArgument(block, "descriptor");
    }
}

} // namespace

void reportAutomationSlot(LiveSigPathModel& model, int slot)
{
    // Slot 0 is a real slot; a negative number means that the control has none, and no event
    // fires.
    if (slot >= 0)
        model.trigger("onUpdateAutoParam", {{"autoParamId", __QvValue__(static_cast<std::int32_t>(slot))}});
}

void setFxParameter(const SigPathTarget& target, NativeContext& ctx)
{
    const FxIndex at = getFxIndexWithKey(ctx.args, "index");
    const int id = idArgument(ctx.args, "id");
    const float value = floatArgument(ctx.args, "value");
    // One lock spans the change and the slot lookup, so both see the same block at this address.
    std::lock_guard edit(target.model.editMutex());
    target.core.setFxParameter(at, id, value);
    const int slot = target.core.getAutomationIfFound(at, id);
    // With no editor attached the message is dropped, but the parameter has already been set.
    if (slot >= 0 && ctx.editor != nullptr)
        ctx.editor->sendParamChangeMessageToListeners(slot, value);
}

void getGearParameterText(const SigPathTarget& target, NativeContext& ctx)
{
    const FxIndex at = getFxIndexWithKey(ctx.args, "index");
    std::lock_guard edit(target.model.editMutex());
    const CFx* fx = target.core.getFxFromSigPath(at);
    if (fx == nullptr) {
        sigpathLogger.warn("Cannot get Fx parameter text: Effect pointer (fx) is null.");
        // An empty text rather than an error, so the page has something to display for an address
        // without a block.
        ctx.result = "";
        return;
    }
    // The effect delivers wide characters, while JSON strings hold UTF-8.
    ctx.result = wstrToUtf8(fx->getParameterText(idArgument(ctx.args, "id")));
}

void getFxRealTimeData(const SigPathTarget& target, NativeContext& ctx)
{
    const FxIndex at = getFxIndexWithKey(ctx.args, "index");
    const int id = idArgument(ctx.args, "id");
    std::lock_guard edit(target.model.editMutex());
    const CFx* fx = target.core.getFxFromSigPath(at);
    if (fx == nullptr) {
        sigpathLogger.warn("Effect pointer (fx) is null.");
        ctx.result = 0.0;
        return;
    }
    // The page polls this for its meters: a fixed buffer, nothing allocated.
    std::array<float, 8> buffer{};
    // The size counts bytes, not floats: the buffer's 8 floats make 32, so a reported 32 is read
    // and 36 is not.
    const int size = fx->realtimeDataSize(id);
    // An effect reads exactly the size it reports: a larger one reads
    // nothing rather than past the buffer.
    if (size > 0 && size <= static_cast<int>(sizeof(buffer)))
        fx->getRealtimeData(id, buffer.data(), size);
    // The buffer starts zeroed, so a skipped read replies 0.
    ctx.result = static_cast<double>(buffer[0]);
}

void getBinaryData(const SigPathTarget& target, NativeContext& ctx)
{
    const FxIndex at = getFxIndexWithKey(ctx.args, "index");
    // Set before the checks, so each early return below replies with an empty array instead of
    // null.
    ctx.result = Json::Value(Json::arrayValue);
    std::lock_guard edit(target.model.editMutex());
    const CFx* holder = effectHolder(target.core.getFxFromSigPath(at));
    // The holder can exist without an effect inside it, which is why both are tested.
    if (holder == nullptr || holder->effect() == nullptr)
        return;
    const int size = holder->getBinaryDataSize(0, 0);
    // The size is in bytes, and fewer than four cannot hold one float.
    if (size <= 3)
        return;
    // The division drops an incomplete last float: 10 bytes give 2 values, and the read below then
    // asks for 8 bytes.
    std::vector<float> values(static_cast<std::size_t>(size / 4), 0.0f);
    holder->getBinaryData(0, values.data(), static_cast<int>(values.size() * sizeof(float)), 0);
    // JSON has no NaN, so such a value is sent as 0 and the positions of the others stay the same.
    for (const float v : values)
        ctx.result.append(std::isnan(v) ? 0.0 : static_cast<double>(v));
}

void getFx(const SigPathTarget& target, NativeContext& ctx)
{
    ctx.result = target.model.serializeApToJson(getFxIndexWithKey(ctx.args, "index"));
}

void getFxs(const SigPathTarget& target, NativeContext& ctx)
{
    ctx.result = target.model.serializeLiveSigPathToJson();
}

void getActiveBlocks(const SigPathTarget& target, NativeContext& ctx)
{
    // The chain is const, so looking up a missing key yields null instead of inserting it. The
    // references below point into this copy or to the static null value, and an unexpected shape
    // ends in an empty text.
    const Json::Value chain = target.model.serializeLiveSigPathToJson();
    const Json::Value& kelmos = chain.isObject() ? chain["KelmosPreset"] : Json::Value::nullSingleton();
    const Json::Value& groups = kelmos.isObject() ? kelmos["Fxs"] : Json::Value::nullSingleton();
    std::string text;
    if (groups.isArray())
        for (const Json::Value& group : groups) {
            if (!group.isObject())
                continue;
            const std::string purpose = textArgument(group, "purpose");
            const Json::Value& fxs = group["Fxs"];
            // In a single group "Fxs" is the list of blocks itself; in a dual group it is a list
            // of paths, each with its own list of blocks. Groups with another purpose add nothing.
            if (purpose == "single") {
                appendActive(fxs, text);
            } else if (purpose == "dual" && fxs.isArray()) {
                // Bounded by the array's size as well as by 2, so a dual group with one path is
                // read without stepping past its end.
                for (Json::ArrayIndex path = 0; path < std::min<Json::ArrayIndex>(fxs.size(), 2); ++path)
                    appendActive(fxs[path], text);
            }
        }
    sigpathLogger.debug("activeBlocks = {}", text);
    ctx.result = text;
}

void changeAmpCabModule(const SigPathTarget& target, NativeContext& ctx)
{
    const FxIndex at = getFxIndexWithKey(ctx.args, "index");
    const std::string to = textArgument(ctx.args, "to");
    std::lock_guard edit(target.model.editMutex());
    const auto [fx, kind] = target.core.ampQuerier().getAmpOnSigPath(at);
    // The static_cast below is not checked at run time and relies on this test of the kind.
    if (fx == nullptr || kind != L"PackAmpCab")
        return;
    // Held as a string of its own, so the id does not depend on the old block while that is being
    // replaced.
    const std::string uniqueId = static_cast<const CFxMidiDeco*>(fx)->uniqueId();
    // The new block is made before the old one goes and takes over its
    // place, id and on/off state; one that cannot be made changes nothing.
    try {
        target.core.newFx(at, to, std::string(), true, uniqueId);
    } catch (const std::exception& e) {
        // The failure goes only to the log; ctx.result is not changed.
        sigpathLogger.error("cannot build {}: {}", to, e.what());
    }
}

void setAmpCabParam(const SigPathTarget& target, NativeContext& ctx)
{
    const FxIndex at = getFxIndexWithKey(ctx.args, "index");
    const int id = intArgument(ctx.args, "id");
    const float value = floatArgument(ctx.args, "value");
    std::lock_guard edit(target.model.editMutex());
    target.core.ampQuerier().setAmpCabDataParameter(at, id, value);
}

void getAmpCabParams(const SigPathTarget& target, NativeContext& ctx)
{
    const FxIndex at = getFxIndexWithKey(ctx.args, "index");
    std::lock_guard edit(target.model.editMutex());
    Json::Value params(Json::arrayValue);
    // Three outcomes share the "cab_params" key: an object with "err_code" for no block, an empty
    // array for a block of another kind, and the filled array for the cabinet.
    if (target.core.getFxFromSigPath(at) == nullptr) {
        params = Json::Value(Json::objectValue);
        params["err_code"] = -1;
    } else if (const auto [fx, kind] = target.core.ampQuerier().getAmpOnSigPath(at); kind == L"PackAmpCab") {
        for (int i = 0; i < fx->getNumParameters(); ++i) {
            Json::Value entry;
            entry["index"] = i;
            entry["value"] = static_cast<double>(fx->getParameter(i));
            params.append(entry);
        }
    }
    ctx.result = Json::Value(Json::objectValue);
    ctx.result["cab_params"] = params;
}

void setMixerParams(const SigPathTarget& target, NativeContext& ctx)
{
    const int id = idArgument(ctx.args, "id");
    const float value = floatArgument(ctx.args, "value");
    std::lock_guard edit(target.model.editMutex());
    // Starts at the value reportAutomationSlot ignores, so no event fires unless the call below
    // stores a slot.
    int slot = -1;
    target.core.setMixerParams(id, value, slot);
    // The event fires with the edit mutex still held, which its listeners have to allow for.
    reportAutomationSlot(target.model, slot);
}

void selectFx(const SigPathTarget& target, NativeContext& ctx)
{
    const FxIndex at = getFxIndexWithKey(ctx.args, "index");
    std::lock_guard edit(target.model.editMutex());
    CFx* fx = target.core.getFxFromSigPath(at);
    if (fx == nullptr) {
        // Returning here keeps the earlier selection.
        sigpathLogger.error("unable to find selected effect.");
        return;
    }
    target.core.setSelectedProcessor(fx);
}

} // namespace qv::livesigpath
