#pragma once

// The crash-report kit the program talks to: options, one process-wide
// initialisation, message events and closing. `localCrashKit()` is this
// platform's kit: it keeps events as JSON lines in its database folder and,
// while initialised, leaves a marker file there when the process dies of a
// fatal signal (the host's own handlers still run after it). It sends
// nothing over the network; an uploader would read the database folder.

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

// Where the local kit keeps its events and its fatal-signal marker.
inline constexpr std::string_view eventsFileName = "events.jsonl";
inline constexpr std::string_view fatalMarkerFileName = "fatal-signal.marker";

// `text` as a JSON string literal, quotes included.
std::string jsonQuoted(std::string_view text);

} // namespace crashkit
