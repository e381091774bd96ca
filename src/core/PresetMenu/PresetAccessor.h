#pragma once

// The library operations that reach beyond the library: loading a preset
// into the live chain and storing the current preset's picture.
#include "core/PresetMenu/PresetMenu.h"

#include <cstddef>
#include <string>
#include <string_view>

class LiveSigPathModel;

namespace qv {

class PresetAccessor {
public:
    // Pictures arrive as base64 text from the page; a larger text is refused.
    static constexpr std::size_t kMaxThumbnailText = std::size_t{8} << 20;

    explicit PresetAccessor(PresetMenu& library) : m_library(library) {}

    // Loads the preset (upper-case dashed uuid) into the model's chain: 0,
    // the library's current preset then being that preset; -1 when no bank
    // holds it (logged), its data.json is missing or the chain is refused.
    // Takes the model's edit mutex, then the library's lock for the look-up.
    int loadPreset(LiveSigPathModel& model, const std::string& uuid) const;
    // Decodes the text into the current preset's thumbnail.png (replaced
    // through a temporary file), marks the preset modified now and rewrites
    // its meta.json. False, the picture as it was, without a current preset
    // or for text that is too long or not base64; false when a write failed.
    bool savePresetThumbnail(std::string_view base64Text) const;

private:
    PresetMenu& m_library;
};

} // namespace qv
