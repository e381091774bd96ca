#pragma once

// The amp presets of the process-wide gear catalogue, as the amp block reads
// them.
#include "core/AudioSDKImpl/AmpPresetSource.h"

#include <nlohmann/json.hpp>

struct AmpPresets;

class GearAmpPresetSource : public AmpPresetSource {
public:
    // The catalogue's presets (GearManager::instance()); built on first use.
    static const GearAmpPresetSource& instance();

    // Holds the catalogue's lock only while it finds the preset and writes
    // its two documents out as text; the text is parsed after.
    std::optional<AmpPresetDocuments> find(const std::string& id) const override;

    // The same conversion over any preset table (the caller holds its lock).
    static std::optional<std::pair<std::string, std::string>> documentTexts(const AmpPresets& presets,
                                                                            const std::string& id);
};

// A catalogue document as the signal path's JSON value: written compactly
// (non-ASCII characters as they are, invalid UTF-8 replaced) and parsed back.
Json::Value toSigPathJson(const std::string& compactText);
