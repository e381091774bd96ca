#pragma once

// The family "Javo": the page asks the USB controller for its values, sets
// them and asks whether it is connected. Answers come only as events:
//
//   "Javo.OnDeviceParamsChanged"  {"<value name>": <integer or text>}
//   "Javo.OnConnected"            {"connectState": true | false}
//
// Commands (a set's argument is the whole argument value as an integer:
// booleans 0 or 1, anything else not a number 0; the device takes 0..127):
//
//   "RequestSerialNumber" "RequestFirmwareVersion" "RequestInputGain"
//   "RequestInputTone" "RequestDirectMonitorState" "RequestOutputVolume"
//   "RequestBrightness"                                     none     null
//   "SetInputGain" "SetInputTone" "SetDirectMonitorState"
//   "SetOutputVolume" "SetBrightness"                       integer  null
//   "InitAutoGain"              sets the automatic gain to 0  null
//   "ForceUseJavoAudioDevice"                                        false
//   "GetConnectState"                                     true | false
//
// Without the controller's ports requests and sets go nowhere and still
// answer null. The family attaches itself to the controller objects when it
// is built and detaches when it goes; events come from the input port's
// thread and from the connection check's thread.
#include "core/Javo/JavoManager.h"
#include "core/NativeCommandHandler/NativeCommandHandler.h"

class JavoNativeCommandHandler final : public NativeCommandHandler,
                                       public JavoCommandListener,
                                       public JavoConnectionEventListener {
public:
    JavoNativeCommandHandler(JavoManager& manager, NativeCommandEditor& editor);
    ~JavoNativeCommandHandler() override;

    void onReceiveJavoCommand(const std::string& name, int value) override;
    void onReceiveJavoCommand(const std::string& name, const std::string& text) override;
    void onJavoConnectStateChanged(bool connected) override;

private:
    JavoManager& m_manager;
    NativeCommandEditor& m_editor;
};
