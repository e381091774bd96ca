/*
 * Gives each test a live model over a real signal path, backed by a preset library whose entries
 * are maps in memory and whose files are real files on disk. The rig's constructor makes one
 * uniquely named folder, points TMPDIR at it and hooks the path and library into the model; the
 * destructor puts TMPDIR back and deletes the folder. Factory entries sit apart from user entries
 * and are served through a second library object made on demand.
 */
#include "ModelRig.h"

#include "core/QvModel/PresetText.h"

#include "QvAudioSDK/util/TextHelpers.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace modelrig {

namespace {

const char* fileName(qv::PresetFileType kind)
{
    switch (kind) {
    case qv::PresetFileType::meta:
        return "meta.json";
    case qv::PresetFileType::thumbnail:
        return "thumbnail.png";
    case qv::PresetFileType::data:
        return "data.json";
    default:
        return "midi.json";
    }
}

void writeFile(const fs::path& file, const std::string& text)
{
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
}

} // namespace

// A file that cannot be opened reads as an empty string, just like an empty file. Binary mode
// keeps CR LF pairs visible to the tests.
std::string readFile(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::optional<qv::PresetRef> FakePresetLibrary::getCurrentPreset() const
{
    return current.empty() ? std::nullopt : getPreset(current);
}

std::optional<qv::PresetRef> FakePresetLibrary::getPreset(const std::string& uuid) const
{
    const auto found = presets.find(uuid);
    if (found == presets.end())
        return std::nullopt;
    return qv::PresetRef{uuid, found->second.name};
}

fs::path FakePresetLibrary::getPresetFile(const std::string& uuid, qv::PresetFileType kind, bool factory) const
{
    // A listed kind is sent to a folder that nothing here creates in advance, so a plain stream
    // open there fails. This check comes before the factory choice and so covers both roots.
    // writeFile makes missing parent folders, so addPreset would still succeed for such a kind.
    if (std::find(unwritable.begin(), unwritable.end(), kind) != unwritable.end())
        return userRoot / "no-such-folder" / uuid / fileName(kind);
    return (factory ? factoryRoot : userRoot) / uuid / fileName(kind);
}

bool FakePresetLibrary::hasBank(const std::string& bankUuid) const
{
    return std::find(banks.begin(), banks.end(), bankUuid) != banks.end();
}

std::vector<std::string> FakePresetLibrary::presetNamesOfBank(const std::string& bankUuid) const
{
    std::vector<std::string> names;
    // The map is ordered by UUID, so names come out in UUID order, and duplicate names are kept.
    for (const auto& [uuid, entry] : presets)
        if (entry.bank == bankUuid)
            names.push_back(entry.name);
    return names;
}

bool FakePresetLibrary::createPreset(const std::string& bankUuid, const std::string& uuid, const std::string& name)
{
    // A folder left on disk blocks the UUID even when the map has no entry for it.
    if (presets.count(uuid) != 0 || fs::exists(userRoot / uuid))
        return false;
    fs::create_directories(userRoot / uuid);
    // Written without getPresetFile, so an unwritable meta kind does not stop the creation itself,
    // only later writes.
    writeFile(userRoot / uuid / "meta.json", "{}");
    presets[uuid] = {bankUuid, name};
    return true;
}

bool FakePresetLibrary::deletePreset(const std::string& bankUuid, const std::string& uuid)
{
    fs::remove_all(userRoot / uuid);
    return presets.erase(uuid) != 0;
}

std::unique_ptr<qv::PresetLibrary> FakePresetLibrary::loadFactoryLibrary() const
{
    // Both roots are the factory folder, so the factory flag makes no difference to the paths of
    // this library. The entries are copied: presets added to the rig afterwards do not appear in
    // it.
    auto factory = std::make_unique<FakePresetLibrary>(factoryRoot, factoryRoot);
    factory->presets = factoryPresets;
    return factory;
}

void FakePresetLibrary::addPreset(const std::string& bank, const std::string& uuid, const std::string& name,
                                  const Json::Value& data, bool factory, const Json::Value& midi)
{
    (factory ? factoryPresets : presets)[uuid] = {bank, name};
    writeFile(getPresetFile(uuid, qv::PresetFileType::data, factory), qv::styledJsonCrLf(data));
    if (!midi.isNull())
        writeFile(getPresetFile(uuid, qv::PresetFileType::midi, factory), qv::styledJsonCrLf(midi));
}

ModelRig::ModelRig()
    : folder(fs::temp_directory_path() / ("qvmodel-" + qv::getUUID()))
    , previousTmp(std::getenv("TMPDIR") != nullptr ? std::getenv("TMPDIR") : "")
    , library(folder / "user", folder / "factory")
{
    // The folder has to exist before TMPDIR names it, because temp_directory_path() fails on a
    // path that is no directory.
    fs::create_directories(folder);
    // Cached presets of a restore go to the temporary folder: this one.
    setenv("TMPDIR", folder.c_str(), 1);
    path.initProcessorAndTopology();
    model.init();
    // The model receives addresses of sibling members. path and library are declared before model,
    // so they are destroyed after it.
    model.m_liveSigPath = &path;
    model.m_ampQuerier = &path.ampQuerier();
    model.m_presetMenuManager = &library;
    model.m_onPresetBpmLoaded = [this] { ++bpmLoaded; };
}

ModelRig::~ModelRig()
{
    // An empty string stands for "was not set", so the variable is removed again.
    if (previousTmp.empty())
        unsetenv("TMPDIR");
    else
        setenv("TMPDIR", previousTmp.c_str(), 1);
    // The error_code overload reports a failed removal without throwing out of the destructor.
    std::error_code ec;
    fs::remove_all(folder, ec);
}

Json::Value ModelRig::preset(const std::string& name, float bpm, const std::string& id)
{
    Json::Value doc = productfixture::ampPreset(name, productfixture::kClassicAmp);
    doc["bpm"] = bpm;
    if (!id.empty())
        doc["id"] = id;
    return doc;
}

void ModelRig::installBundleDefault()
{
    library.addPreset("factory", LiveSigPathModel::kBundleDefaultPresetUuid, "Default", preset("Default", 100.0f, "DEFAULT-ID"),
                      true);
}

std::vector<std::string> ModelRig::temporaryFiles() const
{
    std::vector<std::string> files;
    // Looks at the top level only, and in no particular order.
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.path().filename() != "user" && entry.path().filename() != "factory")
            files.push_back(entry.path().filename().string());
    return files;
}

} // namespace modelrig
