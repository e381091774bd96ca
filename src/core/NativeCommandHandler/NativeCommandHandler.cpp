/*
 * Dispatches page commands to their handlers and holds helpers the command families share.
 * processCommand finds the handler by name and turns its exceptions into error replies. A command
 * bound to the message thread asks runsOnMessageThread first; from another thread this sends the
 * command through the editor again by way of runInMessageLoop, which blocks until that second pass
 * has run or been dropped.
 */
#include "core/NativeCommandHandler/NativeCommandHandler.h"

#include "base/Log.h"
#include "core/Processor/QvAudioProcessor.h"

#include <juce_events/juce_events.h>

#include <json/writer.h>

#include <exception>
#include <memory>

namespace {
const qv::log::Logger nativecmdLogger{"nativecmd"};
} // namespace

void NativeCommandHandler::processCommand(NativeContext& ctx) const
{
    const auto found = commands.find(ctx.command);
    if (found == commands.end()) {
        nativecmdLogger.warn("cmd not found. {}", ctx.command);
        return;
    }
    // A command converts arguments of the wrong JSON type by throwing (the
    // JSON library does); the page gets an error reply instead of a broken
    // request, and the host never sees the exception.
    try {
        found->second(ctx);
    } catch (const std::exception& e) {
        nativecmdLogger.error("cmd failed. {}: {}", ctx.command, e.what());
        // Discards anything the handler had put into the reply before it threw.
        ctx.result = Json::Value(Json::objectValue);
        ctx.result["error"] = e.what();
    } catch (...) {
        nativecmdLogger.error("cmd failed. {}: unknown error", ctx.command);
        ctx.result = Json::Value(Json::objectValue);
        ctx.result["error"] = "unknown error";
    }
}

namespace qv::native_command_handler {

void handlerCommandFlags(NativeContext& ctx, CommandFlags flags)
{
    if ((flags & PluginStateChanged) == 0 || ctx.processor == nullptr)
        return;
    ctx.processor->updateHostDisplay(juce::AudioProcessorListener::ChangeDetails{}
                                         .withLatencyChanged(false)
                                         .withParameterInfoChanged(true)
                                         .withProgramChanged(true)
                                         .withNonParameterStateChanged(true));
}

// On false the caller must return at once: the command has either been run again through the
// editor, with its reply in ctx.result, or could not be run. The name is rebuilt as family, dot,
// command, such as "LiveSigPath.SetGearParameter".
bool runsOnMessageThread(NativeContext& ctx, const std::string& family)
{
    if (juce::MessageManager::existsAndIsCurrentThread())
        return true;
    if (ctx.editor != nullptr)
        runInMessageLoop(*ctx.editor, family + "." + ctx.command, ctx.args, ctx.result);
    else
        nativecmdLogger.error("{}.{} needs the message thread and has no editor to run it", family, ctx.command);
    return false;
}

void runInMessageLoop(NativeCommandEditor& editor, const std::string& fullCommand, const Json::Value& args,
                      Json::Value& result)
{
    // Posting and then waiting on this thread would deadlock, since the task could never start.
    if (juce::MessageManager::existsAndIsCurrentThread()) {
        editor.executeNativeCommand(fullCommand, args, result);
        return;
    }
    // Signals the waiting thread when the posted task has run, and also when
    // it is dropped unrun (the message loop ended): whichever copy of the
    // task is destroyed last does it.
    struct Done {
        juce::WaitableEvent event;
    };
    struct SignalOnRelease {
        explicit SignalOnRelease(std::shared_ptr<Done> d) : done(std::move(d)) {}
        ~SignalOnRelease() { done->event.signal(); }
        SignalOnRelease(const SignalOnRelease&) = delete;
        SignalOnRelease& operator=(const SignalOnRelease&) = delete;
        std::shared_ptr<Done> done;
    };
    auto done = std::make_shared<Done>();
    auto signal = std::make_shared<SignalOnRelease>(done);
    const std::weak_ptr<const void> lifetime = editor.lifetime();
    NativeCommandEditor* target = &editor;
    // The references stay valid only because this function waits for the task. signal is moved in,
    // not copied: a copy left in this frame would keep the event silent if the task were dropped,
    // and the wait would never end.
    const bool posted = juce::MessageManager::callAsync(
        [signal = std::move(signal), lifetime, target, &fullCommand, &args, &result]() mutable {
            if (const auto alive = lifetime.lock())
                target->executeNativeCommand(fullCommand, args, result);
            else
                nativecmdLogger.warn("{} dropped: the editor is gone", fullCommand);
            // Wakes the waiting thread, after which args and result may be gone; touch neither
            // below this point.
            signal.reset();
        });
    if (!posted) {
        nativecmdLogger.error("{} dropped: no message loop", fullCommand);
        return;
    }
    // There is no timeout, so a caller must not hold a lock that the message thread may need, such
    // as the edit mutex.
    done->event.wait(-1);
}

std::string styledText(const Json::Value& value)
{
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    Json::StyledWriter writer;
#pragma GCC diagnostic pop
    return writer.write(value);
}

} // namespace qv::native_command_handler
