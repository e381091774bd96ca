/*
 * Checks how a GuitarModelingMgr keeps its instrument, profiling and preset lists in step with
 * three JSON files, and how its slot and temporary-preset operations read and change those lists.
 * Each test starts with empty lists and a folder that does not exist yet; files come from the test
 * itself or from updateListToFileSystem(). A plain load appends to a list, while
 * reloadChangedLists() first compares recorded file times with those on disk, so an edit must also
 * move the file's time to be seen. Most contents are compared as one-line JSON, which makes the
 * order of array items part of the check.
 */
#include "core/QvModel/GuitarModelingMgr.h"

#include "support/LogCapture.h"

#include "QvAudioSDK/util/TextHelpers.h"

#include <gtest/gtest.h>

#include <json/json.h>

#include <chrono>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace {

// Needs well-formed text, since the caller gets only the value and no word of whether parsing
// succeeded.
Json::Value parse(const std::string& text)
{
    Json::Value value;
    Json::Reader().parse(text, value);
    return value;
}

std::string compact(const Json::Value& value)
{
    Json::StreamWriterBuilder writer;
    // An empty indentation puts everything on one line without spaces. Members come out in key
    // order, so {"value": [1], "id": 0} reads as {"id":0,"value":[1]} and the expected texts must
    // be sorted the same way.
    writer["indentation"] = "";
    return Json::writeString(writer, value);
}

// A manager whose three files live in a folder of their own.
class Lists : public ::testing::Test {
protected:
    // The members are built before this body runs, so the path is final here. Setting it creates
    // nothing on disk, which the first test relies on.
    Lists() { manager.setFolder(folder); }
    // Removes the uniquely named parent, not just the inner folder, so nothing is left behind. A
    // path that was never created is no error for remove_all.
    ~Lists() override { fs::remove_all(folder.parent_path()); }

    static std::string read(const fs::path& path)
    {
        // Binary mode keeps each CR LF pair as it is on disk; a text-mode read on Windows would
        // turn it into a bare LF and hide the line ends under test.
        std::ifstream in(path, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    void write(const std::string& name, const std::string& text)
    {
        fs::create_directories(folder);
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before a manager reads it.
        std::ofstream(folder / name, std::ios::binary) << text;
    }
    // A file with a new time, as an edit while the window was away leaves it.
    void rewrite(const std::string& name, const std::string& text)
    {
        const auto before = fs::exists(folder / name) ? fs::last_write_time(folder / name) : fs::file_time_type();
        write(name, text);
        // Two seconds past the later of the old and new times, so the result differs from a
        // recorded time even if both writes fall in one clock tick. If an earlier rewrite left the
        // time at 100 and this write lands at 99, the file gets 102.
        fs::last_write_time(folder / name, std::max(before, fs::last_write_time(folder / name)) + std::chrono::seconds(2));
    }
    // Changes memory only: the file stays as it is until updateListToFileSystem() or a manager
    // operation writes it. The list receives a raw heap pointer that the tests do not delete.
    void add(GuitarModelingFileSystem& list, const std::string& item) { list.PushBack(new Json::Value(parse(item))); }
    // An instrument "g" with the slots [0, 3] and the two matching profiling slots.
    void instrumentWithTwoSlots()
    {
        // The two lists are tied by "instrumentId", and the numbers in "profilingList" name the
        // "id" values in "binaryParam".
        add(manager.instruments(), R"({"instrumentId": "g", "nickName": "Tele", "profilingList": [0, 3]})");
        add(manager.profiling(), R"({"instrumentId": "g", "binaryParam": [{"id": 0, "value": [1]}, {"id": 3, "value": [2]}]})");
    }

    // The UUID keeps tests that run at the same time out of each other's files. Declared before
    // the manager, so it is ready when the constructor hands it over.
    const fs::path folder = fs::temp_directory_path() / ("gm-lists-" + qv::getUUID()) / "tarn.guitarmodeling";
    GuitarModelingMgr manager;
};

} // namespace

TEST_F(Lists, FilesAreWrittenStyledWithCrLfAndCreatedWithTheirFolder)
{
    ASSERT_FALSE(fs::exists(folder));
    LogCapture log;
    // Missing files are a normal first start: empty lists and no log line, unlike a damaged file,
    // which logs an error.
    manager.loadFromFileSystem();
    EXPECT_EQ(manager.instruments().size(), 0);
    EXPECT_TRUE(log.lines().empty());

    // The keys are given unsorted on purpose, so the sorted order in the expected text can only
    // come from the writing side.
    add(manager.instruments(), R"({"type": 0, "nickName": "Strat", "instrumentId": "A", "body": 1,
                                   "pickupList": {"neck": 0.001, "middle": 0, "bridge": 0.002}, "profilingList": [3, 5]})");
    ASSERT_TRUE(manager.instruments().updateListToFileSystem());
    // Compared byte by byte: three spaces per level, a short number array kept on one line, and a
    // CR LF after the last brace too.
    EXPECT_EQ(read(folder / "InstrumentList.json"),
              "{\r\n"
              "   \"InstrumentList\" : [\r\n"
              "      {\r\n"
              "         \"body\" : 1,\r\n"
              "         \"instrumentId\" : \"A\",\r\n"
              "         \"nickName\" : \"Strat\",\r\n"
              "         \"pickupList\" : {\r\n"
              "            \"bridge\" : 0.002,\r\n"
              "            \"middle\" : 0,\r\n"
              "            \"neck\" : 0.001\r\n"
              "         },\r\n"
              "         \"profilingList\" : [ 3, 5 ],\r\n"
              "         \"type\" : 0\r\n"
              "      }\r\n"
              "   ]\r\n"
              "}\r\n");
    // The list's own write is no outside change.
    EXPECT_TRUE(manager.instruments().validateFileSystemTimeStamp());
}

TEST_F(Lists, LoadingAppendsItemsFromAnArrayOrAnObjectRoot)
{
    const struct {
        const char* text;
        const char* items;
    } rows[] = {
        {R"({"PresetList": 1, "GuitarModelingPresetList": [{"presetId": "a"}, 7]})", R"([{"presetId":"a"},7])"},
        // An object root gives its members' values in key order.
        {R"({"GuitarModelingPresetList": {"z": {"presetId": "last"}, "b": {"presetId": "first"}}})",
         R"([{"presetId":"first"},{"presetId":"last"}])"},
        {R"({"GuitarModelingPresetList": "none"})", "[]"},
        {R"({"other": []})", "[]"},
        {R"([{"presetId": "a"}])", "[]"},
    };
    // The rows share one manager, so each starts by emptying the list and putting back the single
    // held item.
    for (const auto& row : rows) {
        GuitarModelingPresetFileList& presets = manager.presets();
        while (!presets.empty())
            presets.Remove(0);
        add(presets, R"({"presetId": "held"})");
        // A new file time per row keeps the rows distinguishable to the time check further down.
        rewrite("PresetList.json", row.text);
        // A missing list, a list that is a plain text and a root that is an array all count as a
        // successful load that adds nothing; only the items differ between the rows.
        EXPECT_TRUE(presets.loadFromFileSystem()) << row.text;
        // The load appends to what the list held.
        Json::Value expected = parse(row.items);
        // The first row thus expects three items: the held one, then "a", then the number 7, which
        // is kept although it is no object.
        expected.insert(0, parse(R"({"presetId": "held"})"));
        EXPECT_EQ(compact(manager.GetPresetList()), compact(expected)) << row.text;
        // A successful load records the file's time, so the list is not due for another read.
        EXPECT_TRUE(presets.validateFileSystemTimeStamp()) << row.text;
    }
    // Other members are gone at the next write.
    ASSERT_TRUE(manager.presets().updateListToFileSystem());
    EXPECT_EQ(parse(read(folder / "PresetList.json")).getMemberNames(),
              std::vector<std::string>{"GuitarModelingPresetList"});
}

TEST_F(Lists, ADamagedFileIsLoggedAtEachChangedCheckAndKeptAsideBeforeTheNextWrite)
{
    // Both the array and the root object are left open, so the text cannot be parsed, though one
    // preset in it is complete.
    const std::string damaged = R"({"GuitarModelingPresetList": [ {"presetId": "x"} )";
    write("PresetList.json", damaged);
    {
        LogCapture log;
        manager.loadFromFileSystem();
        const auto errors = log.startingWith("ERROR|preset|PresetList.json ");
        EXPECT_EQ(errors.size(), 1u);
        // Together with the count above this shows that the error is the only line: the two files
        // that do not exist add none.
        EXPECT_EQ(log.lines().size(), 1u);
    }
    EXPECT_EQ(manager.presets().size(), 0);

    // Each focus finds the recorded time unlike the file's and reads it again.
    for (int focus = 0; focus < 2; ++focus) {
        // A capture per round keeps the counts apart, so each round must log its own single error.
        LogCapture log;
        manager.reloadChangedLists();
        EXPECT_EQ(log.startingWith("ERROR|preset|PresetList.json ").size(), 1u) << focus;
    }

    // The next change keeps the user's file as it was.
    add(manager.presets(), R"({"presetId": "new"})");
    LogCapture log;
    ASSERT_TRUE(manager.presets().updateListToFileSystem());
    // The copy takes the full file name plus ".bad" and must match the damaged text byte for byte.
    EXPECT_EQ(read(folder / "PresetList.json.bad"), damaged);
    EXPECT_EQ(log.startingWith("WARN|preset|the damaged list file is kept as ").size(), 1u);
    // Only the new item is written; the readable preset "x" inside the damaged text is not
    // salvaged into the list.
    EXPECT_EQ(compact(parse(read(folder / "PresetList.json"))),
              R"({"GuitarModelingPresetList":[{"presetId":"new"}]})");
    // Once written, the file is the list's own: no further check reads it.
    LogCapture quiet;
    manager.reloadChangedLists();
    EXPECT_TRUE(quiet.lines().empty());
    EXPECT_EQ(manager.presets().size(), 1);
}

TEST_F(Lists, FocusReloadsOnlyFilesChangedOnDisk)
{
    write("InstrumentList.json", R"({"InstrumentList": [{"instrumentId": "a"}]})");
    write("ProfilingList.json", R"({"ProfilingDataList": [{"instrumentId": "a"}]})");
    manager.loadFromFileSystem();
    // This item is in no file, so it serves as a marker: it survives as long as the list is not
    // read again.
    add(manager.instruments(), R"({"instrumentId": "memory only"})");

    manager.reloadChangedLists();
    // Still the file's item plus the marker, because the file's time has not moved since the load.
    EXPECT_EQ(manager.instruments().size(), 2);

    // Touched without a change: read again, same items.
    fs::last_write_time(folder / "InstrumentList.json",
                        fs::last_write_time(folder / "InstrumentList.json") + std::chrono::seconds(3));
    // Removed: the list empties.
    fs::remove(folder / "ProfilingList.json");
    manager.reloadChangedLists();
    // A reload replaces the contents where a plain load appends: the marker is gone and "a" is
    // there once, not twice.
    EXPECT_EQ(compact(manager.GetInstrumentList()), R"([{"instrumentId":"a"}])");
    EXPECT_EQ(manager.profiling().size(), 0);
}

TEST_F(Lists, AFailedWriteIsLoggedAndReported)
{
    // A file where the folder belongs.
    fs::create_directories(folder.parent_path());
    // A regular file under the folder's name makes it impossible to create the folder or to open a
    // list file inside it. The parent has to exist first, or this file could not be made either.
    std::ofstream(folder) << "x";
    add(manager.instruments(), R"({"instrumentId": "a"})");
    LogCapture log;
    EXPECT_FALSE(manager.instruments().updateListToFileSystem());
    EXPECT_EQ(log.startingWith("ERROR|preset|failed to write the list file ").size(), 1u);
    // The manager's operations report it too.
    add(manager.profiling(), R"({"instrumentId": "a"})");
    // The same operation returns true in the tests whose folder can be written, so false here
    // comes from the failed write.
    EXPECT_FALSE(manager.AddProfilingData("a", 1, parse("[1]")));
}

TEST_F(Lists, AddingASlotAgainReplacesItsValueAndNotesItOnceMore)
{
    instrumentWithTwoSlots();
    EXPECT_TRUE(manager.AddProfilingData("g", 3, parse("[9, 9]")));
    // The value is replaced in place: two entries remain, in their old order, and only [2] has
    // become [9,9].
    EXPECT_EQ(compact(manager.profiling().at(0)["binaryParam"]), R"([{"id":0,"value":[1]},{"id":3,"value":[9,9]}])");
    // The instrument's list works differently: the id is appended without a look for an earlier
    // one, so [0,3] becomes [0,3,3]. Code that reads it must cope with repeated ids.
    EXPECT_EQ(compact(manager.instruments().at(0)["profilingList"]), "[0,3,3]");
    // Both files hold what the lists hold.
    EXPECT_EQ(compact(parse(read(folder / "ProfilingList.json"))["ProfilingDataList"]),
              compact(manager.profiling().serializedToJson()["ProfilingDataList"]));
    EXPECT_EQ(compact(parse(read(folder / "InstrumentList.json"))["InstrumentList"][0]["profilingList"]), "[0,3,3]");

    // Deleting takes one 3 out of the instrument and the slot out of its data.
    EXPECT_TRUE(manager.DeleteProfilingData("g", 3));
    // One 3 is left although the data of slot 3 is gone, so a number in "profilingList" does not
    // prove that a profile is stored.
    EXPECT_EQ(compact(manager.instruments().at(0)["profilingList"]), "[0,3]");
    EXPECT_EQ(compact(manager.profiling().at(0)["binaryParam"]), R"([{"id":0,"value":[1]}])");

    // An instrument without profiling data gains nothing.
    add(manager.instruments(), R"({"instrumentId": "bare", "profilingList": []})");
    // True means that no write failed, not that a slot was stored: the instrument's list is still
    // empty afterwards.
    EXPECT_TRUE(manager.AddProfilingData("bare", 1, parse("[1]")));
    EXPECT_EQ(compact(manager.instruments().at(1)["profilingList"]), "[]");
}

TEST_F(Lists, StoredSlotsAreReadByInstrumentAndId)
{
    instrumentWithTwoSlots();
    // A starting value that no slot holds shows whether a failed lookup leaves the output alone or
    // clears it.
    Json::Value out = parse("[42]");
    // An empty instrument id is turned down before the output is touched, while an unknown one
    // sets it to null. Callers cannot rely on their old value after a failure.
    EXPECT_FALSE(manager.GetProfilingData("", 0, out));
    EXPECT_EQ(compact(out), "[42]");
    EXPECT_FALSE(manager.GetProfilingData("unknown", 0, out));
    EXPECT_TRUE(out.isNull());
    // Here the instrument is found but has only ids 0 and 3, and the lookup fails just the same.
    EXPECT_FALSE(manager.GetProfilingData("g", 5, out));
    EXPECT_TRUE(manager.GetProfilingData("g", 3, out));
    EXPECT_EQ(compact(out), "[2]");
    EXPECT_EQ(manager.instruments().GetNickName("g"), "Tele");
    EXPECT_EQ(manager.instruments().GetNickName(""), "");
}

TEST_F(Lists, ItemsOfOtherKindsReadAsEmpty)
{
    // Items that are no objects, ids that are no texts, lists that are no
    // arrays: nothing throws, nothing matches what is not there.
    write("InstrumentList.json", R"({"InstrumentList": [3, {"instrumentId": 7}, {"instrumentId": "g",
        "nickName": ["x"], "profilingList": {"a": 1}}]})");
    write("ProfilingList.json", R"({"ProfilingDataList": ["g", {"instrumentId": "g", "binaryParam": "none"}]})");
    write("PresetList.json", R"({"GuitarModelingPresetList": [null, {"instrumentId": "g", "presetId": 5}]})");
    // The odd items are kept in the lists, so the positions used below count them: the real
    // instrument is at 2 and its profiling data at 1.
    manager.loadFromFileSystem();
    EXPECT_EQ(manager.instruments().GetNickName("g"), "");
    Json::Value out;
    EXPECT_FALSE(manager.GetProfilingData("g", 0, out));
    // Deleting what is not there is a success, even with a text in place of the slot array.
    EXPECT_TRUE(manager.DeleteProfilingData("g", 0));
    EXPECT_TRUE(manager.AddProfilingData("g", 1, parse("[1]")));
    // The text "none" gives way to a new array that holds just the added slot.
    EXPECT_EQ(compact(manager.profiling().at(1)["binaryParam"]), R"([{"id":1,"value":[1]}])");
    // The object that stood here is likewise replaced by an array, with the new id as its only
    // number.
    EXPECT_EQ(compact(manager.instruments().at(2)["profilingList"]), "[1]");

    // The first instrument is no object: its id reads as empty and nothing is chosen.
    manager.InitTempPresetInfo(parse("[]"));
    EXPECT_TRUE(manager.tempPresetInfo().isNull());
    // Removing index 0 twice drops the number 3 and then the item whose id is 7, since the rest
    // move down; "g" is then the first instrument.
    manager.instruments().Remove(0);
    manager.instruments().Remove(0);
    manager.InitTempPresetInfo(parse(R"([{"id": 0, "value": 0.5}])"));
    // The pickup is the 1 that was just added to the instrument. The stored preset for "g" has a
    // number as its id and no parameters, so the result has an empty id and the parameters passed
    // in.
    EXPECT_EQ(compact(manager.tempPresetInfo()),
              R"({"instrumentId":"g","param":[{"id":0,"value":0.5}],"pickupType":1,"presetId":""})");
}

TEST_F(Lists, TheTemporaryPresetStartsFromTheFirstInstrumentAndItsLastPreset)
{
    const Json::Value params = parse(R"([{"id": 0, "value": 1.0}])");
    // Nothing without profiling data, even with instruments.
    add(manager.instruments(), R"({"instrumentId": "g", "profilingList": [4, 1]})");
    manager.InitTempPresetInfo(params);
    // The call leaves the value null and does not fail, so a later call can still fill it in.
    EXPECT_TRUE(manager.tempPresetInfo().isNull());

    // An entry without any slots is enough to lift that condition.
    add(manager.profiling(), R"({"instrumentId": "g"})");
    add(manager.presets(), R"({"presetId": "p1", "instrumentId": "g", "param": [1]})");
    add(manager.presets(), R"({"presetId": "other", "instrumentId": "h", "param": [3]})");
    add(manager.presets(), R"({"presetId": "p2", "instrumentId": "g", "param": [2]})");
    manager.InitTempPresetInfo(params);
    // Pickup 4 is the first number of [4,1], not the smallest or last. Of the presets p1, other
    // and p2, the last one with instrument "g" is p2, and its [2] wins over the given parameters.
    EXPECT_EQ(compact(manager.tempPresetInfo()), R"({"instrumentId":"g","param":[2],"pickupType":4,"presetId":"p2"})");

    // Once set, it stays.
    while (!manager.presets().empty())
        manager.presets().Remove(0);
    manager.InitTempPresetInfo(params);
    // The presets are gone by now, so p2 can only be the value kept from the first call.
    EXPECT_EQ(manager.tempPresetInfo()["presetId"], "p2");

    // Without a preset: the given parameters, slot 0 for an empty profiling list.
    GuitarModelingMgr fresh;
    // A second manager is needed because the first one's temporary preset is already set and would
    // not be chosen again.
    fresh.setFolder(folder);
    fresh.instruments().PushBack(new Json::Value(parse(R"({"instrumentId": "g", "profilingList": []})")));
    fresh.profiling().PushBack(new Json::Value(parse(R"({"instrumentId": "g"})")));
    fresh.InitTempPresetInfo(params);
    EXPECT_EQ(compact(fresh.tempPresetInfo()),
              R"({"instrumentId":"g","param":[{"id":0,"value":1.0}],"pickupType":0,"presetId":""})");

    // With an empty second argument the call is refused, and the temporary preset held before
    // stays in place.
    EXPECT_FALSE(fresh.SetTempPresetInfo("p", "", 1, params));
    EXPECT_EQ(fresh.tempPresetInfo()["instrumentId"], "g");
}
