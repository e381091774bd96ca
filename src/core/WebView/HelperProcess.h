#pragma once
// One running web view helper: the child process, the socket to it, a writer
// thread that sends frames in order without making callers wait, and the
// message-thread reader that hands whole frames on.
#include "HelperFrames.h"

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include <sys/types.h>

namespace qv {

class HelperProcess
{
public:
    struct Callbacks
    {
        std::function<void(webview::Frame&&)> frame; // message thread
        std::function<void()> exited;                // message thread, once
    };

    explicit HelperProcess(Callbacks callbacks);
    // Closes the socket (the helper exits on end-of-file), then reaps the
    // child, killing it when it has not gone within half a second.
    ~HelperProcess();

    // Spawns the executable with the socket as its fd 3. Message thread.
    bool start(const std::string& executable);

    // Any thread; queues the frame and returns.
    void send(const nlohmann::json& header, std::string_view body = {});

    pid_t pid() const { return child; }
    bool running() const { return child > 0 && ! ended; }

private:
    void readable();
    void writerLoop();
    void finish();

    Callbacks callbacks;
    int socket = -1;
    pid_t child = -1;
    bool ended = false;
    webview::FrameReader reader;

    std::mutex queueMutex;
    std::condition_variable queueChanged;
    std::deque<std::string> queue;
    bool stopping = false;
    std::thread writer;
};

} // namespace qv
