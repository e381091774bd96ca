#pragma once

// The kit's database folder as an outbox: each event is a file there from
// the moment it is captured until the service has accepted it. At most
// maxEvents events and maxBytes bytes are kept; the oldest go first, and
// are counted until takeDropped() reads the count. Safe from any thread.

#include <cstddef>
#include <deque>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace crashkit {

class Outbox {
public:
    static constexpr std::size_t defaultMaxEvents = 100;
    static constexpr std::size_t defaultMaxBytes = 10u * 1024u * 1024u;

    // Takes over the events already in the folder (creating it when
    // missing); temporary files of an interrupted write are removed.
    explicit Outbox(std::filesystem::path folder, std::size_t maxEvents = defaultMaxEvents,
                    std::size_t maxBytes = defaultMaxBytes);

    // Writes one event (through a temporary file and a rename); false when
    // it could not be written.
    bool add(std::string_view envelope);

    // The oldest event's file name, if any.
    std::optional<std::string> oldest() const;
    // Its content; nothing when it is gone.
    std::optional<std::string> read(const std::string& name) const;
    void remove(const std::string& name);

    std::size_t size() const;
    // Events dropped to keep within the limits since the last call.
    std::size_t takeDropped();

    static constexpr std::string_view extension = ".envelope";

private:
    struct Entry {
        std::string name;
        std::size_t bytes = 0;
    };
    void trimLocked();

    std::filesystem::path folder_;
    std::size_t maxEvents_;
    std::size_t maxBytes_;
    mutable std::mutex mutex_;
    std::deque<Entry> entries_; // oldest first
    std::size_t totalBytes_ = 0;
    std::size_t dropped_ = 0;
    unsigned long long sequence_ = 0;
};

} // namespace crashkit
