/*
 * Sends the commands of the "LivePresets" family to a processor with a real preset library on
 * disk. The fixture writes the library's files first and then builds the processor, which reads
 * them. Tests compare four views of a command's effect: its answer, the library in memory, the
 * files, and the chain that is playing. The undo history, the host's change notices and the
 * scripts sent to the page are checked where a command touches them. Within a test the steps build
 * on one another, so their order matters.
 */
#include "FamilyRig.h"
#include "ProcessorFakes.h"
#include "RecordingWebview.h"

#include "support/FolderAmpCatalogue.h"

#include "core/NativeCommandHandler/CommandManager/CommandManager.h"
#include "core/NativeCommandHandler/LivePresetsNativeCommandHandler.h"
#include "core/PresetMenu/PresetMenu.h"
#include "core/ProductConstant.h"
#include "core/QvModel/LiveSigPathModel.h"

#include "TemporaryHome.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <sys/stat.h>

namespace fs = std::filesystem;
using qv::native_command_handler::styledText;

namespace {

using testfiles::readText;
using testfiles::writeText;

// Banks in order: Alpha [A1 A2 A3], Gamma [C1], Beta (factory, no preset
// list), Delta [D1]; favourites C1 and A2.
const std::string kAlpha = "A1FA0000-0000-0000-0000-000000000001";
// Gamma's id sorts after Beta's although Gamma comes first in the list, so an order taken from the
// ids instead of bank.json would be noticed.
const std::string kGamma = "A1FA0000-0000-0000-0000-000000000003";
const std::string kBeta = "A1FA0000-0000-0000-0000-000000000002";
const std::string kDelta = "A1FA0000-0000-0000-0000-000000000004";
const std::string kA1 = "0A000000-0000-0000-0000-0000000000A1";
const std::string kA2 = "0A000000-0000-0000-0000-0000000000A2";
const std::string kA3 = "0A000000-0000-0000-0000-0000000000A3";
const std::string kC1 = "0A000000-0000-0000-0000-0000000000C1";
const std::string kD1 = "0A000000-0000-0000-0000-0000000000D1";

// An amp of the source tree's factory amp presets, its cabinet and an EQ.
std::string presetData(const std::string& id)
{
    // The id is also the name, so the chain that is playing can be told from its "id". The amp and
    // its cabinet share one id in the path.
    return R"({"name": ")" + id + R"(", "bpm": 100, "id": ")" + id + R"(", "sigPath": [
        {"dspId": "TarnOneAmp", "ampId": "lumora.classic.plexi", "id": "amp-1", "active": true, "selected": true},
        {"dspId": "DorvelCab", "id": "amp-1", "active": true, "param": [{"id": 0, "value": 0.01}]},
        {"dspId": "EQ4", "id": "eq-1", "active": true, "param": [{"id": 0, "value": 0.6}]}]})";
}

// The catalogue is handed over by address. Being static, it is built at the first call and still
// exists for the tests that follow.
void useSourceAmpCatalogue()
{
    static FolderAmpCatalogue catalogue(fs::path(LUMORA_SOURCE_DIR) / "resources/FactoryLumoraAmps");
    qv::setAmpCatalogue(&catalogue);
}

// The step through unsigned char matters, as std::tolower is undefined for negative values.
std::string lower(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// Replaces the presets folder with the fixture's state. It does not touch a library already in
// memory, so a test that calls it again has to reload.
void writeLibrary()
{
    const fs::path root = product_constant::docGlobalPresetsPath();
    fs::remove_all(root);
    const auto bank = [](const std::string& uuid, const std::string& name, const char* type) {
        return R"({"bank_uuid": ")" + uuid + R"(", "bank_name": ")" + name + R"(", "bank_type": ")" + type + "\"}";
    };
    writeText(root / "bank.json", "{\"LiveBanks\": [" + bank(kAlpha, "Alpha", "user") + ", " +
                                      bank(kGamma, "Gamma", "user") + ", " + bank(kBeta, "Beta", "factory") + ", " +
                                      bank(kDelta, "Delta", "user") + "], \"Favorites\": [\"" + kC1 + "\", \"" + kA2 +
                                      "\"]}");
    // Beta is missing here, so it gets neither a folder nor a preset list. Tests use it as the
    // empty bank that a search for the next preset has to pass over.
    const std::vector<std::pair<std::string, std::vector<std::pair<std::string, std::string>>>> banks{
        {kAlpha, {{kA1, "a-one"}, {kA2, "a-two"}, {kA3, "a-three"}}},
        {kGamma, {{kC1, "c-one"}}},
        {kDelta, {{kD1, "d-one"}}},
    };
    for (const auto& [bankUuid, presets] : banks) {
        std::string list;
        for (const auto& [uuid, name] : presets) {
            list += std::string(list.empty() ? "" : ", ") + R"({"preset_uuid": ")" + uuid + R"(", "preset_name": ")" +
                    name + "\"}";
            // The id inside the data differs from the preset's uuid: A1 plays as "ID-a-one".
            writeText(root / bankUuid / uuid / "data.json", presetData("ID-" + name));
            // The fixed add time lets the save test see that saving over a preset keeps it.
            writeText(root / bankUuid / uuid / "meta.json",
                      R"({"name": ")" + name + R"(", "author": "tester", "add_time": "2024-01-02T03:04:05.006Z"})");
        }
        writeText(root / bankUuid / "preset.json", "{\"LivePresets\": [" + list + "]}");
    }
    // A1 alone gets a picture, so the thumbnail test also has a preset without one.
    writeText(root / kAlpha / kA1 / "thumbnail.png", "\x89PNG");
}

// A trivial edit, so the history has something to empty.
class NoEdit : public BaseCommand {
public:
    using BaseCommand::BaseCommand;
    void executeNativeCmd() override {}
};

// Counts the change notices a host would get. Changes of single parameters are left out of the
// count.
class ChangeRecorder : public juce::AudioProcessorListener {
public:
    void audioProcessorParameterChanged(juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails&) override { ++changes; }
    int changes = 0;
};

// A processor with the real preset library over the fixture library.
class LivePresets : public testing::Test {
protected:
    LivePresets()
    {
        // The presets name an amp of this catalogue, so it is set before a preset can be loaded.
        useSourceAmpCatalogue();
        writeLibrary();
        qv::setPresetMenuManagerFactory([] { return std::make_unique<qv::PresetMenu>(); });
        processor = std::make_unique<QvAudioProcessor>();
        // The factory is shared by the whole process, so the fake is put back once this processor
        // has its library.
        qv::setPresetMenuManagerFactory([] { return std::make_unique<FakePresetMenuManager>(); });
        library = dynamic_cast<qv::PresetMenu*>(processor->presetMenuManager());
        rig.processor = processor.get();
        family = &rig.add<LivePresetsNativeCommandHandler>("LivePresets", processor.get(),
                                                            &processor->liveSigPathModel(), &processor->commandManager());
        // Added last, so notices from building the processor are not counted.
        processor->addListener(&changes);
    }
    // The recorder is declared after the processor and so is destroyed before it. Without this the
    // processor would keep a pointer to a listener that is gone.
    ~LivePresets() override { processor->removeListener(&changes); }

    Json::Value run(const std::string& command, const std::string& args = "")
    {
        return rig.run("LivePresets." + command, parseJson(args));
    }
    // The uuid of the library's current preset, or an empty text if there is none. The library can
    // name one preset while another sound plays, as in a preview, so tests check both this and
    // playing.
    std::string current()
    {
        const auto guard = library->lock();
        return library->currentPreset != nullptr ? library->currentPreset->uuid : "";
    }
    // The "id" of the chain playing now.
    std::string playing()
    {
        Json::Value doc;
        // Asks the signal path model and not the library, so it shows the sound that is really
        // set.
        processor->liveSigPathModel().serializeCachedPreset(doc);
        return doc["id"].asString();
    }
    // A failed ASSERT leaves just this helper. The test is marked as failed but carries on after
    // the call.
    void load(const std::string& uuid) { ASSERT_EQ(run("LoadPresetByBankIdAndPresetId", "{\"preset_id\": \"" + uuid + "\"}")["result"], 0); }
    // Puts one command that does nothing into the undo history. The history must be empty before
    // the call, since the count is expected to be exactly 1; a load empties it.
    void edit()
    {
        static const std::string name = "edit";
        const Json::Value args;
        Json::Value result;
        processor->commandManager().executeCmd(std::make_shared<NoEdit>(
            &processor->liveSigPathModel(), NativeContext{processor.get(), &rig.editor, nullptr, name, args, result}));
        ASSERT_EQ(processor->commandManager().undoCount(), 1);
    }
    std::vector<std::string> previewFiles() const
    {
        std::vector<std::string> files;
        // With the error code a folder that does not exist gives an empty list instead of an
        // exception.
        std::error_code ec;
        for (const auto& entry : fs::directory_iterator(LivePresetsNativeCommandHandler::previewFolder(), ec))
            files.push_back(entry.path().filename().string());
        return files;
    }
    Json::Value file(const fs::path& relative) const
    {
        return parseJson(readText(product_constant::docGlobalPresetsPath() / relative));
    }

    // Declared before the rig, which is given its address.
    RecordingWebview webview;
    FamilyRig rig{nullptr, &webview};
    std::unique_ptr<QvAudioProcessor> processor;
    qv::PresetMenu* library = nullptr;
    LivePresetsNativeCommandHandler* family = nullptr;
    ChangeRecorder changes;
};

} // namespace

TEST_F(LivePresets, ListsBanksPresetsAndFavourites)
{
    ASSERT_NE(library, nullptr);
    const Json::Value banks = run("GetBanksList")["LiveBanks"];
    ASSERT_EQ(banks.size(), 4u);
    const std::vector<std::string> order{kAlpha, kGamma, kBeta, kDelta};
    for (Json::ArrayIndex n = 0; n < banks.size(); ++n) {
        // The banks come in the order of bank.json, and the display order is simply the place in
        // that list.
        EXPECT_EQ(banks[n]["bank_uuid"], order[n]);
        EXPECT_EQ(banks[n]["display_order"], Json::Value(n));
    }
    EXPECT_EQ(banks[2]["bank_type"], "factory");
    EXPECT_EQ(banks[0]["bank_type"], "user");
    // A bank whose preset list was never read shows the epoch.
    EXPECT_EQ(banks[2]["modified_time"], qv::preset_utils::timeText(qv::preset_utils::Time{}));
    EXPECT_NE(banks[0]["modified_time"], banks[2]["modified_time"]);

    // The id is sent in lower case although the files hold it in upper case.
    const Json::Value presets = run("GetPresetsList", "{\"bank_uuid\": \"" + lower(kAlpha) + "\"}");
    ASSERT_EQ(presets["LivePresets"].size(), 3u);
    EXPECT_EQ(presets["LivePresets"][2]["preset_uuid"], kA3);
    EXPECT_EQ(presets["LivePresets"][2]["preset_name"], "a-three");
    EXPECT_EQ(presets["LivePresets"][2]["display_order"], 2u);
    EXPECT_EQ(presets["LivePresets"][2]["meta"]["author"], "tester");
    // The name is already given as "preset_name", so it is taken out of the meta.
    EXPECT_FALSE(presets["LivePresets"][2]["meta"].isMember("name"));
    // This command reads "bank_uuid". Without that key the answer is a bare empty array, while a
    // known bank without presets gives an object with an empty list.
    EXPECT_EQ(run("GetPresetsList", "{\"bank_id\": \"" + kAlpha + "\"}"), Json::Value(Json::arrayValue));
    EXPECT_EQ(run("GetPresetsList", "{\"bank_uuid\": \"" + kBeta + "\"}"), parseJson(R"({"LivePresets": []})"));

    const Json::Value favorites = run("GetFavoritesList")["Favorites"];
    ASSERT_EQ(favorites.size(), 2u);
    EXPECT_EQ(favorites[0]["preset_uuid"], kC1);
    // The file stores just the preset ids of the favourites, so the bank is looked up for the
    // answer.
    EXPECT_EQ(favorites[0]["bank_uuid"], kGamma);
    EXPECT_EQ(favorites[0]["display_order"], 0u);
    EXPECT_EQ(favorites[1]["preset_uuid"], kA2);
    EXPECT_EQ(favorites[1]["bank_uuid"], kAlpha);
    EXPECT_EQ(favorites[1]["display_order"], 1u);

    // Has to be changed together with the handler when a command is added or taken away.
    EXPECT_EQ(family->commandCount(), 45u);
}

TEST_F(LivePresets, QuickSnapSlotsAndTheViewType)
{
    const fs::path quickSnap = product_constant::docPath() / ".quick_snap";
    // Without the file the query answers from the slots in memory, where slot 7 is the one that is
    // filled.
    fs::remove(quickSnap);
    auto& slots = processor->liveSigPathModel().quickSnapSlots;
    slots[7] = 5;
    EXPECT_EQ(run("QueryQuickSnapStatus"), parseJson("[false, false, false, false, false, false, false, true]"));

    writeText(quickSnap, R"([null, {}, [], 0, "", false, {"a": 1}])");
    // Null, an empty object and an empty array count as empty slots; 0, an empty text and false
    // count as filled. The file has seven elements, so the eighth slot is empty.
    EXPECT_EQ(run("QueryQuickSnapStatus"), parseJson("[false, false, false, true, true, true, true, false]"));
    EXPECT_EQ(slots[6], parseJson(R"({"a": 1})"));
    // The query copies the file into the memory slots, and the missing eighth element wipes the 5
    // set above.
    EXPECT_TRUE(slots[7].isNull());
    // The file lies outside the folder that writeLibrary clears, so it would reach other tests.
    fs::remove(quickSnap);

    run("SetPresetViewType", R"({"PresetViewType": 2})");
    EXPECT_EQ(run("GetPresetViewType"), 2);
    run("SetPresetViewType", R"({"PresetViewType": "3"})");
    // A number sent as text is not taken; the type falls back to 0 and does not stay at 2.
    EXPECT_EQ(run("GetPresetViewType"), 0);
}

TEST_F(LivePresets, LoadsByUuidEmptiesTheHistoryAndTellsTheHost)
{
    EXPECT_EQ(run("GetCurrentBankAndPresetId"), parseJson(R"({"valid": false, "preset_uuid": "", "bank_uuid": ""})"));

    edit();
    // Even a load that fails empties the history and tells the host once, so the count is taken
    // just before it.
    const int told = changes.changes;
    EXPECT_EQ(run("LoadPresetByBankIdAndPresetId", R"({"preset_id": "0A000000-0000-0000-0000-0000000000FF"})"),
              parseJson(R"({"result": -1})"));
    EXPECT_EQ(processor->commandManager().undoCount(), 0);
    EXPECT_EQ(processor->commandManager().redoCount(), 0);
    EXPECT_EQ(changes.changes, told + 1);
    EXPECT_EQ(current(), "");

    std::string dashless = lower(kA2);
    // Erases the dashes; the next line puts a space in the middle, so the id matches its stored
    // form in neither length nor layout.
    std::erase(dashless, '-');
    const std::string spaced = dashless.substr(0, 10) + " " + dashless.substr(10);
    for (const std::string& spelling : {lower(kA2), "{" + kA2 + "}", spaced}) {
        // Goes back to A1 in each round, so that reaching A2 proves that this spelling was
        // understood.
        load(kA1);
        // The bank id names no bank and has no effect; the preset id alone decides.
        EXPECT_EQ(run("LoadPresetByBankIdAndPresetId", R"({"bank_id": "ignored", "preset_id": ")" + spelling + "\"}"),
                  parseJson(R"({"result": 0})"))
            << spelling;
        EXPECT_EQ(current(), kA2);
        EXPECT_EQ(playing(), "ID-a-two");
    }
    EXPECT_EQ(run("GetCurrentBankAndPresetId"),
              parseJson(R"({"valid": true, "preset_uuid": ")" + kA2 + R"(", "bank_uuid": ")" + kAlpha + "\"}"));

    // A preset without data.json does not load, and the current preset stays.
    fs::remove(product_constant::docGlobalPresetsPath() / kGamma / kC1 / "data.json");
    EXPECT_EQ(run("LoadPresetByBankIdAndPresetId", "{\"preset_id\": \"" + kC1 + "\"}")["result"], -1);
    EXPECT_EQ(current(), kA2);
}

TEST_F(LivePresets, ThumbnailsComeAsDataUrls)
{
    // The picture file holds the bytes 89 50 4E 47. The first three become iVBO, and the last one
    // becomes Rw with two padding signs.
    EXPECT_EQ(run("LoadPresetThumbnailByBankIdAndPresetId", "{\"preset_id\": \"" + kA1 + "\"}"),
              parseJson(R"({"result": "data:image/png;base64,iVBORw=="})"));
    // A preset without a picture gives the prefix with nothing behind it, while a request without
    // an id gives an empty text.
    EXPECT_EQ(run("LoadPresetThumbnailByBankIdAndPresetId", "{\"preset_id\": \"" + kA2 + "\"}"),
              parseJson(R"({"result": "data:image/png;base64,"})"));
    EXPECT_EQ(run("LoadPresetThumbnailByBankIdAndPresetId", "{}"), parseJson(R"({"result": ""})"));
}

TEST_F(LivePresets, APreviewRestoresTheSoundAndLeavesNoFile)
{
    load(kA1);
    // Holds both kinds of quote and a comment sign, which would end the string and run on as code
    // if the id were pasted into the script as it is.
    const std::string id = "cirrel'); alert(\"x\"); //";
    Json::Value args;
    args["preset_id"] = id;
    args["preset_data"] = presetData("ID-preview");
    EXPECT_EQ(rig.run("LivePresets.StartPreview", args), true);
    EXPECT_EQ(playing(), "ID-preview");
    // One restore file exists while the preview runs.
    ASSERT_EQ(previewFiles().size(), 1u);
    struct stat folder {};
    ASSERT_EQ(::stat(LivePresetsNativeCommandHandler::previewFolder().c_str(), &folder), 0);
    // The folder is open to its owner and to nobody else.
    EXPECT_EQ(folder.st_mode & 0777, 0700u);
    // The id enters the script as a string literal.
    ASSERT_FALSE(webview.scripts.empty());
    // The id stands in double quotes with its own double quotes escaped, so its single quote and
    // bracket stay part of the text.
    EXPECT_EQ(webview.scripts.back(),
              R"(Native.onCirrelPostMessage({'action':'previewStarted','param':{'id':"cirrel'); alert(\"x\"); //"}}))");
    EXPECT_EQ(run("IsPreviewing")["result"]["is_previewing"], true);
    EXPECT_EQ(run("IsPreviewing")["result"]["preset_id"], id);

    // A second preview keeps the first restore point.
    args["preset_data"] = presetData("ID-second");
    EXPECT_EQ(rig.run("LivePresets.StartPreview", args), true);
    // Still one file: the restore point is the sound from before the first preview, and the second
    // preview must not replace it.
    EXPECT_EQ(previewFiles().size(), 1u);
    // Data that does not build is refused; the page still hears of it.
    args["preset_data"] = "{ not json";
    EXPECT_EQ(rig.run("LivePresets.StartPreview", args), false);
    // The refused data leaves the preview before it playing.
    EXPECT_EQ(playing(), "ID-second");

    EXPECT_TRUE(run("StopPreview").isNull());
    EXPECT_EQ(webview.scripts.back(), "Native.onCirrelPostMessage({'action':'previewStopped'})");
    // Back to A1 and not to "ID-preview", which was the sound when the second preview began.
    EXPECT_EQ(playing(), "ID-a-one");
    EXPECT_TRUE(previewFiles().empty());
    EXPECT_EQ(current(), kA1);
    EXPECT_EQ(run("IsPreviewing"), parseJson(R"({"result": {"is_previewing": false, "preset_id": ""}})"));

    // Without an id the sound is still replaced and restored.
    Json::Value anonymous;
    anonymous["preset_data"] = presetData("ID-anonymous");
    EXPECT_EQ(rig.run("LivePresets.StartPreview", anonymous), true);
    EXPECT_EQ(playing(), "ID-anonymous");
    // The state is told by the id, so a preview without one is not reported although the sound has
    // changed.
    EXPECT_EQ(run("IsPreviewing")["result"]["is_previewing"], false);
    run("StopPreview");
    EXPECT_EQ(playing(), "ID-a-one");
}

TEST_F(LivePresets, LoadingOrSavingAsEndsAPreview)
{
    load(kA1);
    // Both commands get the same arguments, and each picks the keys it knows.
    for (const char* ending : {"LoadPresetByBankIdAndPresetId", "SaveAsPreset"}) {
        Json::Value args;
        args["preset_id"] = "shared";
        args["preset_data"] = presetData("ID-preview");
        ASSERT_EQ(rig.run("LivePresets.StartPreview", args), true);
        const Json::Value reply =
            run(ending, R"({"preset_id": ")" + kA2 + R"(", "bank_id": ")" + kDelta + R"(", "new_name": "kept"})");
        // A successful load answers 0 and a successful save answers 1.
        EXPECT_TRUE(reply["result"] == 0 || reply["result"] == 1) << ending;
        EXPECT_EQ(webview.scripts.back(), "Native.onCirrelPostMessage({'action':'previewStopped'})") << ending;
        EXPECT_EQ(run("IsPreviewing")["result"]["is_previewing"], false) << ending;
        EXPECT_TRUE(previewFiles().empty()) << ending;
        const std::string after = playing();
        // The preview is over already, so there must be nothing left to restore. A leftover
        // restore point would replace the sound that was just loaded or saved.
        run("StopPreview");
        EXPECT_EQ(playing(), after) << ending;
    }
}

TEST_F(LivePresets, SavesIntoTheCurrentPresetAndAsANewOne)
{
    // Nothing has been loaded, so there is no preset to save into.
    EXPECT_EQ(run("SavePreset"), parseJson(R"({"result": -1})"));

    load(kA1);
    // "Zm9v" is base64 for "foo", and the file gets the decoded bytes.
    EXPECT_EQ(run("SavePreset", R"({"base64_thumbnail": "Zm9v"})"), parseJson(R"({"result": 1})"));
    EXPECT_EQ(readText(product_constant::docGlobalPresetsPath() / kAlpha / kA1 / "thumbnail.png"), "foo");
    // The fixture wrote "ID-a-one" as the name inside the data; saving puts the preset's own name
    // there.
    EXPECT_EQ(file(fs::path(kAlpha) / kA1 / "data.json")["name"], "a-one");
    EXPECT_EQ(file(fs::path(kAlpha) / kA1 / "meta.json")["add_time"].asString().substr(0, 4), "2024");
    // A picture that cannot be decoded fails the save, and the picture from the save before stays.
    EXPECT_EQ(run("SavePreset", R"({"base64_thumbnail": "not base64"})"), parseJson(R"({"result": -1})"));
    EXPECT_EQ(readText(product_constant::docGlobalPresetsPath() / kAlpha / kA1 / "thumbnail.png"), "foo");

    // Gives the history an entry, so the check below shows that saving as a new preset empties it.
    edit();
    const Json::Value saved =
        run("SaveAsPreset", R"({"bank_id": ")" + lower(kGamma) + R"(", "new_name": "mine", "base64_thumbnail": "YmFy"})");
    ASSERT_EQ(saved["result"], 1);
    const std::string uuid = saved["preset_uuid"].asString();
    EXPECT_EQ(current(), uuid);
    EXPECT_EQ(processor->commandManager().undoCount(), 0);
    const fs::path folder = product_constant::docGlobalPresetsPath() / kGamma / uuid;
    EXPECT_TRUE(fs::exists(folder / "meta.json"));
    EXPECT_EQ(readText(folder / "thumbnail.png"), "bar");
    const Json::Value data = file(fs::path(kGamma) / uuid / "data.json");
    EXPECT_EQ(data["name"], "mine");
    // The id inside the data is not tied to the uuid of the preset's folder.
    EXPECT_NE(data["id"], uuid);
    // Gamma held C1 alone, so the new preset is added behind it at index 1.
    EXPECT_EQ(file(fs::path(kGamma) / "preset.json")["LivePresets"][1]["preset_uuid"], uuid);

    // An unknown bank has a code of its own, -99, and the current preset stays as it was.
    EXPECT_EQ(run("SaveAsPreset", R"({"bank_id": "0000", "new_name": "lost"})"), parseJson(R"({"result": -99})"));
    EXPECT_EQ(current(), uuid);
}

TEST_F(LivePresets, DeletingThePlayingPresetLoadsItsSuccessor)
{
    // Alpha holds A1, A2, A3, so A2 gives way to A3, and A3 wraps round to A1. C1 is alone in
    // Gamma; the bank after it, Beta, is empty, so the search goes on to D1 in Delta.
    const struct {
        const char* what;
        std::string playing, deleted, successor;
    } table[] = {
        {"middle of a bank: the next one", kA2, kA2, kA3},
        {"last of a bank: the first one", kA3, kA3, kA1},
        {"only one of a bank: past an empty bank", kC1, kC1, kD1},
        {"not the playing one: nothing changes", kA1, kA2, kA1},
    };
    for (const auto& row : table) {
        writeLibrary();
        {
            // The files have just been written anew, so what the row before left in memory is
            // cleared under the lock before the reload. No playing preset is carried over.
            const auto guard = library->lock();
            library->currentPreset = nullptr;
            library->favorites.clear();
            library->banks.clear();
        }
        ASSERT_TRUE(library->load(false));
        load(row.playing);
        // The load above has emptied the history, which edit needs to find empty.
        edit();
        EXPECT_EQ(run("DeletePreset", "{\"preset_id\": \"" + lower(row.deleted) + "\"}"), parseJson(R"({"result": true})"))
            << row.what;
        EXPECT_EQ(current(), row.successor) << row.what;
        EXPECT_EQ(playing(), "ID-" + library->getPreset(row.successor)->name) << row.what;
        // The history belongs to the sound that plays. Deleting another preset keeps the one edit;
        // a change to the successor empties it.
        EXPECT_EQ(processor->commandManager().undoCount(), row.playing == row.deleted ? 0 : 1) << row.what;
        EXPECT_FALSE(library->holdsPreset(row.deleted)) << row.what;
    }
    // The deleted favourite A2 is gone from bank.json.
    EXPECT_EQ(file("bank.json")["Favorites"], parseJson("[\"" + kC1 + "\"]"));

    // The only preset of the whole library: nothing is left to play.
    for (const std::string& bank : {kAlpha, kGamma})
        EXPECT_EQ(run("DeleteBank", "{\"bank_id\": \"" + bank + "\"}"), parseJson(R"({"result": true})"));
    // Alpha and Gamma are gone and Beta is empty, so D1 is the last preset there is.
    load(kD1);
    EXPECT_EQ(run("DeletePreset", "{\"preset_id\": \"" + kD1 + "\"}"), parseJson(R"({"result": true})"));
    EXPECT_EQ(current(), "");
    // With no successor the sound plays on, although the library has no current preset any more.
    EXPECT_EQ(playing(), "ID-d-one");
    EXPECT_EQ(run("DeletePreset", "{\"preset_id\": \"" + kD1 + "\"}"), parseJson(R"({"result": false})"));
}

TEST_F(LivePresets, DeletingBanksWalksToTheNextBankWithPresets)
{
    load(kC1);
    // The rows run on one library without a reset. Once Alpha and then Gamma are gone, the search
    // passes the empty Beta and reaches D1; once Delta is gone too, the last row asks for it again
    // and is refused.
    const struct {
        const char* what;
        std::string bank;
        bool result;
        std::string current, playing;
    } table[] = {
        {"a bank without the playing preset", kAlpha, true, kC1, "ID-c-one"},
        {"the playing preset's bank, the next one empty", kGamma, true, kD1, "ID-d-one"},
        {"the only bank with presets", kDelta, true, "", "ID-d-one"},
        {"a bank that is not there", kDelta, false, "", "ID-d-one"},
    };
    for (const auto& row : table) {
        EXPECT_EQ(run("DeleteBank", "{\"bank_id\": \"" + lower(row.bank) + "\"}")["result"], row.result) << row.what;
        EXPECT_EQ(current(), row.current) << row.what;
        EXPECT_EQ(playing(), row.playing) << row.what;
        EXPECT_FALSE(fs::exists(product_constant::docGlobalPresetsPath() / row.bank)) << row.what;
    }
    // Both favourites went with their banks, and Beta has moved from display order 2 to 0.
    EXPECT_EQ(file("bank.json"), parseJson(R"({"Favorites": [], "LiveBanks": [{"bank_name": "Beta", "bank_type": "factory",
        "bank_uuid": ")" + kBeta + R"(", "display_order": 0, "is_cloud": false, "user_id": ""}]})"));

    // A bank folder that is a link: the link goes, what it leads to stays.
    const fs::path outside = product_constant::docPath() / "elsewhere";
    writeText(outside / "keep.txt", "x");
    // The link cannot be made while something else stands at that path.
    fs::remove_all(product_constant::docGlobalPresetsPath() / kBeta);
    fs::create_directory_symlink(outside, product_constant::docGlobalPresetsPath() / kBeta);
    EXPECT_EQ(run("DeleteBank", "{\"bank_id\": \"" + kBeta + "\"}")["result"], true);
    EXPECT_TRUE(fs::exists(outside / "keep.txt"));
    fs::remove_all(outside);
}

TEST_F(LivePresets, MovesRenamesAndCopiesPresets)
{
    load(kA1);
    // Each row is put into the same command and works on the order the row before left. Moving 0
    // to 2 turns A1, A2, A3 into A2, A3, A1. A text, a negative number, a fraction, an index past
    // the end and a missing one are refused. 2.0 counts as 2, and the target 99 is cut to the last
    // place, so A1 stays where it is and the answer is still true.
    const struct {
        const char* args;
        bool result;
        std::vector<std::string> alpha;
    } moves[] = {
        {R"("fromIndex": 0, "toIndex": 2)", true, {kA2, kA3, kA1}},
        {R"("fromIndex": "1", "toIndex": 0)", false, {kA2, kA3, kA1}},
        {R"("fromIndex": -1, "toIndex": 0)", false, {kA2, kA3, kA1}},
        {R"("fromIndex": 0.5, "toIndex": 0)", false, {kA2, kA3, kA1}},
        {R"("fromIndex": 2.0, "toIndex": 99)", true, {kA2, kA3, kA1}},
        {R"("fromIndex": 3, "toIndex": 0)", false, {kA2, kA3, kA1}},
        {R"("toIndex": 0)", false, {kA2, kA3, kA1}},
    };
    for (const auto& row : moves) {
        const std::string args = "{\"fromBankId\": \"" + kAlpha + "\", \"toBankId\": \"" + kAlpha + "\", " + row.args + "}";
        EXPECT_EQ(run("MovePresetTo", args)["result"], row.result) << row.args;
        const auto guard = library->lock();
        EXPECT_EQ(library->banks.at(kAlpha).presetOrder, row.alpha) << row.args;
    }
    // Across banks the playing preset goes with its folder and stays current.
    EXPECT_EQ(run("MovePresetTo", R"({"fromBankId": ")" + kAlpha + R"(", "fromIndex": 2, "toBankId": ")" + kDelta +
                                      R"(", "toIndex": 0})"),
              parseJson(R"({"result": true})"));
    EXPECT_EQ(run("GetCurrentBankAndPresetId")["bank_uuid"], kDelta);
    // The picture was written into Alpha's folder, so finding it here shows that the preset's
    // whole folder moved.
    EXPECT_TRUE(fs::exists(product_constant::docGlobalPresetsPath() / kDelta / kA1 / "thumbnail.png"));

    EXPECT_EQ(run("RenamePreset", R"({"preset_id": "0A000000-0000-0000-0000-0000000000FF", "new_name": "x"})"),
              parseJson(R"({"result": -99})"));
    EXPECT_EQ(run("RenamePreset", R"({"preset_id": ")" + kA2 + R"(", "new_name": "renamed"})"),
              parseJson(R"({"result": 1})"));
    // The name is stored twice, in the preset's meta and in the bank's list, and a rename has to
    // change both.
    EXPECT_EQ(file(fs::path(kAlpha) / kA2 / "meta.json")["name"], "renamed");
    EXPECT_EQ(file(fs::path(kAlpha) / "preset.json")["LivePresets"][0]["preset_name"], "renamed");

    const Json::Value copied = run("CopyPreset", R"({"preset_id": ")" + kA2 + R"(", "target_bank_id": ")" + kAlpha + "\"}");
    ASSERT_EQ(copied["result"], 1);
    const std::string copy = copied["preset_uuid"].asString();
    const Json::Value list = run("GetPresetsList", "{\"bank_uuid\": \"" + kAlpha + "\"}")["LivePresets"];
    // Alpha was left with A2 and A3 when A1 moved away; the copy goes to the end.
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[2]["preset_uuid"], copy);
    EXPECT_EQ(list[2]["preset_name"], "renamed");
    EXPECT_EQ(list[2]["meta"]["author"], "tester");
    // The copy keeps the author but is marked as new.
    EXPECT_EQ(list[2]["meta"]["is_new"], true);
    // The id inside the data is copied unchanged, so it says nothing about which of the two
    // presets it belongs to.
    EXPECT_EQ(file(fs::path(kAlpha) / copy / "data.json")["id"], "ID-a-two");
    EXPECT_EQ(run("CopyPreset", R"({"preset_id": "", "target_bank_id": ")" + kAlpha + "\"}"),
              parseJson(R"({"result": -1, "preset_uuid": ""})"));
    const Json::Value lost = run("CopyPreset", R"({"preset_id": ")" + kA2 + R"(", "target_bank_id": "none"})");
    EXPECT_EQ(lost["result"], -1);
    // The answer carries a full uuid of 36 characters even though the copy failed, so callers have
    // to go by the result and not by the id.
    EXPECT_EQ(lost["preset_uuid"].asString().size(), 36u);
}

TEST_F(LivePresets, MakesMovesAndRenamesBanks)
{
    const Json::Value made = run("NewBank", R"({"bank_name": "Fresh"})");
    ASSERT_EQ(made["result"], 1);
    // The four banks of the fixture come first, so the new one is at index 4.
    const Json::Value listed = file("bank.json")["LiveBanks"][4];
    EXPECT_EQ(listed["bank_uuid"], made["bank_uuid"]);
    EXPECT_EQ(listed["bank_type"], "user");
    EXPECT_EQ(listed["is_cloud"], false);
    EXPECT_EQ(listed["user_id"], "");
    // styledText writes the id as a JSON string with its quotes, so none are added here.
    EXPECT_EQ(run("GetPresetsList", "{\"bank_uuid\": " + styledText(made["bank_uuid"]) + "}"),
              parseJson(R"({"LivePresets": []})"));
    // The number 1 is accepted as true and stored as a bool.
    EXPECT_EQ(run("NewBank", R"({"bank_name": "Cloud", "is_cloud": 1, "user_id": "u-1"})")["result"], 1);
    EXPECT_EQ(file("bank.json")["LiveBanks"][5]["is_cloud"], true);

    const auto order = [&] {
        std::vector<std::string> uuids;
        // The answer is kept in a variable because a loop over a member of the temporary would
        // read it after it is gone.
        const Json::Value reply = run("GetBanksList");
        for (const auto& bank : reply["LiveBanks"])
            uuids.push_back(bank["bank_uuid"].asString());
        // The two banks made above stay at the end, so the first four are enough to compare.
        return std::vector<std::string>(uuids.begin(), uuids.begin() + 4);
    };
    // The rows build on one another. Moving 0 to 2 takes Alpha behind Beta, and the last row
    // brings it back to the front. A move to the same place is refused, and so is index 6 with six
    // banks: a target past the end is not cut to the last place here, unlike in MovePresetTo.
    const struct {
        int from, to;
        bool result;
        std::vector<std::string> banks;
    } table[] = {
        {0, 2, true, {kGamma, kBeta, kAlpha, kDelta}},
        {1, 1, false, {kGamma, kBeta, kAlpha, kDelta}},
        {-1, 0, false, {kGamma, kBeta, kAlpha, kDelta}},
        {0, 6, false, {kGamma, kBeta, kAlpha, kDelta}},
        {2, 0, true, {kAlpha, kGamma, kBeta, kDelta}},
    };
    for (const auto& row : table) {
        EXPECT_EQ(run("MoveBankTo", "{\"index1\": " + std::to_string(row.from) + ", \"index2\": " + std::to_string(row.to) +
                                        "}")["result"],
                  row.result)
            << row.from << " -> " << row.to;
        EXPECT_EQ(order(), row.banks) << row.from << " -> " << row.to;
    }
    EXPECT_EQ(file("bank.json")["LiveBanks"][0]["bank_uuid"], kAlpha);

    const std::string before = readText(product_constant::docGlobalPresetsPath() / "bank.json");
    EXPECT_EQ(run("RenameBank", R"({"bank_id": "none", "new_name": "x"})"), parseJson(R"({"result": -99})"));
    // A refused rename leaves the file the same to the last character.
    EXPECT_EQ(readText(product_constant::docGlobalPresetsPath() / "bank.json"), before);
    EXPECT_EQ(run("RenameBank", R"({"bank_id": ")" + kBeta + R"(", "new_name": "Renamed"})"), parseJson(R"({"result": 1})"));
    EXPECT_EQ(file("bank.json")["LiveBanks"][2]["bank_name"], "Renamed");
    // The fixture wrote no folder for Beta, so its preset list on disk comes from the commands run
    // here.
    EXPECT_TRUE(fs::exists(product_constant::docGlobalPresetsPath() / kBeta / "preset.json"));
}
