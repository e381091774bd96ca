/*
 * Keeps the kit's state, catches fatal signals and feeds events to the outbox. init fills the
 * static marker buffers, installs the handlers and starts the uploader; a capture writes an
 * envelope to the outbox and wakes it; close undoes this in reverse. The signal handler cannot
 * take a lock or allocate, so it works from the static buffers alone, and these may change only
 * while it is not installed. Everything else in the kit is guarded by mutex_, while the warning
 * handler has a mutex of its own.
 */
#include "platform/crash/CrashKit.h"

#include "platform/crash/Dsn.h"
#include "platform/crash/Envelope.h"
#include "platform/crash/Outbox.h"
#include "platform/crash/Uploader.h"

#include <array>
#include <execinfo.h>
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
// "release ...\nenvironment ...\n", written after the signal line.
char markerContext[2048];
std::size_t markerContextLength = 0;
// Indexed by signal number. Filled on install, then read both by the handler to pass a signal on
// and by removeHandlers to restore it.
struct sigaction previousActions[NSIG];
volatile sig_atomic_t handlersInstalled = 0;

// write may take only part of the text, so the rest is tried again. An error ends it silently:
// inside a signal handler there is nobody to tell.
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

// Only async-signal-safe calls: open, write, close, sigaction, raise, and
// backtrace (loaded before the handler is installed, so that it does not
// allocate) with backtrace_symbols_fd.
void onFatalSignal(int signal, siginfo_t* info, void* context)
{
    // O_TRUNC makes the file hold one crash only, the latest.
    const int fd = ::open(markerPath, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd >= 0) {
        // The prefix is 13 characters; with at most 11 digits and the newline that makes 25,
        // within the 32.
        char text[32] = "fatal signal ";
        size_t length = std::strlen(text);
        char digits[12];
        int count = 0;
        // Digits come out lowest first (10 is stored as 0, 1) and the next loop reads them
        // backwards. Done by hand because the usual formatting functions are not
        // async-signal-safe.
        for (int value = signal; value > 0 && count < 11; value /= 10)
            digits[count++] = static_cast<char>('0' + value % 10);
        while (count > 0)
            text[length++] = digits[--count];
        text[length++] = '\n';
        writeAll(fd, text, length);
        // parseCrashRecord needs the signal line first. Writing the context before the stack walk
        // also means that both survive if the walk itself fails.
        writeAll(fd, markerContext, markerContextLength);
        void* frames[64];
        const int frameCount = ::backtrace(frames, 64);
        ::backtrace_symbols_fd(frames, frameCount, fd);
        ::close(fd);
    }

    // Hand the signal on to whatever was installed before us.
    const struct sigaction& previous = previousActions[signal];
    ::sigaction(signal, &previous, nullptr);
    // The flag tells which member of the handler union is valid and how many arguments it takes.
    // The earlier action is already back in place, so if the signal comes again after this handler
    // returns, it goes there and not here.
    if ((previous.sa_flags & SA_SIGINFO) != 0 && previous.sa_sigaction != nullptr) {
        previous.sa_sigaction(signal, info, context);
    } else if (previous.sa_handler != SIG_DFL && previous.sa_handler != SIG_IGN) {
        previous.sa_handler(signal);
    } else {
        // Delivered with the default action once this handler returns.
        ::raise(signal);
    }
}

// The marker buffers must be complete before this call, since a signal may arrive as soon as the
// first sigaction returns.
void installHandlers()
{
    // The first call loads the unwinder, which allocates.
    void* frames[4];
    ::backtrace(frames, 4);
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
    // Makes a second close, or one without an init, harmless to actions that were not set here.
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

// Hold warningMutex while using the reference. The function-local static is built at first use, so
// a handler can be set during static initialisation elsewhere.
std::function<void(std::string)>& warningHandler()
{
    static std::function<void(std::string)> handler;
    return handler;
}

std::mutex warningMutex;

void warn(std::string line)
{
    std::function<void(std::string)> handler;
    {
        // Copied under the lock but called outside it, so the handler may itself call
        // setWarningHandler without deadlock. A replaced handler can therefore still be running
        // just after its replacement.
        std::lock_guard lock(warningMutex);
        handler = warningHandler();
    }
    if (handler)
        handler(std::move(line));
}

class LocalCrashKit final : public CrashKit {
public:
    std::unique_ptr<Options> newOptions() override { return std::make_unique<Options>(); }

    int init(std::unique_ptr<Options> options) override
    {
        std::lock_guard lock(mutex_);
        // An open kit refuses a second init and keeps its first options; close has to come
        // between.
        if (!options || options_)
            return 1;
        const auto dsn = parseDsn(options->dsn);
        if (!dsn)
            return 1;
        std::error_code ec;
        const std::filesystem::path database(options->databasePath);
        std::filesystem::create_directories(database, ec);
        const auto marker = (database / fatalMarkerFileName).string();
        const std::string context = "release " + options->release + "\nenvironment " + options->environment + "\n";
        // The path needs room for its terminator, so 4095 characters is the longest accepted.
        // Refusing here comes before any member or buffer is changed.
        if (ec || marker.size() >= sizeof markerPath || context.size() >= sizeof markerContext)
            return 1;

        // context_ and outbox_ must be set before sendCrashOfLastRun, which uses both. That call
        // in turn precedes installHandlers, as a new crash would overwrite the old marker.
        context_ = {options->release, options->environment, options->dist, homeFolder()};
        outbox_ = std::make_unique<Outbox>(database);
        sendCrashOfLastRun(marker);

        // The path is copied with its terminator because open needs one; the context goes without,
        // its length being kept beside it.
        std::memcpy(markerPath, marker.c_str(), marker.size() + 1);
        std::memcpy(markerContext, context.c_str(), context.size());
        markerContextLength = context.size();
        options_ = std::move(options);
        installHandlers();
        uploader_ = std::make_unique<Uploader>(*outbox_, *dsn, transport_, steadyUploadClock(), warn);
        uploader_->start();
        return 0;
    }

    void close() override
    {
        // Moved out so that the lock is free while the sending thread ends: the warning handler
        // runs on that thread, and if it captured a message it would wait for mutex_ while close
        // waited for the thread.
        std::unique_ptr<Uploader> uploader;
        {
            std::lock_guard lock(mutex_);
            removeHandlers();
            options_.reset();
            uploader = std::move(uploader_);
        }
        // Joined outside the lock: a capture meanwhile finds the kit closed.
        uploader.reset();
        std::lock_guard lock(mutex_);
        outbox_.reset();
    }

    void captureMessageEvent(Level level, std::string_view logger, std::string_view message) override
    {
        std::lock_guard lock(mutex_);
        if (!options_ || !outbox_)
            return;
        // The draw lies in [0, 1): at a rate of 0.25 a draw of 0.1 is kept and 0.3 dropped, and a
        // rate of 0 keeps nothing. Crash events do not pass through here and are not sampled.
        if (options_->sampleRate < 1.0 && std::uniform_real_distribution<double>(0.0, 1.0)(random_) >= options_->sampleRate)
            return;
        if (outbox_->add(messageEnvelope(context_, level, logger, message, std::time(nullptr))) && uploader_)
            uploader_->wake();
    }

private:
    // What the fatal-signal handler of an earlier run left becomes an event.
    void sendCrashOfLastRun(const std::string& marker)
    {
        std::ifstream in(marker, std::ios::binary);
        if (!in)
            return;
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        in.close();
        std::error_code ec;
        // The handler records no time, so the file's last write stands in for the moment of the
        // crash; if it cannot be read, the present time is used.
        const auto written = std::filesystem::last_write_time(marker, ec);
        std::time_t when = std::time(nullptr);
        if (!ec)
            when = std::chrono::system_clock::to_time_t(std::chrono::file_clock::to_sys(written));
        if (const auto crash = parseCrashRecord(text, when))
            outbox_->add(crashEnvelope(context_, *crash));
        // Removed even when it did not parse, or each later init would read it again.
        std::filesystem::remove(marker, ec);
    }

    std::mutex mutex_;
    // Set while the kit is open; init and captureMessageEvent both test it for that.
    std::unique_ptr<Options> options_;
    EventContext context_;
    std::unique_ptr<Outbox> outbox_;
    HttpTransport transport_;
    // Declared after outbox_ and transport_, so it is destroyed before them if the kit goes
    // without a close.
    std::unique_ptr<Uploader> uploader_;
    std::mt19937 random_{std::random_device{}()};
};

} // namespace

void setWarningHandler(std::function<void(std::string)> handler)
{
    std::lock_guard lock(warningMutex);
    warningHandler() = std::move(handler);
}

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
