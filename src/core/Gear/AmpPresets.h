#pragma once

// Amplifier presets read from one root folder: root/amps.json lists the
// presets; each preset is the folder root/<id> with cabParams.json (the
// cabinet's parameter values), data.json (the amp's block chain) and
// layout.json (the page's controls). The catalogue only reads and holds them.

#include "core/FileSynced.h"
#include "base/Result.h"

#include <nlohmann/json.hpp>

#include <filesystem>
#include <string>
#include <unordered_map>
#include <vector>

struct AmpPreset {
    qv::FileSynced<nlohmann::json, qv::TextFileHandler, false> cabParams;
    qv::FileSynced<nlohmann::json, qv::TextFileHandler, false> data;
    qv::FileSynced<nlohmann::json, qv::TextFileHandler, false> layout;
};

struct AmpPresets {
    std::unordered_map<std::string, AmpPreset> presets;

    // Fails only when amps.json cannot be read or parsed ("failed to read
    // amps.json: " and the reason); a bad entry is logged and left out.
    static qv::Result<AmpPresets, std::string> fromFolder(const std::filesystem::path& root);

    const AmpPreset* find(const std::string& id) const;
    std::vector<std::string> ids() const;
};

// Whether an id names exactly one folder directly below the root: not empty,
// no separator, not "." or "..".
bool isPresetFolderName(const std::string& id);
