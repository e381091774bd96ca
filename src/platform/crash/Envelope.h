#pragma once

// The events the kit sends, as the crash-report service takes them: one
// envelope (a header line, an item header line and the event's JSON) per
// event. An event carries the release, the environment, its level, logger
// and message (and for a crash the signal and the stack), nothing else of
// the machine; the user's home folder in any text reads "~".

#include "platform/crash/CrashKit.h"

#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace crashkit {

struct EventContext {
    std::string release;
    std::string environment;
    std::optional<std::string> dist;
    std::string home; // replaced by "~"; empty: nothing replaced
};

// 32 lower-case hexadecimal digits.
std::string newEventId();
// "2026-12-18T04:49:37Z"
std::string utcTimestamp(std::time_t when);

std::string messageEnvelope(const EventContext& context, Level level, std::string_view logger,
                            std::string_view message, std::time_t when);

// A crash as the fatal-signal handler left it: the signal, and the stack as
// backtrace_symbols_fd wrote it, innermost frame first.
struct CrashRecord {
    int signal = 0;
    std::string release;
    std::string environment;
    std::vector<std::string> frames;
    std::time_t when = 0;
};

// Nothing when the text is not a crash record.
std::optional<CrashRecord> parseCrashRecord(std::string_view text, std::time_t when);
std::string crashEnvelope(const EventContext& context, const CrashRecord& crash);

// text with every occurrence of the folder home (as a whole path component)
// written as "~".
std::string withHomeAsTilde(std::string_view text, std::string_view home);
// $HOME, else the password database's home; "" when neither is known or it
// is "/".
std::string homeFolder();

} // namespace crashkit
