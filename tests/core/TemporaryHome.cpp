/*
 * Redirects HOME and the XDG folders into a new temporary folder for the life of the process and
 * deletes it at exit. One static object does both, in its constructor and destructor; the free
 * functions hand out paths inside it or read and write small files.
 */
#include "TemporaryHome.h"

#include <atomic>
#include <fstream>
#include <sstream>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

struct TemporaryHome {
    TemporaryHome()
    {
        // mkdtemp replaces the X characters in place, so it needs a writable buffer.
        std::string pattern = (std::filesystem::temp_directory_path() / "lumora-core-XXXXXX").string();
        const char* made = ::mkdtemp(pattern.data());
        if (made == nullptr)
            std::abort();
        root = made;
        const auto set = [&](const char* name, const std::filesystem::path& p) {
            std::filesystem::create_directories(p);
            ::setenv(name, p.c_str(), 1);
        };
        set("HOME", root / "home");
        set("XDG_CONFIG_HOME", root / "home/.config");
        set("XDG_DATA_HOME", root / "home/.local/share");
        set("XDG_STATE_HOME", root / "home/.local/state");
        set("XDG_DOCUMENTS_DIR", root / "home/Documents");
        owner = ::getpid();
    }
    ~TemporaryHome()
    {
        // Forked children (death tests) leave the folder to the parent.
        if (::getpid() != owner)
            return;
        std::error_code ec;
        std::filesystem::remove_all(root, ec);
    }
    std::filesystem::path root;
    pid_t owner = 0;
};

TemporaryHome& home()
{
    // Built on first use, so a call from another file's static initialiser also finds it ready.
    static TemporaryHome instance;
    return instance;
}

// Set up while static objects are initialised, before any test touches a
// folder.
const bool homeReady = (home(), true);

} // namespace

const std::filesystem::path& temporaryHome()
{
    return home().root;
}

std::filesystem::path freshFolder(const std::string& name)
{
    // One counter serves all names: "debug" and then "setting" give debug-0 and setting-1.
    static std::atomic<int> counter{0};
    auto folder = home().root / "scratch" / (name + "-" + std::to_string(counter.fetch_add(1)));
    std::filesystem::create_directories(folder);
    return folder;
}

namespace testfiles {

std::string readText(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void writeText(const std::filesystem::path& path, const std::string& text)
{
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

} // namespace testfiles
