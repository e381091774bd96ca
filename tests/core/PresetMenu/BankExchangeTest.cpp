/*
 * Checks how banks leave and enter the preset library as archives. Export turns a JSON list of
 * bank ids into archive names with their source files plus a document of bank entries. Import goes
 * the other way: it gives every bank a new uuid and a marked name, appends the entries to the
 * library's list and moves the unpacked folders into place. The tests take the pure steps (entry
 * names, export plan, merge) on their own first, then run whole imports on real folders, including
 * one that fails halfway and has to be undone.
 */
#include "LibraryFiles.h"

#include "core/PresetMenu/BankExchange.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <set>

namespace fs = std::filesystem;
namespace exchange = qv::bank_exchange;
using namespace libraryfiles;

namespace {

const std::string A = bankUuid(1), B = bankUuid(2), C = bankUuid(3);
const std::string P1 = presetUuid(1), P2 = presetUuid(2), P3 = presetUuid(3);

// The cloud id is built from the name, so "Alpha" carries "c-Alpha". After an import renames the
// bank, the cloud id still tells which entry it came from.
std::string bankEntry(const std::string& uuid, const std::string& name)
{
    return R"({"bank_uuid": ")" + uuid + R"(", "bank_name": ")" + name +
           R"(", "bank_type": "user", "is_cloud": true, "cloud_id": "c-)" + name + "\"}";
}

// Banks C, B, A listed in that order; A holds P1 and P2, B holds P3.
struct ThreeBanks {
    ThreeBanks()
    {
        files.bankList(false, "[" + bankEntry(C, "Gamma") + ", " + bankEntry(B, "Beta") + ", " +
                                  bankEntry(A, "Alpha") + "]");
        files.presetList(false, A, R"([{"preset_uuid": ")" + P1 + R"(", "preset_name": "one"}, {"preset_uuid": ")" + P2 +
                                       R"(", "preset_name": "two"}])");
        files.presetList(false, B, R"([{"preset_uuid": ")" + P3 + R"(", "preset_name": "three"}])");
        files.presetList(false, C, "[]");
        for (const auto& [bank, preset] : {std::pair{A, P1}, {A, P2}, {B, P3}}) {
            // Each data file holds the uuid its preset had at the start, so a moved file can be
            // recognised after the preset has been given a new one.
            files.presetFile(false, bank, preset, "data.json", "{\"id\": \"" + preset + "\"}");
            files.presetFile(false, bank, preset, "meta.json", "{\"name\": \"n\"}");
        }
    }
    const fs::path& user() const { return files.roots.user; }

    Roots files{"exchange"};
};

std::vector<std::string> names(const exchange::ExportPlan& plan)
{
    std::vector<std::string> stored;
    for (const auto& [name, file] : plan.files)
        stored.push_back(name);
    return stored;
}

// An unpacked archive of bank A as the export writes it.
fs::path unpackedBankA(const ThreeBanks& library, const std::string& name)
{
    const fs::path folder = freshFolder(name);
    // A copy, because the import moves folders out of the unpacked archive and the library must
    // keep its own bank A.
    fs::copy(library.user() / A, folder / A, fs::copy_options::recursive);
    writeText(folder / exchange::kExportedBankFile, "{\"LiveBanks\": [" + bankEntry(A, "Alpha") + "]}");
    return folder;
}

} // namespace

TEST(BankExchange, EntryNamesThatLeadOutsideAreSkipped)
{
    struct Row {
        std::string name;
        std::optional<std::string> relative;
        bool folder;
    };
    // A closing slash marks a folder and doubled slashes collapse, so "a//b" becomes "a/b". A "."
    // or ".." part, a leading slash, a backslash, a colon or a null byte rejects the whole name
    // instead of being cleaned up, while "..." is an ordinary name. The null byte row gives its
    // length of 3 because a plain literal would end after the "a". For rejected names the folder
    // value is not compared.
    const Row rows[] = {
        {"A/P/data.json", "A/P/data.json", false},
        {"A/P/", "A/P", true},
        {"a//b/./", std::nullopt, true},
        {"a//b", "a/b", false},
        {"../evil.txt", std::nullopt, false},
        {"A/../../evil.txt", std::nullopt, false},
        {"/etc/passwd", std::nullopt, false},
        {"A\\..\\evil.txt", std::nullopt, false},
        {"C:evil.txt", std::nullopt, false},
        {std::string("a\0b", 3), std::nullopt, false},
        {"", std::nullopt, false},
        {"/", std::nullopt, false},
        {"..", std::nullopt, false},
        {"...", "...", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const auto path = exchange::screenEntryName(row.name);
        // An assertion, since the lines below read the path and the expected value together and
        // both must be present or absent.
        ASSERT_EQ(path.has_value(), row.relative.has_value());
        if (path) {
            EXPECT_EQ(path->relative, *row.relative);
            EXPECT_EQ(path->folder, row.folder);
        }
    }
}

TEST(BankExchange, ExportListsBankFilesInRequestOrderAndTheirEntries)
{
    const ThreeBanks library;
    // A link to a second bank inside bank A. None of the expected names contains "link", so the
    // export must neither follow it nor list it.
    fs::create_directory_symlink(library.user() / B, library.user() / A / "link");
    const auto plan = exchange::planExport(parse("[\"" + A + "\", \"" + B + "\"]"), library.user());
    ASSERT_TRUE(plan.has_value());
    // The library lists B before A, but the request names A first and the files follow the
    // request. Within a bank, preset.json comes before the preset folders.
    EXPECT_EQ(names(*plan), (std::vector<std::string>{A + "/preset.json", A + "/" + P1 + "/data.json",
                                                      A + "/" + P1 + "/meta.json", A + "/" + P2 + "/data.json",
                                                      A + "/" + P2 + "/meta.json", B + "/preset.json",
                                                      B + "/" + P3 + "/data.json", B + "/" + P3 + "/meta.json"}));
    EXPECT_EQ(plan->files[1].second, library.user() / A / P1 / "data.json");
    // The entries follow the request as well and are taken over from the library's list unchanged.
    const Json::Value& banks = plan->document["LiveBanks"];
    ASSERT_EQ(banks.size(), 2u);
    EXPECT_EQ(banks[0], parse(bankEntry(A, "Alpha")));
    EXPECT_EQ(banks[1], parse(bankEntry(B, "Beta")));

    // An object is taken by its values; none gives an empty archive list.
    EXPECT_EQ(names(*exchange::planExport(parse("{\"x\": \"" + C + "\"}"), library.user())),
              (std::vector<std::string>{C + "/preset.json"}));
    const auto none = exchange::planExport(parse("[]"), library.user());
    ASSERT_TRUE(none.has_value());
    EXPECT_TRUE(none->files.empty());
    // An export without banks writes null here, not an empty array. The import tests feed the same
    // form back in and expect it to succeed.
    EXPECT_EQ(none->document, parse("{\"LiveBanks\": null}"));

    // A folder the list does not hold travels without an entry.
    fs::create_directory(library.user() / bankUuid(7));
    EXPECT_TRUE(exchange::planExport(parse("[\"" + bankUuid(7) + "\"]"), library.user())->document["LiveBanks"].isNull());

    // One bad id refuses the whole export. The ids are two that contain "..", a well-formed uuid
    // that has no folder, and an empty one.
    for (const std::string& id : {std::string(".."), std::string("../user"), bankUuid(8), std::string("")}) {
        SCOPED_TRACE(id);
        EXPECT_FALSE(exchange::planExport(parse("[\"" + id + "\"]"), library.user()).has_value());
    }
    // Without the library's list a requested bank cannot be exported, but an empty request still
    // succeeds.
    fs::remove(library.user() / "bank.json");
    EXPECT_FALSE(exchange::planExport(parse("[\"" + A + "\"]"), library.user()).has_value());
    EXPECT_TRUE(exchange::planExport(parse("[]"), library.user()).has_value());
}

TEST(BankExchange, ImportNamesBanksByTheClockAndAppendsThem)
{
    const char* tz = std::getenv("TZ");
    // Copied into a string because setenv may invalidate the text getenv returned. The pointer
    // itself is used afterwards only to tell whether the variable was set.
    const std::string savedTz = tz != nullptr ? tz : "";
    // timeString writes local time, so the zone is fixed to make the expected text the same on
    // every machine. tzset makes the change take effect, both here and after the old value is
    // restored.
    setenv("TZ", "UTC0", 1);
    tzset();
    // 2024-05-01 14:03:09 UTC
    EXPECT_EQ(exchange::timeString(1714572189), "2024-05-01_14-03-09");
    if (tz != nullptr)
        setenv("TZ", savedTz.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();

    const Json::Value library = parse("{\"LiveBanks\": [" + bankEntry(A, "a") + ", " + bankEntry(B, "b") + ", " +
                                      bankEntry(C, "c") + "], \"Favorites\": []}");
    // The first entry has a proper uuid. The second has a path in its place and a number as its
    // name, to show what the merge does with such values.
    const Json::Value exported = parse("{\"LiveBanks\": [" + bankEntry(P1, "Clean Tones") +
                                       R"(, {"bank_uuid": "../../etc", "bank_name": 7}]})");
    // Hands out presetUuid(7) and then presetUuid(8), so the new names can be predicted.
    int n = 0;
    const auto merge = exchange::mergeExportedBanks(exported, library, "2024-05-01_14-03-09",
                                                    [&] { return presetUuid(7 + n++); });
    ASSERT_TRUE(merge.has_value());
    const Json::Value& banks = merge->library["LiveBanks"];
    ASSERT_EQ(banks.size(), 5u);
    EXPECT_EQ(banks[3]["bank_name"], "(Imported at 2024-05-01_14-03-09)Clean Tones");
    EXPECT_EQ(banks[3]["bank_uuid"], presetUuid(7));
    // The order is the position in the merged list: three banks occupy 0 to 2, so the imported
    // ones get 3 and 4.
    EXPECT_EQ(banks[3]["display_order"], 3u);
    EXPECT_EQ(banks[3]["cloud_id"], "c-Clean Tones");
    // A name that is a number is taken as its text, whereas an array as the name is refused
    // further down.
    EXPECT_EQ(banks[4]["bank_name"], "(Imported at 2024-05-01_14-03-09)7");
    EXPECT_EQ(banks[4]["display_order"], 4u);
    // Only a UUID names a folder to move.
    EXPECT_EQ(merge->moves, (std::vector<std::pair<std::string, std::string>>{{P1, presetUuid(7)}}));

    // A null list is a valid archive without banks: the merge succeeds and returns the library
    // unchanged.
    const auto same = exchange::mergeExportedBanks(parse("{\"LiveBanks\": null}"), library, "t", [] { return A; });
    ASSERT_TRUE(same.has_value());
    EXPECT_EQ(same->library, library);
    // The three refusals are an entry that is not an object, a name that is an array and a uuid
    // that is an object.
    for (const char* wrong : {R"({"LiveBanks": [1]})", R"({"LiveBanks": [{"bank_name": []}]})",
                              R"({"LiveBanks": [{"bank_uuid": {}}]})"}) {
        SCOPED_TRACE(wrong);
        EXPECT_FALSE(exchange::mergeExportedBanks(parse(wrong), library, "t", [] { return A; }).has_value());
    }
    // The library's own list is checked as well: an object where the array of banks belongs makes
    // the merge fail.
    EXPECT_FALSE(exchange::mergeExportedBanks(exported, parse("{\"LiveBanks\": {}}"), "t", [] { return A; }).has_value());
}

TEST(BankExchange, ImportingTwiceGivesDistinctBankAndPresetUuids)
{
    const ThreeBanks files;
    qv::PresetMenu library(files.files.roots);
    ASSERT_TRUE(library.load(false));
    for (int round = 0; round < 2; ++round) {
        // Each round needs its own unpacked folder, since the import moves the bank out of it.
        const fs::path unpacked = unpackedBankA(files, "unpacked" + std::to_string(round));
        ASSERT_TRUE(exchange::importUnpackedBanks(unpacked, library, "T"));
        EXPECT_FALSE(fs::exists(unpacked / A)) << "moved, not copied";
    }
    // Held while the library's banks and their order are read directly.
    const auto guard = library.lock();
    ASSERT_EQ(library.bankOrder.size(), 5u);
    // Starts with the three original presets and collects the new ones over both rounds, so a uuid
    // reused from the library or from the first import makes the insert fail.
    std::set<std::string> presets{P1, P2, P3};
    for (std::size_t n = 3; n < 5; ++n) {
        const qv::Bank& bank = library.banks.at(library.bankOrder[n]);
        EXPECT_EQ(bank.name, "(Imported at T)Alpha");
        EXPECT_EQ(bank.cloudId, "c-Alpha");
        ASSERT_EQ(bank.presetOrder.size(), 2u);
        for (const std::string& uuid : bank.presetOrder) {
            EXPECT_TRUE(presets.insert(uuid).second) << "a preset uuid shared with another bank";
            EXPECT_EQ(library.getOwnerBank(uuid), &bank);
        }
        // The file still names P1 although the preset has a new uuid: the import renames folders
        // and leaves the contents of the data files alone.
        EXPECT_EQ(readText(bank.presets.at(bank.presetOrder[0]).getFile(qv::PresetFileType::data, false)),
                  "{\"id\": \"" + P1 + "\"}");
    }
    EXPECT_NE(library.bankOrder[3], library.bankOrder[4]);
}

TEST(BankExchange, AFailedImportMovesBackWhatItMovedAndWritesNoList)
{
    const ThreeBanks files;
    qv::PresetMenu library(files.files.roots);
    ASSERT_TRUE(library.load(false));
    const fs::path unpacked = unpackedBankA(files, "unpacked");
    fs::copy(files.user() / B, unpacked / B, fs::copy_options::recursive);
    writeText(unpacked / exchange::kExportedBankFile,
              "{\"LiveBanks\": [" + bankEntry(A, "Alpha") + ", " + bankEntry(B, "Beta") + "]}");
    // The list is kept as raw text, so the check after the failure shows that the file was not
    // even rewritten in another layout.
    const std::string list = readText(files.user() / "bank.json");
    // The second bank's new name is taken: its move fails after the first.
    std::vector<std::string> uuids{bankUuid(8), C};
    // Bank A is given bankUuid(8), which is free, and bank B is given C, whose folder already
    // exists. The list holds just these two, so the test relies on the import failing before it
    // asks for a third uuid.
    ASSERT_FALSE(exchange::importUnpackedBanks(unpacked, library, "T", [&] {
        const std::string next = uuids.front();
        uuids.erase(uuids.begin());
        return next;
    }));
    EXPECT_TRUE(fs::exists(unpacked / A / "preset.json"));
    EXPECT_TRUE(fs::exists(unpacked / B));
    // The first move had already succeeded, so its target must be gone again and bank A back in
    // the unpacked folder, complete with its files.
    EXPECT_FALSE(fs::exists(files.user() / bankUuid(8)));
    EXPECT_EQ(readText(files.user() / "bank.json"), list);
    // The library in memory must be untouched as well, not only the files.
    EXPECT_EQ(library.bankOrder.size(), 3u);

    // An empty list adds nothing and succeeds.
    const fs::path empty = freshFolder("empty");
    writeText(empty / exchange::kExportedBankFile, "{\"LiveBanks\": null}");
    EXPECT_TRUE(exchange::importUnpackedBanks(empty, library, "T"));
    // Compared as parsed JSON, because a successful import may write the list again in a different
    // layout.
    EXPECT_EQ(parse(readText(files.user() / "bank.json")), parse(list));
    // No exported_bank.json: nothing to import.
    EXPECT_FALSE(exchange::importUnpackedBanks(freshFolder("none"), library, "T"));
}
