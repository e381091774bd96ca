/*
 * Tests how presets leave and enter the model: choosing a free name, packing a preset for upload,
 * and saving a downloaded one into a bank. The first two are called as plain functions on literal
 * input. The download tests run saveDownloadPreset on a fresh rig and then look at the returned
 * JSON, the library's entries and the files on disk.
 */
#include "ModelRig.h"

#include <gtest/gtest.h>

using modelrig::ModelRig;

// A number in closing parentheses is raised until the name is free, keeping the space before it:
// "Clean (2)" with (2) and (3) taken gives "Clean (4)". Empty parentheses count as zero and become
// "(1)". "(5)" has no text in front, so it is a name as a whole and gets "(2)" appended.
TEST(UniqueName, CounterRules)
{
    const struct {
        const char* name;
        std::vector<std::string> taken;
        const char* expected;
    } rows[] = {
        {"Clean", {}, "Clean"},
        {"Clean", {"Clean"}, "Clean(2)"},
        {"Clean", {"Clean", "Clean(2)", "Clean(3)"}, "Clean(4)"},
        {"Clean (2)", {"Clean (2)", "Clean (3)"}, "Clean (4)"},
        {"Clean(3)", {"Clean(3)"}, "Clean(4)"},
        {"Clean()", {"Clean()"}, "Clean(1)"},
        {"(5)", {"(5)"}, "(5)(2)"},
        {"Clean (x)", {"Clean (x)"}, "Clean (x)(2)"},
        {"Clean (2) ", {"Clean (2) "}, "Clean (3)"},
        {"Clean (2147483646)", {"Clean (2147483646)"}, "Clean "},
        // A counter beyond the int range is part of the name.
        {"Clean (99999999999)", {"Clean (99999999999)"}, "Clean (99999999999)(2)"},
    };
    for (const auto& row : rows)
        EXPECT_EQ(makeUniquePresetName(row.name, row.taken), row.expected) << row.name;
}

TEST(UploadPackage, ListsTheSlotNames)
{
    // Both texts are passed on unchanged as strings, even when they do not parse; the slot list is
    // then an empty array, not null.
    const Json::Value none = LiveSigPathModel::getUploadPreset(R"({"sigPath": []})", "{}");
    EXPECT_EQ(none["preset_data"], R"({"sigPath": []})");
    EXPECT_EQ(none["preset_meta"], "{}");
    EXPECT_EQ(none["all_slot_name"], Json::Value(Json::arrayValue));
    EXPECT_EQ(LiveSigPathModel::getUploadPreset("{ broken", "")["all_slot_name"], Json::Value(Json::arrayValue));

    const Json::Value four = LiveSigPathModel::getUploadPreset(
        R"({"scenes": {"slot": [{"slotName": "A"}, {"slotName": "B"}, {}, {"slotName": "D"}]}})", "");
    ASSERT_EQ(four["all_slot_name"].size(), 4u);
    // JsonCpp compares the value type as well as the number, so the unsigned index is cast to
    // match a signed slot_index.
    for (Json::ArrayIndex i = 0; i < 4; ++i)
        EXPECT_EQ(four["all_slot_name"][i]["slot_index"], static_cast<int>(i));
    EXPECT_EQ(four["all_slot_name"][1]["slot_name"], "B");
    // A slot without a name keeps its place in the list, so the index still equals the slot's
    // position.
    EXPECT_TRUE(four["all_slot_name"][2]["slot_name"].isNull());
}

namespace {

class Download : public ::testing::Test, protected ModelRig {
protected:
    // The order matters: a numeric bank_id is a position in this list, so 0 is BANK-A and 1 is
    // BANK-B.
    Download() { library.banks = {"BANK-A", "BANK-B"}; }
    static Json::Value download(const Json::Value& bank, const std::string& name = "Clean")
    {
        Json::Value preset;
        preset["preset_name"] = name;
        // Bare line feeds, so that the conversion to CR LF shows in the saved file.
        preset["preset_data"] = "{\n\"sigPath\": []\n}";
        preset["preset_meta"]["author"] = "me";
        preset["bank_id"] = bank;
        return preset;
    }
};

} // namespace

TEST_F(Download, SavesIntoTheBankWithCrLfFiles)
{
    const Json::Value result = model.saveDownloadPreset(download(1), false);
    EXPECT_EQ(result["returnCode"], 1);
    EXPECT_EQ(result["errorMessage"], "Preset save succeeded.");
    const std::string uuid = result["preset_uuid"].asString();
    ASSERT_EQ(library.presets.count(uuid), 1u);
    EXPECT_EQ(library.presets[uuid].bank, "BANK-B");
    EXPECT_EQ(modelrig::readFile(library.getPresetFile(uuid, qv::PresetFileType::data, false)), "{\r\n\"sigPath\": []\r\n}");
    // meta.json carries the name the preset was stored under.
    EXPECT_NE(modelrig::readFile(library.getPresetFile(uuid, qv::PresetFileType::meta, false))
                  .find("\"author\" : \"me\",\r\n   \"name\" : \"Clean\"\r\n"),
              std::string::npos);
    EXPECT_EQ(library.reloadedMeta, std::vector<std::string>{uuid});

    // The same name again without makeUnique: a second preset of that name;
    // with it, a counter. A bank UUID works as well as a position.
    EXPECT_EQ(model.saveDownloadPreset(download("BANK-B"), false)["returnCode"], 1);
    // A real number with a whole value is accepted as a position too.
    EXPECT_EQ(model.saveDownloadPreset(download(1.0), true)["returnCode"], 1);
    std::vector<std::string> names = library.presetNamesOfBank("BANK-B");
    // The library lists names in UUID order, which differs from run to run.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"Clean", "Clean", "Clean(2)"}));
}

TEST_F(Download, RefusesUnknownBanksAndRollsBackAFailedWrite)
{
    Json::Value noBank = download(0);
    noBank.removeMember("bank_id");
    const Json::Value missing = model.saveDownloadPreset(noBank, false);
    EXPECT_EQ(missing["returnCode"], -6);
    EXPECT_EQ(missing["errorMessage"], "Bank ID is missing.");
    EXPECT_EQ(missing["preset_uuid"], "");
    // With two banks, 2 is just past the end. Negative, fractional and unknown values end in the
    // same code as a missing bank_id.
    for (const Json::Value& bank : {Json::Value(2), Json::Value(-1), Json::Value(0.5), Json::Value("NO-SUCH-BANK")})
        EXPECT_EQ(model.saveDownloadPreset(download(bank), false)["returnCode"], -6) << bank.toStyledString();

    // Only the data file fails: createPreset has by then made the folder and its meta.json, and
    // both must be gone afterwards. createPreset also makes userRoot, without which is_empty would
    // throw.
    library.unwritable = {qv::PresetFileType::data};
    const Json::Value failed = model.saveDownloadPreset(download(0), false);
    EXPECT_EQ(failed["returnCode"], -2);
    EXPECT_EQ(failed["errorMessage"], "Preset file write failed.");
    EXPECT_EQ(failed["preset_uuid"], "");
    EXPECT_TRUE(library.presets.empty());
    EXPECT_TRUE(std::filesystem::is_empty(library.userRoot));
}

TEST(SaveResult, MessagesOfEveryCode)
{
    const struct {
        int code;
        const char* message;
    } rows[] = {{1, "Preset save succeeded."},        {-1, "Preset file name already exists."},
                {-2, "Preset file write failed."},    {-3, "Failed to open image stream."},
                {-4, "Failed to initialize curl."},   {-5, "Failed to download thumbnail."},
                {-6, "Bank ID is missing."},          {7, "Preset save succeeded."}};
    // The code and UUID are handed through as given, also for failures. 7 is outside the listed
    // codes and shows the fallback text.
    for (const auto& row : rows) {
        const Json::Value result = getSaveDownloadPresetResult(static_cast<qv::PresetSaveResult>(row.code), "U");
        EXPECT_EQ(result["returnCode"], row.code);
        EXPECT_EQ(result["errorMessage"], row.message);
        EXPECT_EQ(result["preset_uuid"], "U");
    }
}
