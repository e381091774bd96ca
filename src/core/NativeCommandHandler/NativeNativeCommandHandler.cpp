/*
 * Answers the page's questions about machine, sample rate and window size, and carries out its few
 * window and browser actions. The constructor hands the base class a table of static functions and
 * small lambdas, so the handler has no state of its own; whatever a command needs comes from its
 * context or from process-wide objects. Commands that touch the web view or the host window first
 * move to the message thread, and those that only act leave the reply null.
 */
#include "core/NativeCommandHandler/NativeNativeCommandHandler.h"

#include "core/DebugModeManager.h"
#include "core/DeviceManager.h"
#include "base/Log.h"
#include "core/NativeCommandHandler/NativeDesktop.h"
#include "core/Processor/QvAudioProcessor.h"
#include "core/Singleton.h"
#include "core/WebView/ExternalBrowser.h"
#include "core/WebView/IWebview.h"

#include <exception>

namespace {
const qv::log::Logger systemLogger{"system"};
const qv::log::Logger nativecmdLogger{"nativecmd"};
// Becomes the prefix of the full name when a command is run again on the message thread, as in
// "Native.PluginResizing", so it must match the name the dispatcher knows this family by.
const std::string kFamily = "Native";
} // namespace

using namespace qv::native_command_handler;

NativeNativeCommandHandler::NativeNativeCommandHandler()
    : NativeCommandHandler({
          {"Alert", alert},
          {"WebviewInited", webviewInited},
          {"LaunchInBrowser", launchInBrowser},
          {"Is64bitCpuArch", [](NativeContext& ctx) { ctx.result = true; }},
          {"IsRetinaDisplay", isRetinaDisplay},
          {"MACAddress", macAddress},
          {"CurrentSampleRate",
           [](NativeContext& ctx) { ctx.result = static_cast<double>(QvAudioProcessor::currentSampleRate.load()); }},
          {"IsDebugLogEnabled",
           [](NativeContext& ctx) { ctx.result = Singleton<qv::DebugModeManager>::GetInstance().debugLogEnabled(); }},
          {"DefaultWindowSize",
           [](NativeContext& ctx) {
               Json::Value size(Json::objectValue);
               size["width"] = kDefaultWidth;
               size["height"] = kDefaultHeight;
               ctx.result = size;
           }},
          {"PluginResizing", pluginResizing},
      })
{
}

void NativeNativeCommandHandler::alert(NativeContext& ctx)
{
    // Without an editor the box is shown with no parent. There is no thread check here because the
    // alert may be called from any thread.
    qv::native_desktop::showAlert(textArgument(ctx.args, "message"),
                                  ctx.editor != nullptr ? ctx.editor->dialogParent() : nullptr);
}

void NativeNativeCommandHandler::webviewInited(NativeContext& ctx)
{
    if (!runsOnMessageThread(ctx, kFamily))
        return;
    if (ctx.webview != nullptr)
        ctx.webview->setVisible(true);
}

void NativeNativeCommandHandler::launchInBrowser(NativeContext& ctx)
{
    // The URL comes from the page: it is handed to the browser starter as one
    // argument (no shell), and only web and mail addresses are opened, so a
    // page cannot have a local file or program run.
    if (!ctx.args.isString()) {
        nativecmdLogger.warn("LaunchInBrowser: the argument is not a URL text");
        return;
    }
    const std::string url = ctx.args.asString();
    // A refused or failed opening is only logged; the page gets the same null reply as after a
    // success.
    if (!qv::external_browser::open(url))
        nativecmdLogger.warn("LaunchInBrowser: not opened: {}", url);
}

// One screen above 1 is enough: scales of 1.0 and 2.0 give true, 1.0 and 1.0 give false. When the
// system reports no screens the answer is false, not null.
void NativeNativeCommandHandler::isRetinaDisplay(NativeContext& ctx)
{
    bool retina = false;
    if (const auto scales = qv::native_desktop::screenScales())
        for (double scale : *scales)
            if (scale > 1.0) {
                retina = true;
                break;
            }
    ctx.result = retina;
    systemLogger.debug("IsRetinaDisplay: {}", styledText(ctx.result));
}

void NativeNativeCommandHandler::macAddress(NativeContext& ctx)
{
    try {
        ctx.result = qv::DeviceManager::get().getMACAddress();
    } catch (const std::exception& e) {
        // Catching here keeps the reply null on failure; an exception left to processCommand would
        // answer with an error object instead.
        ctx.result = Json::Value();
        systemLogger.error("No MAC address found, reason: {}", e.what());
    }
}

void NativeNativeCommandHandler::pluginResizing(NativeContext& ctx)
{
    if (!runsOnMessageThread(ctx, kFamily))
        return;
    // The page sends the wanted width as "x" and the height as "y"; they are sizes, not a
    // position.
    const int width = intArgument(ctx.args, "x");
    const int height = intArgument(ctx.args, "y");
    if (ctx.processor == nullptr || ctx.editor == nullptr)
        return;
    // The processor has no active editor while no plug-in window is open, and then there is
    // nothing to resize.
    juce::AudioProcessorEditor* window = ctx.processor->getActiveEditor();
    if (window == nullptr)
        return;
    ctx.editor->setPluginEditorSize(*window, static_cast<float>(width), static_cast<float>(height));
}
