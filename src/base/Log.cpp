/*
 * Carries formatted records to their sinks and prepares the log file. LogImpl::dispatch walks the
 * sink list and passes the record to each sink that accepts its level and category; the stream and
 * file sinks add the header themselves and write under their own mutex. Category names and the
 * default sink list live in two process-wide holders, each with its own mutex and created on first
 * use. checkLogFileAndCreateFileSink rotates the old file before the new sink writes its first
 * text.
 */
#include "base/Log.h"

#include <array>
#include <fstream>
#include <iostream>
#include <unordered_set>

namespace qv::log {

namespace {

struct Registry {
    std::mutex mutex;
    // Node-based: stored names never move.
    std::unordered_set<std::string> names;
};

// A function-local static, so that file-scope loggers in other source files can register names
// during static initialisation, whatever the order of the files.
Registry& getRegisteredNames()
{
    static Registry registry;
    return registry;
}

std::string_view fileBaseName(const char* file)
{
    std::string_view path(file);
    const auto cut = path.find_last_of("/\\");
    return cut == std::string_view::npos ? path : path.substr(cut + 1);
}

// The mutex guards only the pointer. The list behind it is constant, so a logger that has copied
// the pointer can go on using its list after a replacement.
struct DefaultSinks {
    std::mutex mutex;
    std::shared_ptr<const Sinks> sinks;
};

DefaultSinks& defaultSinkHolder()
{
    static DefaultSinks holder{{}, std::make_shared<const Sinks>(Sinks{{std::make_shared<StaticStreamSink<std::cerr>>(Level::ERROR)}})};
    return holder;
}

} // namespace

std::string_view levelName(Level level)
{
    switch (level) {
    case Level::DEBUG: return "DEBUG";
    case Level::INFO: return "INFO";
    case Level::WARN: return "WARN";
    case Level::ERROR: return "ERROR";
    }
    return "UNKNOWN";
}

Category Category::registerNew(std::string_view name)
{
    auto& registry = getRegisteredNames();
    std::lock_guard lock(registry.mutex);
    // emplace leaves an existing name in place and returns its position, so registering "preset"
    // twice gives the same address, which is what Category compares.
    const auto [it, inserted] = registry.names.emplace(name);
    return Category(&*it);
}

const Category& Category::getDefault()
{
    static const std::string emptyName;
    static const Category category(&emptyName);
    return category;
}

namespace detail {

std::string locationText(const SourceLocation& location)
{
    if (location.file == nullptr)
        return "unknown";
    return fmt::format("{}:{}", fileBaseName(location.file), location.line);
}

std::string getLogHeader(Level level, const Category& category, const SourceLocation& location)
{
    std::string header = fmt::format("[{:5}]", levelName(level));
    // The width 11 fills the inner braces: "preset" has 6 characters and gets 2 blanks before and
    // 3 after. A longer name is not cut.
    if (!category.name().empty())
        header += fmt::format("<{:^{}}>", category.name(), 11);
    // Doubled braces print as literal ones, so the outer pair surrounds the location.
    header += fmt::format("{{{}}} ", locationText(location));
    return header;
}

void LogImpl::dispatch(Level level, std::string_view message) const
{
    // Sinks receive a pointer to this local, so a sink that needs the data after process returns
    // must copy it.
    const LogMeta meta{level, category_, location_};
    for (const auto& sink : sinks_->list) {
        // The level is tested first, so a record below the sink's level does not take the sink's
        // mute mutex.
        if (static_cast<int>(level) < static_cast<int>(sink->minimumLevel()))
            continue;
        if (sink->isMuted(category_))
            continue;
        sink->process(&meta, message);
    }
}

} // namespace detail

void Sink::mute(Category category)
{
    std::lock_guard lock(mutedMutex_);
    muted_.insert(category);
}

void Sink::unmute(Category category)
{
    std::lock_guard lock(mutedMutex_);
    muted_.erase(category);
}

bool Sink::isMuted(Category category) const
{
    std::lock_guard lock(mutedMutex_);
    return muted_.contains(category);
}

namespace {

// Builds header, text and newline as one string, so a sink can write the whole line in a single
// call.
std::string fullLine(const LogMeta& meta, std::string_view text)
{
    std::string line = detail::getLogHeader(meta.level, meta.category, meta.location);
    line.append(text);
    line.push_back('\n');
    return line;
}

} // namespace

StreamSink::StreamSink(std::ostream& stream, Level minimumLevel)
    : Sink(minimumLevel)
    , stream_(&stream)
{
}

// owned_ is declared before stream_ and so is initialised first; stream_ must read from owned_,
// since the parameter has already been moved from.
StreamSink::StreamSink(std::unique_ptr<std::ostream> ownedStream, Level minimumLevel)
    : Sink(minimumLevel)
    , owned_(std::move(ownedStream))
    , stream_(owned_.get())
{
}

void StreamSink::process(const LogMeta* meta, std::string_view text) const
{
    // The line is built before the lock is taken, so threads wait for each other only during the
    // write.
    const std::string line = meta ? fullLine(*meta, text) : std::string(text);
    std::lock_guard lock(mutex_);
    if (stream_->fail())
        return;
    stream_->write(line.data(), static_cast<std::streamsize>(line.size()));
}

FileSink::FileSink(std::filesystem::path path, Level minimumLevel)
    : Sink(minimumLevel)
    , path_(std::move(path))
{
}

void FileSink::process(const LogMeta* meta, std::string_view text) const
{
    writeToFile(meta ? fullLine(*meta, text) : std::string(text));
}

void FileSink::writeToFile(std::string_view text) const
{
    std::lock_guard lock(mutex_);
    // Append mode creates a missing file and otherwise writes at its end. The mutex orders the
    // writers of this one sink, not those of another sink on the same path.
    std::ofstream file(path_, std::ios::binary | std::ios::app);
    if (file.good())
        file.write(text.data(), static_cast<std::streamsize>(text.size()));
}

std::shared_ptr<const Sinks> Sinks::defaultSinks()
{
    auto& holder = defaultSinkHolder();
    std::lock_guard lock(holder.mutex);
    return holder.sinks;
}

void Sinks::setDefaultSinks(Sinks sinks)
{
    auto replacement = std::make_shared<const Sinks>(std::move(sinks));
    auto& holder = defaultSinkHolder();
    std::lock_guard lock(holder.mutex);
    // After the swap, replacement holds the old list. It is destroyed after the lock, so old sinks
    // that nobody else holds are destroyed outside the mutex.
    holder.sinks.swap(replacement);
}

// The logger is kept by reference and must outlive this object, because the destructor logs
// through it.
ScopeLogger::ScopeLogger(const Logger& logger, std::string scopeName, const char* file, const char* function,
                         int line)
    : logger_(logger)
    , scopeName_(std::move(scopeName))
    , location_{file, function, line}
{
    // Going through at() reports the place where the scope was opened; calling Logger::log here
    // would record this line instead.
    logger_.at(location_).log(Level::DEBUG, "--- ENTER {} -->", scopeName_);
}

ScopeLogger::~ScopeLogger()
{
    logger_.at(location_).log(Level::DEBUG, "<-- LEAVE {} ---", scopeName_);
}

void rotateLogFile(const std::filesystem::path& logFile, const std::filesystem::path& backupFile)
{
    std::error_code ec;
    const auto size = std::filesystem::file_size(logFile, ec);
    // A missing file sets ec and ends the rotation here. A file of exactly 5,242,880 bytes stays;
    // one byte more moves it.
    if (ec || size <= logRotationBytes)
        return;
    // Errors go to ec instead of being thrown, and a failed step does not stop the next.
    std::filesystem::remove(backupFile, ec);
    std::filesystem::rename(logFile, backupFile, ec);
    // The new log starts empty even when the move failed.
    std::filesystem::remove(logFile, ec);
}

std::string formatBannerTime(const std::tm& t)
{
    static constexpr std::array<std::string_view, 12> months{"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                              "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    // Hours 0 and 12 both leave remainder 0 and are shown as 12, giving 12am and 12pm; hour 15
    // becomes 3pm.
    const int hour12 = t.tm_hour % 12 == 0 ? 12 : t.tm_hour % 12;
    // A month outside 0..11 falls back to "Jan", which keeps the index inside the array.
    const auto month = months[static_cast<std::size_t>(t.tm_mon < 0 || t.tm_mon > 11 ? 0 : t.tm_mon)];
    return fmt::format("{} {} {} {}:{:02}:{:02}{}", t.tm_mday, month, t.tm_year + 1900, hour12, t.tm_min, t.tm_sec,
                       t.tm_hour < 12 ? "am" : "pm");
}

std::string makeBanner(const std::tm& localTime)
{
    return fmt::format("\n{}\nLog started: {}\n{}\n\n", std::string(16, '='), formatBannerTime(localTime),
                       std::string(16, '-'));
}

std::shared_ptr<FileSink> checkLogFileAndCreateFileSink(const std::filesystem::path& logFolder, bool debugLogEnabled)
{
    static const Logger systemLogger{"system"};

    std::error_code ec;
    std::filesystem::create_directories(logFolder, ec);
    const auto logFile = logFolder / logFileName;
    // Has to come before the banner is written, or the banner would go into the file that is moved
    // away.
    rotateLogFile(logFile, logFolder / logBackupFileName);

    auto sink = std::make_shared<FileSink>(logFile, Level::INFO);
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // The null meta makes the banner a raw record, and calling process directly bypasses the level
    // test in dispatch.
    sink->process(nullptr, makeBanner(local));

    if (debugLogEnabled) {
        systemLogger.info("Debug log enabled");
        sink->setMinimumLevel(Level::DEBUG);
    }
    return sink;
}

} // namespace qv::log
