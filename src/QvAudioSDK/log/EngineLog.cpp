/*
 * Sends each engine line to the installed sink or, when none is set, to a default sink that picks
 * a process-wide logger by category and translates the level.
 */
#include "QvAudioSDK/log/EngineLog.h"

#include "base/Log.h"

#include <atomic>

namespace qv::engine {
namespace {

qv::log::Level toLogLevel(LogLevel level)
{
    switch (level) {
    case LogLevel::Debug:
        return qv::log::Level::DEBUG;
    case LogLevel::Info:
        return qv::log::Level::INFO;
    case LogLevel::Warn:
        return qv::log::Level::WARN;
    case LogLevel::Error:
        break;
    }
    // Error ends up here, as would a value outside the enumeration.
    return qv::log::Level::ERROR;
}

// One logger per category of the engine, registered once.
const qv::log::Logger& loggerFor(std::string_view name)
{
    static const qv::log::Logger audio{category::kAudio};
    static const qv::log::Logger sigpath{category::kSigpath};
    static const qv::log::Logger soundFlow{category::kSoundFlow};
    static const qv::log::Logger preset{category::kPreset};
    static const qv::log::Logger system{category::kSystem};
    if (name == category::kSigpath)
        return sigpath;
    if (name == category::kSoundFlow)
        return soundFlow;
    if (name == category::kPreset)
        return preset;
    if (name == category::kSystem)
        return system;
    // An unknown category is logged as audio.
    return audio;
}

class ProcessLogSink final : public LogSink {
public:
    void write(LogLevel level, std::string_view category, std::string_view file, int line,
               std::string_view message) override
    {
        // The view's data is used as a C string, so it must end in a null character; writeLine
        // builds it from one.
        const qv::log::detail::SourceLocation where{file.data(), nullptr, line};
        loggerFor(category).at(where).dispatch(toLogLevel(level), message);
    }
};

ProcessLogSink processSink;
std::atomic<LogSink*> installed{nullptr};

} // namespace

LogSink* setLogSink(LogSink* sink)
{
    // The sink is not owned: it must outlive its installation and any line still being written.
    return installed.exchange(sink);
}

void writeLine(LogLevel level, std::string_view category, const char* file, int line, std::string_view message)
{
    // Loaded once, so a swap between the test and the call cannot yield null.
    LogSink* sink = installed.load();
    (sink != nullptr ? *sink : static_cast<LogSink&>(processSink)).write(level, category, file, line, message);
}

} // namespace qv::engine
