/*
 * Opens web and mail links in the desktop's browser through xdg-open. A link is checked first,
 * then goes as a plain argument, with no shell in between, either to a launcher set by a test or
 * to a new process. That process is detached from the host, and a background thread collects its
 * exit status.
 */
#include "ExternalBrowser.h"

#include "UrlParts.h"

#include <mutex>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include "base/Log.h"

extern char** environ;

namespace qv::external_browser {
static const log::Logger systemLogger{"system"};
namespace {

std::mutex launcherMutex;
Launcher testLauncher;

bool spawnDetached(const std::vector<std::string>& arguments)
{
    // The pointers refer to the strings in arguments, which must outlive the spawn call; the
    // closing null ends the list.
    std::vector<char*> argv;
    for (const auto& a : arguments)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Hand none of the host's descriptors to the browser.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // A child inherits the calling thread's blocked signals, so it is given an empty mask, and a
    // session of its own apart from the host's.
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSID);

    pid_t pid = -1;
    const int result = posix_spawnp(&pid, argv[0], &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (result != 0)
        return false;
    // xdg-open returns once the browser is started; reap it off the caller's thread.
    std::thread([pid] {
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR)
        {
        }
    }).detach();
    return true;
}

} // namespace

bool isOpenable(std::string_view text)
{
    const auto parts = url::split(text);
    if (! parts)
        return false;
    // The cast matters where char is signed: UTF-8 bytes from 0x80 up would be negative and fail
    // as control characters.
    for (const char c : text)
        if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7f)
            return false;
    if (parts->scheme == "mailto")
        return text.size() > 7;
    return (parts->scheme == "http" || parts->scheme == "https") && ! parts->host.empty()
           && text.substr(0, parts->scheme.size() + 3).substr(parts->scheme.size()) == "://";
}

bool open(std::string_view url)
{
    if (! isOpenable(url))
    {
        systemLogger.warn("not opened in the system browser: {}", url);
        return false;
    }
    const std::vector<std::string> arguments{"xdg-open", std::string(url)};
    {
        // The test launcher runs under this lock, so it must not call setLauncherForTesting().
        const std::lock_guard lock(launcherMutex);
        if (testLauncher)
            return testLauncher(arguments);
    }
    return spawnDetached(arguments);
}

void setLauncherForTesting(Launcher launcher)
{
    const std::lock_guard lock(launcherMutex);
    testLauncher = std::move(launcher);
}

} // namespace qv::external_browser
