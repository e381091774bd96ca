// The "LivePresets" family's library exchange over a real processor and
// preset library: favourites and cloud fields, bank zips through stand-in
// dialogs, factory banks and their upgrade, downloads and uploads.
#include "FamilyRig.h"
#include "ProcessorFakes.h"

#include "core/NativeCommandHandler/BankArchive.h"
#include "core/NativeCommandHandler/LivePresetsNativeCommandHandler.h"
#include "core/NativeCommandHandler/NativeDesktop.h"
#include "core/PresetMenu/FactoryUpgrade.h"
#include "core/PresetMenu/PresetMenu.h"
#include "core/ProductConstant.h"
#include "core/QvModel/LiveSigPathModel.h"

#include "TemporaryHome.h"

#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace {

const std::string kAlpha = "E1000000-0000-0000-0000-000000000001";
const std::string kBeta = "E1000000-0000-0000-0000-000000000002";
// The library stores these ids in upper case; the import test below asks for this bank in lower
// case.
const std::string kFactory = "E1000000-0000-0000-0000-0000000000F1";
const std::string kBroken = "E1000000-0000-0000-0000-0000000000F2";
const std::string kBundledUser = "E1000000-0000-0000-0000-0000000000F3";
const std::string kA1 = "0E000000-0000-0000-0000-0000000000A1";
const std::string kA2 = "0E000000-0000-0000-0000-0000000000A2";
const std::string kB1 = "0E000000-0000-0000-0000-0000000000B1";

using testfiles::readText;
using testfiles::writeText;

// Builds one element of "LiveBanks". The arguments go into the text unescaped, so they must not
// hold quotes or backslashes. The type decides whether GetFactoryPresetBanks lists the bank.
std::string bankEntry(const std::string& uuid, const std::string& name, const std::string& type)
{
    return R"({"bank_uuid": ")" + uuid + R"(", "bank_name": ")" + name + R"(", "bank_type": ")" + type + "\"}";
}

// Builds the text of a bank's preset.json. The separator goes in front of each element but the
// first, so an empty input gives a valid empty list.
std::string presetList(const std::vector<std::pair<std::string, std::string>>& presets)
{
    std::string list;
    for (const auto& [uuid, name] : presets)
        list += std::string(list.empty() ? "" : ", ") + R"({"preset_uuid": ")" + uuid + R"(", "preset_name": ")" + name +
                "\"}";
    return "{\"LivePresets\": [" + list + "]}";
}

// User banks Alpha [A1, A2] and Beta [B1]; the factory set holds Factory
// [one preset], Broken (its preset folder missing) and a user bank.
void writeLibraries(const fs::path& factory)
{
    const fs::path user = product_constant::docGlobalPresetsPath();
    // The whole document folder goes, so files a test put there, such as the amp model of the
    // upgrade test, do not reach the next test.
    fs::remove_all(product_constant::docPath());
    writeText(user / "bank.json", "{\"LiveBanks\": [" + bankEntry(kAlpha, "Alpha", "user") + ", " +
                                      bankEntry(kBeta, "Beta", "user") + "], \"Favorites\": []}");
    writeText(user / kAlpha / "preset.json", presetList({{kA1, "a-one"}, {kA2, "a-two"}}));
    writeText(user / kBeta / "preset.json", presetList({{kB1, "b-one"}}));
    // Just the first element names std::tuple; the braced ones after it are converted to that
    // type.
    for (const auto& [bank, preset, name] : {std::tuple{kAlpha, kA1, "a-one"}, {kAlpha, kA2, "a-two"}, {kBeta, kB1, "b-one"}}) {
        // The slot name "Intro" comes back as slot 0 of "all_slot_name" in the upload test.
        writeText(user / bank / preset / "data.json", R"({"id": ")" + preset + R"(", "sigPath": [],
            "scenes": {"slot": [{"slotName": "Intro"}]}})");
        // The set flag and the fixed time let the cloud field test see which commands clear the
        // one and move the other.
        writeText(user / bank / preset / "meta.json",
                  std::string(R"({"name": ")") + name + R"(", "author": "me", "is_new": true,
                      "modified_time": "2024-01-02T03:04:05.006Z"})");
    }

    fs::remove_all(factory);
    // The user bank sits between the two factory banks, so a listing that forgets to filter by
    // type shows it in the middle.
    writeText(factory / "bank.json", "{\"LiveBanks\": [" + bankEntry(kFactory, "Factory", "factory") + ", " +
                                         bankEntry(kBundledUser, "Bundled", "user") + ", " +
                                         bankEntry(kBroken, "Broken", "factory") + "], \"Favorites\": []}");
    writeText(factory / kFactory / "preset.json", presetList({{"0E000000-0000-0000-0000-0000000000F1", "f-one"}}));
    writeText(factory / kFactory / "0E000000-0000-0000-0000-0000000000F1" / "data.json", "{}");
    // The list names a preset that has no folder, which is what makes an import of this bank alone
    // fail.
    writeText(factory / kBroken / "preset.json", presetList({{"0E000000-0000-0000-0000-0000000000F2", "lost"}}));
    writeText(factory / kBundledUser / "preset.json", presetList({}));
    // The line break belongs to the test: GetPresetVersion hands the text on untrimmed.
    writeText(factory / "version.id", "2.0\n");
}

// Puts a real preset library, over both fixture folders, into a processor and registers the
// command family with the rig. Tests send commands through run; what a command answers later is
// fetched with promise or event, and what it stored is read back with file or from the library
// itself.
class Exchange : public testing::Test {
protected:
    Exchange()
    {
        // The files must be in place before the processor is built, because the tests use its
        // library without loading it again.
        writeLibraries(factory);
        qv::setPresetMenuManagerFactory([this] {
            return std::make_unique<qv::PresetMenu>(qv::PresetRoots{product_constant::docGlobalPresetsPath(), factory});
        });
        processor = std::make_unique<QvAudioProcessor>();
        // The factory is a setting of the whole process and the one above captures this fixture.
        // Putting the fake back keeps a later processor from calling into a fixture that is gone.
        qv::setPresetMenuManagerFactory([] { return std::make_unique<FakePresetMenuManager>(); });
        // Null if the processor got another kind of manager. The processor owns the library, so
        // this pointer is good as long as the processor lives.
        library = dynamic_cast<qv::PresetMenu*>(processor->presetMenuManager());
        rig.processor = processor.get();
        rig.add<LivePresetsNativeCommandHandler>("LivePresets", processor.get(), &processor->liveSigPathModel(),
                                                 &processor->commandManager());
    }
    ~Exchange() override
    {
        // The hooks set by the zip test hold references to its locals, so they must not stay in
        // place for later tests.
        qv::native_desktop::setChooseFolderForTesting({});
        qv::native_desktop::setChooseFileForTesting({});
    }

    // Adds the family's prefix and returns the direct answer. Commands that work in the background
    // answer null or an acknowledgement here.
    Json::Value run(const std::string& command, const std::string& args = "")
    {
        return rig.run("LivePresets." + command, parseJson(args));
    }
    // The value of the promise once it settled; null when it did not.
    nlohmann::json promise(const std::string& id)
    {
        nlohmann::json value;
        FamilyRig::pumpUntil([&] {
            // The lock is taken anew for each poll, so whoever settles a promise can get in
            // between two polls.
            std::lock_guard guard(rig.editor.lock);
            // The first entry with the id wins, so a test that waits twice needs two different
            // ids.
            for (const auto& [promiseId, settled] : rig.editor.promises)
                if (promiseId == id) {
                    value = settled;
                    return true;
                }
            return false;
        });
        return value;
    }
    // The payload of the n-th event of that name; null when none came.
    Json::Value event(const std::string& name, std::size_t n = 0, int timeoutMs = 5000)
    {
        Json::Value value;
        FamilyRig::pumpUntil(
            [&] {
                std::lock_guard guard(rig.editor.lock);
                std::size_t seen = 0;
                // The counter moves just for events of the right name, because the name is
                // compared first. With n = 1 the first match makes seen 1 and is passed over, and
                // the second is returned.
                for (const auto& [event, payload] : rig.editor.events)
                    if (event == name && seen++ == n) {
                        value = payload;
                        return true;
                    }
                return false;
            },
            timeoutMs);
        return value;
    }
    // Reads from disk at each call, so it shows what a command has written and not what the
    // library holds in memory.
    Json::Value file(const fs::path& relative) const
    {
        return parseJson(readText(product_constant::docGlobalPresetsPath() / relative));
    }

    fs::path factory = temporaryHome() / "factory-presets";
    FamilyRig rig;
    std::unique_ptr<QvAudioProcessor> processor;
    qv::PresetMenu* library = nullptr;
};

} // namespace

TEST_F(Exchange, FavouritesFlagsAndCloudFields)
{
    ASSERT_NE(library, nullptr);
    // The preset id alone is enough to add a favourite, although the command's name speaks of the
    // bank too.
    for (const std::string& uuid : {kA1, kA2, kB1})
        EXPECT_EQ(run("AddToFavorByBankIdAndPresetId", R"({"preset_id": ")" + uuid + "\"}"), parseJson(R"({"result": true})"));
    // Refused because the preset is a favourite already; the next one is refused because no bank
    // holds it.
    EXPECT_EQ(run("AddToFavorByBankIdAndPresetId", R"({"preset_id": ")" + kA1 + "\"}")["result"], false);
    EXPECT_EQ(run("AddToFavorByBankIdAndPresetId", R"({"preset_id": "0E000000-0000-0000-0000-000000000099"})")["result"],
              false);
    // Takes [A1, A2, B1] to [A2, B1, A1]. In the next call index 3 equals the count, so it is out
    // of range and refused.
    EXPECT_EQ(run("MoveFavorTo", R"({"index1": 0, "index2": 2})")["result"], true);
    EXPECT_EQ(run("MoveFavorTo", R"({"index1": 0, "index2": 3})")["result"], false);
    EXPECT_EQ(run("RemoveFromFavorByBankIdAndPresetId", R"({"preset_id": ")" + kB1 + "\"}")["result"], true);
    EXPECT_EQ(run("RemoveFromFavorByBankIdAndPresetId", R"({"preset_id": ")" + kB1 + "\"}")["result"], false);
    // Without B1 the moved list is [A2, A1]; the refused calls left no trace in the file.
    EXPECT_EQ(file("bank.json")["Favorites"], parseJson("[\"" + kA2 + "\", \"" + kA1 + "\"]"));

    const fs::path meta = fs::path(kAlpha) / kA1 / "meta.json";
    EXPECT_EQ(run("GetPresetIsNew", R"({"preset_id": ")" + kA1 + "\"}"), true);
    EXPECT_EQ(run("GetPresetIsNew", R"({"preset_id": "nothing"})"), false);
    run("SetPresetSyncTime", R"({"preset_id": ")" + kA1 + R"(", "sync_time": "s-1"})");
    // Storing a sync time must not make the preset look modified, while clearing the new flag
    // below does move the time.
    EXPECT_EQ(file(meta)["modified_time"], "2024-01-02T03:04:05.006Z");
    EXPECT_EQ(file(meta)["sync_time"], "s-1");
    run("SetPresetIsNew", R"({"preset_id": ")" + kA1 + "\"}");
    EXPECT_EQ(file(meta)["is_new"], false);
    EXPECT_NE(file(meta)["modified_time"], "2024-01-02T03:04:05.006Z");
    run("RenameAuthor", R"({"preset_id": ")" + kA1 + R"(", "author": "you"})");
    run("SetPresetCloudId", R"({"preset_id": ")" + kA1 + R"(", "cloud_id": "c-9"})");
    EXPECT_EQ(file(meta)["author"], "you");
    EXPECT_EQ(file(meta)["cloud_id"], "c-9");
    // An empty cloud id takes the field out of the file instead of storing an empty text.
    EXPECT_TRUE(run("SetPresetCloudId", R"({"preset_id": ")" + kA1 + R"(", "cloud_id": ""})").isNull());
    EXPECT_FALSE(file(meta).isMember("cloud_id"));

    // A bank's sync time shows in bank.json only beside a cloud id.
    run("SetBankSyncTime", R"({"bank_id": ")" + kBeta + R"(", "sync_time": "t-1"})");
    EXPECT_FALSE(file("bank.json")["LiveBanks"][1].isMember("sync_time"));
    run("SetBankCloudId", R"({"bank_id": ")" + kBeta + R"(", "cloud_id": "bank-c"})");
    // A second value, so the check below cannot pass on the time that was sent before the cloud id
    // was there.
    run("SetBankSyncTime", R"({"bank_id": ")" + kBeta + R"(", "sync_time": "t-2"})");
    EXPECT_EQ(file("bank.json")["LiveBanks"][1]["cloud_id"], "bank-c");
    EXPECT_EQ(file("bank.json")["LiveBanks"][1]["sync_time"], "t-2");
}

TEST_F(Exchange, VersionsAndFactoryBanks)
{
    EXPECT_EQ(run("GetSupportPresetVersion", R"({"x": 1})"), "");
    // The user's folder has no version.id yet, which reads as an empty version and not as an
    // error.
    EXPECT_EQ(run("GetPresetVersion"), parseJson(R"({"userDocPresetVersion": "", "bundlePresetVersion": "2.0\n"})"));
    // The answer keeps the order of bank.json and leaves the user bank out. Broken is listed
    // although its preset is missing, so the flaw shows up at the import and not here.
    EXPECT_EQ(run("GetFactoryPresetBanks"), parseJson(R"([{"bank_name": "Factory", "bank_id": ")" + kFactory +
                                                      R"("}, {"bank_name": "Broken", "bank_id": ")" + kBroken + "\"}]"));

    // Pairs of arguments and the value the promise must settle with. A list that is no array
    // counts as missing, and numbers in it count as no ids at all. In p4 the lower-case id finds
    // Factory and the unknown id is passed over without failing the rest; p5 asks for Broken
    // alone, so nothing can be imported.
    const std::pair<const char*, const char*> rows[] = {
        {R"({"promiseId": "p1", "bank_ids": "X"})", R"({"success": false, "error": "MISSING_BANK_IDS"})"},
        {R"({"promiseId": "p2", "bank_ids": []})", R"({"success": false, "error": "EMPTY_BANK_IDS"})"},
        {R"({"promiseId": "p3", "bank_ids": [1, 2]})", R"({"success": false, "error": "EMPTY_BANK_IDS"})"},
        {R"({"promiseId": "p4", "bank_ids": ["e1000000-0000-0000-0000-0000000000f1", "E1000000-0000-0000-0000-000000000077"]})",
         R"({"success": true, "message": ""})"},
        {R"({"promiseId": "p5", "bank_ids": [")" "E1000000-0000-0000-0000-0000000000F2" R"("]})",
         R"({"success": false, "error": "IMPORT_FAILED"})"},
    };
    for (const auto& [args, answer] : rows) {
        SCOPED_TRACE(args);
        // The command itself answers null even for bad arguments; the error travels through the
        // promise.
        EXPECT_TRUE(run("ImportFactoryBanksAsync", args).isNull());
        EXPECT_EQ(promise(parseJson(args)["promiseId"].asString()), nlohmann::json::parse(answer));
    }
    // The test reads the library's containers directly from here on, so it holds the library's
    // lock.
    const auto guard = library->lock();
    ASSERT_GE(library->bankOrder.size(), 3u);
    // Alpha and Beta take places 0 and 1, so an imported bank is added behind them.
    EXPECT_EQ(library->banks.at(library->bankOrder[2]).name, "Factory");
}

TEST_F(Exchange, UpgradeAnswersAtOnceAndSettlesThePromise)
{
    // A file of the user next to the presets, which must outlast both the failed and the
    // successful upgrade.
    writeText(product_constant::docPath() / "nam_models" / "amp.nam", "weights");
    fs::remove_all(factory / kBroken);
    // The answer says that the upgrade was started. It is true here as well, although this upgrade
    // goes on to fail.
    EXPECT_EQ(run("UpgradeFactoryPreset", R"({"promiseId": "up"})"), parseJson(R"({"rc": true})"));
    // A bundled bank without its folder fails the upgrade: everything goes
    // back.
    EXPECT_EQ(promise("up"), nlohmann::json::parse(R"({"isSuccess": false, "errorCode": null})"));
    EXPECT_NE(readText(product_constant::docGlobalPresetsPath() / kAlpha / kA1 / "meta.json").find("a-one"),
              std::string::npos);
    // No version is recorded after the failure, so the user's presets still count as not upgraded.
    EXPECT_FALSE(fs::exists(product_constant::docGlobalPresetsPath() / "version.id"));

    // With Bundled and Broken off the list, the one bank left has its folder and its preset, and
    // the upgrade can succeed.
    writeText(factory / "bank.json", "{\"LiveBanks\": [" + bankEntry(kFactory, "Factory", "factory") + "], \"Favorites\": []}");
    run("UpgradeFactoryPreset");
    // The command came without a promise id, so its promise settles under the empty one.
    EXPECT_EQ(promise(""), nlohmann::json::parse(R"({"isSuccess": true, "errorCode": null})"));
    EXPECT_EQ(run("GetPresetVersion")["userDocPresetVersion"], "2.0\n");
    EXPECT_EQ(readText(product_constant::docPath() / "nam_models" / "amp.nam"), "weights");
    // The lock file must be gone after the upgrade.
    EXPECT_FALSE(fs::exists(qv::FactoryPresetUpgrade::lockFile(product_constant::appDataPath())));
    const auto guard = library->lock();
    // An upgrade puts the factory bank in front of the user's banks, unlike the import in the test
    // above, which adds it at the end.
    EXPECT_EQ(library->bankOrder, (std::vector<std::string>{kFactory, kAlpha, kBeta}));
}

TEST_F(Exchange, BanksTravelThroughAZipAndComeBackAsNewBanks)
{
    const fs::path out = temporaryHome() / "exports";
    // The chosen folder does not exist when the export begins, so the export has to create it.
    // Archives of earlier runs would also upset the count below.
    fs::remove_all(out);
    std::vector<std::string> titles;
    // Stands in for the folder dialog and keeps the title, so the titles of both dialogs can be
    // checked in one go later.
    qv::native_desktop::setChooseFolderForTesting([&](const std::string& title, const juce::File&) {
        titles.push_back(title);
        return std::optional<std::string>(out.string());
    });
    // Beta is asked for before Alpha, the reverse of the library's order, to show that the archive
    // follows the request.
    run("ExportBanksAsZip", R"({"bankIds": [")" + kBeta + "\", \"" + kAlpha + "\"]}");
    EXPECT_EQ(event("exportBank"), parseJson(R"({"success": true})"));
    std::vector<fs::path> archives;
    for (const auto& item : fs::directory_iterator(out))
        archives.push_back(item.path());
    ASSERT_EQ(archives.size(), 1u) << "no temporary file is left";
    EXPECT_TRUE(archives[0].filename().string().starts_with("exported_banks_("));

    juce::ZipFile zip{juce::File(archives[0].string())};
    std::vector<std::string> entries;
    for (int i = 0; i < zip.getNumEntries(); ++i)
        entries.push_back(zip.getEntry(i)->filename.toStdString());
    // The order is part of the check: a bank's preset list, then data and meta of its presets in
    // turn, and the list of the exported banks last.
    EXPECT_EQ(entries, (std::vector<std::string>{
                           kBeta + "/preset.json", kBeta + "/" + kB1 + "/data.json", kBeta + "/" + kB1 + "/meta.json",
                           kAlpha + "/preset.json", kAlpha + "/" + kA1 + "/data.json", kAlpha + "/" + kA1 + "/meta.json",
                           kAlpha + "/" + kA2 + "/data.json", kAlpha + "/" + kA2 + "/meta.json", "exported_bank.json"}));

    qv::native_desktop::setChooseFileForTesting([&](const std::string& title, const juce::File&) {
        titles.push_back(title);
        return std::optional<std::string>(archives[0].string());
    });
    run("ImportBanksFromZip");
    EXPECT_EQ(event("importBank"), parseJson(R"({"success": true})"));
    EXPECT_EQ(titles, (std::vector<std::string>{"Export To", "Import From"}));
    {
        const auto guard = library->lock();
        // The exported banks are still in the library, so the import has to add two more instead
        // of replacing them.
        ASSERT_EQ(library->bankOrder.size(), 4u);
        // Beta was exported first and so comes in first; its name gets a prefix in front that ends
        // with a bracket.
        EXPECT_TRUE(library->banks.at(library->bankOrder[2]).name.ends_with(")Beta"));
        EXPECT_EQ(library->banks.at(library->bankOrder[3]).presetOrder.size(), 2u);
    }

    // A bank that is not there fails the export; a cancelled dialog sends
    // nothing.
    run("ExportBanksAsZip", R"({"bankIds": ["E1000000-0000-0000-0000-000000000099"]})");
    // Index 1 asks for the second event of this name, as the successful export has left the first
    // one in the list.
    EXPECT_EQ(event("exportBank", 1), parseJson(R"({"success": false})"));
    qv::native_desktop::setChooseFileForTesting([](const std::string&, const juce::File&) { return std::nullopt; });
    run("ImportBanksFromZip");
    // Here the wait is expected to run out, so it is cut from 5 s to 300 ms.
    EXPECT_TRUE(event("importBank", 1, 300).isNull());
}

// Archives made to escape the unpack folder, carry links, name folders
// with paths or inflate past the limits write nothing outside and add
// only what is safe.
TEST_F(Exchange, CraftedArchivesWriteNothingOutside)
{
    const fs::path work = freshFolder("crafted");
    const fs::path outside = work / "outside";
    writeText(outside / "secret.txt", "secret");
    // A link to the folder outside, which goes into the archive as an entry of the bank Alpha.
    fs::create_directory_symlink(outside, work / "link");
    // Writes a zip with the given entries into the work folder. Level 0 stores the texts as they
    // are and 9 packs them hardest; withLink adds the link as a further entry.
    const auto archive = [&](const std::string& name, const std::vector<std::pair<std::string, std::string>>& texts,
                             int level = 0, bool withLink = false) {
        juce::ZipFile::Builder builder;
        // The builder takes ownership of the stream, and the stream keeps its own copy of the
        // text, as its last argument asks.
        for (const auto& [entry, text] : texts)
            builder.addEntry(new juce::MemoryInputStream(text.data(), text.size(), true), level, entry,
                             juce::Time::getCurrentTime());
        if (withLink)
            builder.addFile(juce::File((work / "link").string()), 0, kAlpha + "/escape");
        const fs::path file = work / name;
        // JUCE opens an existing file for appending, so each archive needs a name of its own. The
        // stream is flushed when it goes out of scope, before the caller reads the file.
        juce::FileOutputStream out{juce::File(file.string())};
        builder.writeToStream(out, nullptr);
        return file;
    };
    // The second bank has a path where its id should be, one that would lead up and out of the
    // folder it is joined to.
    const std::string list = "{\"LiveBanks\": [" + bankEntry(kAlpha, "Safe", "user") + ", " +
                             bankEntry("../../outside", "Path", "user") + "]}";
    // Entry names that climb up, start at the root or use backslashes come first, followed by the
    // plain entries of one complete bank.
    const fs::path slip = archive("slip.zip", {{"../../zip-slip.txt", "x"},
                                               {"/tmp/absolute-slip.txt", "x"},
                                               {"..\\..\\backslash-slip.txt", "x"},
                                               {kAlpha + "/preset.json", presetList({{kA1, "safe"}})},
                                               {kAlpha + "/" + kA1 + "/data.json", "{}"},
                                               {"exported_bank.json", list}},
                                   0, true);
    // Such entries do not fail the archive; they are left out and the rest is imported.
    ASSERT_TRUE(qv::bank_archive::read(slip, *library));
    // Places where the climbing and absolute names would land if they were joined to an unpack
    // folder as they stand.
    for (const fs::path& escaped : {fs::path("/zip-slip.txt"), fs::path("/tmp/zip-slip.txt"),
                                    fs::path("/tmp/absolute-slip.txt"), fs::temp_directory_path() / "zip-slip.txt"})
        EXPECT_FALSE(fs::exists(escaped)) << escaped;
    EXPECT_EQ(readText(outside / "secret.txt"), "secret");
    {
        const auto guard = library->lock();
        // Two banks of the fixture and two of the archive.
        ASSERT_EQ(library->bankOrder.size(), 4u);
        const qv::Bank& safe = library->banks.at(library->bankOrder[2]);
        EXPECT_EQ(safe.presetOrder.size(), 1u);
        EXPECT_FALSE(fs::exists(safe.getPath(false) / "escape"));
        // The bank with the path as its id is still added, but with no presets.
        EXPECT_TRUE(library->banks.at(library->bankOrder[3]).presetOrder.empty());
    }

    // A bomb: a little deflated data that inflates past the limit.
    const std::string zeros(1 << 20, '\0');
    // One MiB of zeros packs to less than 64 KiB, so the size of the archive says nothing about
    // what it unpacks to.
    const fs::path bomb = archive("bomb.zip", {{kAlpha + "/" + kA1 + "/data.json", zeros}, {"exported_bank.json", list}}, 9);
    EXPECT_LT(fs::file_size(bomb), 64u * 1024u);
    const std::string before = readText(product_constant::docGlobalPresetsPath() / "bank.json");
    // The limits are a number of entries and a number of unpacked bytes. Two entries are well
    // below 100, but 1,048,576 bytes are more than 65,536.
    EXPECT_FALSE(qv::bank_archive::read(bomb, *library, {100, 64 * 1024}));
    // The same archive was accepted above; its 7 entries, the link included, are too many for a
    // limit of 2.
    EXPECT_FALSE(qv::bank_archive::read(slip, *library, {2, 1 << 20}));
    // A plain text file is no zip at all and is refused like the others.
    EXPECT_FALSE(qv::bank_archive::read(work / "outside" / "secret.txt", *library));
    // Comparing the whole text shows that the three refused reads added nothing to the bank list.
    EXPECT_EQ(readText(product_constant::docGlobalPresetsPath() / "bank.json"), before);
}

TEST_F(Exchange, DownloadsAndUploads)
{
    // The preset data is JSON inside a string, while the meta is an object of its own. The bank id
    // is a place in the bank order, so 1 means Beta.
    const std::string entry = R"({"bank_id": 1, "preset_name": "Got", "preset_data": "{\"sigPath\": []}",
                                  "preset_meta": {"author": "them", "cloud_id": "c-1"}})";
    const Json::Value saved = run("SaveDownloadPreset", entry)["result"];
    EXPECT_EQ(saved["returnCode"], 1);
    // Answers with the same code as the call before but puts no second copy into Beta, as the
    // names below show.
    EXPECT_EQ(run("SaveDownloadPresetToCloudBank", entry)["result"]["returnCode"], 1);
    EXPECT_EQ(library->presetNamesOfBank(kBeta), (std::vector<std::string>{"b-one", "Got"}));
    EXPECT_EQ(run("SaveDownloadPreset", "[1]")["result"]["returnCode"], -6);

    // The list is an object instead of an array and is refused in the direct answer. It must not
    // settle the promise "m", or the wait for the next call would pick up that value.
    EXPECT_EQ(run("SaveDownloadMultiplePreset", R"({"promiseId": "m", "download_list": {}})"),
              parseJson(R"({"is_success": false})"));
    EXPECT_EQ(run("SaveDownloadMultiplePreset", R"({"promiseId": "m", "download_list": [)" + entry + ", " + entry + "]}"),
              parseJson(R"({"is_success": true})"));
    EXPECT_EQ(promise("m"), nlohmann::json::parse(R"({"is_success": true})"));
    // The name "Got" is taken by the first download, so the two copies of the batch are numbered
    // from 2.
    EXPECT_EQ(library->presetNamesOfBank(kBeta), (std::vector<std::string>{"b-one", "Got", "Got(2)", "Got(3)"}));

    const Json::Value upload = run("GetUploadPresetById", R"({"preset_id": ")" + kA1 + "\"}");
    EXPECT_EQ(upload, run("GetRawPresetDataById", R"({"preset_id": ")" + kA1 + "\"}"));
    // Made from the slots in the preset's scenes, with the place of a slot as its index.
    EXPECT_EQ(upload["all_slot_name"], parseJson(R"([{"slot_index": 0, "slot_name": "Intro"}])"));
    // An unknown preset gives an empty object and not null.
    EXPECT_EQ(run("GetUploadPresetById", R"({"preset_id": "none"})"), Json::Value(Json::objectValue));
    // No preset has been loaded, so just the types of the fields are checked and not their
    // content.
    const Json::Value current = run("GetUploadPreset");
    EXPECT_TRUE(current["preset_data"].isString());
    EXPECT_EQ(current["all_slot_name"].type(), Json::arrayValue);
}
