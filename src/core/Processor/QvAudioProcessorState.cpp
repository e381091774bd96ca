// The plug-in state the host keeps in its project: one JSON document.
#include "core/JsonFile.h"
#include "base/Log.h"
#include "core/Processor/PluginState.h"
#include "core/Processor/QvAudioProcessor.h"

#include <json/json.h>

#include <cstring>

namespace {

const qv::log::Logger systemLogger{"system"};

} // namespace

// Gathers the whole document as styled JSON text. A failure in any step leaves as an exception,
// which getStateInformation catches.
std::string QvAudioProcessor::stateText()
{
    // The preview is told to stop before the application model is serialized below.
    if (m_qveditor)
        m_qveditor->stopPresetPreview();
    else
        systemLogger.warn("m_qveditor == nullptr.");

    Json::Value state(Json::objectValue);
    state["appModel"] = m_appModel.serializeToJson();
    state["appMuteState"] = m_processorManager ? m_processorManager->getMuteState() : false;
    state["m_preset_view_type"] = m_presetViewType.load();
    nlohmann::json bpm;
    {
        // The inner block ends the tempo lock once the values are copied out, so it is not held
        // during the conversion or while the other fields are read.
        auto manager = m_bpmManager.lock();
        bpm = manager->serialize();
    }
    state["bpm"] = pluginstate::toJsoncpp(bpm);
    const int status = m_processorManager ? m_processorManager->getEnableMonoStereoStatus() : 0;
    // Only status 1 or 2 writes a MonoChannel: 2 gives MonoStereo true and MonoChannel 2, while 0
    // gives MonoStereo false alone.
    if (status == 1 || status == 2) {
        state["MonoStereo"] = true;
        state["MonoChannel"] = status;
    } else {
        state["MonoStereo"] = false;
    }
    state["windowWidth"] = windowWidth;
    state["windowHeight"] = windowHeight;
    // Stored as a yes or no: mode 0 becomes true and every other mode false.
    state["inputMixingMode"] = m_inputMode.load() == 0;
    state["frontendInstanceData"] = *m_frontendInstanceData.lock();
    return state.toStyledString();
}

void QvAudioProcessor::getStateInformation(juce::MemoryBlock& destData)
{
    try {
        // The text is complete before the host's block is touched, so a failed serialization
        // leaves the block as it was.
        const std::string text = stateText();
        const std::size_t n = text.size() + 1; // with its NUL
        // The block grows but does not shrink: 10 characters need 11 bytes, so a block of 4 grows
        // to 11, while one of 64 keeps its size and has its first 11 bytes written.
        if (destData.getSize() < n)
            destData.setSize(n, false);
        std::memcpy(destData.getData(), text.c_str(), std::min(destData.getSize(), n));
    } catch (const std::exception& e) {
        systemLogger.error("getStateInformation failed: {}", e.what());
    } catch (...) {
        systemLogger.error("getStateInformation failed");
    }
}

void QvAudioProcessor::setStateInformation(const void* data, int sizeInBytes)
{
    try {
        setStateInformationGuarded(data, sizeInBytes);
    } catch (const std::exception& e) {
        systemLogger.error("setStateInformation failed: {}", e.what());
    } catch (...) {
        systemLogger.error("setStateInformation failed");
    }
}

void QvAudioProcessor::setStateInformationGuarded(const void* data, int sizeInBytes)
{
    systemLogger.debug("setStateInformation called, sizeInBytes=[{}]", sizeInBytes);
    Json::Value state;
    // Returns before any member has changed, so an unreadable document keeps the current state.
    if (!pluginstate::parse(data, sizeInBytes, state)) {
        systemLogger.error("setStateInformation parsing fail");
        return;
    }
    if (juce::PluginHostType().isProTools()) {
        systemLogger.info("Is Pro Tools calling setStateInformation in message thread: {}",
                          juce::MessageManager::existsAndIsCurrentThread());
        // The lambda holds its own copy of the document, because it may run after this function
        // and its local have gone.
        postToMessageThread([state](QvAudioProcessor& p) { p.setStateInformationImpl(state); });
        return;
    }
    setStateInformationImpl(state);
}

// Applies a parsed document in a fixed order. Most absent fields keep their current value, but the
// preset view type and the front-end data are overwritten each time.
void QvAudioProcessor::setStateInformationImpl(const Json::Value& state)
{
    const pluginstate::Document document = pluginstate::read(state);

    if (document.muted && m_processorManager)
        m_processorManager->muteOutput(*document.muted);

    m_presetViewType = document.presetViewType;

    if (document.monoStereoStatus && m_processorManager)
        m_processorManager->setEnableMonoStereoStatus(*document.monoStereoStatus);

    if (!document.appModel.isNull()) {
        // A standard exception from the model is logged here, so the tempo, window size and input
        // mode are still restored.
        try {
            m_appModel.deserializeJson(document.appModel);
        } catch (const std::exception& e) {
            systemLogger.error("failed to restore the application model: {}", e.what());
        }
    }

    if (m_processorManager && document.bpm) {
        // The live model's edit mutex before the tempo lock, the order of a
        // preset load applying its tempo.
        std::lock_guard edit(liveSigPathModel().editMutex());
        auto manager = m_bpmManager.lock();
        manager->deserialize(*document.bpm, m_processorManager.get(), liveSigPathModel());
    }

    if (document.windowWidth)
        windowWidth = *document.windowWidth;
    if (document.windowHeight)
        windowHeight = *document.windowHeight;

    if (document.inputMode)
        m_inputMode.store(*document.inputMode);

    *m_frontendInstanceData.lock() = document.frontendInstanceData;
    // Set after the restored values are in place, and also when the model's restore was caught
    // above.
    m_appModel.project()->guitarModeling()->setParametersReady(true);

    // Comes last so that a reloaded page meets the restored state; a page that has not finished
    // loading is left alone.
    if (m_qveditor && m_qveditor->pageLoaded())
        m_qveditor->reloadPage();
}
