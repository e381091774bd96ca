/*
 * Polls two realtime values of the guitar-modelling block on a thread of its own and pushes them
 * to the page as a script call. The loop waits one interval, reads both items and hands the text
 * built by eventScript to the web view, until the thread is told to stop. Constructing the object
 * does not start the thread; its owner must.
 */
#include "core/NativeCommandHandler/MonitorInputSoundQualityThread.h"

#include "core/NativeCommandHandler/NativeCommandHandler.h"
#include "core/QvModel/GuitarModelingModel.h"
#include "core/WebView/IWebview.h"

MonitorInputSoundQualityThread::MonitorInputSoundQualityThread(int intervalMs, int levelStatusItem, int inputCheckItem,
                                                               qv::IWebview* webview, GuitarModelingModel& model)
    : juce::Thread("Monitor Input Sound Quality Thread")
    , m_intervalMs(intervalMs)
    , m_levelStatusItem(levelStatusItem)
    , m_inputCheckItem(inputCheckItem)
    , m_webview(webview)
    , m_model(model)
{
}

MonitorInputSoundQualityThread::~MonitorInputSoundQualityThread()
{
    // Has to happen here, while the members that run uses still exist.
    stopThread(2000);
}

std::string MonitorInputSoundQualityThread::eventScript(float inputCheckFlag, float inputLevelStatus)
{
    Json::Value payload(Json::objectValue);
    payload["input_check_flag"] = static_cast<double>(inputCheckFlag);
    payload["input_level_status"] = static_cast<double>(inputLevelStatus);
    return "Native.onNativeNotify('onWaveformFeedbackStatus'," + qv::native_command_handler::styledText(payload) + ")";
}

void MonitorInputSoundQualityThread::run()
{
    // Waiting comes first, so the first event arrives one interval after the start.
    while (!threadShouldExit()) {
        // A stop request wakes the wait.
        wait(m_intervalMs);
        if (threadShouldExit())
            break;
        // Reset each round: without a block the page still gets its event, with both values 0.
        float levelStatus = 0.0f;
        float inputCheck = 0.0f;
        if (qv::tarn::IBlock* block = m_model.core()) {
            block->getRealtimeData(m_levelStatusItem, &levelStatus, sizeof(float));
            block->getRealtimeData(m_inputCheckItem, &inputCheck, sizeof(float));
        }
        if (m_webview != nullptr)
            m_webview->evaluateScript(eventScript(inputCheck, levelStatus));
    }
}
