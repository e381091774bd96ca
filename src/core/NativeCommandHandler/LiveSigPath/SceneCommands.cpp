/*
 * Reads and edits the scene slots kept in the core, and mirrors block edits onto the live chain.
 * The base slot decides which block addresses exist: sceneEdit checks a request against it before
 * a per-block edit is recorded, so those edits work only between expanding and collapsing. Lookups
 * go through slotData, which returns a reference into the core's slots; it is used while the edit
 * mutex is held.
 */
#include "core/NativeCommandHandler/LiveSigPath/SceneCommands.h"

#include "core/NativeCommandHandler/LiveSigPath/BlockCommands.h"

#include "core/AudioSDKImpl/TarnLiveSigPathImpl.h"
#include "base/Log.h"
#include "core/NativeCommandHandler/CommandManager/BaseCommand.h"
#include "core/NativeCommandHandler/CommandManager/CommandArguments.h"
#include "core/QvModel/LiveSigPathModel.h"

#include <mutex>

namespace qv::livesigpath {

using native_command_handler::boolArgument;
using native_command_handler::idArgument;
using native_command_handler::intArgument;
using native_command_handler::numberArgument;
using native_command_handler::textArgument;

namespace {

const log::Logger sigpathLogger{"sigpath"};

constexpr int kBase = LiveSigPathImpl::kBaseSnapshot;

// Null, [] and {} are blank; false, 0 and an empty text are not.
bool blank(const Json::Value& value)
{
    return value.isNull() || ((value.isArray() || value.isObject()) && value.empty());
}

// A slot's data without creating the slot; null for a missing one.
const Json::Value& slotData(const TarnLiveSigPathImpl& core, int slot)
{
    // Looked up with find because [] would add an entry for whatever number was asked for, and
    // getSceneCount walks the entries.
    const auto found = core.sceneSlots().find(slot);
    return found != core.sceneSlots().end() ? found->second : Json::Value::nullSingleton();
}

// "slotIndex" when it names one of the four scenes.
std::optional<int> editableSlot(const NativeContext& ctx)
{
    const int slot = intArgument(ctx.args, "slotIndex");
    // The base slot is below 0 and so is refused here as well: only scenes can be edited by
    // number.
    if (slot >= 0 && slot < LiveSigPathImpl::kSceneSlotCount)
        return slot;
    sigpathLogger.error("scene slot {} refused", slot);
    return std::nullopt;
}

// The base's entry for the address, or null where the base has no block
// (also while the scenes are collapsed).
const Json::Value* baseEntry(const TarnLiveSigPathImpl& core, const FxIndex& at)
{
    const Json::Value& base = slotData(core, kBase);
    const Json::Value& kelmos = base.isObject() ? base["KelmosPreset"] : Json::Value::nullSingleton();
    const Json::Value& groups = kelmos.isObject() ? kelmos["Fxs"] : Json::Value::nullSingleton();
    // Run before each [] with a number: in a list of two, 0 and 1 pass, while -1, 2 and a list
    // that is no array fail.
    const auto within = [](const Json::Value& list, int i) {
        return list.isArray() && i >= 0 && static_cast<Json::ArrayIndex>(i) < list.size();
    };
    if (!within(groups, at.group) || !groups[at.group].isObject())
        return nullptr;
    const Json::Value& group = groups[at.group];
    const Json::Value& fxs = group["Fxs"];
    // A "single" group keeps its blocks directly in "Fxs", any other group one list per channel.
    // For channel 1, index 2 the first reads Fxs[2] and ignores the channel, the second reads
    // Fxs[1][2].
    if (textArgument(group, "purpose") == "single")
        return within(fxs, at.index) ? &fxs[at.index] : nullptr;
    if (!within(fxs, at.channel) || !within(fxs[at.channel], at.index))
        return nullptr;
    return &fxs[at.channel][at.index];
}

// The slot and address of a per-block scene edit, when both may be edited.
struct SceneEdit {
    int slot;
    FxIndex at;
};
std::optional<SceneEdit> sceneEdit(const SigPathTarget& target, const NativeContext& ctx)
{
    // The slot is checked first, so a request with a bad slot logs that one line and its address
    // is not looked at.
    const std::optional<int> slot = editableSlot(ctx);
    if (!slot)
        return std::nullopt;
    const FxIndex at = getFxIndexWithKey(ctx.args, "fxIndex");
    if (baseEntry(target.core, at) == nullptr) {
        sigpathLogger.error("no scene block at group = {}, channel = {}, index = {}", at.group, at.channel, at.index);
        return std::nullopt;
    }
    return SceneEdit{*slot, at};
}

void toggleFxForScene(const SigPathTarget& target, NativeContext& ctx, bool on)
{
    std::lock_guard edit(target.model.editMutex());
    // Check and toggle share one lock, so a collapse cannot drop the base between them.
    if (const auto scene = sceneEdit(target, ctx))
        target.model.ToggleFxForScene(scene->slot, scene->at, on);
}

// Records "id" = "value" in the slot, then hands the value to apply, which
// sets it on the live chain.
template <class Apply>
void setParameterForScene(const SigPathTarget& target, NativeContext& ctx, Apply apply)
{
    std::lock_guard edit(target.model.editMutex());
    const auto scene = sceneEdit(target, ctx);
    if (!scene)
        return;
    const int id = idArgument(ctx.args, "id");
    const float value = static_cast<float>(numberArgument(ctx.args, "value"));
    // The slot is written before the live chain, both under the lock taken above. A refused
    // request has already returned, so it changes neither.
    target.core.setFxParameterForSceneInternal(scene->slot, scene->at, id, value);
    apply(scene->at, id, value);
}

void switchLiveBlock(TarnLiveSigPathImpl& core, const FxIndex& at, bool on)
{
    CFx* fx = core.getFxFromSigPathNoDecay(at);
    // Only the switch is skipped here; resetFxParameterForScene still goes on to the parameters.
    if (fx == nullptr) {
        sigpathLogger.warn("Effect pointer (fx) is null.");
        return;
    }
    if (on)
        fx->Activate(false);
    else
        fx->Deactivate();
}

} // namespace

void expandSceneSlot(const SigPathTarget& target, NativeContext&)
{
    target.model.ExpandSceneSlot();
}

void collapseSceneSlot(const SigPathTarget& target, NativeContext&)
{
    std::lock_guard edit(target.model.editMutex());
    // A copy, since the core is handed this data while it works on its own state, and the slot
    // itself is emptied right after. The chain has to be restored before that, as the base is the
    // source. With the base null, baseEntry finds no block and per-block edits are refused.
    const Json::Value base = slotData(target.core, kBase);
    target.core.deserializeSceneSlotDataToSigPath(base);
    target.core.sceneSlots()[kBase] = Json::Value();
    target.core.setSceneSlotsExpanded(false);
}

void loadScene(const SigPathTarget& target, NativeContext& ctx)
{
    // The number goes to the model unchecked by editableSlot, because the base is a valid choice
    // here.
    ctx.result = target.model.LoadScene(intArgument(ctx.args, "slotIndex"));
}

void getLatestEditedSceneSlot(const SigPathTarget& target, NativeContext& ctx)
{
    std::lock_guard edit(target.model.editMutex());
    ctx.result = target.core.latestEditedSceneSlot();
}

void getSceneName(const SigPathTarget& target, NativeContext& ctx)
{
    std::lock_guard edit(target.model.editMutex());
    // A missing slot comes back as null, fails the object test and ends as "Untitled", the same as
    // a slot with a blank name.
    const Json::Value& slot = slotData(target.core, intArgument(ctx.args, "slotIndex"));
    const Json::Value& name = slot.isObject() ? slot["slotName"] : Json::Value::nullSingleton();
    ctx.result = blank(name) ? std::string("Untitled") : textArgument(slot, "slotName", "Untitled");
}

void renameScene(const SigPathTarget& target, NativeContext& ctx)
{
    std::lock_guard edit(target.model.editMutex());
    const std::optional<int> slot = editableSlot(ctx);
    if (!slot)
        return;
    const Json::Value& name = ctx.args.isObject() ? ctx.args["name"] : Json::Value::nullSingleton();
    // This [] creates the slot when it is missing, which is why editableSlot has to limit the
    // number first.
    Json::Value& data = target.core.sceneSlots()[*slot];
    // A name that is no text is kept as none: the slot reads "Untitled".
    data["slotName"] = name.isString() || name.isNumeric() || name.isBool() ? Json::Value(name.asString()) : Json::Value();
    // Makes a slot that holds nothing but a name count in getSceneCount.
    data["edited"] = true;
}

void activeFxForScene(const SigPathTarget& target, NativeContext& ctx)
{
    toggleFxForScene(target, ctx, true);
}

void deactiveFxForScene(const SigPathTarget& target, NativeContext& ctx)
{
    toggleFxForScene(target, ctx, false);
}

void setFxParameterForScene(const SigPathTarget& target, NativeContext& ctx)
{
    setParameterForScene(target, ctx,
                         [&](const FxIndex& at, int id, float value) { target.core.setFxParameter(at, id, value); });
}

void setAmpCabParamForScene(const SigPathTarget& target, NativeContext& ctx)
{
    // Only the live half differs from setFxParameterForScene: the value goes through the amp
    // querier.
    setParameterForScene(target, ctx, [&](const FxIndex& at, int id, float value) {
        target.core.ampQuerier().setAmpCabDataParameter(at, id, value);
    });
}

void setSplitterParamsForScene(const SigPathTarget& target, NativeContext& ctx)
{
    setParameterForScene(target, ctx, [&](const FxIndex&, int id, float value) {
        // Not the scene slot: setSplitterParams is handed this variable, and reportAutomationSlot
        // then gets what it holds. The splitter call takes no address, yet "fxIndex" must still
        // name a block of the base, or this is not reached.
        int slot = -1;
        target.core.setSplitterParams(id, value, slot);
        reportAutomationSlot(target.model, slot);
    });
}

void setMixerParamsForScene(const SigPathTarget& target, NativeContext& ctx)
{
    // As for the splitter, the address is used for the check and the slot record, not for the live
    // call.
    setParameterForScene(target, ctx, [&](const FxIndex&, int id, float value) {
        int slot = -1;
        target.core.setMixerParams(id, value, slot);
        reportAutomationSlot(target.model, slot);
    });
}

void resetFxParameterForScene(const SigPathTarget& target, NativeContext& ctx)
{
    std::lock_guard edit(target.model.editMutex());
    const FxIndex at = getFxIndexWithKey(ctx.args, "fxIndex");
    const Json::Value* found = baseEntry(target.core, at);
    if (found == nullptr) {
        // A null base means the scenes are collapsed, which is no error and returns without a log
        // line; a wrong address in an expanded base is logged.
        if (!slotData(target.core, kBase).isNull())
            sigpathLogger.error("no scene block at group = {}, channel = {}, index = {}", at.group, at.channel, at.index);
        return;
    }
    // A copy, because the pointer leads into the base slot, and the writes and core calls below
    // must not change what is being restored.
    const Json::Value entry = *found;
    const int shown = target.core.latestEditedSceneSlot();
    // With no scene shown the slots stay as they are, and only the live chain is reset.
    if (shown >= 0 && shown < LiveSigPathImpl::kSceneSlotCount) {
        // Read without further checks because baseEntry has already walked this path in the base.
        // Its "purpose" decides the layout for the slot too, so the entry lands where it was
        // found: Fxs[index] or Fxs[channel][index].
        const Json::Value& group = slotData(target.core, kBase)["KelmosPreset"]["Fxs"][at.group];
        Json::Value& fxs = target.core.sceneSlots()[shown]["KelmosPreset"]["Fxs"][at.group]["Fxs"];
        if (textArgument(group, "purpose") == "single")
            fxs[at.index] = entry;
        else
            fxs[at.channel][at.index] = entry;
    }
    // Only a true boolean switches the block on; a missing "active", or a 1, switches it off.
    switchLiveBlock(target.core, at, entry.isObject() && entry["active"].isBool() && entry["active"].asBool());
    const Json::Value& parameters = entry.isObject() ? entry["Parameters"] : Json::Value::nullSingleton();
    if (!parameters.isArray())
        return;
    // Sets the live values in stored order. An entry without a "Parameters" array has by now been
    // put in the slot and switched all the same.
    for (const Json::Value& parameter : parameters)
        target.core.setFxParameter(at, intArgument(parameter, "index"),
                                   static_cast<float>(numberArgument(parameter, "value")));
}

void clearScene(const SigPathTarget& target, NativeContext& ctx)
{
    std::lock_guard edit(target.model.editMutex());
    if (const std::optional<int> slot = editableSlot(ctx))
        target.core.clearScene(*slot);
}

void clearAllScenes(const SigPathTarget& target, NativeContext&)
{
    std::lock_guard edit(target.model.editMutex());
    // One lock spans the whole loop, so no command that takes the mutex sees only some of the
    // scenes cleared.
    for (int slot = 0; slot < LiveSigPathImpl::kSceneSlotCount; ++slot)
        target.core.clearScene(slot);
}

void getSceneCount(const SigPathTarget& target, NativeContext& ctx)
{
    std::lock_guard edit(target.model.editMutex());
    int count = 0;
    for (const auto& [slot, data] : target.core.sceneSlots()) {
        // The base is no scene, and collapsing leaves its entry in the map as null.
        if (slot == kBase || blank(data))
            continue;
        // Only an explicit false leaves a slot out. With {"edited": false}, {"edited": true},
        // {"slotName": "A"} and null in the four slots, the count is 2.
        const Json::Value& edited = data.isObject() ? data["edited"] : Json::Value::nullSingleton();
        if (!(edited.isBool() && !edited.asBool()))
            ++count;
    }
    ctx.result = count;
}

void getSceneStatus(const SigPathTarget& target, NativeContext& ctx)
{
    std::lock_guard edit(target.model.editMutex());
    // Gets one entry per scene, missing slots included, so the position in the array is the slot
    // number.
    Json::Value edited(Json::arrayValue);
    // Read only: a status request leaves the slots as they are.
    for (int slot = 0; slot < LiveSigPathImpl::kSceneSlotCount; ++slot)
        edited.append(boolArgument(slotData(target.core, slot), "edited"));
    ctx.result = Json::Value(Json::objectValue);
    ctx.result["edited"] = edited;
}

} // namespace qv::livesigpath
