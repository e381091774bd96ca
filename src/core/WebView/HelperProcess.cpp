/*
 * Runs one helper process at the far end of a socket pair and moves frames both ways. start()
 * spawns the child, then starts the writer thread and registers the socket with JUCE's event loop.
 * send() encodes on the caller's thread and queues, writerLoop() drains the queue in order, and
 * readable() feeds received bytes to the frame reader and hands on the whole frames. End of file,
 * a socket error or a malformed frame leads to finish(), which reaps the child and reports the
 * exit. queueMutex guards the queue and the stopping flag.
 */
#include "HelperProcess.h"


#include <juce_events/juce_events.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include "base/Log.h"

extern char** environ;

namespace qv {
static const log::Logger systemLogger{"system"};

HelperProcess::HelperProcess(Callbacks c) : callbacks(std::move(c)) {}

HelperProcess::~HelperProcess()
{
    if (socket >= 0)
        juce::LinuxEventLoop::unregisterFdCallback(socket);
    {
        // The flag is set under the lock so that the writer cannot test its wait condition, miss
        // the change and then sleep through the notification.
        const std::lock_guard lock(queueMutex);
        stopping = true;
        queue.clear();
    }
    queueChanged.notify_all();
    // The writer uses the descriptor, so it has to end before the socket is closed. A full socket
    // delays it by one poll of at most 100 ms.
    if (writer.joinable())
        writer.join();
    if (socket >= 0)
    {
        ::shutdown(socket, SHUT_RDWR);
        ::close(socket);
    }
    if (child > 0)
    {
        int status = 0;
        for (int i = 0; i < 50; ++i)
        {
            // waitpid() gives 0 while the child still runs; its pid, or -1 when there is nothing
            // to reap, both end the wait.
            if (waitpid(child, &status, WNOHANG) != 0)
            {
                child = -1;
                break;
            }
            usleep(10000);
        }
        if (child > 0)
        {
            ::kill(child, SIGKILL);
            while (waitpid(child, &status, 0) < 0 && errno == EINTR)
            {
            }
        }
    }
}

bool HelperProcess::start(const std::string& executable)
{
    int pair[2];
    // Close-on-exec keeps both ends out of other programs the host starts; a stray copy of an end
    // would hold back the end of file that each side relies on.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0)
        return false;

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // dup2 onto 3 clears close-on-exec; closefrom drops whatever else the
    // host left open, so the helper holds nothing of the host's.
    posix_spawn_file_actions_adddup2(&actions, pair[1], 3);
    posix_spawn_file_actions_addclosefrom_np(&actions, 4);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    // A spawned process inherits the calling thread's signal mask, so without this, signals
    // blocked here would stay blocked in the helper.
    posix_spawnattr_setsigmask(&attributes, &none);
    // The host may ignore or catch signals; the helper starts with defaults.
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    const std::string parent = std::to_string(getpid());
    std::vector<char*> argv{const_cast<char*>(executable.c_str()), const_cast<char*>("--parent"),
                            const_cast<char*>(parent.c_str()), nullptr};
    const int result = posix_spawn(&child, executable.c_str(), &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    ::close(pair[1]);
    // posix_spawn() returns the error number instead of setting errno.
    if (result != 0)
    {
        systemLogger.error("cannot start the web view helper {}: {}", executable, std::strerror(result));
        ::close(pair[0]);
        // The pid is unspecified after a failed spawn; -1 keeps the destructor from waiting for or
        // killing some other process.
        child = -1;
        return false;
    }
    socket = pair[0];
    ::fcntl(socket, F_SETFL, ::fcntl(socket, F_GETFL) | O_NONBLOCK);
    // The writer reads the socket member without a lock, so it starts only once the descriptor is
    // stored and non-blocking.
    writer = std::thread([this] { writerLoop(); });
    juce::LinuxEventLoop::registerFdCallback(socket, [this](int) { readable(); });
    return true;
}

void HelperProcess::send(const nlohmann::json& header, std::string_view body)
{
    // Encoding before taking the lock keeps a large body from holding up the writer and other
    // senders.
    std::string bytes = webview::encodeFrame(header, body);
    {
        const std::lock_guard lock(queueMutex);
        if (stopping)
            return;
        queue.push_back(std::move(bytes));
    }
    queueChanged.notify_one();
}

void HelperProcess::writerLoop()
{
    for (;;)
    {
        std::string bytes;
        {
            std::unique_lock lock(queueMutex);
            queueChanged.wait(lock, [this] { return stopping || ! queue.empty(); });
            if (stopping)
                return;
            bytes = std::move(queue.front());
            queue.pop_front();
        }
        // One call may take only part of a frame: if 60,000 of 100,000 bytes are accepted, done
        // becomes 60,000 and the next call sends the other 40,000. The next frame is popped only
        // after that, so frames do not mix.
        std::size_t done = 0;
        while (done < bytes.size())
        {
            const ssize_t n = ::send(socket, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
            if (n > 0)
            {
                done += static_cast<std::size_t>(n);
                continue;
            }
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0 && errno == EAGAIN)
            {
                // The send buffer is full. The wait is capped so that stopping is noticed even
                // when the helper never reads.
                pollfd p{socket, POLLOUT, 0};
                ::poll(&p, 1, 100);
                const std::lock_guard lock(queueMutex);
                if (stopping)
                    return;
                continue;
            }
            // The helper is gone; the reader reports it.
            const std::lock_guard lock(queueMutex);
            // From now on send() returns without queueing, so the queue cannot grow for a helper
            // that is gone.
            stopping = true;
            queue.clear();
            return;
        }
    }
}

void HelperProcess::readable()
{
    char buffer[65536];
    for (;;)
    {
        const ssize_t n = ::recv(socket, buffer, sizeof(buffer), MSG_DONTWAIT);
        if (n > 0)
        {
            reader.append(buffer, static_cast<std::size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno == EAGAIN)
            break;
        // End of file or a broken socket: the helper has gone.
        while (auto frame = reader.next())
            callbacks.frame(std::move(*frame));
        finish();
        return;
    }
    while (auto frame = reader.next())
    {
        // A callback may itself lead to finish(); the remaining frames are then dropped.
        if (ended)
            return;
        callbacks.frame(std::move(*frame));
    }
    if (reader.failed())
    {
        systemLogger.error("the web view helper sent a malformed frame");
        ::kill(child, SIGKILL);
        // The child has just been killed, so finish() reaps it without using up its grace period.
        finish();
    }
}

void HelperProcess::finish()
{
    if (ended)
        return;
    // Set first, so a repeated call returns at once and the exit is reported a single time. The
    // callback comes last, when child is already -1 and the destructor has nothing left to reap.
    ended = true;
    juce::LinuxEventLoop::unregisterFdCallback(socket);
    int status = 0;
    // The child closes its end as it exits; give it a moment, then make sure.
    for (int i = 0; i < 50 && child > 0; ++i)
    {
        if (waitpid(child, &status, WNOHANG) != 0)
        {
            child = -1;
            break;
        }
        usleep(10000);
    }
    if (child > 0)
    {
        ::kill(child, SIGKILL);
        while (waitpid(child, &status, 0) < 0 && errno == EINTR)
        {
        }
        child = -1;
    }
    if (callbacks.exited)
        callbacks.exited();
}

} // namespace qv
