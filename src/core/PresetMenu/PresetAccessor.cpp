/*
 * Joins the library with the live model and the disk, and holds the library's lock while it uses a
 * pointer to one of its presets.
 */
#include "core/PresetMenu/PresetAccessor.h"

#include "core/PresetMenu/Base64.h"

#include "core/FileWrite.h"
#include "base/Log.h"
#include "core/QvModel/LiveSigPathModel.h"

#include <mutex>
#include <optional>

namespace qv {

namespace {
const qv::log::Logger presetLogger{"preset"};
} // namespace

int PresetAccessor::loadPreset(LiveSigPathModel& model, const std::string& uuid) const
{
    const std::lock_guard edit(model.editMutex());
    std::optional<PresetRef> preset;
    {
        // Held only for the look-up: the copied ref stays valid without it, while a Preset pointer
        // could dangle after a reload. Code that needs both locks must take the edit mutex first,
        // or two threads could block each other.
        const PresetMenu::Lock guard = m_library.lock();
        if (const Preset* found = m_library.findPreset(uuid))
            preset = found->ref();
    }
    if (!preset) {
        presetLogger.error("cannot find preset with uuid {}", uuid);
        return -1;
    }
    return model.loadPreset(*preset);
}

bool PresetAccessor::savePresetThumbnail(std::string_view base64Text) const
{
    const PresetMenu::Lock guard = m_library.lock();
    Preset* preset = m_library.currentPreset;
    if (preset == nullptr) {
        presetLogger.debug("current preset has not been set");
        return false;
    }
    if (base64Text.size() > kMaxThumbnailText)
        return false;
    const std::optional<std::string> picture = base64::decode(base64Text);
    if (!picture)
        return false;
    const bool written = !replaceFileContent(preset->getFile(PresetFileType::thumbnail, false), *picture).has_value();
    preset->modifiedTime = preset_utils::now();
    // saveMeta stands first, so the new time is written even when the picture was not.
    return preset->saveMeta() && written;
}

} // namespace qv
