#pragma once

// The 22 MIDI behaviours a mapping entry can name. Each keeps the processor
// and the editor it was created with (none before the first editor) and
// runs on the processor's job worker. Behaviours that only tell the page
// (next or previous preset and bank, tap tempo, the looper) do nothing
// visible without an editor; the others act on the engine or the models
// themselves and also tell the page when there is an editor.
#include "core/MIDI/IBehavior.h"

#include <algorithm>
#include <cstddef>
#include <string>

class QvAudioProcessor;
class IProcessorEditor;

// Shared actions; false without a processor.
bool selectChannel(QvAudioProcessor* processor, float outputChoice);
bool loadScene(QvAudioProcessor* processor, int slot);

// Holds the processor and the editor.
class IQvAudioEditorBehavior : public IBehavior {
public:
    IQvAudioEditorBehavior(QvAudioProcessor* processor, IProcessorEditor* editor)
        : processor(processor), editor(editor)
    {
    }
    Json::Value getJsonIdentity() const override { return name(); }

    QvAudioProcessor* processor;
    IProcessorEditor* editor;
};

// Runs Do1 and, when it succeeds and there is an editor, posts a message
// named after the behaviour with a null parameter.
class IMidiNotifyBehavior : public IQvAudioEditorBehavior {
public:
    using IQvAudioEditorBehavior::IQvAudioEditorBehavior;
    void Do(void* argument) override;
    virtual bool Do1(void* argument) { return true; }
};

// Runs Do1, which posts its own message.
class IPresetBehavior : public IQvAudioEditorBehavior {
public:
    using IQvAudioEditorBehavior::IQvAudioEditorBehavior;
    void Do(void* argument) override { Do1(argument); }
    virtual bool Do1(void* argument) = 0;
};

// Runs Do1 (also without an editor) and, with an editor, posts "toggle_fx"
// with the toggled effects.
class IToggleFxBehavior : public IQvAudioEditorBehavior {
public:
    using IQvAudioEditorBehavior::IQvAudioEditorBehavior;
    void Do(void* argument) override;
    virtual Json::Value Do1(void* argument) = 0;
};

// A behaviour name as a template argument.
template <std::size_t N>
struct BehaviorName {
    constexpr BehaviorName(const char (&text)[N]) { std::copy_n(text, N, value); }
    char value[N];
};

// A behaviour whose only action is the page message.
template <BehaviorName Name>
class PageBehavior : public IMidiNotifyBehavior {
public:
    using IMidiNotifyBehavior::IMidiNotifyBehavior;
    static IBehavior* CreateInstance(QvAudioProcessor* p, IProcessorEditor* e, void*) { return new PageBehavior(p, e); }
    std::string name() const override { return Name.value; }
};

// Selects the dual path's output: splitter parameter 0 := 0, parameter 1 :=
// the output choice (0 the first path, 0.001 both, 0.002 the second).
template <BehaviorName Name, int OutputChoice>
class SwitchChannelBehavior : public IMidiNotifyBehavior {
public:
    using IMidiNotifyBehavior::IMidiNotifyBehavior;
    static IBehavior* CreateInstance(QvAudioProcessor* p, IProcessorEditor* e, void*) { return new SwitchChannelBehavior(p, e); }
    std::string name() const override { return Name.value; }
    bool Do1(void*) override { return selectChannel(processor, OutputChoice / 1000.0f); }
};

// Expands the scene data once, then loads the scene slot.
template <BehaviorName Name, int Slot>
class SwitchSceneBehavior : public IMidiNotifyBehavior {
public:
    using IMidiNotifyBehavior::IMidiNotifyBehavior;
    static IBehavior* CreateInstance(QvAudioProcessor* p, IProcessorEditor* e, void*) { return new SwitchSceneBehavior(p, e); }
    std::string name() const override { return Name.value; }
    bool Do1(void*) override { return loadScene(processor, Slot); }
};

// The engine's tuner switched to the opposite of its state.
class ToggleTunerBehavior : public IMidiNotifyBehavior {
public:
    using IMidiNotifyBehavior::IMidiNotifyBehavior;
    static IBehavior* CreateInstance(QvAudioProcessor* p, IProcessorEditor* e, void*) { return new ToggleTunerBehavior(p, e); }
    std::string name() const override { return "utility.tuner"; }
    bool Do1(void*) override;
};

using PresetNextBehavior = PageBehavior<"preset.preset+">;
using PresetPrevBehavior = PageBehavior<"preset.preset-">;
using BankNextBehavior = PageBehavior<"preset.bank+">;
using BankPrevBehavior = PageBehavior<"preset.bank-">;
using SwitchCh1Behavior = SwitchChannelBehavior<"switch.ch1", 0>;
using SwitchCh2Behavior = SwitchChannelBehavior<"switch.ch2", 2>;
using SwitchCh12Behavior = SwitchChannelBehavior<"switch.ch12", 1>;
using TapBpmBehavior = PageBehavior<"utility.tap_bpm">;
using SwitchScene1Behavior = SwitchSceneBehavior<"switch.scene1", 0>;
using SwitchScene2Behavior = SwitchSceneBehavior<"switch.scene2", 1>;
using SwitchScene3Behavior = SwitchSceneBehavior<"switch.scene3", 2>;
using SwitchScene4Behavior = SwitchSceneBehavior<"switch.scene4", 3>;
using ToggleLooperPlayBehavior = PageBehavior<"toggle.looper_play">;
using ToggleLooperReplayBehavior = PageBehavior<"toggle.looper_replay">;
using ToggleLooperClearBehavior = PageBehavior<"toggle.looper_clear">;
using ToggleLooperRecDubBehavior = PageBehavior<"toggle.looper_rec_dub">;
using ToggleLooperUndoRedoBehavior = PageBehavior<"toggle.looper_undo_redo">;

// Changes nothing and reports an empty object: what it should toggle is
// not defined.
class ToggleAmp1Behavior : public IToggleFxBehavior {
public:
    using IToggleFxBehavior::IToggleFxBehavior;
    static IBehavior* CreateInstance(QvAudioProcessor* p, IProcessorEditor* e, void*) { return new ToggleAmp1Behavior(p, e); }
    std::string name() const override { return "switch.amp1"; }
    Json::Value Do1(void*) override;
};

// Toggles every amplifier of the live chain.
class ToggleAmp2Behavior : public IToggleFxBehavior {
public:
    using IToggleFxBehavior::IToggleFxBehavior;
    static IBehavior* CreateInstance(QvAudioProcessor* p, IProcessorEditor* e, void*) { return new ToggleAmp2Behavior(p, e); }
    std::string name() const override { return "switch.amp2"; }
    Json::Value Do1(void*) override;
};

// Toggles every effect of the live chain whose name is the stored one.
class ToggleFxByNameBehavior : public IToggleFxBehavior {
public:
    ToggleFxByNameBehavior(QvAudioProcessor* p, IProcessorEditor* e, std::string effectName)
        : IToggleFxBehavior(p, e), effectName(std::move(effectName))
    {
    }
    // parameter: a pointer to the effect name text.
    static IBehavior* CreateInstance(QvAudioProcessor* p, IProcessorEditor* e, void* parameter);
    std::string name() const override { return "switch." + effectName; }
    Json::Value Do1(void*) override;

    std::string effectName;
};

// Loads a preset by id (the bank id is only passed on to the page).
class PresetGotoBehavior : public IPresetBehavior {
public:
    PresetGotoBehavior(QvAudioProcessor* p, IProcessorEditor* e, std::string bankId, std::string presetId)
        : IPresetBehavior(p, e), bankId(std::move(bankId)), presetId(std::move(presetId))
    {
    }
    // parameter: a pointer to a PresetGotoParam.
    static IBehavior* CreateInstance(QvAudioProcessor* p, IProcessorEditor* e, void* parameter);
    std::string name() const override { return "preset.goto"; }
    Json::Value getJsonIdentity() const override;
    bool Do1(void*) override;

    std::string bankId;
    std::string presetId;
};
