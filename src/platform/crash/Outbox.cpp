/*
 * Keeps a queue of events as files in one folder, mirrored by an in-memory index of names and byte
 * counts, oldest first. The constructor rebuilds the index from the files it finds, add() appends
 * a file and then its entry, and both finish by trimming from the front until the limits hold. A
 * sender takes a name from oldest(), the content from read(), and calls remove() when done, since
 * reading alone takes nothing off the queue. One mutex guards the index, the byte total and the
 * drop count.
 */
#include "platform/crash/Outbox.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <utility>
#include <unistd.h>
#include <vector>

namespace crashkit {

namespace fs = std::filesystem;

namespace {

// Names sort by age: nanoseconds since the epoch, then a per-process
// sequence and the process id, so that two writers never collide.
std::string eventFileName(unsigned long long sequence)
{
    const auto now = std::chrono::duration_cast<std::chrono::nanoseconds>(
                         std::chrono::system_clock::now().time_since_epoch())
                         .count();
    char name[96];
    // Zero padding makes string order match number order: without it "10" would sort before "9".
    // extension.data() can serve as a %s argument because the view covers a whole string literal,
    // which ends in a null.
    std::snprintf(name, sizeof name, "%020lld-%08llu-%d%s", static_cast<long long>(now), sequence,
                  static_cast<int>(::getpid()), Outbox::extension.data());
    return name;
}

bool writeFileSynced(const fs::path& path, std::string_view content)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    bool ok = true;
    for (std::size_t written = 0; ok && written < content.size();) {
        // write() may take only part of the buffer, so each turn resumes at the first byte not yet
        // written.
        const ssize_t n = ::write(fd, content.data() + written, content.size() - written);
        ok = n > 0;
        written += ok ? static_cast<std::size_t>(n) : 0;
    }
    // close() stands first so that the descriptor is released even after a failed write.
    return ::close(fd) == 0 && ok;
}

} // namespace

Outbox::Outbox(fs::path folder, std::size_t maxEvents, std::size_t maxBytes)
    : folder_(std::move(folder))
    , maxEvents_(maxEvents)
    , maxBytes_(maxBytes)
{
    std::error_code ec;
    fs::create_directories(folder_, ec);
    std::vector<Entry> found;
    for (const auto& entry : fs::directory_iterator(folder_, ec)) {
        const std::string name = entry.path().filename().string();
        std::error_code sizeError;
        if (name.size() > 4 && name.compare(name.size() - 4, 4, ".tmp") == 0) {
            fs::remove(entry.path(), sizeError);
        } else if (name.size() > extension.size() && name.compare(name.size() - extension.size(), extension.size(), extension) == 0
                   && entry.is_regular_file(sizeError)) {
            found.push_back({name, static_cast<std::size_t>(entry.file_size(sizeError))});
        }
    }
    // directory_iterator gives no particular order, and trimming relies on the oldest entry being
    // in front.
    std::sort(found.begin(), found.end(), [](const Entry& a, const Entry& b) { return a.name < b.name; });
    std::lock_guard lock(mutex_);
    for (auto& entry : found) {
        totalBytes_ += entry.bytes;
        entries_.push_back(std::move(entry));
    }
    trimLocked();
}

bool Outbox::add(std::string_view envelope)
{
    std::lock_guard lock(mutex_);
    const std::string name = eventFileName(sequence_++);
    const fs::path temporary = folder_ / (name + ".tmp");
    std::error_code ec;
    if (!writeFileSynced(temporary, envelope)) {
        fs::remove(temporary, ec);
        return false;
    }
    // The rename stays within one folder, so the final name appears only once the content is
    // complete.
    fs::rename(temporary, folder_ / name, ec);
    if (ec) {
        fs::remove(temporary, ec);
        return false;
    }
    entries_.push_back({name, envelope.size()});
    totalBytes_ += envelope.size();
    trimLocked();
    return true;
}

// The caller must hold mutex_, which is not recursive. With a limit of 100 events, the 101st
// removes one file.
void Outbox::trimLocked()
{
    while (!entries_.empty() && (entries_.size() > maxEvents_ || totalBytes_ > maxBytes_)) {
        std::error_code ec;
        fs::remove(folder_ / entries_.front().name, ec);
        totalBytes_ -= entries_.front().bytes;
        entries_.pop_front();
        ++dropped_;
    }
}

std::optional<std::string> Outbox::oldest() const
{
    std::lock_guard lock(mutex_);
    if (entries_.empty())
        return std::nullopt;
    return entries_.front().name;
}

std::optional<std::string> Outbox::read(const std::string& name) const
{
    // No lock is needed: folder_ stays fixed after construction, and a file trimmed meanwhile just
    // fails to open.
    std::ifstream in(folder_ / name, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void Outbox::remove(const std::string& name)
{
    std::lock_guard lock(mutex_);
    std::error_code ec;
    fs::remove(folder_ / name, ec);
    // Trimming may have taken the entry already; its bytes must not be subtracted twice.
    const auto found = std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.name == name; });
    if (found != entries_.end()) {
        totalBytes_ -= found->bytes;
        entries_.erase(found);
    }
}

std::size_t Outbox::size() const
{
    std::lock_guard lock(mutex_);
    return entries_.size();
}

std::size_t Outbox::takeDropped()
{
    std::lock_guard lock(mutex_);
    return std::exchange(dropped_, 0);
}

} // namespace crashkit
