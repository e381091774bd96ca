#pragma once

// The input sound-quality monitor: while the page checks the player's input
// before a measurement, a thread ("Monitor Input Sound Quality Thread")
// reads two realtime items of the guitar-modelling block every interval and
// sends them to the page as the event "onWaveformFeedbackStatus":
//   {"input_check_flag": <item 6, 1 after four seconds of good input>,
//    "input_level_status": <item 2, the input detector's status>}
// Page scripts are handed to the web view without waiting, so a stop from
// any thread (the message thread included) ends the thread at once.
#include <juce_core/juce_core.h>

#include <string>

class GuitarModelingModel;

namespace qv {
class IWebview;
}

class MonitorInputSoundQualityThread : public juce::Thread {
public:
    // Neither the web view nor the model is owned; both outlive the monitor.
    MonitorInputSoundQualityThread(int intervalMs, int levelStatusItem, int inputCheckItem, qv::IWebview* webview,
                                   GuitarModelingModel& model);
    // Stops the thread, waiting at most 2 s.
    ~MonitorInputSoundQualityThread() override;

    void run() override;

    // "Native.onNativeNotify('onWaveformFeedbackStatus'," + the styled
    // payload + ")".
    static std::string eventScript(float inputCheckFlag, float inputLevelStatus);

private:
    int m_intervalMs;
    int m_levelStatusItem;
    int m_inputCheckItem;
    qv::IWebview* m_webview;
    GuitarModelingModel& m_model;
};
