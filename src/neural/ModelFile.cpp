#include "neural/ModelFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

namespace model_file {

namespace fs = std::filesystem;

namespace {

// The name is outside input: the caller reports it as it sees fit.
[[noreturn]] void refuse(const char* why)
{
    throw std::runtime_error(std::string("model file refused: ") + why);
}

bool isPlainName(const std::string& name)
{
    return !name.empty() && name.size() <= kMaxModelNameBytes && name != "." && name != ".." &&
           name.find_first_of(std::string("/\\\0", 3)) == std::string::npos;
}

// Whether path is folder or lies below it (both resolved).
bool liesIn(const fs::path& path, const fs::path& folder)
{
    auto p = path.begin();
    for (auto f = folder.begin(); f != folder.end(); ++f, ++p)
        if (p == path.end() || *p != *f)
            return false;
    return p != path.end();
}

// Closes the descriptor on every way out.
struct Descriptor {
    int fd;
    ~Descriptor()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

} // namespace

fs::path modelPathIn(const fs::path& folder, const std::string& name)
{
    if (!isPlainName(name))
        refuse("not a plain file name");
    std::error_code ec;
    const fs::path base = fs::canonical(folder, ec);
    if (ec)
        refuse("the model folder does not exist");
    const fs::path path = fs::canonical(base / name, ec);
    if (ec)
        throw std::runtime_error("Config JSON doesn't exist!\n");
    if (!liesIn(path, base))
        refuse("it lies outside the model folder");
    const fs::file_status status = fs::status(path, ec);
    if (ec || status.type() != fs::file_type::regular)
        refuse("not a regular file");
    const std::uintmax_t size = fs::file_size(path, ec);
    if (ec || size > kMaxModelFileBytes)
        refuse("larger than 64 MiB");
    return path;
}

std::string readModelFile(const std::string& path)
{
    // Non-blocking, so that a FIFO put in a file's place cannot stall the
    // open; never through a link, which would escape the checks above.
    const Descriptor file{::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC)};
    if (file.fd < 0) {
        if (errno == ENOENT)
            throw std::runtime_error("Config JSON doesn't exist!\n");
        refuse(errno == ELOOP ? "a link" : "cannot be opened");
    }
    struct stat info {};
    if (::fstat(file.fd, &info) != 0 || !S_ISREG(info.st_mode))
        refuse("not a regular file");
    if (static_cast<std::uintmax_t>(info.st_size) > kMaxModelFileBytes)
        refuse("larger than 64 MiB");
    std::string text(static_cast<std::size_t>(info.st_size), '\0');
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t got = ::read(file.fd, text.data() + done, text.size() - done);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        done += static_cast<std::size_t>(got);
    }
    // A file that shrank while read is read as far as it goes.
    text.resize(done);
    return text;
}

} // namespace model_file
