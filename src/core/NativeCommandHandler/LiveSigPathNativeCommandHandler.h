#pragma once

// The family "LiveSigPath": how the page reads and edits the live signal
// path. 59 commands; "Undo" marks those that run through the undo history,
// "Host" those that end by telling the host the plug-in state changed.
//
//   chain     NotifySigPathUpdate, SwitchToNewSigPath (Host), Undo, Redo
//             (Host, reply true), EnableAutoTakeUndoRedoSnapshot, and
//             through the history (Undo, Host): ToggleDualPath, ReplaceFx,
//             RepositionItem, RemoveFx, InsertFx, ReplaceAmp,
//             ReplaceSigPathFromAIPresetData
//                                     (ChainCommands.h, EditCommands.h)
//   blocks    SelectFx, GetBinaryData, ChangeAmpCabModule (Host), SetAmpCabParam
//             (Host), GetAmpCabParams, SetMixerParams (Host),
//             GetFxRealTimeData, GetGearParameterText, SetGearParameter
//             (Host; message thread), GetActiveBlocks, GetFx, GetFxs
//                                                     (BlockCommands.h)
//   scenes    the 17 scene commands                   (SceneCommands.h)
//   presets   the 7 module-preset commands, LoadModulePreset (Host)
//                                                     (ModulePresetCommands.h)
//   queries   GetSigpathObjType, DumpCurrentSigPath, GetDspIDs,
//             GetDspParameters, SetFxParamToDefaultValue
//                                                     (ChainQueryCommands.h)
//   neural    GetNamModels, LoadNamModel              (NeuralModelCommands.h)
//   cabinet   OpenImportIrPopupAsync (Host; message thread; promise),
//             GetCabIrList, SetCabIR (Host), GetCabIR (CabinetIrCommands.h)
//
// Addresses, ids and values as the headers named say; an argument of the
// wrong JSON type reads like a missing one. While the model has no live
// signal path every command but NotifySigPathUpdate logs ERROR
// "uninitialized core" and answers null.
#include "core/NativeCommandHandler/LiveSigPath/SigPathTarget.h"
#include "core/NativeCommandHandler/NativeCommandHandler.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <optional>

class CommandManager;
class LiveSigPathModel;
class QvAudioProcessor;

class LiveSigPathNativeCommandHandler : public NativeCommandHandler {
public:
    // The four belong to the processor and outlive the family.
    LiveSigPathNativeCommandHandler(LiveSigPathModel* model, NativeCommandEditor* editor, QvAudioProcessor* processor,
                                    CommandManager* commandManager);
    ~LiveSigPathNativeCommandHandler() override;

private:
    using SigPathCommand = qv::livesigpath::SigPathCommand;

    // The model and its live signal path; nothing (ERROR line) without one.
    std::optional<qv::livesigpath::SigPathTarget> target() const;
    // The command on the target, then (tellHost) the host told.
    Command onPath(SigPathCommand command, bool tellHost = false);

    void notifySigPathUpdate(NativeContext& ctx);
    void setGearParameter(NativeContext& ctx);
    void openImportIrPopupAsync(NativeContext& ctx);

    LiveSigPathModel* m_model;
    NativeCommandEditor* m_editor;
    QvAudioProcessor* m_processor;
    CommandManager* m_commandManager;
    qv::TarnLiveSigPathImpl* m_core;
    // The impulse-response dialog: one at a time, message thread only.
    std::unique_ptr<juce::FileChooser> m_irChooser;
    bool m_irDialogOpen = false;
    // Expires with the family: a dialog closing later finds it gone.
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
};
