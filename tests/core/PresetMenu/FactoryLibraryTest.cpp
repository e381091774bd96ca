// The authored factory library (resources/FactoryPresets, written by
// tools/presets/gen_factory_presets.py) and the factory module presets.
#include "LibraryFiles.h"

#include "support/GuitarSignal.h"
#include "support/ProductEngineRig.h"

#include "core/JsonFile.h"
#include "core/PresetMenu/PresetMenu.h"
#include "core/QvModel/LiveSigPathModel.h"

#include "QvAudioSDK/util/UuidText.h"
#include "platform/ScopedFlushToZero.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

namespace fs = std::filesystem;
using namespace libraryfiles;

namespace {

// Taken from the source tree through a compile-time path, so the tests read the authored files
// themselves.
const fs::path kResources = fs::path(LUMORA_SOURCE_DIR) / "resources";
const fs::path kFactory = kResources / "FactoryPresets";

struct Library {
    // The first root is a new folder where the library may write, the second the authored presets.
    // This keeps saves out of the source tree. The files member comes first because its folder is
    // used to build the library.
    Library() : files("factory"), library(qv::PresetRoots{files.folder / "rewritten", kFactory})
    {
        // An EXPECT, since ASSERT macros contain a return that a constructor does not accept.
        EXPECT_TRUE(library.load(true));
    }
    Roots files;
    qv::PresetMenu library;
};

} // namespace

TEST(FactoryLibrary, HoldsTheDefaultPresetAndWellFormedBanks)
{
    Library factory;
    qv::PresetMenu& library = factory.library;
    const auto defaultPreset = library.getPreset(LiveSigPathModel::kBundleDefaultPresetUuid);
    ASSERT_TRUE(defaultPreset.has_value());
    EXPECT_EQ(defaultPreset->uuid, "FAC70129-FFFF-FFFF-FFFF-FFFFFFFFFFFF");
    // The default preset belongs to the user bank, which is the single one counted further down.
    EXPECT_EQ(library.getOwnerBank(defaultPreset->uuid)->type, qv::Bank::Type::user);

    // Banks and presets share one set, so a uuid may not appear twice even between the two kinds.
    std::set<std::string> uuids;
    int factoryBanks = 0, userBanks = 0;
    for (const std::string& bankUuid : library.bankOrder) {
        const qv::Bank& bank = library.banks.at(bankUuid);
        (bank.type == qv::Bank::Type::factory ? factoryBanks : userBanks) += 1;
        // Passing the uuid through the parser must give back the same text, which means it is
        // already stored in the normal form.
        EXPECT_EQ(qv::uuidFromText(bank.uuid), bank.uuid);
        EXPECT_FALSE(bank.name.empty());
        EXPECT_FALSE(bank.presetOrder.empty()) << bank.name;
        EXPECT_TRUE(uuids.insert(bank.uuid).second);
        for (const std::string& presetUuid : bank.presetOrder) {
            const qv::Preset& preset = bank.presets.at(presetUuid);
            EXPECT_TRUE(uuids.insert(preset.uuid).second) << preset.name;
            EXPECT_FALSE(preset.name.empty());
            EXPECT_NE(preset.metaFileTime, 0) << preset.name;
            for (auto kind : {qv::PresetFileType::data, qv::PresetFileType::midi, qv::PresetFileType::thumbnail})
                EXPECT_TRUE(fs::is_regular_file(preset.getFile(kind, true))) << preset.name;
            // The first eight bytes of a PNG file are its fixed signature, so a thumbnail in
            // another format fails here.
            EXPECT_EQ(readText(preset.getFile(qv::PresetFileType::thumbnail, true)).substr(0, 8), "\x89PNG\r\n\x1a\n");
            Json::Value data;
            ASSERT_TRUE(json::readJsonFile(json::StyledFile{preset.getFile(qv::PresetFileType::data, true)}, data));
            EXPECT_EQ(data["name"], preset.name);
            // The id inside the data file is separate from the preset's uuid, and the two must
            // differ. The name just above must agree.
            EXPECT_NE(data["id"], preset.uuid);
        }
    }
    EXPECT_GE(factoryBanks, 3);
    EXPECT_EQ(userBanks, 1);

    const auto versions = qv::PresetMenu::readVersionInfo(kFactory / "version.json");
    EXPECT_FALSE(versions.appVersion.empty());
    EXPECT_FALSE(versions.dspVersion.empty());
    const std::string versionId = readText(kFactory / "version.id");
    ASSERT_FALSE(versionId.empty());
    EXPECT_EQ(versionId.back(), '\n');

    // Module presets: one folder per effect key, each file naming its key.
    int modulePresets = 0;
    for (const auto& folder : fs::directory_iterator(kResources / "FactoryModulePresets")) {
        for (const auto& file : fs::directory_iterator(folder.path())) {
            Json::Value preset;
            ASSERT_TRUE(json::readJsonFile(file.path(), preset)) << file.path();
            // The folder name must equal the dspId and the file name without its extension the
            // ModulePresetName, so renaming either one means editing the JSON too.
            EXPECT_EQ(preset["dspId"], folder.path().filename().string());
            EXPECT_EQ(preset["ModulePresetName"], file.path().stem().string());
            EXPECT_TRUE(preset["param"].isArray());
            ++modulePresets;
        }
    }
    // An empty folder would skip the loops and every check in them, so at least one file must have
    // been seen.
    EXPECT_GT(modulePresets, 0);
}

TEST(FactoryLibrary, EveryFileIsRewrittenByteIdentical)
{
    for (const auto& entry : fs::recursive_directory_iterator(kFactory)) {
        if (entry.path().extension() != ".json")
            continue;
        Json::Value value;
        ASSERT_TRUE(json::readJsonFile(json::StyledFile{entry.path()}, value)) << entry.path();
        // Reading and writing again must give the same bytes, with CR LF line ends, so key order,
        // spacing and number form all have to survive.
        EXPECT_EQ(qv::styledJsonCrLf(value), readText(entry.path())) << entry.path();
    }

    // The library writes its own files back as they are (times in UTC, as
    // they were authored).
    const char* zone = std::getenv("TZ");
    const std::string kept = zone != nullptr ? zone : "";
    ::setenv("TZ", "UTC", 1);
    ::tzset();
    // Loaded only after the zone has been changed, so reading and writing the times both happen in
    // UTC.
    Library factory;
    qv::PresetMenu& library = factory.library;
    const fs::path rewritten = factory.files.folder / "rewritten";
    // Writes below the "rewritten" folder, and the result is compared with the authored file. The
    // bank and preset files are saved the same way, level by level.
    ASSERT_TRUE(library.saveMeta());
    EXPECT_EQ(readText(rewritten / "bank.json"), readText(kFactory / "bank.json"));
    for (auto& [bankUuid, bank] : library.banks) {
        ASSERT_TRUE(bank.saveMeta());
        EXPECT_EQ(readText(rewritten / bankUuid / "preset.json"), readText(kFactory / bankUuid / "preset.json"));
        for (auto& [presetUuid, preset] : bank.presets) {
            ASSERT_TRUE(preset.saveMeta());
            EXPECT_EQ(readText(preset.getFile(qv::PresetFileType::meta, false)),
                      readText(preset.getFile(qv::PresetFileType::meta, true)))
                << preset.name;
        }
    }
    if (kept.empty())
        ::unsetenv("TZ");
    else
        ::setenv("TZ", kept.c_str(), 1);
    ::tzset();
}

TEST(FactoryLibrary, EveryPresetPlaysTheTestPhrase)
{
    // Active for the whole test. Decaying tails otherwise end in denormal numbers, which are very
    // slow to compute on many processors.
    platform::ScopedFlushToZero ftz;
    constexpr float kRate = 48000.0f;
    constexpr int kSamples = 48000 * 3;
    // 12 dB above full scale, about 3.98 as a sample value. Presets may exceed 1.0, but not by
    // more than this.
    const float ceiling = std::pow(10.0f, 12.0f / 20.0f);
    Library factory;
    for (const auto& [bankUuid, bank] : factory.library.banks) {
        for (const auto& [presetUuid, preset] : bank.presets) {
            // A new engine for each preset, so no delay or reverb tail of the previous one is left
            // in the measurement.
            rig::ProductEngine engine(kRate, 128);
            ASSERT_TRUE(engine.load(rig::readPreset(preset.getFile(qv::PresetFileType::data, true)))) << preset.name;
            std::vector<float> left(kSamples), right(kSamples);
            GuitarSignal(kRate, 1).fill(left.data(), kSamples);
            // Both channels get the same signal, and process then overwrites these buffers with
            // its output.
            right = left;
            engine.process(left.data(), right.data(), kSamples);
            float peak = 0.0f;
            double energy = 0.0;
            bool finite = true;
            for (int i = 0; i < kSamples; ++i) {
                for (const float s : {left[i], right[i]}) {
                    // Tracked separately because the peak would miss a NaN: std::max keeps its
                    // first argument when the comparison with NaN is false.
                    finite = finite && std::isfinite(s);
                    peak = std::max(peak, std::abs(s));
                    energy += static_cast<double>(s) * s;
                }
            }
            EXPECT_TRUE(finite) << preset.name;
            EXPECT_LT(peak, ceiling) << preset.name;
            // The root mean square over both channels, 288000 samples in all, must exceed 0.001 or
            // -60 dB, so a preset that stays silent fails.
            EXPECT_GT(std::sqrt(energy / (2.0 * kSamples)), 1e-3) << preset.name;
        }
    }
}
