#pragma once

// The amp presets and the amplifier list of the process-wide gear catalogue,
// as the engine reads them. Every call holds the catalogue's lock only while
// it copies.
#include "core/AudioSDKImpl/AmpCatalogue.h"

#include <nlohmann/json.hpp>

struct AmpPresets;

class GearAmpPresetSource : public AmpCatalogue {
public:
    // The catalogue's presets (GearManager::instance()); built on first use.
    static const GearAmpPresetSource& instance();

    // Holds the catalogue's lock only while it finds the preset and writes
    // its two documents out as text; the text is parsed after.
    std::optional<AmpPresetDocuments> find(const std::string& id) const override;
    std::vector<std::string> presetIds() const override;
    std::vector<std::string> amplifierIds() const override;
    std::optional<std::string> cabinetParamsText(const std::string& id) const override;

    // The same conversion over any preset table (the caller holds its lock).
    static std::optional<std::pair<std::string, std::string>> documentTexts(const AmpPresets& presets,
                                                                            const std::string& id);
};

// A catalogue document as the signal path's JSON value: written compactly
// (non-ASCII characters as they are, invalid UTF-8 replaced) and parsed back.
Json::Value toSigPathJson(const std::string& compactText);
