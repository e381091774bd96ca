#pragma once

// The family "AudioProcessorManager": everything of the plug-in instance the
// page steers besides the editable chain. Arguments are read leniently: a
// member of the wrong JSON type counts as missing (defaults 0, false, the
// empty text, null); only the members marked (required) refuse a call.
// "host" marks the commands that tell the host the saved state changed
// (also when they refused their arguments).
//
// Host and machine
//   "AppVersion"          -                          the plug-in's version
//   "AppFormat"           -                          "VST3", "Standalone", "LV2", ... by wrapper type
//   "OSVersion"           -                          the system's name and its os-release version
//   "HostDeviceInfo"      -                          {"osVersion", "osBuild", "cpuModel", "userRegion",
//                                                     "pluginType", "DAW"}
//   "HostVersion"         -                          the host executable's file name
//   "HostName"            -                          the same without its extension
//   "isDebug"             -                          DEBUG_DEV_SETTINGS_ENABLE of debug.json
//   "IsStandaloneMode"    -                          false
// Settings and engine
//   "GetSysSettings"      -                          settings.json, or null
//   "SaveSettings"        the whole settings object  null; replaces settings.json
//   "SetSystemParam"      {"sampleRate", "bufferSize", "channels"}   null
//   "ChannelNum"          -                          the engine's input channel count
//   "SetMousePos"         {"posX", "posY"}           null; moves the pointer later, on the
//                                                     message thread
// Tempo
//   "GetBpmStatus"        -                          {"bpm", "mode"[, "error"]}
//   "SetBpmStatus"        {"mode" (required), "bpm"} {"success"[, "error"]}          host
// Bottom bar, noise gate, doubler, input mixing, output mute, tuner
//   "GetBottomBar" / "SetBottomBar"                  the bottom bar's JSON           host (set)
//   "GetNoiseGateStatus"  -                          {"status"[, "threshold"]}
//   "SetNoiseGate"        {"enabled" (required), "threshold"}   bool                host
//   "TriggerNoiseGateLearningAsync"  {"promiseId"}   null; the promise settles with the
//                                                     learned threshold or null
//   "GetDoubler" / "SetDoubler"                      the doubler's JSON              host (set)
//   "SetInputMixingMode"  {"mix"}                    null                            host
//   "GetInputMixingMode"  -                          {"enabled", "mix"}
//   "SetOutputMuteState"  {"muted" (required)}       null                            host
//   "GetOutputMuteState"  -                          bool
//   "GetTunerStatus"      -                          {"a4freq", "active", "muted"}
//   "GetTunerPitchInfo"   -                          {"note", "offset"}
//   "ToggleTuner" / "ToggleTunerMute"                the new state                   host
//   "SetTunerA4Frequency" {"a4freq" (required)}      bool; 420 to 460 Hz
// Input level detection (events "audioProcessor.onAutoDetectValueChange" and
// "audioProcessor.onAutoDetectValueFinish")
//   "StartAudoDetectVolume", "StartAudoDetectVolumeWithoutTimeLimit",
//   "CancelAudoDetectVolume"                         null
// Page data and diagnostics
//   "LoadFrontEndData"    {"key", "isInstanceScope"}           the stored value, or null
//   "SaveFrontEndData"    {"key", "value", "isInstanceScope"}  null
//   "GetPerformanceMeasurement"  -                   {"cpuCores", "cpuLoad", "dspLoad",
//                                                     "memUsageLoad", "memUsageMB", "xRunCount"}
//   "LogAbnormalAudioInfoAndTryAbort"  -             null; an ERROR report
//   "isPreviewingPreset"  -                          false
#include "core/AliveToken.h"
#include "core/NativeCommandHandler/NativeCommandHandler.h"

#include <memory>
#include <string>
#include <string_view>

class AudioProcessorManagerNativeCommandHandler : public NativeCommandHandler {
public:
    AudioProcessorManagerNativeCommandHandler();
    // Stops a running detection and cuts the detection thread and a pending
    // learning reply off the page, without waiting for either.
    ~AudioProcessorManagerNativeCommandHandler() override;

private:
    // Host and machine, settings, engine.
    static void hostDeviceInfo(NativeContext& ctx);
    static void saveSettings(NativeContext& ctx);
    static void setSystemParam(NativeContext& ctx);
    static void setMousePos(NativeContext& ctx);
    // Tempo.
    static void getBpmStatus(NativeContext& ctx);
    static void setBpmStatus(NativeContext& ctx);
    // Bottom bar.
    static void setBottomBar(NativeContext& ctx);
    static void getNoiseGateStatus(NativeContext& ctx);
    static void setNoiseGate(NativeContext& ctx);
    void triggerNoiseGateLearning(NativeContext& ctx);
    static void setInputMixingMode(NativeContext& ctx);
    static void setOutputMuteState(NativeContext& ctx);
    static void getTunerStatus(NativeContext& ctx);
    static void setTunerA4Frequency(NativeContext& ctx);
    // Input level detection.
    void startDetection(NativeContext& ctx, bool timeLimited);
    static void cancelDetection(NativeContext& ctx);
    // Page data and diagnostics.
    static void loadFrontEndData(NativeContext& ctx);
    static void saveFrontEndData(NativeContext& ctx);
    static void performanceMeasurement(NativeContext& ctx);
    static void logAbnormalAudioInfo(NativeContext& ctx);

    // Expires with the family: the detection thread and the learning job
    // reach the editor, its web view and the level model only through it.
    std::shared_ptr<qv::AliveToken> m_page = qv::AliveToken::create();
};

namespace qv::host_facts {

// "VST" 1, "VST3" 2, "Audio Unit" 3, "AAX" 5, "Standalone" 6, "LV2" 8 in
// JUCE's numbering of wrapper types; "Undefined" for any other.
std::string appFormat(int wrapperType);
// The file name of an executable's path (all of it without a "/"), and the
// same up to its last dot (a leading dot stays).
std::string fileName(std::string_view path);
std::string fileNameWithoutExtension(std::string_view path);
// VERSION_ID of an os-release text, unquoted; empty without one.
std::string osReleaseVersion(std::string_view osRelease);

} // namespace qv::host_facts
