/*
 * Keeps one process-wide factory for the preset library behind a mutex.
 */
#include "core/Processor/PresetMenuManager.h"

#include <mutex>

namespace qv {

namespace {
std::mutex factoryMutex;
PresetMenuManagerFactory& installedFactory()
{
    static PresetMenuManagerFactory factory;
    return factory;
}
} // namespace

void setPresetMenuManagerFactory(PresetMenuManagerFactory factory)
{
    std::lock_guard lock(factoryMutex);
    installedFactory() = std::move(factory);
}

std::unique_ptr<PresetMenuManager> createPresetMenuManager()
{
    // The factory runs under this lock, so it must not call either function here: std::mutex is
    // not recursive.
    std::lock_guard lock(factoryMutex);
    return installedFactory() ? installedFactory()() : nullptr;
}

} // namespace qv
