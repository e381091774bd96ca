/*
 * Holds one process-wide reader of the preset versions behind a lock.
 */
#include "core/QvModel/PresetLibrary.h"

#include <mutex>

namespace qv {

namespace {
std::mutex versionLock;
std::function<PresetVersionInfo()> versionReader;
} // namespace

void setPresetVersionInfoReader(std::function<PresetVersionInfo()> reader)
{
    std::lock_guard guard(versionLock);
    versionReader = std::move(reader);
}

PresetVersionInfo getPresetVersionInfo()
{
    // Calling a copy after the lock is released lets the reader install another reader without
    // deadlock.
    std::function<PresetVersionInfo()> reader;
    {
        std::lock_guard guard(versionLock);
        reader = versionReader;
    }
    return reader ? reader() : PresetVersionInfo{};
}

} // namespace qv
