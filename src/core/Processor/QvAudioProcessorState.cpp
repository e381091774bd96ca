// The plug-in state the host keeps in its project: one JSON document.
#include "core/JsonFile.h"
#include "core/Log.h"
#include "core/Processor/QvAudioProcessor.h"

#include <json/json.h>

#include <cstring>

namespace {

const qv::log::Logger systemLogger{"system"};

// jsoncpp to nlohmann through compact text; null when it does not convert.
nlohmann::json toNlohmann(const Json::Value& value)
{
    Json::StreamWriterBuilder writer;
    writer["indentation"] = "";
    return nlohmann::json::parse(Json::writeString(writer, value), nullptr, false);
}

Json::Value toJsoncpp(const nlohmann::json& value)
{
    Json::Value result;
    json::parseJsonText(value.dump(), result);
    return result;
}

} // namespace

std::string QvAudioProcessor::stateText()
{
    if (m_qveditor)
        m_qveditor->stopPresetPreview();
    else
        systemLogger.warn("m_qveditor == nullptr.");

    Json::Value state(Json::objectValue);
    state["appModel"] = m_appModel.serializeToJson();
    state["appMuteState"] = m_processorManager ? m_processorManager->getMuteState() : false;
    state["m_preset_view_type"] = m_presetViewType;
    nlohmann::json bpm;
    {
        auto manager = m_bpmManager.lock();
        bpm = manager->serialize();
    }
    state["bpm"] = toJsoncpp(bpm);
    const int status = m_processorManager ? m_processorManager->getEnableMonoStereoStatus() : 0;
    if (status == 1 || status == 2) {
        state["MonoStereo"] = true;
        state["MonoChannel"] = status;
    } else {
        state["MonoStereo"] = false;
    }
    state["windowWidth"] = windowWidth;
    state["windowHeight"] = windowHeight;
    state["inputMixingMode"] = m_inputMode.load() == 0;
    state["frontendInstanceData"] = m_frontendInstanceData;
    return state.toStyledString();
}

void QvAudioProcessor::getStateInformation(juce::MemoryBlock& destData)
{
    try {
        const std::string text = stateText();
        const std::size_t n = text.size() + 1; // with its NUL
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
    if (data == nullptr || sizeInBytes <= 0) {
        systemLogger.error("setStateInformation parsing fail");
        return;
    }
    std::string text(static_cast<const char*>(data), static_cast<std::size_t>(sizeInBytes));
    // The document ends at its NUL; the reader ignores what follows it.
    if (const auto end = text.find('\0'); end != std::string::npos)
        text.resize(end);
    Json::Value state;
    if (!json::parseJsonText(text, state)) {
        systemLogger.error("setStateInformation parsing fail");
        return;
    }
    if (juce::PluginHostType().isProTools()) {
        systemLogger.info("Is Pro Tools calling setStateInformation in message thread: {}",
                          juce::MessageManager::existsAndIsCurrentThread());
        postToMessageThread([state](QvAudioProcessor& p) { p.setStateInformationImpl(state); });
        return;
    }
    setStateInformationImpl(state);
}

void QvAudioProcessor::setStateInformationImpl(const Json::Value& state)
{
    // A member of an unexpected type is skipped; the rest still applies.
    const bool object = state.isObject();
    auto member = [&](const char* key) -> const Json::Value& {
        static const Json::Value null;
        return object && state.isMember(key) ? state[key] : null;
    };

    if (member("appMuteState").isBool() && m_processorManager)
        m_processorManager->muteOutput(member("appMuteState").asBool());

    const Json::Value& viewType = member("m_preset_view_type");
    m_presetViewType = viewType.isInt() ? viewType.asInt() : 0;

    const Json::Value& monoStereo = member("MonoStereo");
    if (!monoStereo.isNull() && m_processorManager) {
        int status = 0;
        if (monoStereo.isBool() && monoStereo.asBool()) {
            const Json::Value& channel = member("MonoChannel");
            if (channel.isNull())
                status = 1;
            else if (channel.isInt() && (channel.asInt() == 1 || channel.asInt() == 2))
                status = channel.asInt();
        }
        if (monoStereo.isBool())
            m_processorManager->setEnableMonoStereoStatus(status);
    }

    if (!member("appModel").isNull()) {
        try {
            m_appModel.deserializeJson(member("appModel"));
        } catch (const std::exception& e) {
            systemLogger.error("failed to restore the application model: {}", e.what());
        }
    }

    if (m_processorManager && object && state.isMember("bpm")) {
        const nlohmann::json bpm = toNlohmann(state["bpm"]);
        // The live model's edit mutex before the tempo lock, the order of a
        // preset load applying its tempo.
        std::lock_guard edit(liveSigPathModel().editMutex());
        auto manager = m_bpmManager.lock();
        manager->deserialize(bpm, m_processorManager.get(), liveSigPathModel());
    }

    if (object && state.isMember("windowWidth")) {
        const Json::Value& width = state["windowWidth"];
        const Json::Value& height = member("windowHeight");
        if (width.isInt())
            windowWidth = width.asInt();
        windowHeight = height.isInt() ? height.asInt() : 0;
    }

    if (member("inputMixingMode").isBool())
        m_inputMode.store(member("inputMixingMode").asBool() ? 0 : 1);

    m_frontendInstanceData = member("frontendInstanceData");
    m_appModel.project()->guitarModeling()->setParametersReady(true);

    if (m_qveditor && m_qveditor->pageLoaded())
        m_qveditor->reloadPage();
}
