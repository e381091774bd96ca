#pragma once

// The one logging facility of the program. Every source file that logs owns a
// file-local `qv::log::Logger` bound to a category:
//
//     static const qv::log::Logger fileIOLogger{"fileIO"};
//     fileIOLogger.warn("failed to load file - {}: {}", path.string(), reason);
//
// A record is formatted once and handed, in list order, to every sink of the
// logger's sink list (the process-wide default list unless the logger has its
// own). Logging never reports failure to its caller and never throws for
// formatting reasons (format strings are checked at compile time).
//
// Paths go in as `path.string()`: fmt's own path formatter quotes them.
// Nothing here is for the audio thread: a record allocates and locks.

#include <fmt/chrono.h>
#include <fmt/format.h>

#include <atomic>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_set>
#include <utility>
#include <vector>

namespace qv::log {

enum class Level : int { DEBUG = 0, INFO = 1, WARN = 2, ERROR = 3 };

// "DEBUG", "INFO", "WARN", "ERROR"; any other value "UNKNOWN".
std::string_view levelName(Level level);

// A registered category name. Copied by value, compared and hashed by the
// address of the stored name, so two registrations of one text are equal.
class Category {
public:
    // Stores the name once (names never move and are never removed).
    static Category registerNew(std::string_view name);
    // The category of calls made without a file logger: an empty name of its
    // own, not in the registry.
    static const Category& getDefault();

    std::string_view name() const { return *name_; }
    bool operator==(const Category& other) const { return name_ == other.name_; }

    struct Hash {
        std::size_t operator()(const Category& c) const { return std::hash<const void*>{}(c.name_); }
    };

private:
    explicit Category(const std::string* name) : name_(name) {}
    const std::string* name_;
};

namespace detail {

// Where a record was made. `file` may be null; `function` is carried but
// never printed.
struct SourceLocation {
    const char* file = nullptr;
    const char* function = nullptr;
    std::int32_t line = 0;

};

// "[WARN ]<  preset   >{X:12} ": level, centred category (left out when
// empty), base name of the file and line, one blank.
std::string getLogHeader(Level level, const Category& category, const SourceLocation& location);

// "X:12", or "unknown" without a file: the text between the header's braces.
std::string locationText(const SourceLocation& location);

} // namespace detail

struct LogMeta {
    Level level;
    Category category;
    detail::SourceLocation location;
};

// Receives records. A null `meta` marks a raw record: the text is written
// unchanged, without header or newline.
class Sink {
public:
    explicit Sink(Level minimumLevel) : minimumLevel_(minimumLevel) {}
    virtual ~Sink() = default;
    Sink(const Sink&) = delete;
    Sink& operator=(const Sink&) = delete;

    virtual void process(const LogMeta* meta, std::string_view text) const = 0;

    Level minimumLevel() const { return minimumLevel_.load(); }
    // Safe while other threads log; returns the level it replaced.
    Level setMinimumLevel(Level level) { return minimumLevel_.exchange(level); }

    void mute(Category category);
    void unmute(Category category);
    bool isMuted(Category category) const;

private:
    mutable std::mutex mutedMutex_;
    std::unordered_set<Category, Category::Hash> muted_;
    std::atomic<Level> minimumLevel_;
};

// Writes lines to an output stream; a stream in a failed state drops records.
class StreamSink : public Sink {
public:
    StreamSink(std::ostream& stream, Level minimumLevel);
    StreamSink(std::unique_ptr<std::ostream> ownedStream, Level minimumLevel);

    void process(const LogMeta* meta, std::string_view text) const override;

private:
    mutable std::mutex mutex_;
    std::unique_ptr<std::ostream> owned_;
    std::ostream* stream_;
};

// A stream sink on a process-wide stream (standard error in this program).
template <std::ostream& Stream>
class StaticStreamSink : public StreamSink {
public:
    explicit StaticStreamSink(Level minimumLevel) : StreamSink(Stream, minimumLevel) {}
};

// Appends lines to a file, opening and closing it for every record, so the
// file can be moved away between records. A file that cannot be opened drops
// the record.
class FileSink : public Sink {
public:
    FileSink(std::filesystem::path path, Level minimumLevel);

    void process(const LogMeta* meta, std::string_view text) const override;
    const std::filesystem::path& path() const { return path_; }

private:
    void writeToFile(std::string_view text) const;

    mutable std::mutex mutex_;
    std::filesystem::path path_;
};

// An ordered list of sinks.
struct Sinks {
    std::vector<std::shared_ptr<const Sink>> list;

    // The process-wide default list: standard error at ERROR until the
    // one-time process set-up installs its own sinks.
    static std::shared_ptr<const Sinks> defaultSinks();
    static void setDefaultSinks(Sinks sinks);
};

namespace detail {

// A format string checked at compile time together with where the call was
// written (the builtins in default arguments name the caller's place; they
// serve compilers whose standard library lacks a usable source_location).
template <typename... Args>
struct FormatAt {
    template <typename S>
        requires std::is_convertible_v<const S&, std::string_view>
    consteval FormatAt(const S& s, const char* file = __builtin_FILE(), const char* function = __builtin_FUNCTION(),
                       int line = __builtin_LINE())
        : format(s)
        , location{file, function, line}
    {
    }
    fmt::format_string<Args...> format;
    SourceLocation location;
};

template <typename... Args>
using At = FormatAt<std::type_identity_t<Args>...>;

// One log call in flight.
class LogImpl {
public:
    LogImpl(SourceLocation location, Category category, std::shared_ptr<const Sinks> sinks)
        : location_(location)
        , category_(category)
        , sinks_(std::move(sinks))
    {
    }

    template <typename... Args>
    void log(Level level, fmt::format_string<Args...> format, Args&&... args) const
    {
        dispatch(level, fmt::format(format, std::forward<Args>(args)...));
    }

    template <typename... Args>
    void error(fmt::format_string<Args...> format, Args&&... args) const
    {
        log(Level::ERROR, format, std::forward<Args>(args)...);
    }

    // Hands a formatted message to every accepting sink of the list.
    void dispatch(Level level, std::string_view message) const;

private:
    SourceLocation location_;
    Category category_;
    std::shared_ptr<const Sinks> sinks_;
};

} // namespace detail

// A category with an optional sink list of its own.
class Logger {
public:
    explicit Logger(std::string_view categoryName, std::shared_ptr<const Sinks> ownSinks = nullptr)
        : category_(Category::registerNew(categoryName))
        , ownSinks_(std::move(ownSinks))
    {
    }
    explicit Logger(Category category, std::shared_ptr<const Sinks> ownSinks = nullptr)
        : category_(category)
        , ownSinks_(std::move(ownSinks))
    {
    }

    Category category() const { return category_; }
    std::shared_ptr<const Sinks> sinks() const { return ownSinks_ ? ownSinks_ : Sinks::defaultSinks(); }

    detail::LogImpl at(const detail::SourceLocation& location) const { return {location, category_, sinks()}; }

    template <typename... Args>
    void log(Level level, detail::At<Args...> f, Args&&... args) const
    {
        at(f.location).log(level, f.format, std::forward<Args>(args)...);
    }
    template <typename... Args>
    void debug(detail::At<Args...> f, Args&&... args) const
    {
        at(f.location).log(Level::DEBUG, f.format, std::forward<Args>(args)...);
    }
    template <typename... Args>
    void info(detail::At<Args...> f, Args&&... args) const
    {
        at(f.location).log(Level::INFO, f.format, std::forward<Args>(args)...);
    }
    template <typename... Args>
    void warn(detail::At<Args...> f, Args&&... args) const
    {
        at(f.location).log(Level::WARN, f.format, std::forward<Args>(args)...);
    }
    template <typename... Args>
    void error(detail::At<Args...> f, Args&&... args) const
    {
        at(f.location).log(Level::ERROR, f.format, std::forward<Args>(args)...);
    }

private:
    Category category_;
    std::shared_ptr<const Sinks> ownSinks_;
};

// Logs "--- ENTER name -->" on construction and "<-- LEAVE name ---" on
// destruction, both at DEBUG with the location of the construction.
class ScopeLogger {
public:
    ScopeLogger(const Logger& logger, std::string scopeName, const char* file = __builtin_FILE(),
                const char* function = __builtin_FUNCTION(), int line = __builtin_LINE());
    ~ScopeLogger();
    ScopeLogger(const ScopeLogger&) = delete;
    ScopeLogger& operator=(const ScopeLogger&) = delete;

private:
    const Logger& logger_;
    std::string scopeName_;
    detail::SourceLocation location_;
};

// The log file and its backup, in the log folder.
inline constexpr std::string_view logFileName = "lumora_logv2.log";
inline constexpr std::string_view logBackupFileName = "lumora_logv2_backup.log";
inline constexpr std::uintmax_t logRotationBytes = 5'242'880;

// Moves a log file larger than 5,242,880 bytes over the backup and removes
// the log file's name, so the new log starts empty.
void rotateLogFile(const std::filesystem::path& logFile, const std::filesystem::path& backupFile);

// "5 Mar 2025 3:07:09pm".
std::string formatBannerTime(const std::tm& localTime);
// The raw start record of the log file.
std::string makeBanner(const std::tm& localTime);

// Rotates the log file of `logFolder`, creates the file sink on it (INFO, or
// DEBUG when `debugLogEnabled`) and writes the start banner through it.
std::shared_ptr<FileSink> checkLogFileAndCreateFileSink(const std::filesystem::path& logFolder, bool debugLogEnabled);

} // namespace qv::log
