/*
 * Runs the shared-preset functions against a small preset library built from files. The CloudBank
 * fixture writes banks, presets and favourites, loads them into the menu, then hooks the menu to
 * the path model. saveToCloudBank replaces stored copies that share a cloud id, while
 * saveDownloadList keeps what is there and numbers repeated names; uploadDataOf goes the other way
 * and turns a stored preset into data to send. Results are checked through return codes, the order
 * of names and the files left behind.
 */
#include "LibraryFiles.h"

#include "core/PresetMenu/SharedPresets.h"
#include "core/QvModel/LiveSigPathModel.h"

#include <gtest/gtest.h>

namespace fs = std::filesystem;
using namespace libraryfiles;

namespace {

const std::string CLOUD = bankUuid(1), OTHER = bankUuid(2);
const std::string P1 = presetUuid(1), P2 = presetUuid(2), P3 = presetUuid(3);

// The parts are joined without escaping, so a name or cloud id with a quote or backslash would
// give broken JSON.
std::string meta(const std::string& name, const std::string& cloudId)
{
    return R"({"name": ")" + name + R"(", "author": "a", "cloud_id": ")" + cloudId + "\"}";
}

// A download entry for the bank at position 0.
Json::Value entry(const std::string& name, const std::string& data, const std::string& cloudId = "c-1")
{
    Json::Value value;
    value["bank_id"] = 0;
    value["preset_name"] = name;
    // The preset data travels as JSON text but the meta as a parsed object; the refusal cases
    // depend on that difference.
    value["preset_data"] = data;
    value["preset_meta"] = parse(meta(name, cloudId));
    return value;
}

// The cloud bank holds "Song" twice with cloud id c-1 (P1 current and a
// favourite) and "Other" (P3, no cloud id); a second bank is empty.
struct CloudBank : testing::Test {
    CloudBank()
    {
        files.bankList(false, R"([{"bank_uuid": ")" + CLOUD + R"(", "bank_name": "Cloud"}, {"bank_uuid": ")" + OTHER +
                                  R"(", "bank_name": "Other"}])",
                       "[\"" + P1 + "\"]");
        files.presetList(false, CLOUD, R"([{"preset_uuid": ")" + P1 + R"(", "preset_name": "Song"}, {"preset_uuid": ")" +
                                           P2 + R"(", "preset_name": "Song"}, {"preset_uuid": ")" + P3 +
                                           R"(", "preset_name": "Other"}])");
        files.presetList(false, OTHER, "[]");
        // The first element spells out std::pair so that the braced ones after it can take its
        // type.
        for (const auto& [preset, text] : {std::pair{P1, meta("Song", "c-1")}, {P2, meta("Song", "c-1")},
                                           {P3, R"({"name": "Other"})"}}) {
            files.presetFile(false, CLOUD, preset, "meta.json", text);
            files.presetFile(false, CLOUD, preset, "data.json", "{}");
        }
        // Loading has to follow the file writes, and P1 can be made current only once the library
        // knows it.
        EXPECT_TRUE(library.load(false));
        library.setCurrentPreset(P1);
        model.m_presetMenuManager = &library;
    }
    std::vector<std::string> names(const std::string& bank) { return library.presetNamesOfBank(bank); }

    Roots files{"shared"};
    // Declared after the files whose roots it takes and before the model that points to it, so it
    // outlives the model.
    qv::PresetMenu library{files.roots};
    LiveSigPathModel model;
};

} // namespace

TEST_F(CloudBank, AFreshCopyReplacesTheEarlierOnesAndStaysCurrent)
{
    const Json::Value result = qv::shared_presets::saveToCloudBank(model, library, entry("Song", R"({"id": "new"})"));
    ASSERT_EQ(result["returnCode"], 1);
    const std::string fresh = result["preset_uuid"].asString();
    const auto guard = library.lock();
    // P1 and P2 both carry c-1, so one save removes both: P1, P2, P3 becomes P3, fresh.
    EXPECT_EQ(library.banks.at(CLOUD).presetOrder, (std::vector<std::string>{P3, fresh}));
    EXPECT_FALSE(fs::exists(files.roots.user / CLOUD / P1));
    ASSERT_NE(library.currentPreset, nullptr);
    EXPECT_EQ(library.currentPreset->uuid, fresh);
    EXPECT_TRUE(library.favorites.empty());
    // A missing key would read as null, which differs from an empty array, so the emptied list
    // must really be written.
    EXPECT_EQ(parse(readText(files.roots.user / "bank.json"))["Favorites"], Json::Value(Json::arrayValue));
}

TEST_F(CloudBank, ARefusedCopyOrAnEmptyCloudIdRemovesNothing)
{
    struct Row {
        const char* what;
        Json::Value entry;
        int returnCode;
        std::vector<std::string> names;
    };
    Json::Value noBank = entry("Song", "{}");
    noBank.removeMember("bank_id");
    Json::Value unknownBank = entry("Song", "{}");
    unknownBank["bank_id"] = bankUuid(9);
    Json::Value metaText = entry("Song", "{}");
    // Text that would parse to an object is still a string, and is refused as meta.
    metaText["preset_meta"] = "{}";
    // All rows share one library, so the only accepted entry comes last; a save placed earlier
    // would change the names the later rows expect. The overlong data is valid JSON of
    // kMaxDownloadPresetData + 9 characters, so only its length can get it refused.
    const Row rows[] = {
        {"data no object", entry("Song", "[1]"), -2, {"Song", "Song", "Other"}},
        {"data no JSON", entry("Song", "{"), -2, {"Song", "Song", "Other"}},
        {"data too long", entry("Song", "{\"x\": \"" + std::string(kMaxDownloadPresetData, 'x') + "\"}"),
         -2, {"Song", "Song", "Other"}},
        {"meta no object", metaText, -2, {"Song", "Song", "Other"}},
        {"no bank", noBank, -6, {"Song", "Song", "Other"}},
        {"unknown bank", unknownBank, -6, {"Song", "Song", "Other"}},
        {"empty cloud id", entry("Other", "{}", ""), 1, {"Song", "Song", "Other", "Other"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(qv::shared_presets::saveToCloudBank(model, library, row.entry)["returnCode"], row.returnCode);
        EXPECT_EQ(names(CLOUD), row.names);
    }
    // Even the accepted row replaced no copy, so the current preset has no reason to move.
    EXPECT_EQ(library.getCurrentPreset()->uuid, P1);
}

TEST_F(CloudBank, ADownloadListStopsAtTheFirstRefusedEntry)
{
    Json::Value list(Json::arrayValue);
    list.append(entry("First", "{}"));
    list.append(entry("First", "{}"));
    list.append(entry("Broken", "not json"));
    list.append(entry("Last", "{}"));
    EXPECT_FALSE(qv::shared_presets::saveDownloadList(model, library, list));
    // All entries carry c-1, yet both "Song" presets stay. The second "First" becomes "First(2)",
    // and "Last" is not reached, though the two saved before the failure are kept.
    EXPECT_EQ(names(CLOUD), (std::vector<std::string>{"Song", "Song", "Other", "First", "First(2)"}));
    EXPECT_TRUE(qv::shared_presets::saveDownloadList(model, library, Json::Value(Json::arrayValue)));
    EXPECT_FALSE(qv::shared_presets::saveDownloadList(model, library, parse("[\"entry\"]")));
}

TEST_F(CloudBank, UploadDataCarriesSlotNamesAndNoLocalPaths)
{
    // Written after the library was loaded, so the upload has to reflect the file as it is now.
    // The second path decodes to backslashes, so both separators must be cut.
    files.presetFile(false, CLOUD, P2, "data.json", R"({"sigPath": [{"dspId": "DorvelCab",
        "fxConfig": {"mic0IRPath": "/home/me/irs/room.wav", "mic1IRPath": "C:\\irs\\hall.wav"}}],
        "scenes": {"slot": [{"slotName": "Verse"}, {}]}})");
    const Json::Value upload = qv::shared_presets::uploadDataOf(library, P2);
    const Json::Value data = parse(upload["preset_data"].asString());
    EXPECT_EQ(data["sigPath"][0]["fxConfig"]["mic0IRPath"], "room.wav");
    EXPECT_EQ(data["sigPath"][0]["fxConfig"]["mic1IRPath"], "hall.wav");
    EXPECT_EQ(upload["preset_data"].asString().find("/home"), std::string::npos);
    // A slot without a name keeps its place with null, so the indexes still match the scene slots.
    EXPECT_EQ(upload["all_slot_name"], parse(R"([{"slot_index": 0, "slot_name": "Verse"},
                                                  {"slot_index": 1, "slot_name": null}])"));
    EXPECT_EQ(parse(upload["preset_meta"].asString())["cloud_id"], "c-1");

    // Data without scenes gives an empty array, whereas an unknown preset or unreadable data gives
    // an empty object for the whole upload.
    EXPECT_EQ(qv::shared_presets::uploadDataOf(library, P1)["all_slot_name"], Json::Value(Json::arrayValue));
    EXPECT_EQ(qv::shared_presets::uploadDataOf(library, presetUuid(9)), Json::Value(Json::objectValue));
    files.presetFile(false, CLOUD, P3, "data.json", "{oops");
    EXPECT_EQ(qv::shared_presets::uploadDataOf(library, P3), Json::Value(Json::objectValue));
}
