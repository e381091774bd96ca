// The MIDI behaviours' factories with the mapping file, and the first
// start's module-preset folder.
#include "core/ProductConstant.h"
#include "core/Processor/MidiBehaviors.h"
#include "core/Processor/QvAudioProcessor.h"

#include <utility>

namespace fs = std::filesystem;

namespace {

using CreateInstance = IBehavior* (*)(QvAudioProcessor*, IProcessorEditor*, void*);

// Registration order matters only for readers; names are unique.
const std::pair<const char*, CreateInstance> kBehaviors[] = {
    {"preset.preset+", &PresetNextBehavior::CreateInstance},
    {"preset.preset-", &PresetPrevBehavior::CreateInstance},
    {"preset.bank+", &BankNextBehavior::CreateInstance},
    {"preset.bank-", &BankPrevBehavior::CreateInstance},
    {"switch.amp1", &ToggleAmp1Behavior::CreateInstance},
    {"switch.amp2", &ToggleAmp2Behavior::CreateInstance},
    {"switch.ch1", &SwitchCh1Behavior::CreateInstance},
    {"switch.ch2", &SwitchCh2Behavior::CreateInstance},
    {"switch.ch12", &SwitchCh12Behavior::CreateInstance},
    {"utility.tuner", &ToggleTunerBehavior::CreateInstance},
    {"utility.tap_bpm", &TapBpmBehavior::CreateInstance},
    {"switch.fx", &ToggleFxByNameBehavior::CreateInstance},
    {"preset.goto", &PresetGotoBehavior::CreateInstance},
    {"switch.scene1", &SwitchScene1Behavior::CreateInstance},
    {"switch.scene2", &SwitchScene2Behavior::CreateInstance},
    {"switch.scene3", &SwitchScene3Behavior::CreateInstance},
    {"switch.scene4", &SwitchScene4Behavior::CreateInstance},
    {"toggle.looper_play", &ToggleLooperPlayBehavior::CreateInstance},
    {"toggle.looper_replay", &ToggleLooperReplayBehavior::CreateInstance},
    {"toggle.looper_clear", &ToggleLooperClearBehavior::CreateInstance},
    {"toggle.looper_rec_dub", &ToggleLooperRecDubBehavior::CreateInstance},
    {"toggle.looper_undo_redo", &ToggleLooperUndoRedoBehavior::CreateInstance},
};

} // namespace

void QvAudioProcessor::initMidiProcessor()
{
    const fs::path path = product_constant::docPath() / "midi.json";
    // The factories capture this pointer by value, null or not. They do not notice an editor
    // created later, so this method has to run again after one is made.
    IProcessorEditor* editor = m_qveditor.get();
    for (const auto& [name, create] : kBehaviors)
        m_midiProcessor.RegisterCreateFunction(
            name, [this, editor, create = create](void* parameter) { return create(this, editor, parameter); });
    // Read last, so that all behaviours are registered by the time the mapping file is loaded.
    m_midiProcessor.LoadSetting(path.string());
}

void QvAudioProcessor::initAllProductsPresetFolders()
{
    const fs::path source = product_constant::resourcePath() / "FactoryModulePresets";
    const fs::path target = product_constant::docModulePresetsPath();
    std::error_code ec;
    // An existing folder means this is not the first start. Nothing is copied then, so module
    // presets the user has changed or deleted are not brought back.
    if (fs::exists(target, ec))
        return;
    fs::create_directories(target, ec);
    // A missing or unreadable source sets ec, and the loop ends before its first pass. An error
    // while stepping to the next entry ends it too.
    for (fs::directory_iterator it(source, ec), end; !ec && it != end; it.increment(ec)) {
        // Only folders are copied; loose files directly under the source are passed over.
        if (!it->is_directory(ec))
            continue;
        const fs::path dest = target / it->path().filename();
        if (fs::exists(dest, ec))
            continue;
        // A failed copy is kept apart from ec, which the loop condition tests, and the loop goes
        // on with the next folder.
        std::error_code copyError;
        fs::create_directories(dest, copyError);
        // As dest already exists, the folder's contents are copied into it without another level:
        // source/A/x ends up as target/A/x.
        fs::copy(it->path(), dest, fs::copy_options::recursive, copyError);
    }
}
