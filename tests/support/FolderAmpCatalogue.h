#pragma once

// The amp presets of one folder (amps.json and one folder per preset), read
// by the gear catalogue's own reader, as the engine's amp catalogue: every
// preset also counts as an amplifier. Tools and tests install it
// (qv::setAmpCatalogue) where no installed gear catalogue exists; extra
// in-memory presets can be added before the first helper is built.
// Header-only: include it from targets that link AudioSDKImpl.
#include "core/AudioSDKImpl/AmpCatalogue.h"
#include "core/AudioSDKImpl/GearAmpPresetSource.h"
#include "core/Gear/AmpPresets.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <stdexcept>

class FolderAmpCatalogue : public AmpCatalogue {
public:
    explicit FolderAmpCatalogue(const std::filesystem::path& root)
    {
        auto read = AmpPresets::fromFolder(root);
        if (read.hasError())
            throw std::runtime_error("amp presets not readable: " + root.string());
        presets_ = std::move(read).value();
    }

    // An in-memory preset: its three documents as JSON text.
    void add(const std::string& id, const std::string& data, const std::string& layout, const std::string& cabParams)
    {
        extras_[id] = {data, layout, cabParams};
    }

    std::optional<AmpPresetDocuments> find(const std::string& id) const override
    {
        if (const auto extra = extras_.find(id); extra != extras_.end())
            return AmpPresetDocuments{toSigPathJson(extra->second.data), toSigPathJson(extra->second.layout)};
        const auto texts = GearAmpPresetSource::documentTexts(presets_, id);
        if (!texts)
            return std::nullopt;
        return AmpPresetDocuments{toSigPathJson(texts->first), toSigPathJson(texts->second)};
    }
    std::vector<std::string> presetIds() const override
    {
        std::vector<std::string> ids = presets_.ids();
        std::sort(ids.begin(), ids.end());
        for (const auto& [id, texts] : extras_)
            ids.push_back(id);
        return ids;
    }
    std::vector<std::string> amplifierIds() const override { return presetIds(); }
    std::optional<std::string> cabinetParamsText(const std::string& id) const override
    {
        if (const auto extra = extras_.find(id); extra != extras_.end())
            return extra->second.cabParams;
        const AmpPreset* preset = presets_.find(id);
        if (preset == nullptr)
            return std::nullopt;
        return preset->cabParams.value.dump();
    }

private:
    struct Texts {
        std::string data, layout, cabParams;
    };
    AmpPresets presets_;
    std::map<std::string, Texts> extras_;
};
