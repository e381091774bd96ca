#pragma once

// The family "Native": the page's questions about the machine and the
// window, and the few window actions it needs. Nothing here changes what
// the host saves.
//
//   "Alert"              {"message"}        null    information box; returns when dismissed
//   "WebviewInited"      -                  null    shows the web view (message thread)
//   "LaunchInBrowser"    "<url>"            null    opens an http(s) or mailto URL in the
//                                                   user's browser
//   "Is64bitCpuArch"     -                  true
//   "IsRetinaDisplay"    -                  bool    any screen scaled above 1
//   "MACAddress"         -                  text    "aa:bb:cc:dd:ee:ff", or null
//   "CurrentSampleRate"  -                  number  the process's DSP rate
//   "IsDebugLogEnabled"  -                  bool    "DEBUG_LOG_ENABLE" of debug.json
//   "DefaultWindowSize"  -                  {"height": 900, "width": 1440}
//   "PluginResizing"     {"x", "y"}         null    resizes the host window (message thread)
#include "core/NativeCommandHandler/NativeCommandHandler.h"

class NativeNativeCommandHandler : public NativeCommandHandler {
public:
    NativeNativeCommandHandler();

    static constexpr int kDefaultWidth = 1440;
    static constexpr int kDefaultHeight = 900;

private:
    static void alert(NativeContext& ctx);
    static void webviewInited(NativeContext& ctx);
    static void launchInBrowser(NativeContext& ctx);
    static void isRetinaDisplay(NativeContext& ctx);
    static void macAddress(NativeContext& ctx);
    static void pluginResizing(NativeContext& ctx);
};
