/*
 * Checks the preset library against its files: the exact bytes it writes, what it makes of damaged
 * or odd input, when it reads again, and how moves, deletions, imports and favourites change both
 * memory and disk. Tests write a user or factory root, load a library from it, call one operation
 * and then compare the library's fields with the files. Many of them also check that a refused
 * operation leaves both sides as they were. File times are set by hand in several places, because
 * a load skips a root in which nothing seems to have changed.
 */
#include "LibraryFiles.h"

#include "support/LogCapture.h"

#include "core/PresetMenu/PresetMenu.h"

#include "QvAudioSDK/util/UuidText.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <tuple>
#include <utility>

namespace fs = std::filesystem;
using namespace libraryfiles;

namespace {

const std::string B1 = bankUuid(1), B2 = bankUuid(2), B3 = bankUuid(3);
const std::string P1 = presetUuid(1), P2 = presetUuid(2), P3 = presetUuid(3), P4 = presetUuid(4);

// The texts are put in without escaping, so names passed here must not contain quotes or
// backslashes. The same holds for the bank entries below.
std::string presetEntry(const std::string& uuid, const std::string& name)
{
    return "{\"preset_uuid\": \"" + uuid + "\", \"preset_name\": \"" + name + "\"}";
}

std::string bankEntry(const std::string& uuid, const std::string& name, const std::string& type = "user")
{
    return "{\"bank_uuid\": \"" + uuid + "\", \"bank_name\": \"" + name + "\", \"bank_type\": \"" + type + "\"}";
}

std::string dashless(std::string uuid)
{
    std::erase(uuid, '-');
    return uuid;
}

std::vector<std::string> names(qv::PresetMenu& library, const std::string& bank)
{
    return library.presetNamesOfBank(bank);
}

// Banks B1 [P1 "one", P2 "two"] and B2 [P3 "three"] in the user root.
struct TwoBanks : testing::Test {
    // The presets get a data.json but no meta.json, so their names come from the bank's list.
    // Tests that want other fields write a meta.json themselves.
    TwoBanks()
    {
        files.bankList(false, "[" + bankEntry(B1, "First") + ", " + bankEntry(B2, "Second") + "]");
        files.presetList(false, B1, "[" + presetEntry(P1, "one") + ", " + presetEntry(P2, "two") + "]");
        files.presetList(false, B2, "[" + presetEntry(P3, "three") + "]");
        for (const auto& [bank, preset] : {std::pair{B1, P1}, {B1, P2}, {B2, P3}})
            files.presetFile(false, bank, preset, "data.json", "{}");
        EXPECT_TRUE(library.load(false));
    }
    // Declared before the library, which is built from its roots.
    Roots files{"twobanks"};
    qv::PresetMenu library{files.roots};
};

} // namespace

// The expected text pins the file format: keys in alphabetical order, indents of three spaces,
// CRLF line ends and a final line break. A cloud bank also writes "cloud_id" and "sync_time". The
// first bank isn't one, so the "2024" given to it doesn't appear in the file.
TEST(PresetLibraryFiles, BankListIsWrittenByteForByte)
{
    const Roots files("goldenbanks");
    qv::PresetMenu library(files.roots);
    ASSERT_TRUE(library.addBank(B1, "Clean \"Tones\"", "", qv::Bank::Type::factory, false, "", "2024"));
    ASSERT_TRUE(library.addBank(B2, "Cloud", "user-7", qv::Bank::Type::user, true, "c-9", ""));
    // A preset becomes a favourite only if some bank holds it, so it is added to a bank first.
    ASSERT_TRUE(library.banks.at(B2).addPreset(P1, "fav"));
    ASSERT_TRUE(library.addPresetToFavorite(P1));
    EXPECT_EQ(readText(files.roots.user / "bank.json"),
              "{\r\n"
              "   \"Favorites\" : [ \"A0000000-0000-0000-0000-000000000001\" ],\r\n"
              "   \"LiveBanks\" : [\r\n"
              "      {\r\n"
              "         \"bank_name\" : \"Clean \\\"Tones\\\"\",\r\n"
              "         \"bank_type\" : \"factory\",\r\n"
              "         \"bank_uuid\" : \"B0000000-0000-0000-0000-000000000001\",\r\n"
              "         \"display_order\" : 0,\r\n"
              "         \"is_cloud\" : false,\r\n"
              "         \"user_id\" : \"\"\r\n"
              "      },\r\n"
              "      {\r\n"
              "         \"bank_name\" : \"Cloud\",\r\n"
              "         \"bank_type\" : \"user\",\r\n"
              "         \"bank_uuid\" : \"B0000000-0000-0000-0000-000000000002\",\r\n"
              "         \"cloud_id\" : \"c-9\",\r\n"
              "         \"display_order\" : 1,\r\n"
              "         \"is_cloud\" : true,\r\n"
              "         \"sync_time\" : \"\",\r\n"
              "         \"user_id\" : \"user-7\"\r\n"
              "      }\r\n"
              "   ]\r\n"
              "}\r\n");
}

TEST(PresetLibraryFiles, PresetListAndMetaAreWrittenByteForByte)
{
    const Roots files("goldenpresets");
    qv::PresetMenu library(files.roots);
    ASSERT_TRUE(library.createBank(qv::Bank::Type::user, B1, "User", "", false, ""));
    qv::Bank& bank = library.banks.at(B1);
    ASSERT_TRUE(bank.createPreset(P1, "Lead"));
    ASSERT_TRUE(bank.createPreset(P2, "Rhythm"));
    // Made a favourite before the list is saved, to show that "is_favorite" stays false in
    // preset.json all the same. The favourites are kept in bank.json.
    ASSERT_TRUE(library.addPresetToFavorite(P1));
    ASSERT_TRUE(bank.saveMeta());
    EXPECT_EQ(readText(files.roots.user / B1 / "preset.json"),
              "{\r\n"
              "   \"LivePresets\" : [\r\n"
              "      {\r\n"
              "         \"display_order\" : 0,\r\n"
              "         \"is_favorite\" : false,\r\n"
              "         \"preset_name\" : \"Lead\",\r\n"
              "         \"preset_uuid\" : \"A0000000-0000-0000-0000-000000000001\"\r\n"
              "      },\r\n"
              "      {\r\n"
              "         \"display_order\" : 1,\r\n"
              "         \"is_favorite\" : false,\r\n"
              "         \"preset_name\" : \"Rhythm\",\r\n"
              "         \"preset_uuid\" : \"A0000000-0000-0000-0000-000000000002\"\r\n"
              "      }\r\n"
              "   ]\r\n"
              "}\r\n");

    // A meta.json whose times do not parse is read as the epoch and written
    // back as the epoch in local time; empty cloud fields are left out.
    files.presetFile(false, B1, P2, "meta.json",
                     R"({"name": "Rhythm", "author": "me", "is_new": true, "add_time": "", "sync_time": ""})");
    // The reference stays in use after load, which reads the new meta.json into this same preset.
    qv::Preset& preset = bank.presets.at(P2);
    preset.load(false);
    const char* previous = std::getenv("TZ");
    // Copied before the zone is changed, since setenv may invalidate the text that getenv points
    // to.
    const std::string kept = previous != nullptr ? previous : "";
    ::setenv("TZ", "Europe/Berlin", 1);
    ::tzset();
    // The times are written with the local offset, so the expected bytes hold only while the zone
    // is Berlin: the epoch is 01:00 there, at +01:00.
    ASSERT_TRUE(preset.saveMeta());
    if (kept.empty())
        ::unsetenv("TZ");
    else
        ::setenv("TZ", kept.c_str(), 1);
    ::tzset();
    // "modified_time" was missing from the file and "add_time" was empty, and both come out as the
    // epoch. The empty "sync_time" is not written back.
    EXPECT_EQ(readText(files.roots.user / B1 / P2 / "meta.json"),
              "{\r\n"
              "   \"add_time\" : \"1970-01-01T01:00:00.000+01:00\",\r\n"
              "   \"author\" : \"me\",\r\n"
              "   \"is_new\" : true,\r\n"
              "   \"modified_time\" : \"1970-01-01T01:00:00.000+01:00\",\r\n"
              "   \"name\" : \"Rhythm\"\r\n"
              "}\r\n");
}

TEST(PresetLibraryLoad, ReadsWhatItCanAndDropsWhatNamesNothing)
{
    const Roots files("loadtable");
    const std::string lowerB1 = "b0000000-0000-0000-0000-000000000001";
    // Five entries lead to four banks: "Repeated" has the uuid of "Braced" once braces and case
    // are set aside, and the first one wins. The comment at the start of the array must not stop
    // the reading either.
    files.bankList(false,
                   "// the user's banks\n[" + bankEntry("{" + lowerB1 + "}", "Braced") + ", " +
                       bankEntry(dashless(B2), "Dashless", "factory") + ", " +
                       bankEntry(B1, "Repeated") + ", " + bankEntry(B3, "No list") +
                       R"(, {"bank_uuid": [], "bank_name": 7, "is_cloud": "yes"}])",
                   "[\"" + P1 + "\", \"" + P4 + "\", \"" + P1 + "\", \"" + P2 + "\"]");
    files.presetList(false, B1,
                     "[" + presetEntry(P1, "from list") + ", " + presetEntry(P2, "no meta") + ", " +
                         presetEntry(P1, "repeated") + "]");
    // Three oddities in one file: there is no "name", "is_new" is a number where a flag belongs,
    // and the time is a bare date.
    files.presetFile(false, B1, P1, "meta.json", R"({"author": "me", "is_new": 1, "add_time": "2016-02-16"})");
    // The helper puts this text under "LivePresets", so the value there is an object and not an
    // array.
    files.presetList(false, B2, R"({"LivePresets": "none"})");

    qv::PresetMenu library(files.roots);
    const LogCapture log;
    ASSERT_TRUE(library.load(false));

    // Banks: the braced and the dashless uuid, each once; the entry with
    // wrong types reads as the nil bank with defaults.
    EXPECT_EQ(library.bankOrder, (std::vector<std::string>{B1, B2, B3, qv::nilUuid()}));
    EXPECT_EQ(library.banks.at(B1).name, "Braced");
    EXPECT_EQ(library.banks.at(B2).type, qv::Bank::Type::factory);
    EXPECT_EQ(library.banks.at(qv::nilUuid()).name, "");
    EXPECT_FALSE(library.banks.at(qv::nilUuid()).isCloud);
    // The bank is in the map, but a lookup by the nil uuid finds nothing. Code that passes an
    // empty or unreadable uuid therefore never gets this bank by accident.
    EXPECT_EQ(library.getBank(qv::nilUuid()), nullptr);

    // Presets: a meta.json without "name" empties the name; without a
    // meta.json the list's name stays; a repeated uuid keeps the first.
    const qv::Bank& first = library.banks.at(B1);
    EXPECT_EQ(first.presetOrder, (std::vector<std::string>{P1, P2}));
    EXPECT_EQ(first.presets.at(P1).name, "");
    EXPECT_EQ(first.presets.at(P1).author, "me");
    EXPECT_FALSE(first.presets.at(P1).isNew); // a number is no flag
    // Midnight UTC of 2016-02-16, counted in milliseconds.
    EXPECT_EQ(first.presets.at(P1).addTime.time_since_epoch().count(), 1455580800000);
    // A file time of 0 stands for a file that wasn't there at the load, as the checks for P2 and
    // B3 below show.
    EXPECT_NE(first.presets.at(P1).metaFileTime, 0);
    EXPECT_EQ(first.presets.at(P2).name, "no meta");
    EXPECT_TRUE(first.presets.at(P2).isNew);
    EXPECT_EQ(first.presets.at(P2).metaFileTime, 0);
    // A preset without a meta.json doesn't get the epoch. That value is left to a meta.json whose
    // time can't be read.
    EXPECT_NE(first.presets.at(P2).addTime.time_since_epoch().count(), 0);
    // A preset.json without its array, or none at all, leaves a bank empty.
    EXPECT_TRUE(library.banks.at(B2).presets.empty());
    EXPECT_TRUE(library.banks.at(B3).presets.empty());
    EXPECT_EQ(library.banks.at(B3).presetsFileTime, 0);

    // Favourites: P4 names nothing and P1 repeats: both dropped, the rest
    // read on, and bank.json rewritten once without them.
    ASSERT_EQ(library.favorites.size(), 2u);
    EXPECT_EQ(library.favorites[0].first, P1);
    EXPECT_EQ(library.favorites[1].first, P2);
    // A favourite is a pair of the uuid and a pointer to the preset inside its bank, not to a
    // copy.
    EXPECT_EQ(library.favorites[1].second, &library.banks.at(B1).presets.at(P2));
    EXPECT_EQ(parse(readText(files.roots.user / "bank.json"))["Favorites"], parse("[\"" + P1 + "\", \"" + P2 + "\"]"));
    // A missing meta.json or preset.json is an ordinary case for a load and logs no error.
    EXPECT_TRUE(log.startingWith("ERROR").empty());
}

TEST(PresetLibraryLoad, RefusesABankListWithoutItsArraysAndKeepsWhatItHad)
{
    const Roots files("loadrefused");
    qv::PresetMenu library(files.roots);
    EXPECT_FALSE(library.load(false));
    // A folder in the file's place can't be read as a list, so the load is refused just as when
    // nothing is there.
    fs::create_directories(files.roots.user / "bank.json");
    EXPECT_FALSE(library.load(false));
    fs::remove(files.roots.user / "bank.json");

    files.bankList(false, "[" + bankEntry(B1, "Kept") + "]");
    ASSERT_TRUE(library.load(false));
    // Moved on by a second for each text. Two quick writes could otherwise get the same file time,
    // and the load would take the root for unchanged and succeed without reading it.
    auto later = fs::file_time_type::clock::now();
    // In turn: no favourites, no banks, banks of the wrong type, an array at the top and text that
    // doesn't parse. Both arrays must be there, even when they are empty.
    for (const char* text : {R"({"LiveBanks": []})", R"({"Favorites": []})", R"({"LiveBanks": {}, "Favorites": []})",
                             "[]", "{ broken"}) {
        writeText(files.roots.user / "bank.json", text);
        later += std::chrono::seconds(1);
        fs::last_write_time(files.roots.user / "bank.json", later);
        EXPECT_FALSE(library.load(false)) << text;
        EXPECT_EQ(library.bankOrder, std::vector<std::string>{B1}) << text;
    }
}

TEST_F(TwoBanks, AnUnchangedRootReadsNoFile)
{
    // Meta text changed behind the library's back, its time put back: an
    // unchanged root is fresh and reads nothing.
    const fs::path meta = files.roots.user / B1 / P1 / "meta.json";
    const fs::path list = files.roots.user / B1 / "preset.json";
    // Kept so that it can be put back after the list is rewritten. The file time is then all the
    // load has to go by, and it sees no change.
    const auto listTime = fs::last_write_time(list);
    files.presetList(false, B1, "[" + presetEntry(P1, "renamed") + ", " + presetEntry(P2, "two") + "]");
    fs::last_write_time(list, listTime);
    EXPECT_TRUE(library.load(false));
    EXPECT_EQ(names(library, B1), (std::vector<std::string>{"one", "two"}));

    // A newer file anywhere reloads the whole root.
    writeText(meta, R"({"name": "uno"})");
    // P1 had no meta.json at the last load, so the file's appearing counts as a change although it
    // is dated an hour before the list.
    fs::last_write_time(meta, listTime - std::chrono::hours(1));
    EXPECT_TRUE(library.load(false));
    EXPECT_EQ(names(library, B1), (std::vector<std::string>{"uno", "two"}));

    // The library's own meta.json writes are not recorded: the next load
    // reads the root again.
    library.banks.at(B2).presets.at(P3).name = "changed in memory";
    // Saving P1 is enough to have everything read again, so the unsaved name of P3 in the other
    // bank is lost. Whoever changes a preset in memory must save it before the next load.
    library.banks.at(B1).presets.at(P1).saveMeta();
    EXPECT_TRUE(library.load(false));
    EXPECT_EQ(names(library, B2), std::vector<std::string>{"three"});
}

TEST_F(TwoBanks, ALoadKeepsTheCurrentPresetByUuid)
{
    library.setCurrentPreset(P2);
    files.presetList(false, B1, "[" + presetEntry(P2, "two") + "]");
    // Dated an hour ahead so that the change is noticed even if both writes fall within one tick
    // of the file clock. The second change below uses two hours, as it must differ from this one
    // too.
    fs::last_write_time(files.roots.user / B1 / "preset.json", fs::file_time_type::clock::now() + std::chrono::hours(1));
    ASSERT_TRUE(library.load(false));
    ASSERT_NE(library.currentPreset, nullptr);
    // The pointer must lead to the preset as it stands in the bank after the load; P2 has also
    // moved from second to first place.
    EXPECT_EQ(library.currentPreset, &library.banks.at(B1).presets.at(P2));

    files.presetList(false, B1, "[]");
    fs::last_write_time(files.roots.user / B1 / "preset.json", fs::file_time_type::clock::now() + std::chrono::hours(2));
    ASSERT_TRUE(library.load(false));
    // Once the uuid is in no bank any more, the pointer is cleared and not left dangling.
    EXPECT_EQ(library.currentPreset, nullptr);
}

TEST_F(TwoBanks, TakePresetFromMovesWithinABank)
{
    qv::Bank& bank = library.banks.at(B1);
    // Now B1 holds one, two, three, four. The name "three" exists in B2 as well, but under another
    // uuid.
    ASSERT_TRUE(bank.createPreset(presetUuid(5), "three"));
    ASSERT_TRUE(bank.createPreset(P4, "four"));
    // Each row starts from the result of the one before. The target is the position after the
    // preset was taken out: from one, two, three, four, moving 0 to 2 gives two, three, one, four.
    // A target past the end, such as 99, means the last place.
    const struct {
        std::size_t from, to;
        std::vector<std::string> order;
    } table[] = {
        {0, 2, {"two", "three", "one", "four"}},
        {3, 1, {"two", "four", "three", "one"}},
        {1, 99, {"two", "three", "one", "four"}},
    };
    for (const auto& row : table) {
        const qv::Preset* moved = bank.takePresetFrom(row.from, bank, row.to);
        ASSERT_NE(moved, nullptr);
        EXPECT_EQ(names(library, B1), row.order) << row.from << " -> " << row.to;
        EXPECT_EQ(parse(readText(files.roots.user / B1 / "preset.json"))["LivePresets"][3]["preset_name"],
                  Json::Value(row.order[3]));
    }

    // The same position writes nothing; a position past the end moves nothing.
    const auto written = fs::last_write_time(files.roots.user / B1 / "preset.json");
    // Set back by an hour so that any write would show, even one that stores the same bytes.
    fs::last_write_time(files.roots.user / B1 / "preset.json", written - std::chrono::hours(1));
    EXPECT_NE(bank.takePresetFrom(3, bank, 3), nullptr);
    EXPECT_EQ(fs::last_write_time(files.roots.user / B1 / "preset.json"), written - std::chrono::hours(1));
    const LogCapture log;
    // With four presets 3 is the last valid source, so 4 is the first that is refused. A source is
    // checked strictly, while a target past the end is clamped.
    EXPECT_EQ(bank.takePresetFrom(4, bank, 0), nullptr);
    EXPECT_TRUE(log.contains("ERROR|preset|invalid index (4)"));
}

TEST_F(TwoBanks, TakePresetFromMovesAcrossBanksWithFolderAndFields)
{
    // These fields are changed in memory and not saved, so they can reach the other bank only if
    // the move carries them over from the preset itself.
    qv::Preset& original = library.banks.at(B1).presets.at(P1);
    original.author = "me";
    original.isNew = false;
    original.cloudId = "cloud-1";
    original.syncTime = "sync";
    // Copied now, because the preset behind the reference leaves this bank in the move.
    const auto added = original.addTime;

    qv::Bank& target = library.banks.at(B2);
    // The target bank takes from the source: 0 is the position in B1, and 99 puts the preset at
    // the end of B2.
    const qv::Preset* moved = target.takePresetFrom(0, library.banks.at(B1), 99);
    ASSERT_NE(moved, nullptr);
    EXPECT_EQ(target.presetOrder, (std::vector<std::string>{P3, P1}));
    EXPECT_EQ(library.banks.at(B1).presetOrder, std::vector<std::string>{P2});
    EXPECT_EQ(moved->author, "me");
    EXPECT_FALSE(moved->isNew);
    EXPECT_EQ(moved->cloudId, "cloud-1");
    EXPECT_EQ(moved->syncTime, "sync");
    EXPECT_EQ(moved->addTime, added);
    EXPECT_TRUE(fs::exists(files.roots.user / B2 / P1 / "data.json"));
    EXPECT_FALSE(fs::exists(files.roots.user / B1 / P1));
    EXPECT_EQ(moved->getPath(false), files.roots.user / B2 / P1);
    // Both lists are written, the source's without the preset and the target's with it, so a fresh
    // load finds the preset in one bank.
    EXPECT_EQ(parse(readText(files.roots.user / B1 / "preset.json"))["LivePresets"].size(), 1u);
    EXPECT_EQ(parse(readText(files.roots.user / B2 / "preset.json"))["LivePresets"][1]["preset_uuid"], Json::Value(P1));

    // Into a bank that holds the uuid already: nothing moves.
    const LogCapture log;
    // Gives B1 an entry with the uuid that B2 holds by now. The move inside B2 that follows brings
    // P1 to the front and is allowed, since a bank doesn't count as a duplicate of itself. B1 then
    // asks for position 0 of B2, which is P1, and is refused.
    ASSERT_TRUE(library.banks.at(B1).addPreset(P1, "twin"));
    EXPECT_NE(target.takePresetFrom(1, target, 0), nullptr);
    EXPECT_EQ(library.banks.at(B1).takePresetFrom(0, target, 0), nullptr);
    EXPECT_TRUE(log.contains("ERROR|preset|insert preset failed (duplicate keys)"));
}

TEST_F(TwoBanks, AFailedFolderMoveUndoesTheEntryAndKeepsTheFiles)
{
    // The target bank's folder is a file: the preset's folder cannot go there.
    fs::remove_all(files.roots.user / B2);
    // With a plain file where the bank's folder should be, moving into it fails on the file system
    // while the bank entry is still in memory.
    writeText(files.roots.user / B2, "in the way");
    qv::Bank& source = library.banks.at(B1);
    EXPECT_EQ(library.banks.at(B2).takePresetFrom(0, source, 0), nullptr);
    // The entry must not stay in the target: it would name a preset whose files are still in the
    // source bank.
    EXPECT_EQ(library.banks.at(B2).presets.count(P1), 0u);
    EXPECT_EQ(source.presetOrder, (std::vector<std::string>{P1, P2}));
    EXPECT_TRUE(fs::exists(files.roots.user / B1 / P1 / "data.json"));
}

TEST_F(TwoBanks, CreatingOverAnExistingFolderLeavesNoEntry)
{
    // P4 and B3 have folders on disk but are in no list. Creating them must fail, so that files
    // already lying there are not taken over or overwritten.
    fs::create_directories(files.roots.user / B1 / P4);
    fs::create_directories(files.roots.user / B3);
    const auto before = readText(files.roots.user / B1 / "preset.json");
    EXPECT_FALSE(library.banks.at(B1).createPreset(P4, "four"));
    EXPECT_EQ(library.banks.at(B1).presets.count(P4), 0u);
    EXPECT_EQ(names(library, B1), (std::vector<std::string>{"one", "two"}));
    // Compared as text, so even a list written and then corrected would have to end in the same
    // bytes.
    EXPECT_EQ(readText(files.roots.user / B1 / "preset.json"), before);

    EXPECT_FALSE(library.createBank(qv::Bank::Type::user, B3, "Third", "", false, ""));
    EXPECT_EQ(library.bankOrder, (std::vector<std::string>{B1, B2}));
    // This uuid is taken by a loaded bank, not just by a folder; the bank keeps its name.
    EXPECT_FALSE(library.createBank(qv::Bank::Type::user, B1, "Again", "", false, ""));
    EXPECT_EQ(library.banks.at(B1).name, "First");
}

TEST_F(TwoBanks, RemovingAPresetNeverFollowsLinks)
{
    // A bank folder that is a link leads out of the root: nothing is deleted
    // through it, and the preset stays listed.
    const fs::path outside = files.folder / "outside";
    fs::rename(files.roots.user / B1, outside);
    // The preset's path still looks right, but through this link it leads out of the library's
    // root.
    fs::create_directory_symlink(outside, files.roots.user / B1);
    EXPECT_FALSE(library.deletePreset(B1, P1));
    EXPECT_TRUE(fs::exists(outside / P1 / "data.json"));
    EXPECT_EQ(names(library, B1), (std::vector<std::string>{"one", "two"}));

    // A link inside a preset folder is removed as a link.
    fs::remove(files.roots.user / B1);
    fs::rename(outside, files.roots.user / B1);
    const fs::path kept = files.folder / "kept";
    writeText(kept / "precious", "x");
    // A recursive removal that followed this link would empty the folder behind it, which holds a
    // file for that purpose.
    fs::create_directory_symlink(kept, files.roots.user / B1 / P1 / "link");
    // The preset is made both a favourite and the current one, so that the deletion has to clear
    // both; the favourites hold pointers to presets, which would otherwise be left dangling.
    ASSERT_TRUE(library.addPresetToFavorite(P1));
    library.setCurrentPreset(P1);
    EXPECT_TRUE(library.deletePreset(B1, P1));
    EXPECT_TRUE(fs::exists(kept / "precious"));
    EXPECT_FALSE(fs::exists(files.roots.user / B1 / P1));
    EXPECT_TRUE(library.favorites.empty());
    EXPECT_EQ(library.currentPreset, nullptr);
    // The key stays and holds an empty array. A bank.json without "Favorites" would be refused at
    // the next load.
    EXPECT_EQ(parse(readText(files.roots.user / "bank.json"))["Favorites"], Json::Value(Json::arrayValue));
}

TEST_F(TwoBanks, LookupsAndTheBankWalk)
{
    const LogCapture log;
    EXPECT_EQ(library.getNextBankOf(B1), &library.banks.at(B2));
    // The walk goes round: the bank after the last is the first. An unknown bank has no next one.
    EXPECT_EQ(library.getNextBankOf(B2), &library.banks.at(B1));
    EXPECT_EQ(library.getNextBankOf(B3), nullptr);
    EXPECT_EQ(library.getOwnerBank(P3), &library.banks.at(B2));
    EXPECT_EQ(library.getOwnerBank(P4), nullptr);
    // Lookups accept the same loose spellings as uuidFromText, here in lower case and with braces.
    EXPECT_TRUE(library.getPreset("{a0000000-0000-0000-0000-000000000003}").has_value());
    EXPECT_FALSE(library.getPreset("").has_value());
    EXPECT_FALSE(library.addPresetToFavorite(P1) && library.addPresetToFavorite(P1));
    EXPECT_TRUE(log.contains("INFO|preset|cannot find bank: " + B3));
    EXPECT_TRUE(log.contains("INFO|preset|cannot find owner bank for preset: " + P4));

    // Never loaded, so it has no banks although the files of two lie in its root. This case gets a
    // message of its own.
    qv::PresetMenu empty(files.roots);
    EXPECT_EQ(empty.getNextBankOf(B1), nullptr);
    EXPECT_TRUE(log.contains("INFO|preset|cannot get next bank from empty manager"));
}

TEST(PresetLibraryImport, CopiesFactoryBanksAsNewBanks)
{
    const Roots files("import");
    files.bankList(true, "[" + bankEntry(B1, "Factory A", "factory") + ", " + bankEntry(B2, "Shipped user") + ", " +
                             bankEntry(B3, "Factory B", "factory") + "]");
    files.presetList(true, B1, "[" + presetEntry(P1, "a1") + ", " + presetEntry(P2, "a2") + "]");
    files.presetList(true, B3, "[" + presetEntry(P3, "b1") + "]");
    for (const auto& [bank, preset, name] : {std::tuple{B1, P1, "a1"}, {B1, P2, "a2"}, {B3, P3, "b1"}}) {
        // The content names the source preset, so the copy can be traced back to it after it got a
        // new uuid.
        files.presetFile(true, bank, preset, "data.json", "{\"name\": \"" + preset + "\"}");
        files.presetFile(true, bank, preset, "meta.json",
                         std::string(R"({"author": "maker", "name": ")") + name + "\"}");
    }
    qv::PresetMenu library(files.roots);

    // Without a list: every factory bank in factory order, the user banks of
    // the factory library left out.
    library.importBundleBanksToDoc();
    // The checks go against a library read back from the user root, so the import must have
    // written complete lists and files there.
    ASSERT_TRUE(library.load(false));
    ASSERT_EQ(library.bankOrder.size(), 2u);
    const qv::Bank& a = library.banks.at(library.bankOrder[0]);
    EXPECT_EQ(a.name, "Factory A");
    EXPECT_EQ(a.type, qv::Bank::Type::factory);
    // A copy gets new uuids for the bank and its presets. It can therefore stand beside its
    // source, or beside another copy, without a clash.
    EXPECT_NE(a.uuid, B1);
    EXPECT_EQ(names(library, a.uuid), (std::vector<std::string>{"a1", "a2"}));
    const qv::Preset& copied = a.presets.at(a.presetOrder[0]);
    EXPECT_NE(copied.uuid, P1);
    EXPECT_EQ(copied.author, "maker");
    EXPECT_EQ(readText(copied.getFile(qv::PresetFileType::data, false)), "{\"name\": \"" + P1 + "\"}");
    EXPECT_EQ(parse(readText(files.roots.user / a.uuid / "preset.json"))["LivePresets"][1]["preset_name"],
              Json::Value("a2"));
    EXPECT_EQ(library.banks.at(library.bankOrder[1]).name, "Factory B");

    // With a list: only the banks it names; twice gives two copies.
    library.importBundleBanksToDoc(std::vector<std::string>{B3, B2});
    // Of the list above, B2 is a user bank and is left out, so that call adds one copy of B3. This
    // call adds a second. The next names a preset and adds nothing, which makes 2 + 1 + 1 = 4
    // banks.
    library.importBundleBanksToDoc(std::vector<std::string>{B3});
    library.importBundleBanksToDoc(std::vector<std::string>{P1});
    ASSERT_TRUE(library.load(false));
    ASSERT_EQ(library.bankOrder.size(), 4u);
    EXPECT_EQ(library.banks.at(library.bankOrder[2]).name, "Factory B");
    EXPECT_EQ(library.banks.at(library.bankOrder[3]).name, "Factory B");
    EXPECT_NE(library.bankOrder[2], library.bankOrder[3]);
}

// A missing key reads as empty text and is no error. A value of the wrong type is one, and then
// both versions stay empty, even the one that could have been read: with "appVersion" a number,
// "7" is not returned either.
TEST(PresetLibraryVersions, ReadsTextVersionsAndLogsWhatIsNot)
{
    const auto folder = freshFolder("versions");
    const struct {
        const char* text;
        const char* app;
        const char* dsp;
        bool logged;
    } table[] = {
        {R"({"appVersion": "1.2.0", "dspVersion": "7"})", "1.2.0", "7", false},
        {R"({"appVersion": "1.2.0"})", "1.2.0", "", false},
        {R"({"appVersion": 1, "dspVersion": "7"})", "", "", true},
        {R"(["1.2.0"])", "", "", true},
        {"{ broken", "", "", true},
        {nullptr, "", "", true},
    };
    int n = 0;
    for (const auto& row : table) {
        // Each row has a file name of its own, so the row without text really finds no file.
        const fs::path file = folder / (std::to_string(n++) + ".json");
        if (row.text != nullptr)
            writeText(file, row.text);
        // Made anew for each row, so the count below covers this row's messages alone.
        const LogCapture log;
        const auto info = qv::PresetMenu::readVersionInfo(file);
        EXPECT_EQ(info.appVersion, row.app) << (row.text ? row.text : "missing");
        EXPECT_EQ(info.dspVersion, row.dsp) << (row.text ? row.text : "missing");
        EXPECT_EQ(log.startingWith("ERROR|preset|Failed to load version info from " + file.string() + ": ").size(),
                  row.logged ? 1u : 0u);
    }
}

// Favourites A, B, C, D: a move takes one out and puts it back at its new
// place; a move to nowhere, or no move, changes and writes nothing. Only a
// preset some bank holds becomes a favourite.
TEST(PresetLibraryFavorites, MovesRemovesAndAddsWhatTheLibraryHolds)
{
    const Roots files("favourites");
    // Builds the JSON array that serves both as the fixture's favourites and as the expected text
    // of the file.
    const auto listed = [](const std::vector<std::string>& uuids) {
        std::string text;
        for (const std::string& uuid : uuids)
            text += std::string(text.empty() ? "\"" : ", \"") + uuid + "\"";
        return "[" + text + "]";
    };
    // Writes both lists again and loads a new library, so that no row depends on the one before.
    // The local const library below gets a fresh start the same way.
    const auto fresh = [&] {
        files.bankList(false, "[" + bankEntry(B1, "First") + "]", listed({P1, P2, P3, P4}));
        files.presetList(false, B1, "[" + presetEntry(P1, "A") + ", " + presetEntry(P2, "B") + ", " +
                                        presetEntry(P3, "C") + ", " + presetEntry(P4, "D") + "]");
        auto library = std::make_unique<qv::PresetMenu>(files.roots);
        EXPECT_TRUE(library->load(false));
        return library;
    };
    const auto favourites = [](const qv::PresetMenu& library) {
        std::vector<std::string> uuids;
        for (const auto& favorite : library.favorites)
            uuids.push_back(favorite.first);
        return uuids;
    };
    const fs::path bankFile = files.roots.user / "bank.json";

    struct Row {
        // Signed, so that the table can hold -1 as a position.
        long long from, to;
        std::vector<std::string> after; // empty: refused
    };
    // From A, B, C, D, moving 0 to 2 gives B, C, A, D, so the target is the place after the
    // removal. Position 4 is one past the end and is refused on either side. Moving presets inside
    // a bank differs: there a target past the end is clamped.
    const Row rows[] = {{0, 2, {P2, P3, P1, P4}}, {3, 1, {P1, P4, P2, P3}}, {1, 1, {}},
                        {0, 4, {}},               {4, 0, {}},               {-1, 2, {}}, {2, -1, {}}};
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.from) + " -> " + std::to_string(row.to));
        const auto library = fresh();
        const std::string before = readText(bankFile);
        EXPECT_EQ(library->moveFavorite(row.from, row.to), !row.after.empty());
        if (row.after.empty()) {
            EXPECT_EQ(favourites(*library), (std::vector<std::string>{P1, P2, P3, P4}));
            // Compares the raw text, not the parsed value, so a refused move may not even reformat
            // the file.
            EXPECT_EQ(readText(bankFile), before);
        } else {
            EXPECT_EQ(favourites(*library), row.after);
            EXPECT_EQ(parse(readText(bankFile))["Favorites"], parse(listed(row.after)));
        }
    }

    const auto library = fresh();
    EXPECT_TRUE(library->removePresetFromFavorite(P2));
    EXPECT_FALSE(library->removePresetFromFavorite(P2));
    EXPECT_EQ(parse(readText(bankFile))["Favorites"], parse(listed({P1, P3, P4})));
    // A favourite that is added again goes to the end and not back to its old place, so the final
    // order is P1, P3, P4, P2.
    EXPECT_TRUE(library->addPresetToFavorite(P2));
    EXPECT_FALSE(library->addPresetToFavorite(P2));
    const std::string before = readText(bankFile);
    // This uuid is well formed but in no bank. It is refused before anything is written.
    EXPECT_FALSE(library->addPresetToFavorite(presetUuid(9)));
    EXPECT_EQ(readText(bankFile), before);
    EXPECT_EQ(favourites(*library), (std::vector<std::string>{P1, P3, P4, P2}));
}
