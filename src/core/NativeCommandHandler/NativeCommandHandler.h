#pragma once

// The base of every command family: a table from command name to command
// function, filled once by the family's constructor and only read after
// that, so lookups from several request threads need no lock.
//
// Rules every family keeps:
// - A command writes its reply into ctx.result before it returns; one that
//   writes nothing answers null.
// - An asynchronous command copies the page's "promiseId" (and whatever
//   else it needs), returns at once and later settles the promise once with
//   ctx.editor->resolvePromise, from whichever thread finished the work.
// - Page events go through ctx.editor->notifyWebview.
// - A command that changed what the host saves with the plug-in ends with
//   handlerCommandFlags(ctx, PluginStateChanged), after its reply is
//   complete.
// - User-interface work runs on the message thread: a command that needs it
//   starts with `if (!runsOnMessageThread(ctx, "<Family>")) return;`.
#include "core/NativeCommandHandler/CommandManager/CommandArguments.h"
#include "core/NativeCommandHandler/NativeContext.h"

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>

class NativeCommandHandler {
public:
    using Command = std::function<void(NativeContext&)>;

    virtual ~NativeCommandHandler() = default;
    NativeCommandHandler(const NativeCommandHandler&) = delete;
    NativeCommandHandler& operator=(const NativeCommandHandler&) = delete;

    // Runs the function registered under ctx.command on the calling thread.
    // An unknown name logs WARN "cmd not found. <name>" and leaves the reply
    // null. A command that throws answers {"error": <what>} and logs an
    // ERROR line: no exception leaves a command.
    void processCommand(NativeContext& ctx) const;

    bool hasCommand(const std::string& name) const { return commands.count(name) != 0; }
    std::size_t commandCount() const { return commands.size(); }

protected:
    NativeCommandHandler() = default;
    explicit NativeCommandHandler(std::initializer_list<std::pair<const std::string, Command>> table)
        : commands(table)
    {
    }

    // Exact, case-sensitive command names.
    std::unordered_map<std::string, Command> commands;
};

namespace qv::native_command_handler {

// What a command changed that the host keeps; only bit 0 is defined.
enum CommandFlags : std::uint32_t {
    PluginStateChanged = 1u << 0,
};

// With bit 0 set, tells the host that the plug-in's parameter info, current
// program and non-parameter state changed (latency unchanged); otherwise
// nothing. Uses only ctx.processor; runs on the calling thread.
void handlerCommandFlags(NativeContext& ctx, CommandFlags flags);

// True on the message thread: the command goes on with its work. Elsewhere
// the whole command ("<family>.<ctx.command>", same arguments, same reply)
// runs again through the editor's dispatcher on the message thread, this
// thread waits for it, and the answer is false: the command returns, its
// reply already written by the second run.
bool runsOnMessageThread(NativeContext& ctx, const std::string& family);

// Runs the editor's dispatcher for the full command on the message thread
// and waits until it has finished. A run on the message thread itself is
// direct. When the editor is destroyed, or the message loop ends, before the
// run starts, nothing runs and the reply stays as it was; the wait then
// ends too.
void runInMessageLoop(NativeCommandEditor& editor, const std::string& fullCommand, const Json::Value& args,
                      Json::Value& result);

// The JSON library's styled text: three-blank indentation, one member per
// line, members in key order, a newline at the end. Replies and log lines
// use it.
std::string styledText(const Json::Value& value);

} // namespace qv::native_command_handler
