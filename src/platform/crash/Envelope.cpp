/*
 * Builds the text of message and crash events, and reads back the record a fatal signal left. Both
 * event builders take a fresh id, start the JSON object with commonFields, add their own fields
 * and pass the result to envelope, which puts the two header lines before it. A crash goes through
 * parseCrashRecord first, and crashEnvelope then turns its frames into JSON one by one. JSON is
 * joined by hand, so text from outside has to pass through jsonQuoted, and through withHomeAsTilde
 * before that where it may hold a path. The functions share no state across threads.
 */
#include "platform/crash/Envelope.h"

#include <array>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <pwd.h>
#include <random>
#include <unistd.h>

namespace crashkit {

namespace {

std::string_view levelText(Level level)
{
    switch (level) {
    case Level::debug: return "debug";
    case Level::info: return "info";
    case Level::warning: return "warning";
    case Level::error: return "error";
    case Level::fatal: return "fatal";
    }
    return "error";
}

// A signal without a case here still shows its number, since crashEnvelope puts that in the value.
std::string_view signalName(int signal)
{
    switch (signal) {
    case SIGSEGV: return "SIGSEGV";
    case SIGBUS: return "SIGBUS";
    case SIGILL: return "SIGILL";
    case SIGFPE: return "SIGFPE";
    case SIGABRT: return "SIGABRT";
    case SIGTRAP: return "SIGTRAP";
    }
    return "signal";
}

// Appends each piece in turn (one string grows, no temporaries joined).
template <typename... Pieces>
void append(std::string& out, const Pieces&... pieces)
{
    (out.append(pieces), ...);
}

// A run of fields with no braces and no comma at either end: the caller writes the "{" before it
// and starts its own fields with a comma.
std::string commonFields(const EventContext& context, std::string_view eventId, std::time_t when)
{
    std::string fields;
    append(fields, "\"event_id\":", jsonQuoted(eventId), ",\"timestamp\":", jsonQuoted(utcTimestamp(when)),
           ",\"platform\":\"native\",\"release\":", jsonQuoted(context.release),
           ",\"environment\":", jsonQuoted(context.environment));
    if (context.dist)
        append(fields, ",\"dist\":", jsonQuoted(*context.dist));
    return fields;
}

// eventId must be the one already inside event, as the id appears in both places. The length
// counts the event's bytes without the newline after it, so "{}" gives 2. jsonQuoted escapes
// newlines, which keeps the event on one line.
std::string envelope(std::string_view eventId, std::string_view event)
{
    std::string out;
    append(out, "{\"event_id\":", jsonQuoted(eventId), "}\n{\"type\":\"event\",\"length\":",
           std::to_string(event.size()), "}\n", event, "\n");
    return out;
}

// One frame of backtrace_symbols_fd: "module(function+0x1f) [0x7f...]",
// "module(+0x1f) [0x...]" or "[0x...]".
std::string frameJson(std::string_view line, std::string_view home)
{
    // "/opt/app/bin(run+0x1f) [0x4011]" gives package "/opt/app/bin", function "run" and address
    // "0x4011". With "(+0x1f)" the function is empty and its field is left out; a bare "[0x4011]"
    // gives the address alone.
    std::string frame = "{";
    const auto open = line.find('(');
    // The search starts at the "(", so a ")" earlier in the line cannot pair with it.
    const auto close = line.find(')', open == std::string_view::npos ? 0 : open);
    const auto addressOpen = line.rfind('[');
    const auto addressClose = line.rfind(']');
    if (open != std::string_view::npos && open > 0)
        append(frame, "\"package\":", jsonQuoted(withHomeAsTilde(line.substr(0, open), home)), ",");
    if (open != std::string_view::npos && close != std::string_view::npos) {
        const std::string_view inside = line.substr(open + 1, close - open - 1);
        const std::string_view function = inside.substr(0, inside.find('+'));
        if (!function.empty())
            append(frame, "\"function\":", jsonQuoted(function), ",");
    }
    // Stays empty when the brackets are missing or out of order; the field is then written as "",
    // which also spares the fields before it a trailing comma problem.
    std::string_view address;
    if (addressOpen != std::string_view::npos && addressClose != std::string_view::npos && addressClose > addressOpen)
        address = line.substr(addressOpen + 1, addressClose - addressOpen - 1);
    append(frame, "\"instruction_addr\":", jsonQuoted(address), "}");
    return frame;
}

} // namespace

std::string newEventId()
{
    // One generator per thread, seeded at the thread's first call, so ids need no lock.
    static thread_local std::mt19937_64 random{std::random_device{}()};
    static constexpr char hex[] = "0123456789abcdef";
    std::string id(32, '0');
    // Two 64-bit draws fill the 32 digits, 16 from each, lowest four bits first.
    for (std::size_t i = 0; i < id.size(); i += 16) {
        auto bits = random();
        for (std::size_t j = 0; j < 16; ++j, bits >>= 4)
            id[i + j] = hex[bits & 0xF];
    }
    return id;
}

std::string utcTimestamp(std::time_t when)
{
    std::tm utc{};
    ::gmtime_r(&when, &utc);
    // A four-digit year takes 20 characters and the terminator, well within the buffer.
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return text;
}

std::string messageEnvelope(const EventContext& context, Level level, std::string_view logger,
                            std::string_view message, std::time_t when)
{
    const std::string id = newEventId();
    std::string event = "{";
    // The home folder is replaced before quoting: afterwards, a folder name with an escaped
    // character would no longer match.
    append(event, commonFields(context, id, when), ",\"level\":", jsonQuoted(levelText(level)),
           ",\"logger\":", jsonQuoted(withHomeAsTilde(logger, context.home)),
           ",\"message\":{\"formatted\":", jsonQuoted(withHomeAsTilde(message, context.home)), "}}");
    return envelope(id, event);
}

// Expects "fatal signal 11" as the first line; "release " and "environment " lines may follow, and
// other non-empty lines are kept as frames in file order. Empty text, or a blank first line, is no
// record.
std::optional<CrashRecord> parseCrashRecord(std::string_view text, std::time_t when)
{
    CrashRecord crash;
    crash.when = when;
    bool first = true;
    while (!text.empty()) {
        const auto end = text.find('\n');
        const std::string_view line = text.substr(0, end);
        // A last line without its newline is still taken, so a record cut short keeps what was
        // written.
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        if (first) {
            constexpr std::string_view prefix = "fatal signal ";
            if (line.substr(0, prefix.size()) != prefix)
                return std::nullopt;
            // atoi gives 0 when no digits follow the prefix, which the next check refuses.
            crash.signal = std::atoi(std::string(line.substr(prefix.size())).c_str());
            if (crash.signal <= 0)
                return std::nullopt;
            first = false;
        } else if (line.substr(0, 8) == "release ") {
            crash.release = std::string(line.substr(8));
        } else if (line.substr(0, 12) == "environment ") {
            crash.environment = std::string(line.substr(12));
        } else if (!line.empty()) {
            crash.frames.emplace_back(line);
        }
    }
    if (first)
        return std::nullopt;
    return crash;
}

std::string crashEnvelope(const EventContext& context, const CrashRecord& crash)
{
    // A copy, so that the caller's context keeps this run's values; dist has no counterpart in the
    // record and stays this run's.
    EventContext crashed = context;
    // The release that crashed, when the handler recorded it.
    if (!crash.release.empty())
        crashed.release = crash.release;
    if (!crash.environment.empty())
        crashed.environment = crash.environment;
    const std::string id = newEventId();
    const std::string value = "fatal signal " + std::to_string(crash.signal);
    std::string frames;
    // The service lists frames outermost first.
    for (auto frame = crash.frames.rbegin(); frame != crash.frames.rend(); ++frame)
        append(frames, frames.empty() ? "" : ",", frameJson(*frame, context.home));
    std::string event = "{";
    append(event, commonFields(crashed, id, crash.when), ",\"level\":\"fatal\",\"logger\":\"crash\"",
           ",\"message\":{\"formatted\":", jsonQuoted(value), "}",
           ",\"exception\":{\"values\":[{\"type\":", jsonQuoted(signalName(crash.signal)),
           ",\"value\":", jsonQuoted(value), ",\"mechanism\":{\"type\":\"signalhandler\",\"handled\":false}",
           ",\"stacktrace\":{\"frames\":[", frames, "]}}]}}");
    return envelope(id, event);
}

std::string withHomeAsTilde(std::string_view text, std::string_view home)
{
    // "/home/ann/" and "/home/ann" must match alike. A home of "/" or "" returns the text
    // unchanged, which also keeps the loop below from searching for an empty string and never
    // advancing.
    while (home.size() > 1 && home.back() == '/')
        home.remove_suffix(1);
    if (home.size() <= 1)
        return std::string(text);
    std::string out;
    std::size_t at = 0;
    while (true) {
        // With home "/home/ann", the text "/home/ann/x /home/anna" becomes "~/x /home/anna": the
        // first match is followed by "/", the second by "a", so the second is copied back as it
        // was.
        const auto found = text.find(home, at);
        if (found == std::string_view::npos)
            break;
        const std::size_t after = found + home.size();
        // "/home/ann" names no part of "/home/anna".
        const bool whole = after == text.size() || text[after] == '/' || text[after] == '\\'
                           || text[after] == '"' || text[after] == '\'' || text[after] == ' '
                           || text[after] == ':' || text[after] == ')' || text[after] == '\n';
        out.append(text.substr(at, found - at));
        out += whole ? "~" : std::string(home);
        // Goes on after the match whether or not it was replaced, so each round moves forward.
        at = after;
    }
    out.append(text.substr(at));
    return out;
}

std::string homeFolder()
{
    std::string home;
    if (const char* env = std::getenv("HOME"); env != nullptr)
        home = env;
    // An empty HOME counts as unset. The password entry lives in storage the library reuses, hence
    // the copy into home.
    if (home.empty()) {
        if (const passwd* entry = ::getpwuid(::getuid()); entry != nullptr && entry->pw_dir != nullptr)
            home = entry->pw_dir;
    }
    while (home.size() > 1 && home.back() == '/')
        home.pop_back();
    return home == "/" ? std::string() : home;
}

} // namespace crashkit
