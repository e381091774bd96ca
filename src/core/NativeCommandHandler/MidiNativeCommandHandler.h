#pragma once

// The family "MIDIControl": how the page edits MIDI control. Two kinds of
// settings are involved:
//
// - The global settings of the MIDI mapping (in memory only; the mapping
//   file is never written): on/off, the listened channels, the behaviours
//   bound to control-change ("cc") and program-change ("pc") numbers, and
//   the learn window.
//
//   "QueryGlobalSetting"                               the settings document
//   "Enable" / "Disable"                               null
//   "SelectChannel"    [channel, ...]                  null; the distinct
//                      channels in ascending order up to the first outside
//                      1..16
//   "StartMIDILearn"                                   null; opens the window
//   "NewAssignment"    "type", "behavior", "control_number" | "pc_number"
//                      0 added, -1 refused, -2 unknown type
//   "DeleteAssignment" "type", "behavior", "control_number" | "pc_number"
//                      (pc: also "bank_id", "preset_id")    0
//   "UpdateAssignment" "type", "behavior", "old_number", "new_number",
//                      "bank_id", "preset_id"
//                      0 moved, -1 refused, -2 unknown type, null for a pc
//                      behaviour other than "preset.goto"
//
// - The effect assignments of the live chain's members: per parameter (997:
//   the on/off switch) one MIDI controller and one host-automation slot,
//   -1 for none, kept per preset in the preset folder's midi.json.
//
//   "QueryFxAssignments"  "effect_index"     {"power", "parameters"}, {}
//                                            when nothing assignable is there
//   "UpdateFxAssignments" "index", "power", "parameters"   0, or -1 when a
//                         slot was held by another parameter
//   "SetCcNumber"         "effect_index", "knob_index", "cc_number"   null
//   "SetAutomationProgramNumber" "effect_index", "knob_index",
//                         "program_number"                  true | false
//   "SaveMidiSetting" / "LoadMidiSetting"    null; the current preset's
//                         midi.json written / read back
//
// Numbers given as text are read by their leading digits for the controller
// and program numbers of "NewAssignment" and "DeleteAssignment"; elsewhere
// an argument of the wrong JSON type reads like a missing one. Without a
// live signal path the effect commands answer {"error": "uninitialized
// core"}. A slot newly bound is told to the host with its value. The effect
// commands hold the live model's edit mutex (the chain's readers on the MIDI
// worker take it too); the global ones only the mapping's own lock, never
// while holding the edit mutex or the preset library's lock.
#include "core/NativeCommandHandler/NativeCommandHandler.h"

namespace qv {
class LiveSigPathImpl;
}
class LiveSigPathModel;
class MidiMapping;

class MidiNativeCommandHandler final : public NativeCommandHandler {
public:
    // Both belong to the processor, outlive the family and are not null.
    MidiNativeCommandHandler(MidiMapping* midiProcessor, LiveSigPathModel* model);
    ~MidiNativeCommandHandler() override = default;

private:
    // The model's live signal path, or none (the reply then says so).
    qv::LiveSigPathImpl* livePath(NativeContext& ctx) const;

    void newAssignment(NativeContext& ctx);
    void deleteAssignment(NativeContext& ctx);
    void updateAssignment(NativeContext& ctx);
    void selectChannel(NativeContext& ctx);

    void queryFxAssignments(NativeContext& ctx);
    void updateFxAssignments(NativeContext& ctx);
    void setCcNumber(NativeContext& ctx);
    void setAutomationProgramNumber(NativeContext& ctx);
    void saveMidiSetting(NativeContext& ctx);
    void loadMidiSetting(NativeContext& ctx);

    MidiMapping* m_midiProcessor;
    LiveSigPathModel* m_model;
};
