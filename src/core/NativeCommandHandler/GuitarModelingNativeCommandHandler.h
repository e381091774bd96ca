#pragma once

// The family "GuitarModeling": the guitar-modelling block's parameters and
// realtime values, the instruction-page flag, the player's instruments with
// their measured and default pickup responses, the guitar-modelling presets
// and the input monitor. Every command is synchronous and replies at once;
// arguments are read as the JSON library converts them (a missing member is
// 0, "" or false; a conversion that fails answers {"error"} through the
// dispatcher, except in SetFxParameter, which logs it and changes nothing).
//
//   "IsFxParameterReady"     -                               the parameters-ready flag
//   "GetFxParameter"         {"index"}                       the parameter's value; null outside the block's
//   "SetFxParameter"         {"index", "value"}              null; state 0.25 and 0.5 (Input Check,
//                                                             Analyzing) switch the live signal path off, other
//                                                             states on; a pickup position of 3 or more is
//                                                             taken as a default slot (value - 3)
//   "GetRealTimeData"        {"index"}                       the block's realtime item; null for none
//   "AddInstrument"          {"nickName", "type", "body", "pickupList"}
//                                                            {"instrumentId", "isSuccess", "data": {"profilingList"}}
//   "SetInstrument"          {"instrumentId", "nickName", "type", "body", "pickupList"}
//                                                            {"isSuccess", "data": {"profilingList"}}
//   "DeleteInstrument"       {"instrumentId"}                {"isSuccess"}
//   "GetInstrumentList"      -                               the instrument items
//   "GetSkipInstructionPage" -                               {"enable"}
//   "SetSkipInstructionPage" {"enable"}                      {"isSuccess"}
//   "FinishProfiling"        {"instrumentId", "pickupType"}  {"isSuccess"}; stores the block's measured response
//   "LoadProfilingData"      {"instrumentId", "pickupType"}  {"isSuccess"}; gives a stored slot to the block
//   "SavePreset"             {"presetId", "presetName", "instrumentId", "pickupType"}   {"isSuccess"}
//   "SaveAsPreset"           {"presetName", "instrumentId", "pickupType"}   {"presetId", "isSuccess"}
//   "GetPresetList"          -                               the preset items
//   "LoadPreset"             {"presetId"}                    {"isSuccess"}
//   "DeletePreset"           {"presetId"}                    {"isSuccess"}
//   "GetCurrentPreset"       -                               {"presetId"}
//   "StartMonitorInputSound" -                               true; false while the monitor runs
//   "StopMonitorInputSound"  -                               true
//   "GetWaveformData"        -                               {"value"}: the block's input peak, two decimals
//   "SaveTempPreset"         {"presetId", "instrumentId", "pickupType"}   {"isSuccess"}
//   "LoadTempPreset"         -                               {"isSuccess"[, "data": {"presetId",
//                                                             "instrumentId", "pickupType"}]}
//
// Profiling slots ("pickupType"): 0 to 2 hold the measured responses of the
// neck, middle and bridge pickup, 3 to 5 their built-in default responses;
// a slot's pickup is the slot, or the slot - 3. "isSuccess" is false also
// when a list file could not be written.
#include "core/NativeCommandHandler/MonitorInputSoundQualityThread.h"
#include "core/NativeCommandHandler/NativeCommandHandler.h"

#include <memory>
#include <mutex>
#include <string>

class GuitarModelingModel;

class GuitarModelingNativeCommandHandler : public NativeCommandHandler {
public:
    GuitarModelingNativeCommandHandler(QvAudioProcessor& processor, NativeCommandEditor& editor);
    // Stops a running monitor first.
    ~GuitarModelingNativeCommandHandler() override;

    // Stores the built-in default response of each pickup the arguments'
    // "pickupList" names (position -1: all three, else that one) as slot
    // position + 3 of the instrument, chosen by the arguments' "type" (0 to
    // 11) and the pickup kind (1 single-coil, 2 humbucker). Writes
    // "isSuccess" for each pickup handled and "data"."profilingList" (the
    // slots stored, null for none) into the reply.
    void AddDefaultProfiling(const std::string& instrumentId, NativeContext& ctx, int position);

private:
    void getFxParameter(NativeContext& ctx);
    void setFxParameter(NativeContext& ctx);
    void bypassSoundFlow(float state);
    void getRealTimeData(NativeContext& ctx);
    void addInstrument(NativeContext& ctx);
    void setInstrument(NativeContext& ctx);
    void deleteInstrument(NativeContext& ctx);
    static void getSkipInstructionPage(NativeContext& ctx);
    static void setSkipInstructionPage(NativeContext& ctx);
    void finishProfiling(NativeContext& ctx);
    void loadProfilingData(NativeContext& ctx);
    void savePreset(NativeContext& ctx);
    void saveAsPreset(NativeContext& ctx);
    void loadPreset(NativeContext& ctx);
    void deletePreset(NativeContext& ctx);
    void startMonitor(NativeContext& ctx);
    void stopMonitor(NativeContext& ctx);
    void getWaveformData(NativeContext& ctx);
    void saveTempPreset(NativeContext& ctx);
    void loadTempPreset(NativeContext& ctx);

    // Binary item `item` of the block as an array of numbers; empty when the
    // block has no such item or could not give it.
    Json::Value readResponse(int item);

    QvAudioProcessor* m_pQvAudioProcessor;
    NativeCommandEditor* m_editor;
    GuitarModelingModel& m_model;
    // Start and stop may come from two request threads at once.
    std::mutex m_monitorLock;
    std::unique_ptr<MonitorInputSoundQualityThread> m_monitor;
};
