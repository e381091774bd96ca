#include "core/NativeCommandHandler/JavoNativeCommandHandler.h"

#include <algorithm>
#include <climits>
#include <cmath>

using qvsysex::CommandCategory;

namespace {

// The whole argument as an integer within the int range (a real cut toward
// zero); the set itself clamps to what the device takes.
int wholeIntegerArgument(const Json::Value& args)
{
    if (args.isBool())
        return args.asBool() ? 1 : 0;
    if (!args.isNumeric())
        return 0;
    const double value = args.asDouble();
    if (std::isnan(value))
        return 0;
    return static_cast<int>(std::clamp(value, static_cast<double>(INT_MIN), static_cast<double>(INT_MAX)));
}

} // namespace

JavoNativeCommandHandler::JavoNativeCommandHandler(JavoManager& manager, NativeCommandEditor& editor)
    : m_manager(manager), m_editor(editor)
{
    const auto request = [this](CommandCategory category) {
        return [this, category](NativeContext&) { m_manager.commands().RequestDeviceValue(category); };
    };
    const auto set = [this](CommandCategory category) {
        return [this, category](NativeContext& ctx) {
            m_manager.commands().SetDeviceValue(category, wholeIntegerArgument(ctx.args));
        };
    };
    commands = {
        {"RequestSerialNumber", request(CommandCategory::SerialNumber)},
        {"RequestFirmwareVersion", request(CommandCategory::FirmwareVersion)},
        {"RequestInputGain", request(CommandCategory::InputGain)},
        {"SetInputGain", set(CommandCategory::InputGain)},
        {"RequestInputTone", request(CommandCategory::Tone)},
        {"SetInputTone", set(CommandCategory::Tone)},
        {"InitAutoGain", [this](NativeContext&) { m_manager.commands().SetDeviceValue(CommandCategory::AutoGain, 0); }},
        {"RequestDirectMonitorState", request(CommandCategory::DirectMonitorState)},
        {"SetDirectMonitorState", set(CommandCategory::DirectMonitorState)},
        {"RequestOutputVolume", request(CommandCategory::OutputVolume)},
        {"SetOutputVolume", set(CommandCategory::OutputVolume)},
        {"RequestBrightness", request(CommandCategory::Brightness)},
        {"SetBrightness", set(CommandCategory::Brightness)},
        {"ForceUseJavoAudioDevice", [](NativeContext& ctx) { ctx.result = false; }},
        {"GetConnectState",
         [this](NativeContext& ctx) { ctx.result = m_manager.connectionHandler().isConnected(); }},
    };
    m_manager.attach(this, this);
}

JavoNativeCommandHandler::~JavoNativeCommandHandler()
{
    m_manager.detach();
}

void JavoNativeCommandHandler::onReceiveJavoCommand(const std::string& name, int value)
{
    Json::Value event(Json::objectValue);
    event[name] = value;
    m_editor.notifyWebview("Javo.OnDeviceParamsChanged", event);
}

void JavoNativeCommandHandler::onReceiveJavoCommand(const std::string& name, const std::string& text)
{
    Json::Value event(Json::objectValue);
    event[name] = text;
    m_editor.notifyWebview("Javo.OnDeviceParamsChanged", event);
}

void JavoNativeCommandHandler::onJavoConnectStateChanged(bool connected)
{
    Json::Value event(Json::objectValue);
    event["connectState"] = connected;
    m_editor.notifyWebview("Javo.OnConnected", event);
}
