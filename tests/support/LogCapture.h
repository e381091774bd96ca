/*
 * Lets a test read what was logged during a scope. The constructor keeps the current default sinks
 * and installs a list with one capturing sink in their place; the destructor installs the kept
 * list again. Records are stored under the sink's mutex, so logging threads and the reading test
 * do not collide. Nested captures must end in reverse order, or the inner one puts the outer one's
 * sink back.
 */
#pragma once

// Collects the records of the process-wide default sink list while it lives,
// then puts the previous list back. Lines are "<level>|<category>|<message>".

#include "base/Log.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class LogCapture {
public:
    explicit LogCapture(qv::log::Level minimumLevel = qv::log::Level::DEBUG)
        : previous_(qv::log::Sinks::defaultSinks())
        , sink_(std::make_shared<CaptureSink>(minimumLevel))
    {
        qv::log::Sinks::setDefaultSinks(qv::log::Sinks{{sink_}});
    }
    ~LogCapture() { qv::log::Sinks::setDefaultSinks(*previous_); }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<std::string> lines() const
    {
        // The caller gets a copy made under the lock and can walk it while logging goes on.
        std::lock_guard lock(sink_->mutex);
        return sink_->lines;
    }
    bool contains(const std::string& line) const
    {
        const auto all = lines();
        return std::find(all.begin(), all.end(), line) != all.end();
    }
    // Lines that start with `prefix`.
    std::vector<std::string> startingWith(const std::string& prefix) const
    {
        std::vector<std::string> found;
        for (const auto& line : lines())
            if (line.rfind(prefix, 0) == 0)
                found.push_back(line);
        return found;
    }

private:
    struct CaptureSink : qv::log::Sink {
        using qv::log::Sink::Sink;
        void process(const qv::log::LogMeta* meta, std::string_view text) const override
        {
            std::lock_guard lock(mutex);
            // Without meta there is no level or category to read, so the text is stored alone,
            // with no bars.
            if (meta == nullptr)
                lines.emplace_back(text);
            else
                lines.push_back(std::string(qv::log::levelName(meta->level)) + "|" + std::string(meta->category.name())
                                + "|" + std::string(text));
        }
        mutable std::mutex mutex;
        mutable std::vector<std::string> lines;
    };

    std::shared_ptr<const qv::log::Sinks> previous_;
    std::shared_ptr<CaptureSink> sink_;
};
