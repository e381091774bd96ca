// The scene operations of the live signal path.
#include "QvAudioSDK/live_integration/AudioProcessorManager/LiveSigPathImpl.h"

#include "QvAudioSDK/live_integration/AudioProcessor/CFxMidiDeco.h"
#include "QvAudioSDK/log/EngineLog.h"

#include <stdexcept>
#include <utility>

namespace qv {

using engine::LogLevel;
namespace category = engine::category;

namespace {

// Null, an empty array or an empty object.
bool isBlank(const Json::Value& value)
{
    // A number, a boolean or a string is not blank, even when it is zero or false.
    return value.empty();
}

// Elements of an array or members of an object; 0 for anything else.
Json::ArrayIndex sizeOf(const Json::Value& value)
{
    return value.isArray() || value.isObject() ? value.size() : 0;
}

// The purpose decides the shape of a group's "Fxs": a flat list of entries for "single", a list of
// paths with a list of entries in each otherwise. A missing purpose reads as the second shape.
bool isSingle(const Json::Value& group)
{
    return group["purpose"].asString() == "single";
}

Json::ArrayIndex position(int index)
{
    // A negative address would grow the slot to four billion entries.
    if (index < 0)
        throw std::out_of_range("negative effect address");
    return static_cast<Json::ArrayIndex>(index);
}

// Removes placeholders and entries of effects the chain no longer holds,
// and puts the base's entry in place of an entry that carries no data.
void tidyEntries(Json::Value& list, const std::map<std::string, Json::Value>& base)
{
    // k moves on just when the entry stays, because a removal shifts the next entry into position
    // k.
    for (Json::ArrayIndex k = 0; k < list.size();) {
        Json::Value& entry = list[k];
        if (entry.isMember("for_display")) {
            list.removeIndex(k, nullptr);
            continue;
        }
        // The const view keeps the lookup from inserting a null "uniqueid" into an entry that
        // lacks one.
        const auto found = base.find(std::as_const(entry)["uniqueid"].asString());
        if (found == base.end()) {
            list.removeIndex(k, nullptr);
            continue;
        }
        // One of the two members is enough to keep the entry: {"uniqueid", "active"} stays as it
        // is, while a bare {"uniqueid"} becomes a full copy of the base's entry.
        if (!entry.isMember("active") && !entry.isMember("Parameters"))
            entry = found->second;
        ++k;
    }
}

} // namespace

// Replaces the stored slots in one assignment, after the tidied copy is complete.
void LiveSigPathImpl::clearSceneRedundantData()
{
    m_sceneSlots = tidiedSceneSlots();
}

// Serializes the grapher's present chain into the nesting the scene slots use, so that base and
// slot can be walked by the same code.
Json::Value LiveSigPathImpl::baseSnapshot() const
{
    const ConcreteSigpathGroupGrapherSceneSerializeDelegate delegate(serializeSceneFxsToJson());
    Json::Value snapshot(Json::objectValue);
    snapshot["KelmosPreset"]["Fxs"] = SigpathGroupGrapherSerializer(delegate).Serialize(*grapher());
    return snapshot;
}

// Works on a copy and leaves m_sceneSlots alone. The copy also gets a fresh base snapshot, so the
// slots are tidied against the chain as it is now and not against the snapshot stored earlier.
std::map<int, Json::Value> LiveSigPathImpl::tidiedSceneSlots() const
{
    std::map<int, Json::Value> slots = m_sceneSlots;
    const Json::Value snapshot = baseSnapshot();
    slots[kBaseSnapshot] = snapshot;

    // Base entries by "uniqueid", whatever group or path they sit in. If an id occurs twice, the
    // later entry wins.
    std::map<std::string, Json::Value> base;
    const auto collect = [&base](const Json::Value& list) {
        for (const Json::Value& entry : list)
            base[entry["uniqueid"].asString()] = entry;
    };
    for (const Json::Value& group : snapshot["KelmosPreset"]["Fxs"]) {
        if (!group["Fxs"].isArray())
            continue;
        if (isSingle(group))
            collect(group["Fxs"]);
        else
            for (const Json::Value& path : group["Fxs"])
                collect(path);
    }

    for (int s = 0; s < kSceneSlotCount; ++s) {
        // Indexing creates what is absent: a slot number without data comes out as an object whose
        // "Fxs" is null, and the array check below then passes over it.
        Json::Value& slot = slots[s];
        Json::Value& groups = slot["KelmosPreset"]["Fxs"];
        // A slot with groups but no flag counts as edited. A flag that is present, even false, is
        // kept.
        if (!isBlank(groups) && !slot.isMember("edited"))
            slot["edited"] = true;
        if (!groups.isArray())
            continue;
        // As in tidyEntries, g and p stand still after a removal. Removing a path or group
        // renumbers those behind it, so positions taken from a slot before tidying no longer fit
        // afterwards.
        for (Json::ArrayIndex g = 0; g < groups.size();) {
            Json::Value& group = groups[g];
            if (!group.isObject() || !std::as_const(group)["Fxs"].isArray()) {
                ++g;
                continue;
            }
            Json::Value& fxs = group["Fxs"];
            if (isSingle(group)) {
                tidyEntries(fxs, base);
            } else {
                for (Json::ArrayIndex p = 0; p < fxs.size();) {
                    // A path that is not an array is not tidied, but it is still dropped below if
                    // it is null or an empty object.
                    if (fxs[p].isArray())
                        tidyEntries(fxs[p], base);
                    if (isBlank(fxs[p]))
                        fxs.removeIndex(p, nullptr);
                    else
                        ++p;
                }
            }
            if (isBlank(fxs))
                groups.removeIndex(g, nullptr);
            else
                ++g;
        }
    }
    return slots;
}

// A cleared slot is a full copy of the base with a default name, marked unedited, so it carries
// the chain's values rather than being empty.
Json::Value LiveSigPathImpl::buildClearSceneSlotDataByReferenceBasePreset(const Json::Value& base)
{
    Json::Value slot = base;
    slot["slotName"] = "Untitled";
    slot["edited"] = false;
    return slot;
}

// Overlays "from" on "into" recursively. Objects are merged key by key and arrays position by
// position, and other values are overwritten; keys found just in "into" survive.
void LiveSigPathImpl::combineSceneSlotDataIntoBasePreset(Json::Value& into, const Json::Value& from)
{
    if (!into.isObject() || !from.isObject())
        return;
    for (const std::string& key : from.getMemberNames()) {
        const Json::Value& source = from[key];
        engine::log(LogLevel::Debug, category::kPreset, "key =  {}", key);
        engine::log(LogLevel::Debug, category::kPreset, "b[key] vale=  {}", source);
        // A key that "into" lacks is created here as null, which is neither array nor object, so
        // it receives the source whole further down.
        Json::Value& target = into[key];
        if (target.isArray()) {
            // Parameter lists are swapped whole or not at all. With 5 parameters in the target and
            // 4 in the source the target keeps its 5, since the source then belongs to a different
            // set of parameters.
            if (key == "Parameters") {
                if (sizeOf(target) == sizeOf(source))
                    target = source;
                continue;
            }
            for (Json::ArrayIndex i = 0; i < sizeOf(source); ++i) {
                Json::Value& element = target[i];
                if (element.isArray()) {
                    for (Json::ArrayIndex j = 0; j < sizeOf(source[i]); ++j)
                        combineSceneSlotDataIntoBasePreset(element[j], source[i][j]);
                } else {
                    combineSceneSlotDataIntoBasePreset(element, source[i]);
                }
            }
        } else if (!target.isObject()) {
            target = source;
        } else {
            combineSceneSlotDataIntoBasePreset(target, source);
        }
    }
}

// Maps the "uniqueid" of each entry that carries data to its group, channel and index within this
// slot. Display placeholders are left out, which lets the merge tell stored values from absent
// ones.
std::map<std::string, FxIndex> LiveSigPathImpl::extractSlotFxDiffWithUuidMap(const Json::Value& slot)
{
    std::map<std::string, FxIndex> positions;
    const auto record = [&positions](const Json::Value& list, int group, int channel) {
        if (!list.isArray())
            return;
        for (Json::ArrayIndex i = 0; i < list.size(); ++i) {
            const Json::Value& entry = list[i];
            // An "active" of false counts as data, since just null is ruled out; an empty
            // "Parameters" list does not count.
            const bool carriesData = !isBlank(entry["Parameters"]) || (entry.isMember("active") && !entry["active"].isNull());
            if (carriesData)
                positions[entry["uniqueid"].asString()] = {group, channel, static_cast<int>(i)};
        }
    };
    const Json::Value& groups = slot["KelmosPreset"]["Fxs"];
    if (!groups.isArray())
        return positions;
    for (Json::ArrayIndex j = 0; j < groups.size(); ++j) {
        const Json::Value& group = groups[j];
        // A skipped group still uses up its number j, so the recorded positions match the slot's
        // own array.
        if (!group.isMember("Fxs"))
            continue;
        if (isSingle(group)) {
            record(group["Fxs"], static_cast<int>(j), 0);
        } else if (group["Fxs"].isArray()) {
            for (Json::ArrayIndex k = 0; k < group["Fxs"].size(); ++k)
                record(group["Fxs"][k], static_cast<int>(j), static_cast<int>(k));
        }
    }
    return positions;
}

// Rebuilds the slot in the order and grouping of the base, looking up stored values by "uniqueid"
// so that they follow an effect that has moved. The positions must come from this slot's current
// content, because they index into the old copy.
void LiveSigPathImpl::mergeSceneSlotDiffDataByReferenceBasePreset(const Json::Value& base, int slot,
                                                                  const std::map<std::string, FxIndex>& positions)
{
    const Json::Value old = m_sceneSlots[slot];
    Json::Value merged(Json::objectValue);
    merged["slotName"] = old["slotName"];
    merged["edited"] = old["edited"];
    // A missing or non-boolean flag counts as unedited.
    const bool edited = old["edited"].isBool() && old["edited"].asBool();

    const auto fill = [&](Json::Value& out, const Json::Value& baseList) {
        for (const Json::Value& baseEntry : baseList) {
            const auto found = positions.find(baseEntry["uniqueid"].asString());
            if (found != positions.end()) {
                const FxIndex& at = found->second;
                const Json::Value& slotGroup = old["KelmosPreset"]["Fxs"][at.group];
                // The shape is taken from the slot's own group, not the base's, since an effect
                // may have moved between a single group and one with paths. In a single group the
                // channel is ignored.
                Json::Value entry = isSingle(slotGroup) ? slotGroup["Fxs"][at.index] : slotGroup["Fxs"][at.channel][at.index];
                // An effect replaced by one with another parameter count
                // takes the chain's values again.
                if (sizeOf(entry["Parameters"]) != sizeOf(baseEntry["Parameters"])) {
                    // The entry's other members stay. An entry that holds just "active" counts 0
                    // parameters, so it also takes the base's values when the base has any.
                    entry["uniqueid"] = baseEntry["uniqueid"];
                    entry["Parameters"] = baseEntry["Parameters"];
                    entry["active"] = baseEntry["active"];
                }
                out.append(entry);
            } else if (edited) {
                // An edited slot gets the chain's present values for an effect it has no data on,
                // so the entry is complete when the scene is applied.
                Json::Value entry(Json::objectValue);
                entry["uniqueid"] = baseEntry["uniqueid"];
                entry["Parameters"] = baseEntry["Parameters"];
                entry["active"] = baseEntry["active"];
                out.append(entry);
            } else {
                // An unedited slot gets a placeholder with the id and no values.
                // extractSlotFxDiffWithUuidMap ignores it and tidyEntries removes it.
                Json::Value entry(Json::objectValue);
                entry["uniqueid"] = baseEntry["uniqueid"];
                entry["for_display"] = true;
                out.append(entry);
            }
        }
    };

    const Json::Value& baseGroups = base["KelmosPreset"]["Fxs"];
    if (baseGroups.isArray())
        for (Json::ArrayIndex i = 0; i < baseGroups.size(); ++i) {
            const Json::Value& baseGroup = baseGroups[i];
            if (!baseGroup.isMember("Fxs"))
                continue;
            // Writing at the base's index keeps group numbers aligned: if base group 1 has no
            // "Fxs", writing group 2 leaves a null at 1 instead of closing the gap.
            Json::Value& group = merged["KelmosPreset"]["Fxs"][i];
            group["Fxs"] = Json::Value(Json::objectValue);
            group["purpose"] = baseGroup["purpose"];
            const Json::Value& baseFxs = baseGroup["Fxs"];
            if (!baseFxs.isArray())
                continue;
            group["Fxs"] = Json::Value(Json::arrayValue);
            if (isSingle(baseGroup)) {
                fill(group["Fxs"], baseFxs);
            } else {
                for (Json::ArrayIndex j = 0; j < baseFxs.size(); ++j) {
                    group["Fxs"][j] = Json::Value(Json::arrayValue);
                    fill(group["Fxs"][j], baseFxs[j]);
                }
            }
        }
    m_sceneSlots[slot] = merged;
}

// Applies a slot's data to the live chain purely by position; "uniqueid" is not looked at. The
// data must therefore be laid out like the chain, as it is after a merge with the base.
void LiveSigPathImpl::deserializeSceneSlotDataToSigPath(const Json::Value& data)
{
    // clearScene already holds a read lock on m_lock when it calls here, so the lock must let one
    // thread take it for reading twice.
    ScopedReadLock guard(m_lock);
    const auto apply = [this](const FxIndex& at, const Json::Value& entry) {
        CFx* member = getFxFromSigPathNoDecay(at);
        // A position without an effect is logged and skipped, and the remaining entries are still
        // applied.
        if (member == nullptr) {
            engine::log(LogLevel::Warn, category::kSigpath, "Effect pointer (fx) is null.");
            return;
        }
        // A missing "active" reads as false and switches the effect off.
        if (entry["active"].asBool())
            member->Activate(false);
        else
            member->Deactivate();
        const Json::Value& parameters = entry["Parameters"];
        if (!parameters.isArray())
            return;
        for (const Json::Value& parameter : parameters)
            setFxParameter(at, parameter["index"].asInt(), static_cast<float>(parameter["value"].asDouble()));
    };
    const Json::Value& groups = data["KelmosPreset"]["Fxs"];
    if (!groups.isArray())
        return;
    for (Json::ArrayIndex n = 0; n < groups.size(); ++n) {
        const Json::Value& group = groups[n];
        if (!group.isMember("Fxs"))
            continue;
        engine::log(LogLevel::Debug, category::kSigpath, "group purpose =  {}", group["purpose"].asString());
        const Json::Value& fxs = group["Fxs"];
        if (isSingle(group)) {
            if (fxs.isArray())
                for (Json::ArrayIndex i = 0; i < fxs.size(); ++i)
                    apply({static_cast<int>(n), 0, static_cast<int>(i)}, fxs[i]);
            continue;
        }
        if (!fxs.isArray())
            continue;
        for (Json::ArrayIndex c = 0; c < fxs.size(); ++c) {
            if (!fxs[c].isArray())
                continue;
            for (Json::ArrayIndex k = 0; k < fxs[c].size(); ++k)
                apply({static_cast<int>(n), static_cast<int>(c), static_cast<int>(k)}, fxs[c][k]);
        }
    }
}

// Records one parameter value in the slot without touching the live chain. Does nothing when there
// is no base snapshot.
void LiveSigPathImpl::setFxParameterForSceneInternal(int slot, const FxIndex& at, int paramIndex, float value)
{
    // Indexing creates a null entry when no snapshot is stored, hence the null test. The reference
    // stays valid if getSceneSlotFx inserts a slot, as std::map does not move its elements.
    const Json::Value& base = m_sceneSlots[kBaseSnapshot];
    if (base.isNull())
        return;
    const Json::Value& baseGroups = base["KelmosPreset"]["Fxs"];
    // The purpose is read from the base because the slot may not hold this group yet. A negative
    // group gives no purpose here and is rejected by position() below.
    const std::string purpose =
        baseGroups.isArray() && at.group >= 0 ? baseGroups[static_cast<Json::ArrayIndex>(at.group)]["purpose"].asString() : "";
    Json::Value& parameters = getSceneSlotFx(slot, at, purpose)["Parameters"];
    bool found = false;
    if (!parameters.isNull())
        for (Json::Value& parameter : parameters) {
            const Json::Value& index = std::as_const(parameter)["index"];
            // A real-valued index never matches.
            if ((index.type() == Json::intValue || index.type() == Json::uintValue) && index.isInt()
                && index.asInt() == paramIndex) {
                parameter["value"] = static_cast<double>(value);
                found = true;
                break;
            }
        }
    // An entry still without parameters has null here, which append turns into an array: index 3
    // with 0.5 gives [{"index": 3, "value": 0.5}].
    if (!found) {
        Json::Value parameter(Json::objectValue);
        parameter["index"] = paramIndex;
        parameter["value"] = static_cast<double>(value);
        parameters.append(parameter);
    }
    // With this flag set, the next merge fills missing effects with the chain's values instead of
    // placeholders.
    m_sceneSlots[slot]["edited"] = true;
}

// Returns a reference into the stored slot and creates missing levels on the way. For group 2,
// channel 1, index 0 in an empty slot, groups 0 and 1 and channel 0 are left as null. Negative
// addresses throw.
Json::Value& LiveSigPathImpl::getSceneSlotFx(int slot, const FxIndex& at, const std::string& purpose)
{
    Json::Value& fxs = m_sceneSlots[slot]["KelmosPreset"]["Fxs"][position(at.group)]["Fxs"];
    if (purpose == "single")
        return fxs[position(at.index)];
    return fxs[position(at.channel)][position(at.index)];
}

void LiveSigPathImpl::clearScene(int slot)
{
    ScopedReadLock guard(m_lock);
    // With no snapshot the copy is null: the slot then gets just its name and flag, and the live
    // chain is left as it is.
    const Json::Value base = m_sceneSlots[kBaseSnapshot];
    m_sceneSlots[slot] = buildClearSceneSlotDataByReferenceBasePreset(base);
    deserializeSceneSlotDataToSigPath(base);
}

} // namespace qv
