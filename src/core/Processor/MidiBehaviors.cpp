/*
 * Carries out the actions that MIDI mappings trigger on the engine, the live signal path and the
 * preset library. Do is the entry point: it runs Do1 and, depending on the behaviour family, turns
 * the result into a message for the editor. The amplifier and by-name toggles share toggleMatching
 * and differ only in the test they pass to it. Toggling effects and loading scenes hold the live
 * model's edit mutex for the whole operation.
 */
#include "core/Processor/MidiBehaviors.h"

#include "core/Processor/QvAudioProcessor.h"

#include "QvAudioSDK/live_integration/AudioProcessor/CFxMidiDeco.h"
#include "QvAudioSDK/live_integration/AudioProcessorManager/LiveSigPathImpl.h"

#include <stdexcept>

namespace {

// Toggles the chain's effects that match, in group, path and position order,
// and lists them as {"index": {"group", "channel", "index"}, "active"}.
template <typename Match>
Json::Value toggleMatching(QvAudioProcessor* processor, Match match)
{
    // A null value means there was no processor, whereas an empty array means that no effect
    // matched.
    if (processor == nullptr)
        return Json::Value();
    LiveSigPathModel& live = processor->liveSigPathModel();
    // Taken before the path pointer is read and held through the walk, so that code using the same
    // mutex cannot change the chain between matching an effect and toggling it.
    std::lock_guard edit(live.editMutex());
    qv::LiveSigPathImpl* path = live.m_liveSigPath;
    if (path == nullptr)
        throw std::runtime_error("uninitialized core");
    Json::Value toggled(Json::arrayValue);
    int groupNumber = 0;
    for (const auto& group : path->grapher()->GetGroupList()) {
        // The number is taken before the null check, so empty groups still count: with a null
        // second group, the third is reported as 2.
        const int number = groupNumber++;
        if (!group)
            continue;
        for (int channel = 0; channel < group->ChannelCount(); ++channel) {
            for (int index = 0; index < group->SizeOfChannel(channel); ++index) {
                // The cast gives null both for an empty position and for a processor of another
                // type, so either is skipped.
                auto* fx = dynamic_cast<CFxMidiDeco*>(group->GetProcessor(channel, index));
                if (fx == nullptr || !match(*fx))
                    continue;
                // Worked out before the switch, because the same value selects the call and is
                // reported to the page.
                const bool nowActive = !fx->IsActive();
                if (nowActive)
                    fx->Activate(false);
                else
                    fx->Deactivate();
                Json::Value entry;
                entry["index"]["group"] = number;
                entry["index"]["channel"] = channel;
                entry["index"]["index"] = index;
                entry["active"] = nowActive;
                toggled.append(entry);
            }
        }
    }
    return toggled;
}

// The descriptor's wide name with each character's low byte kept.
std::string narrowName(const CFxMidiDeco& fx)
{
    std::string name;
    // An effect without a descriptor gets an empty name.
    if (const auto* descriptor = fx.descriptor())
        for (const wchar_t c : descriptor->name())
            name.push_back(static_cast<char>(c & 0xFF));
    return name;
}

} // namespace

bool selectChannel(QvAudioProcessor* processor, float outputChoice)
{
    // Returning false also keeps IMidiNotifyBehavior::Do from telling the page about a switch that
    // did not happen.
    if (processor == nullptr)
        return false;
    LiveSigPathModel& live = processor->liveSigPathModel();
    live.SetSplitterParams(0, 0.0f);
    live.SetSplitterParams(1, outputChoice);
    return true;
}

bool loadScene(QvAudioProcessor* processor, int slot)
{
    if (processor == nullptr)
        return false;
    LiveSigPathModel& live = processor->liveSigPathModel();
    // One lock spans the expansion and the load, so no other holder of the mutex can edit between
    // them.
    std::lock_guard edit(live.editMutex());
    // The slots must be expanded before a scene is loaded, and the flag keeps that from being
    // repeated. With no path the expansion is skipped and LoadScene is still called. Slots count
    // from zero, so "switch.scene1" passes 0.
    if (live.m_liveSigPath != nullptr && !live.m_liveSigPath->sceneSlotsExpanded())
        live.ExpandSceneSlot();
    live.LoadScene(slot);
    return true;
}

void IMidiNotifyBehavior::Do(void* argument)
{
    // Do1 stands first in the condition, so the action runs even when there is no editor to tell.
    if (Do1(argument) && editor != nullptr)
        editor->insertBehaviorMessage(name(), Json::Value());
}

void IToggleFxBehavior::Do(void* argument)
{
    // The message is posted whatever the list holds, even empty or null; only an exception from
    // Do1 prevents it.
    const Json::Value toggled = Do1(argument);
    if (editor != nullptr)
        editor->insertBehaviorMessage("toggle_fx", toggled);
}

bool ToggleTunerBehavior::Do1(void*)
{
    if (processor == nullptr || processor->engine() == nullptr)
        return false;
    processor->engine()->setTunerOn(!processor->engine()->isTunerOn());
    return true;
}

Json::Value ToggleAmp1Behavior::Do1(void*)
{
    if (processor == nullptr)
        return Json::Value();
    if (processor->liveSigPathModel().m_liveSigPath == nullptr)
        throw std::runtime_error("uninitialized core");
    return Json::Value(Json::objectValue);
}

Json::Value ToggleAmp2Behavior::Do1(void*)
{
    return toggleMatching(processor, [](const CFxMidiDeco& fx) { return fx.isAmp(); });
}

IBehavior* ToggleFxByNameBehavior::CreateInstance(QvAudioProcessor* p, IProcessorEditor* e, void* parameter)
{
    const auto* effectName = static_cast<const std::string*>(parameter);
    // The name is copied, so the caller's string need only live for the duration of this call.
    return new ToggleFxByNameBehavior(p, e, effectName != nullptr ? *effectName : std::string());
}

Json::Value ToggleFxByNameBehavior::Do1(void*)
{
    return toggleMatching(processor, [this](const CFxMidiDeco& fx) { return narrowName(fx) == effectName; });
}

IBehavior* PresetGotoBehavior::CreateInstance(QvAudioProcessor* p, IProcessorEditor* e, void* parameter)
{
    // The cast is unchecked: a parameter that is not null must really point to a PresetGotoParam.
    // Null gives empty ids.
    const auto* param = static_cast<const PresetGotoParam*>(parameter);
    return param != nullptr ? new PresetGotoBehavior(p, e, param->bankId, param->presetId)
                            : new PresetGotoBehavior(p, e, {}, {});
}

// The base class identifies a behaviour by name alone; the ids are added here so that mappings to
// different presets can be told apart.
Json::Value PresetGotoBehavior::getJsonIdentity() const
{
    Json::Value identity;
    identity["behavior"] = "preset.goto";
    identity["bank_id"] = bankId;
    identity["preset_id"] = presetId;
    return identity;
}

bool PresetGotoBehavior::Do1(void*)
{
    if (processor == nullptr || processor->presetMenuManager() == nullptr)
        return false;
    // The library keys presets by the dashed upper-case form.
    const std::string uuid = juce::Uuid(juce::String(presetId)).toDashedString().toUpperCase().toStdString();
    const std::optional<qv::PresetRef> preset = processor->presetMenuManager()->getPreset(uuid);
    // An id the library does not know ends here, with nothing posted or loaded.
    if (!preset)
        return false;
    // With an editor the request is only passed to the page, with the ids as stored rather than in
    // the normalised form used for the lookup. The preset is loaded directly only when there is no
    // editor.
    if (editor != nullptr) {
        Json::Value parameter;
        parameter["bank_id"] = bankId;
        parameter["preset_id"] = presetId;
        editor->insertBehaviorMessage("preset.goto", parameter);
    } else {
        processor->liveSigPathModel().loadPreset(*preset);
    }
    return true;
}
