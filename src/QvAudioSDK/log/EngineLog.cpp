#include "QvAudioSDK/log/EngineLog.h"

#include <atomic>
#include <cstdio>

namespace qv::engine {
namespace {

const char* levelText(LogLevel level)
{
    switch (level) {
    case LogLevel::Debug:
        return "DEBUG";
    case LogLevel::Info:
        return "INFO";
    case LogLevel::Warn:
        return "WARN";
    case LogLevel::Error:
        return "ERROR";
    }
    return "";
}

class StandardErrorSink final : public LogSink {
public:
    void write(LogLevel level, std::string_view category, std::string_view file, int line,
               std::string_view message) override
    {
        if (level < LogLevel::Info)
            return;
        const std::string text = fmt::format("[{:5}] <{:^11}> {{{}:{}}} {}\n", levelText(level), category, file, line, message);
        std::fputs(text.c_str(), stderr);
    }
};

StandardErrorSink defaultSink;
std::atomic<LogSink*> installed{nullptr};

} // namespace

LogSink* setLogSink(LogSink* sink)
{
    return installed.exchange(sink);
}

void writeLine(LogLevel level, std::string_view category, const std::source_location& where, std::string_view message)
{
    LogSink* sink = installed.load();
    (sink != nullptr ? *sink : static_cast<LogSink&>(defaultSink)).write(level, category, where.file_name(), static_cast<int>(where.line()), message);
}

} // namespace qv::engine
