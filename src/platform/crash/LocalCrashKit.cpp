#include "platform/crash/CrashKit.h"

#include <array>
#include <csignal>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <random>
#include <unistd.h>

namespace crashkit {

namespace {

constexpr std::array<int, 6> fatalSignals{SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGTRAP};

// Read by the signal handler: written only while no handler of ours is
// installed.
char markerPath[4096];
struct sigaction previousActions[NSIG];
volatile sig_atomic_t handlersInstalled = 0;

void writeAll(int fd, const char* text, size_t size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, text, size);
        if (n <= 0)
            return;
        text += n;
        size -= static_cast<size_t>(n);
    }
}

// Only async-signal-safe calls: open, write, close, sigaction, raise.
void onFatalSignal(int signal, siginfo_t* info, void* context)
{
    const int fd = ::open(markerPath, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd >= 0) {
        char text[32] = "fatal signal ";
        size_t length = std::strlen(text);
        char digits[12];
        int count = 0;
        for (int value = signal; value > 0 && count < 11; value /= 10)
            digits[count++] = static_cast<char>('0' + value % 10);
        while (count > 0)
            text[length++] = digits[--count];
        text[length++] = '\n';
        writeAll(fd, text, length);
        ::close(fd);
    }

    // Hand the signal on to whatever was installed before us.
    const struct sigaction& previous = previousActions[signal];
    ::sigaction(signal, &previous, nullptr);
    if ((previous.sa_flags & SA_SIGINFO) != 0 && previous.sa_sigaction != nullptr) {
        previous.sa_sigaction(signal, info, context);
    } else if (previous.sa_handler != SIG_DFL && previous.sa_handler != SIG_IGN) {
        previous.sa_handler(signal);
    } else {
        // Delivered with the default action once this handler returns.
        ::raise(signal);
    }
}

void installHandlers()
{
    struct sigaction action {};
    action.sa_sigaction = onFatalSignal;
    action.sa_flags = SA_SIGINFO;
    sigemptyset(&action.sa_mask);
    for (const int signal : fatalSignals)
        ::sigaction(signal, &action, &previousActions[signal]);
    handlersInstalled = 1;
}

void removeHandlers()
{
    if (!handlersInstalled)
        return;
    for (const int signal : fatalSignals) {
        struct sigaction current {};
        ::sigaction(signal, nullptr, &current);
        // Leave a handler installed after ours in place.
        if ((current.sa_flags & SA_SIGINFO) != 0 && current.sa_sigaction == onFatalSignal)
            ::sigaction(signal, &previousActions[signal], nullptr);
    }
    handlersInstalled = 0;
}

std::string utcTimestamp()
{
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    ::gmtime_r(&now, &utc);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return text;
}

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

class LocalCrashKit final : public CrashKit {
public:
    std::unique_ptr<Options> newOptions() override { return std::make_unique<Options>(); }

    int init(std::unique_ptr<Options> options) override
    {
        std::lock_guard lock(mutex_);
        if (!options || options_)
            return 1;
        std::error_code ec;
        const std::filesystem::path database(options->databasePath);
        std::filesystem::create_directories(database, ec);
        const auto marker = (database / fatalMarkerFileName).string();
        if (ec || marker.size() >= sizeof markerPath)
            return 1;
        std::memcpy(markerPath, marker.c_str(), marker.size() + 1);
        eventsPath_ = database / eventsFileName;
        options_ = std::move(options);
        installHandlers();
        return 0;
    }

    void close() override
    {
        std::lock_guard lock(mutex_);
        removeHandlers();
        options_.reset();
    }

    void captureMessageEvent(Level level, std::string_view logger, std::string_view message) override
    {
        std::lock_guard lock(mutex_);
        if (!options_)
            return;
        if (options_->sampleRate < 1.0 && std::uniform_real_distribution<double>(0.0, 1.0)(random_) >= options_->sampleRate)
            return;
        std::string line = "{\"timestamp\":" + jsonQuoted(utcTimestamp()) + ",\"level\":" + jsonQuoted(levelText(level))
                           + ",\"logger\":" + jsonQuoted(logger) + ",\"message\":" + jsonQuoted(message)
                           + ",\"release\":" + jsonQuoted(options_->release)
                           + ",\"environment\":" + jsonQuoted(options_->environment);
        if (options_->dist)
            line += ",\"dist\":" + jsonQuoted(*options_->dist);
        line += "}\n";
        std::ofstream out(eventsPath_, std::ios::binary | std::ios::app);
        out << line;
    }

private:
    std::mutex mutex_;
    std::unique_ptr<Options> options_;
    std::filesystem::path eventsPath_;
    std::mt19937 random_{std::random_device{}()};
};

} // namespace

CrashKit& localCrashKit()
{
    static LocalCrashKit kit;
    return kit;
}

std::string jsonQuoted(std::string_view text)
{
    std::string out = "\"";
    for (const char c : text) {
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (static_cast<unsigned char>(c) < 0x20) {
                static constexpr char hex[] = "0123456789abcdef";
                out += "\\u00";
                out += hex[(c >> 4) & 0xF];
                out += hex[c & 0xF];
            } else {
                out += c;
            }
        }
    }
    out += '"';
    return out;
}

} // namespace crashkit
