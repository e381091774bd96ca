/*
 * Replaces files by way of a temporary sibling and reads modification times. The order is create,
 * copy the mode, write, flush, close, rename; a failure after creation removes the temporary file
 * and leaves the target alone.
 */
#include "core/FileWrite.h"

#include <fmt/format.h>

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace qv {

namespace {

std::filesystem::path temporarySibling(const std::filesystem::path& path)
{
    // Process id and counter keep simultaneous saves apart, for example ".a.json.tmp-4242-0" and
    // then "-1". The same folder matters because rename() cannot cross file systems.
    static std::atomic<unsigned> counter{0};
    return path.parent_path() / fmt::format(".{}.tmp-{}-{}", path.filename().string(), ::getpid(), counter.fetch_add(1));
}

bool writeAll(int fd, std::string_view content)
{
    while (!content.empty()) {
        const ssize_t n = ::write(fd, content.data(), content.size());
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        // write() may accept only part of the content; the rest goes out in the next round.
        content.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

} // namespace

std::optional<FileWriteError> replaceFileContent(const std::filesystem::path& path, std::string_view content)
{
    const auto temporary = temporarySibling(path);
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0)
        return FileWriteError::open;

    struct stat existing {};
    // The mode passed to open() is cut by the umask, so the old file's bits are set explicitly.
    if (::stat(path.c_str(), &existing) == 0)
        ::fchmod(fd, existing.st_mode & 07777);

    // Flushed before the rename, so that the new name does not come to stand for content not yet
    // on disk.
    const bool written = writeAll(fd, content) && ::fsync(fd) == 0;
    const bool closed = ::close(fd) == 0;
    if (!written || !closed || ::rename(temporary.c_str(), path.c_str()) != 0) {
        ::unlink(temporary.c_str());
        return FileWriteError::write;
    }
    return std::nullopt;
}

std::int64_t modificationTimeMs(const std::filesystem::path& path)
{
    struct stat info {};
    if (path.empty() || ::stat(path.c_str(), &info) != 0)
        return 0;
    return static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1000 + info.st_mtim.tv_nsec / 1'000'000;
}

} // namespace qv
