#pragma once

// The engine's log seam. Every unit of the engine writes its lines here, by
// level and category; the line goes to the installed sink, by default the
// process-wide log (qv::log) under the line's category. Tests install a sink
// that records. Nothing here runs on the audio thread.
#include <json/value.h>

#include <fmt/format.h>

#include <string>
#include <string_view>

namespace qv::engine {

enum class LogLevel { Debug, Info, Warn, Error };

// The categories the engine's units log under.
namespace category {
inline constexpr std::string_view kAudio = "audio";
inline constexpr std::string_view kSigpath = "sigpath";
inline constexpr std::string_view kSoundFlow = "SoundFlow";
inline constexpr std::string_view kPreset = "preset";
inline constexpr std::string_view kSystem = "system";
} // namespace category

class LogSink {
public:
    virtual ~LogSink() = default;
    virtual void write(LogLevel level, std::string_view category, std::string_view file, int line,
                       std::string_view message) = 0;
};

// Installs the sink every engine line goes to and returns the previous one;
// null restores the default sink (the process-wide log).
LogSink* setLogSink(LogSink* sink);

void writeLine(LogLevel level, std::string_view category, const char* file, int line, std::string_view message);

// A format text that remembers where it was written. (The builtins, not
// std::source_location, so the clang of the fuzz build takes it too.)
struct LogFormat {
    template <class Text>
    LogFormat(const Text& text, const char* file = __builtin_FILE(), int line = __builtin_LINE())
        : text(text), file(file), line(line)
    {
    }
    fmt::string_view text;
    const char* file;
    int line;
};

template <class... Args>
void log(LogLevel level, std::string_view category, LogFormat format, const Args&... args)
{
    writeLine(level, category, format.file, format.line, fmt::vformat(format.text, fmt::make_format_args(args...)));
}

} // namespace qv::engine

// JSON values appear in log lines as the JSON library's styled text.
template <>
struct fmt::formatter<Json::Value> : fmt::formatter<std::string> {
    template <class Context>
    auto format(const Json::Value& value, Context& context) const
    {
        return fmt::formatter<std::string>::format(value.toStyledString(), context);
    }
};
