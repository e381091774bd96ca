#pragma once

// The crash-report kit the program talks to: options, one process-wide
// initialisation, message events and closing. `localCrashKit()` is this
// platform's kit. Its database folder is an outbox: every event is written
// there first and a thread of the kit sends it to the service the DSN names
// (over HTTPS, Outbox.h and Uploader.h), deleting it once accepted. While
// initialised it leaves a marker file there when the process dies of a
// fatal signal, with the stack it could take (the host's own handlers still
// run after it); the next initialisation turns the marker into a crash
// event. Capturing never waits for the network.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace crashkit {

enum class Level : int { debug = -1, info = 0, warning = 1, error = 2, fatal = 3 };

struct Options {
    std::string dsn;
    std::string databasePath;
    std::string handlerPath;
    std::string release;
    std::string environment;
    std::optional<std::string> dist;
    double sampleRate = 1.0; // share of events kept, 0..1
    bool debug = false;
};

class CrashKit {
public:
    virtual ~CrashKit() = default;

    // Null when the kit cannot make options.
    virtual std::unique_ptr<Options> newOptions() = 0;
    // Zero on success; the kit takes the options either way.
    virtual int init(std::unique_ptr<Options> options) = 0;
    virtual void close() = 0;
    virtual void captureMessageEvent(Level level, std::string_view logger, std::string_view message) = 0;
};

CrashKit& localCrashKit();

// Where a line for the log at WARN goes (events dropped or refused); called
// on the kit's sending thread.
void setWarningHandler(std::function<void(std::string)> handler);

// The fatal-signal marker in the local kit's database folder.
inline constexpr std::string_view fatalMarkerFileName = "fatal-signal.marker";

// `text` as a JSON string literal, quotes included.
std::string jsonQuoted(std::string_view text);

} // namespace crashkit
