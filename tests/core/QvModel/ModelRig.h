#pragma once

// The live signal-path model over the product's real signal path, with an
// in-memory preset library keeping its files in a temporary folder (which
// is also the process's temporary folder while the rig lives).
#include "ProductFixtures.h"

#include "core/AudioSDKImpl/TarnLiveSigPathImpl.h"
#include "core/QvModel/LiveSigPathModel.h"

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace modelrig {

class FakePresetLibrary : public qv::PresetLibrary {
public:
    FakePresetLibrary(std::filesystem::path userRoot, std::filesystem::path factoryRoot)
        : userRoot(std::move(userRoot)), factoryRoot(std::move(factoryRoot))
    {
    }

    std::optional<qv::PresetRef> getCurrentPreset() const override;
    void setCurrentPreset(const std::string& uuid) override { current = uuid; }
    std::optional<qv::PresetRef> getPreset(const std::string& uuid) const override;
    std::filesystem::path getPresetFile(const std::string& uuid, qv::PresetFileType kind, bool factory) const override;
    void reloadPresetMeta(const std::string& uuid) override { reloadedMeta.push_back(uuid); }
    std::vector<std::string> bankUuids() const override { return banks; }
    bool hasBank(const std::string& bankUuid) const override;
    std::vector<std::string> presetNamesOfBank(const std::string& bankUuid) const override;
    bool createPreset(const std::string& bankUuid, const std::string& uuid, const std::string& name) override;
    bool deletePreset(const std::string& bankUuid, const std::string& uuid) override;
    std::unique_ptr<qv::PresetLibrary> loadFactoryLibrary() const override;

    // Adds a preset entry and writes its data file (and MIDI file when not null).
    void addPreset(const std::string& bank, const std::string& uuid, const std::string& name, const Json::Value& data,
                   bool factory = false, const Json::Value& midi = Json::Value());

    struct Entry {
        std::string bank, name;
    };
    std::filesystem::path userRoot, factoryRoot;
    std::vector<std::string> banks;
    std::map<std::string, Entry> presets;
    std::map<std::string, Entry> factoryPresets;
    std::string current;
    std::vector<std::string> reloadedMeta;
    // File kinds whose path points into a folder that cannot be written.
    std::vector<qv::PresetFileType> unwritable;
};

class ModelRig : productfixture::Prepared {
public:
    ModelRig();
    ~ModelRig();

    // A preset of the fixture amp with its tempo (and id when not empty).
    static Json::Value preset(const std::string& name, float bpm, const std::string& id = "");
    // Puts the factory default preset (tempo 100) into the factory library.
    void installBundleDefault();
    CFx* fxAt(const qv::FxIndex& index) const { return path.getFxFromSigPath(index); }
    // Files in the temporary folder, other than the library's folders.
    std::vector<std::string> temporaryFiles() const;

    std::filesystem::path folder;
    std::string previousTmp;
    qv::TarnLiveSigPathImpl path;
    FakePresetLibrary library;
    LiveSigPathModel model;
    int bpmLoaded = 0;
};

std::string readFile(const std::filesystem::path& file);

} // namespace modelrig
